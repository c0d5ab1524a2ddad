/*
 * Tests the settings window's row builder. BriselSettingsPageForKey maps page keys to page
 * numbers, and BriselSettingsNavigationOrder gives the sidebar order. BriselBuildSettingsPage
 * turns a page number and a BriselSettingsPageInputs into a flat vector of elements. The inputs
 * hold pointers to settings, recording and update JSON, the connection flag and the current
 * selections. Tests find elements by key or collect panel texts, and check that the builder writes
 * clamped selections back into the inputs they were given.
 */
#include "native/settings_window/settings_rows.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace brisel {
namespace {

using json = nlohmann::json;
using Element = BriselSettingsElement;

// Returns the first element with the key, or nullptr so a test can assert absence. The pointer is
// valid only while the vector lives.
const Element* FindKey(const std::vector<Element>& elements, const std::string& key) {
    for (const Element& e : elements) {
        if (e.key == key) return &e;
    }
    return nullptr;
}

// Keeps only panel texts, in page order: the messages shown in place of controls.
std::vector<std::wstring> Panels(const std::vector<Element>& elements) {
    std::vector<std::wstring> texts;
    for (const Element& e : elements) {
        if (e.type == Element::Type::Panel) texts.push_back(e.text);
    }
    return texts;
}

TEST(SettingsRowsTest, PageKeysAreExact) {
    struct Case {
        const char* key;
        std::optional<int> page;
    };
    // Matching is case-sensitive, so "Recording" maps to 0 like any unknown key. Only an empty or
    // null key gives no page at all.
    const Case cases[] = {{"brushes", 1}, {"commands", 2}, {"recording", 3}, {"account", 4}, {"toolbar", 5},
                          {"general", 6}, {"Recording", 0}, {"unknown", 0}, {"", std::nullopt}, {nullptr, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(BriselSettingsPageForKey(c.key), c.page) << (c.key ? c.key : "null");
    // Navigation starts with page 6, and its seventh entry is page 4.
    EXPECT_EQ(BriselSettingsNavigationOrder()[0], 6);
    EXPECT_EQ(BriselSettingsNavigationOrder()[6], 4);
}

TEST(SettingsRowsTest, BrushGroupIsClampedAndItsChoiceNamesEveryGroup) {
    const json settings = {{"brushPalette", {{"groupCount", 3}, {"group1Name", "软"}, {"group2Name", ""}, {"group3Name", "Ink"}}}};
    BriselSettingsPageInputs inputs;
    inputs.settings = &settings;
    // 5 exceeds groupCount 3, so the builder clamps the selection to 3 and writes it back through
    // inputs.
    inputs.selectedBrushGroup = 5;
    const std::vector<Element> page = BriselBuildSettingsPage(1, inputs);
    EXPECT_EQ(inputs.selectedBrushGroup, 3);
    const Element* choice = FindKey(page, "brushGroup");
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->options.size(), 3u);
    EXPECT_EQ(choice->options[0].label, L"第 1 组  软");
    // An empty group name still gets its number and the two separating spaces.
    EXPECT_EQ(choice->options[1].label, L"第 2 组  ");
    EXPECT_EQ(choice->options[2].label, L"第 3 组  Ink");
    // Per-group keys carry the clamped group number, so group 3's rows are built.
    EXPECT_NE(FindKey(page, "group3Name"), nullptr);
    EXPECT_NE(FindKey(page, "icon.brush.restoreDefault.3"), nullptr);
    EXPECT_NE(FindKey(page, "paletteSize.brush.3"), nullptr);
}

TEST(SettingsRowsTest, ToolbarSlotsFollowTheSlotCount) {
    BriselSettingsPageInputs inputs;
    const json none = {{"documentToolbar", {{"slotCount", 0}}}};
    inputs.settings = &none;
    // With zero slots, selection 4 clamps to 0 and the slot chooser disappears. A panel takes its
    // place, while the add controls remain.
    inputs.selectedToolbarSlot = 4;
    std::vector<Element> page = BriselBuildSettingsPage(5, inputs);
    EXPECT_EQ(inputs.selectedToolbarSlot, 0);
    EXPECT_NE(FindKey(page, "toolbarAddAssignment"), nullptr);
    EXPECT_NE(FindKey(page, "toolbar.add"), nullptr);
    EXPECT_EQ(FindKey(page, "toolbarSlot"), nullptr);
    EXPECT_EQ(Panels(page), std::vector<std::wstring>{L"尚无自定义槽位，选择上方工具或命令后添加。"});

    const json two = {{"documentToolbar", {{"slotCount", 2}}}};
    inputs.settings = &two;
    inputs.selectedToolbarSlot = 9;
    page = BriselBuildSettingsPage(5, inputs);
    // 9 clamps down to the slot count 2.
    EXPECT_EQ(inputs.selectedToolbarSlot, 2);
    const Element* slot = FindKey(page, "toolbarSlot");
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->options.size(), 2u);
    EXPECT_EQ(slot->options[1].label, L"工具栏槽位 2");
    // Per-slot keys use the 1-based slot number.
    EXPECT_NE(FindKey(page, "slot2Assignment"), nullptr);
    EXPECT_NE(FindKey(page, "dividerAfter2"), nullptr);
    EXPECT_NE(FindKey(page, "toolbar.current.2"), nullptr);
    EXPECT_TRUE(Panels(page).empty());
}

TEST(SettingsRowsTest, RecordingPageByConnectionAndState) {
    const json empty = json::object();
    const json ready = {{"settings", json::object()},
                        {"paths", {{"output", ""}, {"exportSourceKind", "current"}, {"exportSourcePath", "D:\\rec"}}},
                        {"export", {{"status", "success"}, {"taskId", "t1"}, {"outputPath", "D:\\out\\v.mp4"}}}};
    BriselSettingsPageInputs inputs;
    // There are three stages. Disconnected shows a single panel. Connected with an empty recording
    // object shows a waiting panel plus a read action. With a state, the path rows appear.
    inputs.recording = &empty;
    EXPECT_EQ(Panels(BriselBuildSettingsPage(3, inputs)),
              std::vector<std::wstring>{L"Photoshop 尚未连接。连接后可设置录制与导出。"});
    inputs.connected = true;
    std::vector<Element> page = BriselBuildSettingsPage(3, inputs);
    EXPECT_EQ(Panels(page), std::vector<std::wstring>{L"正在准备录制服务，请稍候。"});
    EXPECT_NE(FindKey(page, "recording.settings.read"), nullptr);

    inputs.recording = &ready;
    page = BriselBuildSettingsPage(3, inputs);
    const Element* output = FindKey(page, "output");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->type, Element::Type::PathRow);
    // An empty output path shows placeholder text instead of a path.
    EXPECT_EQ(output->controlText, L"尚未设置保存位置");
    ASSERT_EQ(output->buttons.size(), 3u);
    EXPECT_EQ(output->buttons[2].key, "recording.folder.steps");
    EXPECT_EQ(FindKey(page, "frames")->text, L"素材来源 · 当前录制");
    EXPECT_EQ(FindKey(page, "frames")->controlText, L"D:\\rec");
    // The video row shows the folder of the last export's outputPath, not the file.
    EXPECT_EQ(FindKey(page, "video")->controlText, L"D:\\out");
    EXPECT_NE(FindKey(page, "export.notice.close"), nullptr);
    EXPECT_TRUE(page.back().statusPanel);
    // Acknowledging the finished task's id removes the close button of its notice.
    inputs.acknowledgedExportTask = "t1";
    EXPECT_EQ(FindKey(BriselBuildSettingsPage(3, inputs), "export.notice.close"), nullptr);
}

TEST(SettingsRowsTest, AccountPageShowsTheOffer) {
    const json launched = {{"available", true}, {"launchStarted", true}, {"version", "2.2.0"}, {"deferred", true}};
    BriselSettingsPageInputs inputs;
    inputs.update = &launched;
    std::vector<Element> page = BriselBuildSettingsPage(4, inputs);
    // The page title gains a marker while an update is available. Once launchStarted is set, a
    // preparing panel appears and the install and defer buttons are hidden.
    EXPECT_EQ(page.front().text, L"帮助与更新 •");
    EXPECT_EQ(Panels(page), (std::vector<std::wstring>{L"发现新版本 v2.2.0（稍后安装）",
                                                       L"正在准备更新，请按下载窗口和安装程序的提示操作。"}));
    EXPECT_EQ(FindKey(page, "update.install"), nullptr);
    EXPECT_EQ(FindKey(page, "update.defer"), nullptr);
    EXPECT_TRUE(FindKey(page, "contact")->flatPath);
    // The contact text is checked against the same build setting, widened byte by byte to wide
    // characters.
    const std::string address = BRISEL_SUPPORT_EMAIL;  // the build setting the report launcher shows too
    EXPECT_EQ(FindKey(page, "contact")->controlText, L"联系作者：" + std::wstring(address.begin(), address.end()));

    const json none = json::object();
    inputs.update = &none;
    page = BriselBuildSettingsPage(4, inputs);
    EXPECT_EQ(page.front().text, L"帮助与更新");
    EXPECT_TRUE(Panels(page).empty());
}

TEST(SettingsRowsTest, ExportFolderIsTheParentOfTheLastExport) {
    struct Case {
        json state;
        std::wstring folder;
    };
    // The folder is the parent of outputPath, falling back to paths.video when outputPath is
    // empty. The doubled separator before the name is dropped with it, a file at a drive root
    // keeps the root's separator, and no paths give an empty folder.
    const Case cases[] = {
        {{{"export", {{"outputPath", "C:\\Videos\\a.mp4"}}}}, L"C:\\Videos"},
        {{{"export", {{"outputPath", ""}}}, {"paths", {{"video", "D:/out//clip.mp4"}}}}, L"D:/out"},
        {{{"paths", {{"video", "C:\\a.mp4"}}}}, L"C:\\"},
        {json::object(), L""},
    };
    for (const Case& c : cases) EXPECT_EQ(BriselRecordingExportFolder(c.state), c.folder) << c.state.dump();
}

}  // namespace
}  // namespace brisel
