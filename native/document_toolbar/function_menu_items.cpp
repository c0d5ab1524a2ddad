/*
 * Builds the flat row list of a function menu in one pass. MenuBuilder first appends the
 * catalogue's tool groups. Outside toolbar mode it then appends the extra tools and the bound
 * tools missing from the catalogue. Each command category comes last. Every header and row takes
 * its group number, section and extra-tool flag from the builder's state at the moment it is
 * appended. A set of kind/action keys keeps only the first row of each item, and a header is
 * removed when no row follows it.
 */
#include "native/document_toolbar/function_menu_items.h"

#include "native/document_toolbar/tool_catalog.h"
#include "native/palettes/command_catalog.h"

#include <string_view>
#include <unordered_set>

namespace brisel {
namespace {

constexpr std::wstring_view kExtraToolsTitle = L"附加工具";
constexpr std::wstring_view kBoundToolsTitle = L"已绑定工具";

class MenuBuilder {
public:
    MenuBuilder(std::span<const BriselDocumentToolbarSlotProductSettings> toolbarSlots, int visibleSlotCount,
                std::span<const BriselToolCatalogGroup> groups, std::span<const BriselToolCatalogTool> extraTools,
                bool toolbarMode)
        : toolbarSlots_(toolbarSlots),
          visibleSlotCount_(visibleSlotCount),
          groups_(groups),
          extraTools_(extraTools),
          toolbarMode_(toolbarMode) {}

    std::vector<BriselFunctionMenuItem> Build(std::span<const BriselDocumentToolbarItemProductSettings> boundItems) {
        for (const BriselToolCatalogGroup& group : groups_) {
            ++groupCounter_;
            // A group of zero or one tool gets no header, and its tool, if any, is a plain
            // ungrouped row.
            if (group.tools.size() <= 1) {
                AppendGroupTools(group, false);
            } else {
                AppendMenuSection(BriselToolGroupLabel(group), [&] { AppendGroupTools(group, true); });
            }
        }
        if (!toolbarMode_) {
            ++groupCounter_;
            // extraTool_ is set before AppendMenuSection so the header row carries the flag as
            // well as the tool rows.
            extraTool_ = true;
            AppendMenuSection(std::wstring(kExtraToolsTitle), [&] { AppendExtraTools(); });
            extraTool_ = false;
            ++groupCounter_;
            AppendMenuSection(std::wstring(kBoundToolsTitle), [&] { AppendBoundTools(boundItems); });
        }
        // Command categories number their groups again from 0, whatever number of tool groups came
        // before. section_ is set before each header for the same reason as extraTool_.
        groupCounter_ = -1;
        for (const BriselCommandCategory& category : BriselGetCommandCategories()) {
            ++groupCounter_;
            // The "workflow" category gets no header and a section of its own.
            if (category.id == "workflow") {
                section_ = kBriselMenuSectionWorkflow;
                AppendCategoryCommands(category.id, false);
            } else {
                section_ = kBriselMenuSectionCommands;
                AppendMenuSection(std::wstring(category.name), [&] { AppendCategoryCommands(category.id, true); });
            }
        }
        return std::move(rows_);
    }

private:
    template <typename Filler>
    void AppendMenuSection(std::wstring title, Filler filler) {
        BriselFunctionMenuItem header;
        header.label = std::move(title);
        header.rowKind = kBriselMenuRowHeader;
        header.groupIndex = groupCounter_;
        header.section = section_;
        header.extraTool = extraTool_;
        // Remembering where the header sits lets it be removed when the filler adds nothing. This
        // happens, for example, when every tool of a group is a brush tool in toolbar mode or was
        // already listed.
        const std::size_t headerAt = rows_.size();
        rows_.push_back(std::move(header));
        filler();
        if (rows_.size() == headerAt + 1) rows_.pop_back();
    }

    void AppendMenuRow(BriselDocumentToolbarSlotProductSettings slot, bool grouped) {
        int toolbarSlotIndex = -1;
        if (toolbarMode_) {
            // The first slot holding the item decides. With 3 visible slots, an item in slot 2 is
            // left out because the toolbar shows it. An item in slot 5 is listed with inToolbar
            // set and toolbarSlotIndex 5.
            for (std::size_t i = 0; i < toolbarSlots_.size(); ++i) {
                if (BriselSlotHoldsItem(toolbarSlots_[i], slot.kind, slot.action)) {
                    toolbarSlotIndex = static_cast<int>(i);
                    break;
                }
            }
            if (toolbarSlotIndex >= 0 && toolbarSlotIndex < visibleSlotCount_) return;
        }
        // The NUL separator keeps kind and action apart, so "ab"+"c" and "a"+"bc" give different
        // keys. The first row of an item wins: a tool already listed in a group is skipped among
        // the extra tools.
        std::string key = slot.kind;
        key.push_back('\0');
        key += slot.action;
        if (!seen_.insert(std::move(key)).second) return;
        BriselFunctionMenuItem row;
        row.label = BriselFunctionMenuItemLabel(groups_, extraTools_, slot);
        row.slot = std::move(slot);
        row.inToolbar = toolbarSlotIndex >= 0;
        row.toolbarSlotIndex = toolbarSlotIndex;
        row.grouped = grouped;
        row.groupIndex = groupCounter_;
        row.section = section_;
        row.extraTool = extraTool_;
        rows_.push_back(std::move(row));
    }

    void AppendGroupTools(const BriselToolCatalogGroup& group, bool grouped) {
        for (const BriselToolCatalogTool& tool : group.tools) {
            if (toolbarMode_ && BriselIsBrushTool(tool.toolReference)) continue;
            AppendMenuRow({"tool", tool.toolReference}, grouped);
        }
    }

    void AppendExtraTools() {
        for (const BriselToolCatalogTool& tool : extraTools_) AppendMenuRow({"tool", tool.toolReference}, true);
    }

    bool IsPhotoshopTool(std::string_view toolId) const {
        for (const BriselToolCatalogGroup& group : groups_) {
            for (const BriselToolCatalogTool& tool : group.tools) {
                if (tool.toolReference == toolId) return true;
            }
        }
        for (const BriselToolCatalogTool& tool : extraTools_) {
            if (tool.toolReference == toolId) return true;
        }
        return false;
    }

    void AppendBoundTools(std::span<const BriselDocumentToolbarItemProductSettings> boundItems) {
        for (const BriselDocumentToolbarItemProductSettings& item : boundItems) {
            // Only tool items whose action is in neither the tool groups nor the extra tools are
            // listed, since catalogue tools appeared above.
            if (item.kind != "tool" || IsPhotoshopTool(item.action)) continue;
            AppendMenuRow({"tool", item.action}, true);
        }
    }

    void AppendCategoryCommands(std::string_view categoryId, bool grouped) {
        for (const BriselCommandCatalogEntry& command : BriselGetCommandCatalog()) {
            if (command.category == categoryId) AppendMenuRow({"command", std::string(command.id)}, grouped);
        }
    }

    std::span<const BriselDocumentToolbarSlotProductSettings> toolbarSlots_;
    int visibleSlotCount_;
    std::span<const BriselToolCatalogGroup> groups_;
    std::span<const BriselToolCatalogTool> extraTools_;
    bool toolbarMode_;

    std::vector<BriselFunctionMenuItem> rows_;
    std::unordered_set<std::string> seen_;
    int groupCounter_ = -1;
    int section_ = kBriselMenuSectionTools;
    bool extraTool_ = false;
};

}  // namespace

std::vector<BriselFunctionMenuItem> BriselBuildFunctionMenuItems(
    std::span<const BriselDocumentToolbarSlotProductSettings> toolbarSlots,
    std::span<const BriselDocumentToolbarItemProductSettings> boundItems, int visibleSlotCount,
    std::span<const BriselToolCatalogGroup> groups, std::span<const BriselToolCatalogTool> extraTools,
    bool toolbarMode) {
    // Each call uses a fresh builder, so the seen keys and the counters start empty.
    return MenuBuilder(toolbarSlots, visibleSlotCount, groups, extraTools, toolbarMode).Build(boundItems);
}

std::vector<BriselFunctionMenuItem> BriselBuildAssignmentMenuItems(
    std::span<const BriselToolCatalogGroup> groups, std::span<const BriselDocumentToolbarItemProductSettings> boundItems,
    std::span<const BriselToolCatalogTool> extraTools) {
    // With no slots and a visible count of 0, no item counts as shown on a toolbar, so every row
    // keeps toolbarSlotIndex -1.
    return BriselBuildFunctionMenuItems({}, boundItems, 0, groups, extraTools, false);
}

std::vector<BriselFunctionMenuItem> BriselBuildToolbarMenuItems(const BriselDocumentToolbarProductSettings& toolbar,
                                                                int visibleSlotCount,
                                                                std::span<const BriselToolCatalogGroup> groups,
                                                                std::span<const BriselToolCatalogTool> extraTools) {
    return BriselBuildFunctionMenuItems(toolbar.slots, toolbar.knownCustom, visibleSlotCount, groups, extraTools, true);
}

}  // namespace brisel
