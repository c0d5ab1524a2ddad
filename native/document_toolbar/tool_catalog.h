#pragma once
// Photoshop's tools as the toolbar and the function menus name them: built-in labels, tool
// families, the label and group-title rules, and the rule by which a toolbar slot holds an item.

#include "native/app/tool_catalog_request.h"
#include "native/settings/product_settings.h"

#include <span>
#include <string>
#include <string_view>

namespace brisel {

// The slot is the item itself or has it as a group member (byte-exact).
bool BriselSlotHoldsItem(const BriselDocumentToolbarSlotProductSettings& slot, std::string_view kind,
                         std::string_view action);

// A readable label from an id no table knows: "magicWandTool" gives "magic Wand".
std::wstring BriselDeriveToolLabel(std::string_view toolId);

// The display label of a function menu row: Photoshop's label for a tool (groups, then extra
// tools), then the built-in table, then the derived label; a command's catalogue name.
std::wstring BriselFunctionMenuItemLabel(std::span<const BriselToolCatalogGroup> groups,
                                         std::span<const BriselToolCatalogTool> extraTools,
                                         const BriselDocumentToolbarSlotProductSettings& slot);

// The title of a Photoshop tool group of two or more tools.
std::wstring BriselToolGroupLabel(const BriselToolCatalogGroup& group);

}  // namespace brisel
