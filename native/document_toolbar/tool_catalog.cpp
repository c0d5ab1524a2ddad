/*
 * Names toolbar and function-menu items by exact, case-sensitive id lookups. A tool row's label is
 * taken from Photoshop's catalogue groups first, then its extra tools, then the built-in table,
 * and is otherwise derived from the id by splitting camel case. A command row takes its catalogue
 * name, or stays empty when the command is unknown. A group title is the shared family label when
 * every member maps to the same family; otherwise it is the representative or first tool's label
 * with a trailing parenthetical cut off and the group character appended. UTF-8 text that does not
 * convert becomes an empty string.
 */
#include "native/document_toolbar/tool_catalog.h"

#include "native/app/text_conversion.h"
#include "native/palettes/command_catalog.h"

#include <array>

namespace brisel {
namespace {

struct BriselToolLabelRow {
    std::string_view toolId;
    std::wstring_view label;
};

struct BriselToolFamilyRow {
    std::string_view toolId;
    std::wstring_view familyLabel;
};

// Labels for common tools, used when Photoshop supplied none; exact, case-sensitive ids.
constexpr std::array<BriselToolLabelRow, 19> BriselToolLabels{{
    {"pencilTool", L"铅笔"},
    {"cloneStampTool", L"仿制图章"},
    {"spotHealingBrushTool", L"污点修复画笔"},
    {"historyBrushTool", L"历史记录画笔"},
    {"blurTool", L"模糊"},
    {"sharpenTool", L"锐化"},
    {"dodgeTool", L"减淡"},
    {"burnInTool", L"加深"},
    {"gradientTool", L"渐变"},
    {"bucketTool", L"油漆桶"},
    {"moveTool", L"移动"},
    {"marqueeRectTool", L"矩形选框"},
    {"lassoTool", L"套索"},
    {"quickSelectTool", L"快速选择"},
    {"cropTool", L"裁剪"},
    {"eyedropperTool", L"吸管"},
    {"penTool", L"钢笔"},
    {"handTool", L"抓手"},
    {"zoomTool", L"缩放"},
}};

// Tool families that title Photoshop's tool groups. "StarTool" really is spelled with a capital S
// in Photoshop's ids.
constexpr std::array<BriselToolFamilyRow, 31> BriselToolFamilies{{
    {"rectangleTool", L"形状工具"},
    {"ellipseTool", L"形状工具"},
    {"triangleTool", L"形状工具"},
    {"polygonTool", L"形状工具"},
    {"lineTool", L"形状工具"},
    {"customShapeTool", L"形状工具"},
    {"StarTool", L"形状工具"},
    {"marqueeRectTool", L"选框工具"},
    {"marqueeEllipTool", L"选框工具"},
    {"lassoTool", L"套索工具"},
    {"polySelTool", L"套索工具"},
    {"magicWandTool", L"选择工具"},
    {"quickSelectTool", L"选择工具"},
    {"magicStampTool", L"修复工具"},
    {"redEyeTool", L"修复工具"},
    {"patchSelection", L"修复工具"},
    {"recomposeSelection", L"修复工具"},
    {"spotHealingBrushTool", L"修复工具"},
    {"removeTool", L"修复工具"},
    {"cloneStampTool", L"图章工具"},
    {"patternStampTool", L"图章工具"},
    {"typeCreateOrEditTool", L"文字工具"},
    {"typeVerticalCreateOrEditTool", L"文字工具"},
    {"pathComponentSelectTool", L"路径选择工具"},
    {"directSelectTool", L"路径选择工具"},
    {"dodgeTool", L"明暗与饱和度"},
    {"burnInTool", L"明暗与饱和度"},
    {"saturationTool", L"明暗与饱和度"},
    {"smudgeTool", L"模糊、锐化与涂抹"},
    {"blurTool", L"模糊、锐化与涂抹"},
    {"sharpenTool", L"模糊、锐化与涂抹"},
}};

// A linear scan where the first row with a byte-equal id wins. An unknown id gives null.
const BriselToolFamilyRow* FindFamily(std::string_view toolId) {
    for (const BriselToolFamilyRow& row : BriselToolFamilies) {
        if (row.toolId == toolId) return &row;
    }
    return nullptr;
}

// Invalid UTF-8 yields an empty string instead of an error, so every caller receives some wstring.
std::wstring StrictWide(std::string_view utf8) { return BriselUtf8ToWide(utf8).value_or(std::wstring()); }

}  // namespace

bool BriselSlotHoldsItem(const BriselDocumentToolbarSlotProductSettings& slot, std::string_view kind,
                         std::string_view action) {
    if (slot.kind == kind && slot.action == action) return true;
    for (const BriselDocumentToolbarItemProductSettings& member : slot.members) {
        if (member.kind == kind && member.action == action) return true;
    }
    return false;
}

// A space goes before an ASCII capital only when it directly follows an ASCII lowercase letter.
// "StarTool" becomes "Star Tool" and then "Star"; runs of capitals and non-ASCII characters are
// left unsplit.
std::wstring BriselDeriveToolLabel(std::string_view toolId) {
    const std::wstring id = StrictWide(toolId);
    std::wstring label;
    label.reserve(id.size() + 4);
    for (const wchar_t ch : id) {
        if (ch >= L'A' && ch <= L'Z' && !label.empty() && label.back() >= L'a' && label.back() <= L'z') {
            label.push_back(L' ');
        }
        label.push_back(ch);
    }
    constexpr std::wstring_view kToolSuffix = L" Tool";
    // The suffix is removed only when the split produced " Tool", which means the id ended in a
    // capital-T "Tool" right after a lowercase letter.
    if (label.size() >= kToolSuffix.size() && label.ends_with(kToolSuffix)) label.resize(label.size() - kToolSuffix.size());
    return label;
}

std::wstring BriselFunctionMenuItemLabel(std::span<const BriselToolCatalogGroup> groups,
                                         std::span<const BriselToolCatalogTool> extraTools,
                                         const BriselDocumentToolbarSlotProductSettings& slot) {
    // Any kind other than "tool" is treated as a command; a command missing from the catalogue
    // gives an empty label.
    if (slot.kind != "tool") {
        const BriselCommandCatalogEntry* command = BriselFindCommand(slot.action);
        return command ? std::wstring(command->name) : std::wstring();
    }
    // Groups are searched before extra tools and the built-in table, so a label supplied by
    // Photoshop always wins. Within the search, the first matching tool wins.
    for (const BriselToolCatalogGroup& group : groups) {
        for (const BriselToolCatalogTool& tool : group.tools) {
            if (tool.toolReference == slot.action) return StrictWide(tool.label);
        }
    }
    for (const BriselToolCatalogTool& tool : extraTools) {
        if (tool.toolReference == slot.action) return StrictWide(tool.label);
    }
    for (const BriselToolLabelRow& row : BriselToolLabels) {
        if (row.toolId == slot.action) return std::wstring(row.label);
    }
    return BriselDeriveToolLabel(slot.action);
}

std::wstring BriselToolGroupLabel(const BriselToolCatalogGroup& group) {
    // An empty group gets an empty title.
    if (group.tools.empty()) return std::wstring();
    const BriselToolFamilyRow* family = FindFamily(group.tools.front().toolReference);
    if (family != nullptr && !family->familyLabel.empty()) {
        // The family label is used only if every member maps to the same label. For example, the
        // two marquee tools share one, while lassoTool grouped with magicWandTool falls through to
        // the named-tool rule.
        bool sameFamily = true;
        for (const BriselToolCatalogTool& tool : group.tools) {
            const BriselToolFamilyRow* other = FindFamily(tool.toolReference);
            if (other == nullptr || other->familyLabel != family->familyLabel) {
                sameFamily = false;
                break;
            }
        }
        if (sameFamily) return std::wstring(family->familyLabel);
    }
    const BriselToolCatalogTool* named = &group.tools.front();
    // The representative id picks its tool only when that tool is in the group; otherwise the
    // first tool names it.
    if (group.representativeToolId) {
        for (const BriselToolCatalogTool& tool : group.tools) {
            if (tool.toolReference == *group.representativeToolId) {
                named = &tool;
                break;
            }
        }
    }
    std::wstring label = StrictWide(named->label);
    // A label ending in ')' is cut at its first " (", so "X (Y)" becomes "X" before the group
    // character is appended.
    const std::size_t bracket = label.find(L" (");
    if (label.size() >= 2 && bracket != std::wstring::npos && label.back() == L')') label.resize(bracket);
    label.push_back(L'组');
    return label;
}

}  // namespace brisel
