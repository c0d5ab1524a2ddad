/*
 * Builds the element lists for each page of the settings window from the current settings,
 * recording and update JSON. BriselBuildSettingsPage sends a page index to one builder, which
 * appends groups, panels, rows, actions and path rows in display order. Each row carries a section
 * and a key naming the setting or action it drives. Builders that show a selected toolbar slot or
 * brush group clamp that selection and write it back into the inputs, so the caller keeps a valid
 * selection for the next build. The page table, navigation order and key lookup use the same page
 * indices as the dispatch.
 */
#include "native/settings_window/settings_rows.h"

#include "native/app/text_conversion.h"

#include <algorithm>
#include <cstring>

#ifndef BRISEL_SUPPORT_EMAIL
#error "BRISEL_SUPPORT_EMAIL comes from the build (brisel_use_support_email)"
#endif

namespace brisel {

// The value comes from the build; the #error above stops compilation when the macro is not
// defined.
const std::string_view kBriselSupportContact = BRISEL_SUPPORT_EMAIL;

namespace {

using json = nlohmann::json;
using Kind = BriselSettingsRowKind;
using Element = BriselSettingsElement;

const json& EmptyRowObject() {
    static const json empty = json::object();
    return empty;
}

// Takes a pointer so an absent settings object can be passed as null. A missing member yields the
// shared empty object, but a present member is returned whatever its type.
const json& Member(const json* object, std::string_view name) {
    if (object == nullptr || !object->is_object()) return EmptyRowObject();
    const auto it = object->find(name);
    return it == object->end() ? EmptyRowObject() : *it;
}

const json* Find(const json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::string Text(const json& object, std::string_view name) {
    const json* value = Find(object, name);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A floating-point number is truncated toward zero by the cast, so 3.9 reads as 3 and -2.5 as -2.
// Strings and all other types give the fallback.
std::int64_t Integer(const json& object, std::string_view name, std::int64_t fallback) {
    const json* value = Find(object, name);
    return value != nullptr && value->is_number_integer() ? value->get<std::int64_t>()
           : value != nullptr && value->is_number()      ? static_cast<std::int64_t>(value->get<double>())
                                                         : fallback;
}

bool Flag(const json& object, std::string_view name) {
    const json* value = Find(object, name);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Text that fails to convert becomes empty instead of stopping the build.
std::wstring Wide(std::string_view text) { return BriselUtf8ToWide(text).value_or(std::wstring()); }

std::wstring Number(std::int64_t n) { return std::to_wstring(n); }

Element Group(std::wstring title) {
    Element e;
    e.type = Element::Type::Group;
    e.text = std::move(title);
    return e;
}

Element Panel(std::wstring text) {
    Element e;
    e.type = Element::Type::Panel;
    e.text = std::move(text);
    return e;
}

// The element type keeps its default here; Group, Panel and PathRow are the helpers that set one.
Element Row(std::wstring label, std::string section, std::string key, Kind kind,
            std::vector<BriselSettingsOption> options = {}) {
    Element e;
    e.text = std::move(label);
    e.section = std::move(section);
    e.key = std::move(key);
    e.kind = kind;
    e.options = std::move(options);
    return e;
}

Element Action(std::wstring label, std::string key) { return Row(std::move(label), "action", std::move(key), Kind::Action); }

Element Shortcut(std::wstring label, std::string key) {
    return Row(std::move(label), "shortcuts", std::move(key), Kind::Shortcut);
}

// Path rows reuse the "readonly" section and the ReadOnly kind, then switch the element type and
// carry the shown text and buttons.
Element PathRow(std::wstring label, std::string name, std::wstring text, std::vector<BriselSettingsPathButton> buttons) {
    Element e = Row(std::move(label), "readonly", std::move(name), Kind::ReadOnly);
    e.type = Element::Type::PathRow;
    e.controlText = std::move(text);
    e.buttons = std::move(buttons);
    return e;
}

// Returns a fresh list on each call, because each row takes its options by move.
std::vector<BriselSettingsOption> PickerCountOptions() {
    return {{"1", L"1 个"}, {"2", L"2 个"}, {"3", L"3 个"}};
}

void BuildGeneral(std::vector<Element>& out) {
    out.push_back(Group(L"界面外观"));
    out.push_back(Row(L"HUD 大小 (%)", "hudAppearance", "scalePercent", Kind::Number));
    out.push_back(Row(L"快捷面板大小 (%)", "quickPanels", "scalePercent", Kind::Number));
    // Action rows use the section "action", so their key names a command rather than a stored
    // setting.
    out.push_back(Action(L"跟随全局 HUD", "quickPanels.scale.followGlobal"));
    out.push_back(Row(L"快捷面板高亮颜色", "quickPanels", "highlightColorRgb", Kind::Color));
    out.push_back(Group(L"颜色快捷键"));
    out.push_back(Shortcut(L"拾色器", "popupActivationShortcut"));
    out.push_back(Shortcut(L"显示颜色滑条", "colorSliderActivation"));
    out.push_back(Shortcut(L"增加明度", "lightnessIncreaseShortcut"));
    out.push_back(Shortcut(L"降低明度", "lightnessDecreaseShortcut"));
    out.push_back(Shortcut(L"降低色相", "hueDecreaseShortcut"));
    out.push_back(Shortcut(L"增加色相", "hueIncreaseShortcut"));
    out.push_back(Group(L"面板快捷键"));
    out.push_back(Shortcut(L"笔刷收藏", "brushPaletteActivationShortcut"));
    out.push_back(Shortcut(L"橡皮", "eraserPaletteActivation"));
    out.push_back(Shortcut(L"涂抹", "smudgePaletteActivation"));
    out.push_back(Shortcut(L"混合模式", "brushModePaletteActivation"));
    out.push_back(Shortcut(L"工具与命令", "commandPaletteActivationShortcut"));
    out.push_back(Group(L"笔刷手势快捷键"));
    out.push_back(Shortcut(L"笔刷手势", "sizeHudActivationShortcut"));
    out.push_back(Shortcut(L"不透明度 (按住)", "brushOpacityActivationShortcut"));
    out.push_back(Shortcut(L"笔刷角度 (按住)", "brushAngleActivationShortcut"));
    out.push_back(Group(L"重置"));
    out.push_back(Action(L"恢复初始设置", "settings.restoreDefaults"));
}

// Writes the clamped toolbar slot back into the inputs.
void BuildToolbar(std::vector<Element>& out, BriselSettingsPageInputs& in) {
    out.push_back(Group(L"工具栏外观"));
    out.push_back(Action(L"刷新 Photoshop 工具目录", "catalog.refresh"));
    out.push_back(Row(L"位置", "documentToolbar", "side", Kind::Choice,
                      {{"bottom", L"底部"}, {"top", L"顶部"}, {"left", L"左侧"}, {"right", L"右侧"}}));
    out.push_back(Row(L"显示方式", "documentToolbar", "visibility", Kind::Choice,
                      {{"always", L"常驻显示"}, {"proximity", L"靠近时显示"}}));
    out.push_back(Action(L"恢复工具栏显示", "toolbar.show"));
    out.push_back(Group(L"笔刷参数"));
    out.push_back(Row(L"显示笔刷参数", "documentToolbar", "showBrushParameters", Kind::Check));
    out.push_back(Row(L"不透明度", "documentToolbar", "showBrushOpacity", Kind::Check));
    out.push_back(Row(L"流量", "documentToolbar", "showBrushFlow", Kind::Check));
    out.push_back(Row(L"硬度", "documentToolbar", "showBrushHardness", Kind::Check));
    out.push_back(Row(L"角度", "documentToolbar", "showBrushAngle", Kind::Check));
    out.push_back(Group(L"工具栏槽位"));
    out.push_back(Row(L"添加工具或命令", "draft", "toolbarAddAssignment", Kind::Choice, in.addCandidates));
    out.push_back(Action(L"添加工具栏槽位", "toolbar.add"));
    // A missing or negative slot count becomes 0.
    const std::int64_t slots = std::max<std::int64_t>(0, Integer(Member(in.settings, "documentToolbar"), "slotCount", 0));
    if (slots >= 1) {
        // The selection is held within 1..slots: with slotCount 3, a selection of 5 becomes 3 and
        // 0 becomes 1. The rows below then use "slot3Assignment", "dividerAfter3" and
        // "toolbar.current.3".
        in.selectedToolbarSlot = static_cast<std::int32_t>(std::clamp<std::int64_t>(in.selectedToolbarSlot, 1, slots));
        std::vector<BriselSettingsOption> slotOptions;
        for (std::int64_t i = 1; i <= slots; ++i) slotOptions.push_back({std::to_string(i), L"工具栏槽位 " + Number(i)});
        const std::string s = std::to_string(in.selectedToolbarSlot);
        out.push_back(Row(L"编辑工具栏槽位", "view", "toolbarSlot", Kind::Choice, std::move(slotOptions)));
        out.push_back(Row(L"工具栏工具或命令", "documentToolbar", "slot" + s + "Assignment", Kind::Choice,
                          in.slotCandidates));
        out.push_back(Row(L"在此槽后显示分割线", "documentToolbar", "dividerAfter" + s, Kind::Check));
        out.push_back(Action(L"使用当前 Photoshop 工具", "toolbar.current." + s));
    } else {
        // With no slots the selection is reset to 0, and a later build that has slots clamps it
        // back up to 1.
        in.selectedToolbarSlot = 0;
        out.push_back(Panel(L"尚无自定义槽位，选择上方工具或命令后添加。"));
    }
}

void BuildPickers(std::vector<Element>& out) {
    out.push_back(Group(L"快捷拾色器"));
    out.push_back(Row(L"触发方式", "shortcuts", "popupActivationMode", Kind::Choice,
                      {{"hold", L"按住显示"}, {"toggle", L"按键切换"}}));
    out.push_back(Row(L"垂直排列", "popupLayout", "vertical", Kind::Check));
    out.push_back(Row(L"显示拾色器数量", "popupColor", "pickerCount", Kind::Choice, PickerCountOptions()));
    out.push_back(Row(L"水平偏移", "popupLayout", "quickPositionX", Kind::Number));
    out.push_back(Row(L"垂直偏移", "popupLayout", "quickPositionY", Kind::Number));
    out.push_back(Action(L"重置快捷位置", "picker.quick.reset"));
    out.push_back(Group(L"常驻拾色器"));
    out.push_back(Row(L"垂直排列", "popupLayout", "persistentVertical", Kind::Check));
    out.push_back(Row(L"显示拾色器数量", "popupColor", "persistentPickerCount", Kind::Choice, PickerCountOptions()));
    out.push_back(Row(L"屏幕 X", "popupLayout", "persistentPositionX", Kind::Number));
    out.push_back(Row(L"屏幕 Y", "popupLayout", "persistentPositionY", Kind::Number));
    out.push_back(Action(L"重置常驻位置", "picker.persistent.reset"));
    out.push_back(Group(L"拾色器顺序"));
    out.push_back(Row(L"选择后启用或调整顺序", "popupColor", "pickerProfiles", Kind::OrderedList,
                      {{"oklch", L"OKLCH"},
                       {"hsvSquare", L"HSV 方形"},
                       {"hsvTriangle", L"HSV 三角形"},
                       {"hsvDiamond", L"HSV 菱形"},
                       {"oklchChroma", L"OKLCH 色度"}}));
    out.push_back(Row(L"拾色器直径 (逻辑单位)", "popupLayout", "colorPickerDiameterDip", Kind::Number));
    out.push_back(Row(L"圆形 OKLCH 两侧弧条", "popupColor", "oklchLightnessArcsEnabled", Kind::Check));
    out.push_back(Row(L"明度步长 (%)", "popupColor", "lightnessStepPercentagePoints", Kind::Number));
    out.push_back(Row(L"色相步长 (°)", "popupColor", "hueStepDegrees", Kind::Number));
    out.push_back(Group(L"颜色滑条"));
    out.push_back(Row(L"启用通道及顺序", "colorSliders", "channels", Kind::OrderedList,
                      {{"oklchL", L"OKLCH 明度 L"},
                       {"oklchC", L"OKLCH 色度 C"},
                       {"oklchH", L"OKLCH 色相 H"},
                       {"hsvH", L"HSV 色相"},
                       {"hsvS", L"HSV 饱和度"},
                       {"hsvV", L"HSV 明度"},
                       {"rgbR", L"RGB 红色"},
                       {"rgbG", L"RGB 绿色"},
                       {"rgbB", L"RGB 蓝色"},
                       {"gray", L"灰度"}}));
}

// n picks the group. For the brush palette with n equal to 2, the keys become "group2Name" and
// "group2CenterColorRgb", and the actions include "paletteSize.brush.2" and "icon.brush.select.2".
void AddPaletteGroupRows(std::vector<Element>& out, const std::string& section, const std::string& palette, int n) {
    const std::string g = "group" + std::to_string(n);
    const std::string tail = palette + "." + std::to_string(n);
    out.push_back(Row(L"组名称", section, g + "Name", Kind::Text));
    out.push_back(Row(L"图标颜色", section, g + "CenterColorRgb", Kind::Color));
    out.push_back(Row(L"图标大小", section, g + "CenterIconSize", Kind::Number));
    out.push_back(Action(L"恢复默认", "paletteSize." + tail));
    out.push_back(Action(L"选择图标…", "icon." + palette + ".select." + std::to_string(n)));
    out.push_back(Action(L"打开文件夹", "icon." + palette + ".openFolder." + std::to_string(n)));
    out.push_back(Action(L"重新加载", "icon." + palette + ".reload." + std::to_string(n)));
    out.push_back(Action(L"重置图标", "icon." + palette + ".restoreDefault." + std::to_string(n)));
}

void BuildBrushes(std::vector<Element>& out, BriselSettingsPageInputs& in) {
    const json& palette = Member(in.settings, "brushPalette");
    // At least one group is always listed, even when groupCount is missing, zero or negative; this
    // code enforces only the lower bound.
    const std::int64_t groups = std::max<std::int64_t>(1, Integer(palette, "groupCount", 1));
    in.selectedBrushGroup = static_cast<std::int32_t>(std::clamp<std::int64_t>(in.selectedBrushGroup, 1, groups));
    std::vector<BriselSettingsOption> groupOptions;
    for (std::int64_t i = 1; i <= groups; ++i) {
        // Each option's label adds that group's stored name, which is empty when unset.
        groupOptions.push_back({std::to_string(i), L"第 " + Number(i) + L" 组  " +
                                                       Wide(Text(palette, "group" + std::to_string(i) + "Name"))});
    }
    const int n = in.selectedBrushGroup;
    out.push_back(Group(L"笔刷收藏"));
    out.push_back(Row(L"启用组数 (1–5)", "brushPalette", "groupCount", Kind::Number));
    out.push_back(Row(L"编辑收藏组", "view", "brushGroup", Kind::Choice, std::move(groupOptions)));
    AddPaletteGroupRows(out, "brushPalette", "brush", n);
    out.push_back(Group(L"面板槽位"));
    out.push_back(Row(L"启用外围槽位", "brushPalette", "group" + std::to_string(n) + "OuterSlotsEnabled", Kind::Check));
    out.push_back(Action(L"槽位用法…", "palette.guide.brush"));
    out.push_back(Group(L"笔刷手势"));
    out.push_back(Row(L"最大笔刷尺寸 (px)", "sizeHud", "maximumBrushSizePx", Kind::Number));
    out.push_back(Row(L"手势灵敏度", "sizeHud", "gestureGain", Kind::Number));
    out.push_back(Row(L"光标圆圈颜色", "sizeHud", "circleColorRgb", Kind::Color));
    out.push_back(Row(L"上下移动调整笔刷大小", "sizeHud", "verticalSizeAdjustmentEnabled", Kind::Check));
}

void BuildCommands(std::vector<Element>& out, BriselSettingsPageInputs& in) {
    // These three group buttons are always built; the selected command group is used as given,
    // with no clamping.
    for (int i = 1; i <= 3; ++i) out.push_back(Action(L"组 " + Number(i), "view.commandGroup." + std::to_string(i)));
    const int n = in.selectedCommandGroup;
    out.push_back(Group(L"分组外观"));
    AddPaletteGroupRows(out, "commandPalette", "command", n);
    out.push_back(Group(L"面板槽位"));
    out.push_back(Row(L"启用外围槽位", "commandPalette", "group" + std::to_string(n) + "OuterSlotsEnabled", Kind::Check));
    out.push_back(Action(L"槽位用法…", "palette.guide.command"));
}

Element RecordingNumber(std::wstring label, std::string key) {
    return Row(std::move(label), "recording", std::move(key), Kind::Number);
}

void BuildRecording(std::vector<Element>& out, BriselSettingsPageInputs& in) {
    // A missing recording state reads as an empty object, which is never ready.
    const json& state = in.recording != nullptr ? *in.recording : EmptyRowObject();
    out.push_back(Group(L"录制设置"));
    // Until the state is ready, the page shows only its heading and one panel, plus a re-read
    // action when connected but "settings" is absent.
    if (!BriselIsRecordingReady(in.connected, state)) {
        if (in.connected) {
            out.push_back(Panel(L"正在准备录制服务，请稍候。"));
            out.push_back(Action(L"重新读取录制设置", "recording.settings.read"));
        } else {
            out.push_back(Panel(L"Photoshop 尚未连接。连接后可设置录制与导出。"));
        }
        return;
    }
    const json& paths = Member(&state, "paths");
    const json& exportState = Member(&state, "export");
    out.push_back(RecordingNumber(L"采样间隔", "intervalSeconds"));
    out.push_back(RecordingNumber(L"延迟采样", "idleCaptureDelaySeconds"));
    out.push_back(RecordingNumber(L"最长等待时间", "idleCaptureMaxWaitSeconds"));
    out.push_back(RecordingNumber(L"空闲暂停绘画计时", "paintingTimerTimeoutSeconds"));
    out.push_back(Row(L"采样画质", "recording", "frameQualityPreset", Kind::Choice,
                      {{"low", L"低"}, {"default", L"默认"}, {"high", L"高"}, {"lossless", L"无损"}}));
    out.push_back(Row(L"分辨率", "recording", "exportMaxWidth", Kind::Choice,
                      {{"1920", L"1080p"}, {"2560", L"2K"}, {"3840", L"4K"}}));
    const std::string output = Text(paths, "output");
    out.push_back(PathRow(L"录制保存位置", "output", output.empty() ? L"尚未设置保存位置" : Wide(output),
                          {{L"选择录制保存目录", "recording.directory.output", 0},
                           {L"打开序列帧目录", "recording.folder.frames", 1},
                           {L"打开步骤图目录", "recording.folder.steps", 2}}));
    out.push_back(Group(L"导出设置"));
    out.push_back(RecordingNumber(L"每帧停留", "exportHoldSeconds"));
    out.push_back(RecordingNumber(L"视频时长", "exportDurationMinutes"));
    out.push_back(RecordingNumber(L"时长秒数", "exportDurationRemainder"));
    const std::string sourceKind = Text(paths, "exportSourceKind");
    // Any kind other than "unavailable" and "current", including an empty one, is labelled as an
    // external directory.
    const std::wstring sourceLabel = sourceKind == "unavailable" ? L"素材来源 · 待确认"
                                     : sourceKind == "current"   ? L"素材来源 · 当前录制"
                                                                 : L"素材来源 · 外部目录";
    // With an unavailable source the text comes from "exportSource"; otherwise it comes from
    // "exportSourcePath".
    const std::string source = Text(paths, sourceKind == "unavailable" ? "exportSource" : "exportSourcePath");
    out.push_back(PathRow(sourceLabel, "frames", source.empty() ? L"尚未选择序列帧" : Wide(source),
                          {{L"选择序列帧目录", "recording.directory.export", 0},
                           {L"使用当前录制", "recording.useCurrentTimeline", -1}}));
    out.push_back(PathRow(L"导出位置", "video", BriselRecordingExportFolder(state),
                          {{L"打开导出目录", "recording.folder.export", 0}, {L"导出视频", "recording.export", -1}}));
    const std::string status = Text(exportState, "status");
    if (status == "exporting") out.push_back(Action(L"取消导出", "recording.export.cancel"));
    // A finished export keeps its notice until its taskId equals the acknowledged one, so a new
    // task with another id brings the close action back.
    if ((status == "success" || status == "failure") && Text(exportState, "taskId") != in.acknowledgedExportTask) {
        out.push_back(Action(L"关闭导出提示", "export.notice.close"));
    }
    // The status panel is added last and carries no text of its own; the statusPanel flag marks
    // it.
    Element panel = Panel(L"");
    panel.statusPanel = true;
    out.push_back(std::move(panel));
}

void BuildAccount(std::vector<Element>& out, BriselSettingsPageInputs& in) {
    const json& update = in.update != nullptr ? *in.update : EmptyRowObject();
    const bool available = Flag(update, "available");
    const bool launched = Flag(update, "launchStarted");
    // The trailing dot in the heading appears only when an update is available.
    out.push_back(Group(available ? L"帮助与更新 •" : L"帮助与更新"));
    out.push_back(Action(L"使用指南", "help.guide"));
    out.push_back(Action(L"生成问题报告", "help.report"));
    Element contact = Row(L"", "readonly", "contact", Kind::ReadOnly);
    contact.controlText = L"联系作者：" + Wide(kBriselSupportContact);
    contact.flatPath = true;
    out.push_back(std::move(contact));
    if (available) {
        std::wstring line = L"发现新版本 v" + Wide(Text(update, "version"));
        if (Flag(update, "deferred")) line += L"（稍后安装）";
        out.push_back(Panel(std::move(line)));
        // Once the update launch has started, a progress panel replaces the install and defer
        // actions.
        if (launched) {
            out.push_back(Panel(L"正在准备更新，请按下载窗口和安装程序的提示操作。"));
        } else {
            out.push_back(Action(L"安装更新…", "update.install"));
            out.push_back(Action(L"稍后提醒", "update.defer"));
        }
    }
}

}  // namespace

// Indexed by page number, the same numbers BriselBuildSettingsPage dispatches on; each entry pairs
// a page key with its title.
const std::array<BriselSettingsPageInfo, kBriselSettingsPageCount>& BriselSettingsPageTable() {
    static const std::array<BriselSettingsPageInfo, kBriselSettingsPageCount> table{{
        {"", L"拾色器与滑条"},
        {"brushes", L"笔刷与手势"},
        {"commands", L"命令面板"},
        {"recording", L"录制与导出"},
        {"account", L"账户与帮助"},
        {"toolbar", L"工具栏"},
        {"general", L"通用与快捷键"},
    }};
    return table;
}

const std::array<int, kBriselSettingsPageCount>& BriselSettingsNavigationOrder() {
    // Page indices in the order they are listed: 6 and 5 first, then pages 0 through 4, with each
    // index appearing once.
    static const std::array<int, kBriselSettingsPageCount> order{6, 5, 0, 1, 2, 3, 4};
    return order;
}

std::optional<int> BriselSettingsPageForKey(const char* key) {
    if (key == nullptr || *key == '\0') return std::nullopt;
    const auto& table = BriselSettingsPageTable();
    // The search starts at 1, so page 0's key is never compared. Any non-empty key that matches no
    // other page falls back to page 0, while a null or empty key gives no page.
    for (int i = 1; i < kBriselSettingsPageCount; ++i) {
        if (std::strcmp(table[i].key, key) == 0) return i;
    }
    return 0;
}

std::vector<BriselSettingsElement> BriselBuildSettingsPage(int page, BriselSettingsPageInputs& inputs) {
    std::vector<Element> out;
    switch (page) {
        case 0: BuildPickers(out); break;
        case 1: BuildBrushes(out, inputs); break;
        case 2: BuildCommands(out, inputs); break;
        case 3: BuildRecording(out, inputs); break;
        case 4: BuildAccount(out, inputs); break;
        case 5: BuildToolbar(out, inputs); break;
        case 6: BuildGeneral(out); break;
        // Any other index yields an empty list.
        default: break;
    }
    return out;
}

// This is the same readiness test the recording traffic applies to its held state.
bool BriselIsRecordingReady(bool connected, const nlohmann::json& recordingState) {
    return connected && recordingState.is_object() && recordingState.contains("settings");
}

// Returns the folder holding the export: the export's own outputPath, or else the "video" path,
// cut back to its parent directory.
std::wstring BriselRecordingExportFolder(const nlohmann::json& recordingState) {
    std::string path = Text(Member(&recordingState, "export"), "outputPath");
    if (path.empty()) path = Text(Member(&recordingState, "paths"), "video");
    if (path.empty()) return {};
    std::wstring wide = Wide(path);
    auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // The root ("C:\", "\\server\share\" or "/") is never cut.
    std::size_t root = 0;
    // root counts the leading characters that are never cut: 3 for "C:\", 2 for "C:" with no
    // separator after it, 1 for a leading separator, and 0 otherwise.
    if (wide.size() >= 2 && wide[1] == L':') root = wide.size() >= 3 && isSeparator(wide[2]) ? 3 : 2;
    else if (!wide.empty() && isSeparator(wide[0])) root = 1;
    std::size_t end = wide.size();
    while (end > root && !isSeparator(wide[end - 1])) --end;
    std::size_t cut = end;
    while (cut > root && isSeparator(wide[cut - 1])) --cut;
    // When only the root remains, as for "C:\clip.mp4", the root itself is returned; a bare file
    // name with no separator gives empty text.
    if (cut == root) return wide.substr(0, root);
    return wide.substr(0, cut);
}

}  // namespace brisel
