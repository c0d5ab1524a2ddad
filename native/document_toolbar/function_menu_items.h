#pragma once
// The rows of a function menu: Photoshop's tools grouped as Photoshop groups them, then the
// catalogue's commands by category. The toolbar's more menu and the command palette's assignment
// menu are built by one builder in two modes.

#include "native/app/tool_catalog_request.h"
#include "native/settings/product_settings.h"

#include <span>
#include <string>
#include <vector>

namespace brisel {

inline constexpr int kBriselMenuRowItem = 0;
inline constexpr int kBriselMenuRowHeader = 1;

inline constexpr int kBriselMenuSectionTools = 0;
inline constexpr int kBriselMenuSectionCommands = 1;
inline constexpr int kBriselMenuSectionWorkflow = 2;

struct BriselFunctionMenuItem {
    BriselDocumentToolbarSlotProductSettings slot;  // empty for a header row; never has members
    std::wstring label;
    bool inToolbar = false;       // sits in a toolbar slot the toolbar does not show (more menu)
    int toolbarSlotIndex = -1;
    int rowKind = kBriselMenuRowItem;
    bool grouped = false;         // drawn under a section title
    int groupIndex = 0;           // running number of its tool group or command category
    int section = kBriselMenuSectionTools;
    bool selected = false;        // set by the menu that shows the rows, never by the builder
    bool extraTool = false;       // belongs to the extra-tools section

    friend bool operator==(const BriselFunctionMenuItem&, const BriselFunctionMenuItem&) = default;
};

std::vector<BriselFunctionMenuItem> BriselBuildFunctionMenuItems(
    std::span<const BriselDocumentToolbarSlotProductSettings> toolbarSlots,
    std::span<const BriselDocumentToolbarItemProductSettings> boundItems, int visibleSlotCount,
    std::span<const BriselToolCatalogGroup> groups, std::span<const BriselToolCatalogTool> extraTools,
    bool toolbarMode);

// Everything a command palette slot can be bound to; bound items are the palette's assigned slots.
std::vector<BriselFunctionMenuItem> BriselBuildAssignmentMenuItems(
    std::span<const BriselToolCatalogGroup> groups, std::span<const BriselDocumentToolbarItemProductSettings> boundItems,
    std::span<const BriselToolCatalogTool> extraTools);

// What the toolbar does not show: items of hidden slots and items on no slot, brush tools left out.
std::vector<BriselFunctionMenuItem> BriselBuildToolbarMenuItems(const BriselDocumentToolbarProductSettings& toolbar,
                                                                int visibleSlotCount,
                                                                std::span<const BriselToolCatalogGroup> groups,
                                                                std::span<const BriselToolCatalogTool> extraTools);

}  // namespace brisel
