// An independent reader: the Windows profile API must find in a written settings file the values
// the record holds.
#include "native/settings/product_settings_file.h"

#include "tests/settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace brisel {
namespace {

// Looks up one key through the Windows profile API with "<absent>" as the default, so a missing
// key cannot pass for an empty value. The returned length bounds the string, and a value longer
// than the buffer comes back cut short.
std::wstring ProfileValue(const std::wstring& path, const wchar_t* section, const wchar_t* key) {
    wchar_t buffer[2048];
    const DWORD length = ::GetPrivateProfileStringW(section, key, L"<absent>", buffer, 2048, path.c_str());
    return std::wstring(buffer, length);
}

TEST(SettingsProfileReader, TheProfileApiReadsTheValuesTheRecordHolds) {
    test::SettingsFileFixture settings;
    // The file already holds a comment and a popupActivationVirtualKey of 70. The profile API
    // returns the first match, so the expected 75 shows that the writer updates the existing line
    // rather than adding a second one.
    settings.WriteText(L"; a comment the writer keeps\r\n[Shortcuts]\r\npopupActivationVirtualKey=70\r\n");
    BriselProductSettings record;
    // The fields are positional: 75 is the virtual key, and the expected rows read the two true
    // flags as popupActivationCtrl and popupActivationAlt.
    record.popupActivation = {75, true, false, true};
    record.hudScalePercent = 125;
    // groups[1] appears in the file as group2Name, because key numbers in the file are one-based.
    record.brushPalette.groups[1].name = "\xE7\xAC\x94\xE5\x88\xB7 one";  // "笔刷 one"
    record.brushPalette.groups[2].name = " padded ";
    record.sizeHud.gestureGain = 2.5;
    record.quickPanels.highlightColorRgb = 0x0A0B0C;
    // Receives the record as the writer stored it, so the last check can compare the padded name.
    BriselProductSettings written;
    {
        // The scope destroys the transaction before the profile API reads the file. No Commit is
        // called here, so the expected values must be on disk once the write has succeeded and the
        // scope has ended.
        BriselSettingsTransaction transaction;
        ASSERT_TRUE(transaction.Open(settings.Path()));
        std::string error;
        ASSERT_TRUE(BriselWriteProductSettings(transaction, record, &written, &error)) << error;
    }
    const std::wstring& path = settings.Path();
    // Rows for keys the record never set, such as schemaVersion, popupActivationMode, the
    // quick-panel scale and the toolbar counts, check the defaults the writer fills in. The gain
    // shows the six-decimal format, and the colour shows zero-padded lowercase hex.
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        std::wstring value;
    } cases[] = {
        {L"Settings", L"schemaVersion", L"27"},
        {L"Shortcuts", L"popupActivationVirtualKey", L"75"},
        {L"Shortcuts", L"popupActivationCtrl", L"1"},
        {L"Shortcuts", L"popupActivationAlt", L"1"},
        {L"Shortcuts", L"popupActivationMode", L"hold"},
        {L"HudAppearance", L"scalePercent", L"125"},
        {L"BrushPalette", L"group2Name", L"\x7B14\x5237 one"},
        // The profile API removes the quotes the writer adds to keep the blanks.
        {L"BrushPalette", L"group3Name", L" padded "},
        {L"SizeHud", L"gestureGain", L"2.500000"},
        {L"QuickPanels", L"highlightColorRgb", L"#0a0b0c"},
        {L"QuickPanels", L"scalePercent", L"global"},
        {L"DocumentToolbar", L"slotCount", L"13"},
        {L"DocumentToolbar", L"slot13Action", L"photoshop.screen.toggleFullscreen"},
        {L"DocumentToolbar", L"knownCustomCount", L"16"},
        {L"CommandPaletteGroup3", L"centerIconSize", L"50"},
        {L"BrushModePalette", L"slot8", L"luminosity"},
    };
    // Streams the section and key into the failure message, so a failing row names itself.
    for (const auto& c : cases) EXPECT_EQ(ProfileValue(path, c.section, c.key), c.value) << c.section << L"/" << c.key;
    // The blanks survive in the stored record; the quotes exist only in the file text.
    EXPECT_EQ(written.brushPalette.groups[2].name, " padded ");
}

}  // namespace
}  // namespace brisel
