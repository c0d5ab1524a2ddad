// The slot tooltips of the command and brush palettes when their tooltip window cannot be
// created: a Win32 error fails the palette's creation; without an error code the palette works
// without tooltips and hovering reports nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "native/palettes/brush_palette_window.h"
#include "native/palettes/command_palette_window.h"
#include "tests/support/test_support.h"

namespace brisel {
namespace {

// Fails with a Win32 error set. Create is expected to return it as HRESULT_FROM_WIN32 and leave no
// window.
HWND TooltipWindowOutOfMemory(HWND) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}
// Fails with the last error cleared. Create then succeeds and the palette runs without a tooltip
// window.
HWND TooltipWindowWithoutErrorCode(HWND) {
    ::SetLastError(ERROR_SUCCESS);
    return nullptr;
}

// Dispatches every queued message of this thread except WM_QUIT, so messages posted by created or
// destroyed windows are handled before the test moves on.
void DropPendingMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT) ::DispatchMessageW(&message);
    }
}

// Members initialise in declaration order. So COM is up before the scratch folder exists, and
// folder_ exists before appdata_ reads its path to point APPDATA there. Destruction runs in
// reverse.
class PaletteHoverTooltipTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder_.Join(L"Brisel")); }
    void TearDown() override { DropPendingMessages(); }

    // Screen point of a slot's centre on a shown palette window.
    static POINT SlotScreen(HWND window, int slot) {
        RECT rect{};
        ::GetWindowRect(window, &rect);
        // The palette window is a square of 550 design units, so width over 550 is the scale. For
        // example, an 825-pixel window gives 1.5, and a design centre x of 100 lands 150 pixels
        // right of the window's left edge.
        const double scale = (rect.right - rect.left) / 550.0;
        const BriselPalettePoint& p = BriselPaletteSlotCenters()[static_cast<std::size_t>(slot)];
        return POINT{rect.left + static_cast<LONG>(std::lround(p.x * scale)),
                     rect.top + static_cast<LONG>(std::lround(p.y * scale))};
    }

    struct ComApartment {
        ComApartment() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
        ~ComApartment() { ::CoUninitialize(); }
    } apartment_;
    test::ScratchFolder folder_{L"brisel-palette-tooltips"};
    test::ScopedEnvironmentVariable appdata_{L"APPDATA", &folder_.Path()};
    std::vector<std::string> errors_;
};

// The inner block checks the failing factory and destroys that palette before a second palette is
// built with the error-free factory.
TEST_F(PaletteHoverTooltipTest, CommandPalette) {
    {
        BriselCommandPaletteWindow palette;
        palette.SetOperationErrorHandler([this](std::string_view text) { errors_.emplace_back(text); });
        palette.Tooltip().SetWindowFactory(&TooltipWindowOutOfMemory);
        EXPECT_EQ(palette.Create(::GetModuleHandleW(nullptr)), HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY));
        EXPECT_EQ(palette.Window(), nullptr);
        DropPendingMessages();
    }
    BriselCommandPaletteWindow palette;
    palette.SetOperationErrorHandler([this](std::string_view text) { errors_.emplace_back(text); });
    BriselCommandPaletteProductSettings settings;
    settings.groups[0].slots[2] = {"command", "photoshop.adjustment.levels"};
    palette.SetProductSettings(settings);
    palette.Tooltip().SetWindowFactory(&TooltipWindowWithoutErrorCode);
    ASSERT_EQ(palette.Create(::GetModuleHandleW(nullptr)), S_OK);
    palette.ShowAt(POINT{400, 350});
    ASSERT_TRUE(palette.IsShown());
    // Hover tracking still reports the slot even though no tooltip window exists to show the text.
    for (int slot : {2, 5}) {  // a command slot and an empty one both have a tooltip text
        palette.HandlePointerEvent(WM_MOUSEMOVE, palette.SlotCenter(slot), false, false);
        EXPECT_EQ(palette.HoveredSlot(), slot);
    }
    // gtest streams errors_.front() only when the expectation fails, which is when errors_ holds
    // at least one entry.
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    palette.Close(false);
}

TEST_F(PaletteHoverTooltipTest, BrushPalette) {
    // Each palette reads a default pointer state and empty product settings, so only the factory
    // differs between the two cases.
    auto make = [this](BriselHoverTooltip::WindowFactory factory) {
        auto palette = std::make_unique<BriselBrushPaletteWindow>();
        palette->SetOperationErrorHandler([this](std::string_view text) { errors_.emplace_back(text); });
        palette->SetPointerStateReader([] { return BriselPalettePointerState{}; });
        palette->SetProductSettings(BriselBrushPaletteProductSettings{});
        palette->Tooltip().SetWindowFactory(factory);
        return palette;
    };
    {
        auto palette = make(&TooltipWindowOutOfMemory);
        EXPECT_EQ(palette->Create(::GetModuleHandleW(nullptr)), HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY));
        EXPECT_EQ(palette->GetHwnd(), nullptr);
        DropPendingMessages();
    }
    auto palette = make(&TooltipWindowWithoutErrorCode);
    ASSERT_EQ(palette->Create(::GetModuleHandleW(nullptr)), S_OK);
    palette->ShowAt(POINT{600, 450});
    ASSERT_TRUE(palette->IsShown());
    // The hover goes through a real WM_MOUSEMOVE in client coordinates. SendMessageW delivers it
    // synchronously, so HoveredSlot is already updated when checked.
    const POINT slot = SlotScreen(palette->GetHwnd(), 3);
    POINT client = slot;
    ::ScreenToClient(palette->GetHwnd(), &client);
    ::SendMessageW(palette->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
    EXPECT_EQ(palette->HoveredSlot(), 3);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    palette->Close(false);
}

}  // namespace
}  // namespace brisel
