/*
 * Holds constant tables of Photoshop commands, command categories and brush blend modes, hands
 * them out as spans, and looks entries up by id with a linear scan. It also derives a short badge:
 * the catalogue badge when the id is a known command, otherwise one built from a tool id's
 * letters. The tables are constexpr arrays with static storage, so the returned spans and pointers
 * remain valid for the whole run.
 */
#include "native/palettes/command_catalog.h"

#include <array>

namespace brisel {
namespace {

// Each row gives, in the field order of BriselCommandCatalogEntry: id, Chinese name, badge, label,
// category id, interactive, English name, requiresDocument and experimental. Only the first two
// rows are experimental. FindById returns the first row with a given id, so a repeated id would
// hide its later rows. Category strings here are the ids listed in kCategories.
constexpr std::array<BriselCommandCatalogEntry, 32> kCommands{{
    {"photoshop.canvas.moveLayerSelection", L"多图层选区（实验）", "FT", "选区变换", "edit", true,
     L"Transform selection across layers (experimental)", true, true},
    {"photoshop.canvas.liquifyLayers", L"多图层液化（实验）", "LQ", "多层液化", "edit", true,
     L"Liquify selected layers (experimental)", true, true},
    {"photoshop.layer.newPixel", L"新建像素图层", "NL", "新建图层", "layer", false, L"New pixel layer", true, false},
    {"photoshop.view.flipHorizontal", L"水平翻转视图", "FL", "水平翻转", "view", false, L"Flip view horizontally",
     true, false},
    {"photoshop.screen.toggleFullscreen", L"切换全屏", "FS", "全屏切换", "view", false, L"Toggle full screen", false,
     false},
    {"photoshop.panel.toggleLayers", L"切换图层面板", "LY", "图层面板", "panel", false, L"Toggle Layers panel", false,
     false},
    {"photoshop.proof.toggleColors", L"切换校样颜色", "PR", "校样颜色", "view", false, L"Toggle Proof Colors", true,
     false},
    {"photoshop.workflow.toggleHueChromaCheck", L"色彩检查图层", "HC", "色彩检查", "workflow", false,
     L"Color check layer", true, false},
    {"photoshop.document.toggleQuickMask", L"快速蒙版编辑模式", "QM", "快速蒙版", "edit", false, L"Quick Mask mode",
     true, false},
    {"photoshop.workflow.toggleThresholdCheck", L"阈值检查层开关", "TH", "阈值检查", "workflow", false,
     L"Threshold check layer", true, false},
    {"photoshop.edit.fade", L"渐隐\u2026", "FD", "渐隐调整", "edit", true, L"Fade\u2026", true, false},
    {"photoshop.edit.perspectiveWarp", L"透视变形", "PW", "透视变形", "edit", true, L"Perspective Warp", true, false},
    {"photoshop.adjustment.levels", L"色阶\u2026", "LV", "色阶调整", "adjustment", true, L"Levels\u2026", true, false},
    {"photoshop.adjustment.curves", L"曲线\u2026", "CV", "曲线调整", "adjustment", true, L"Curves\u2026", true, false},
    {"photoshop.adjustment.hueSaturation", L"色相/饱和度\u2026", "HS", "色相饱和", "adjustment", true,
     L"Hue/Saturation\u2026", true, false},
    {"photoshop.adjustment.vibrance", L"自然饱和度\u2026", "VB", "自然饱和", "adjustment", true, L"Vibrance\u2026", true,
     false},
    {"photoshop.adjustment.matchColor", L"匹配颜色\u2026", "MC", "匹配颜色", "adjustment", true, L"Match Color\u2026",
     true, false},
    {"photoshop.adjustment.replaceColor", L"替换颜色\u2026", "RC", "替换颜色", "adjustment", true,
     L"Replace Color\u2026", true, false},
    {"photoshop.layer.bringToFront", L"图层置于顶层", "TF", "图层置顶", "arrange", false, L"Bring to Front", true,
     false},
    {"photoshop.layer.bringForward", L"图层上移一层", "UP", "图层上移", "arrange", false, L"Bring Forward", true,
     false},
    {"photoshop.layer.sendBackward", L"图层下移一层", "DN", "图层下移", "arrange", false, L"Send Backward", true,
     false},
    {"photoshop.layer.sendToBack", L"图层置于底层", "BT", "图层置底", "arrange", false, L"Send to Back", true, false},
    {"photoshop.filter.median", L"中间值\u2026", "MD", "中值滤镜", "filter", true, L"Median\u2026", true, false},
    {"photoshop.panel.toggleBrushSettings", L"切换画笔设置面板", "BS", "画笔设置", "panel", false,
     L"Toggle Brush Settings panel", false, false},
    {"photoshop.view.newWindow", L"为当前文档新建窗口", "NW", "新建视窗", "view", false,
     L"New window for current document", true, false},
    {"photoshop.color.reset", L"重置前后景色", "D", "重置颜色", "edit", false, L"Reset foreground/background colors",
     false, false},
    {"photoshop.color.exchange", L"调换前后景色", "X", "调换颜色", "edit", false,
     L"Exchange foreground/background colors", false, false},
    {"photoshop.eyedropper.sample.currentLayer", L"吸管取样（当前图层）", "CL", "当前图层", "eyedropper", false,
     L"Eyedropper sample current layer", false, false},
    {"photoshop.eyedropper.sample.currentAndBelow", L"吸管取样（当前和下方图层）", "CB", "当前及下方", "eyedropper",
     false, L"Eyedropper sample current and below", false, false},
    {"photoshop.eyedropper.sample.allLayers", L"吸管取样（所有图层）", "AL", "所有图层", "eyedropper", false,
     L"Eyedropper sample all layers", false, false},
    {"photoshop.eyedropper.sample.allNoAdjustments", L"吸管取样（所有图层，忽略调整）", "AA", "全部无调整",
     "eyedropper", false, L"Eyedropper sample all layers, no adjustments", false, false},
    {"photoshop.eyedropper.sample.belowNoAdjustments", L"吸管取样（当前和下方，忽略调整）", "BA", "下方无调整",
     "eyedropper", false, L"Eyedropper sample current and below, no adjustments", false, false},
}};

// Category ids used by the category field of kCommands; BriselGetCommandCategories returns them in
// this order.
constexpr std::array<BriselCommandCategory, 9> kCategories{{
    {"edit", L"编辑"},
    {"adjustment", L"图像调整"},
    {"eyedropper", L"吸管取样"},
    {"layer", L"图层"},
    {"arrange", L"图层排列"},
    {"filter", L"滤镜"},
    {"view", L"视图"},
    {"panel", L"面板"},
    {"workflow", L"复合命令"},
}};

// Rows are id, Chinese name, group number and supported flag. Groups run 0 to 5, and the rows of
// one group are adjacent. "behind" and "clear" are listed but marked unsupported.
constexpr std::array<BriselBrushModeInfo, 29> kBrushModes{{
    {"normal", L"正常", 0, true},
    {"dissolve", L"溶解", 0, true},
    {"behind", L"背后", 0, false},
    {"clear", L"清除", 0, false},
    {"darken", L"变暗", 1, true},
    {"multiply", L"正片叠底", 1, true},
    {"colorBurn", L"颜色加深", 1, true},
    {"linearBurn", L"线性加深", 1, true},
    {"darkerColor", L"深色", 1, true},
    {"lighten", L"变亮", 2, true},
    {"screen", L"滤色", 2, true},
    {"colorDodge", L"颜色减淡", 2, true},
    {"linearDodge", L"线性减淡（添加）", 2, true},
    {"lighterColor", L"浅色", 2, true},
    {"overlay", L"叠加", 3, true},
    {"softLight", L"柔光", 3, true},
    {"hardLight", L"强光", 3, true},
    {"vividLight", L"亮光", 3, true},
    {"linearLight", L"线性光", 3, true},
    {"pinLight", L"点光", 3, true},
    {"hardMix", L"实色混合", 3, true},
    {"difference", L"差值", 4, true},
    {"exclusion", L"排除", 4, true},
    {"blendSubtraction", L"减去", 4, true},
    {"blendDivide", L"划分", 4, true},
    {"hue", L"色相", 5, true},
    {"saturation", L"饱和度", 5, true},
    {"color", L"颜色", 5, true},
    {"luminosity", L"明度", 5, true},
}};

// Linear search with an exact, case-sensitive comparison. An empty id returns null at once, so it
// never matches a row whose id is empty.
template <typename Row, size_t N>
const Row* FindById(const std::array<Row, N>& rows, std::string_view id) noexcept {
    if (id.empty()) return nullptr;
    for (const Row& row : rows) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

// Uppercases ASCII only, independent of locale; every other byte passes through unchanged.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// The std::array converts implicitly to a span of const rows covering all 32 entries.
std::span<const BriselCommandCatalogEntry> BriselGetCommandCatalog() noexcept { return kCommands; }

const BriselCommandCatalogEntry* BriselFindCommand(std::string_view id) noexcept { return FindById(kCommands, id); }

std::span<const BriselCommandCategory> BriselGetCommandCategories() noexcept { return kCategories; }

std::span<const BriselBrushModeInfo> BriselGetBrushModes() noexcept { return kBrushModes; }

const BriselBrushModeInfo* BriselFindBrushMode(std::string_view id) noexcept { return FindById(kBrushModes, id); }

// Worked examples. "brushTool" is not in the catalogue and has no dot, so it is stripped to
// "brush" and starts the badge with "B". "rush" holds no capital, so its second letter gives "BR".
// "eyedropperSampleTool" gives "ES". "Tool" alone strips to empty and returns "".
std::string BriselMakeCommandBadge(std::string_view id) {
    if (const BriselCommandCatalogEntry* command = BriselFindCommand(id)) return std::string(command->badge);
    // A dotted id that is not in the catalogue is treated as an unknown command rather than a tool
    // id, and gets no badge.
    if (id.empty() || id.find('.') != std::string_view::npos) return {};
    std::string_view name = id;
    // Only an exact, case-sensitive "Tool" suffix is removed; "tool" stays part of the name.
    if (name.size() >= 4 && name.substr(name.size() - 4) == "Tool") name.remove_suffix(4);
    if (name.empty()) return {};
    std::string badge(1, AsciiUpper(name[0]));
    // At most one further capital is taken after the first letter; the loop stops once the badge
    // has two characters.
    for (size_t i = 1; i < name.size() && badge.size() < 2; ++i) {
        if (name[i] >= 'A' && name[i] <= 'Z') badge.push_back(name[i]);
    }
    // When no later capital was found, the uppercased second letter completes the badge. A
    // one-letter name keeps a one-character badge.
    if (badge.size() == 1 && name.size() > 1) badge.push_back(AsciiUpper(name[1]));
    return badge;
}

}  // namespace brisel
