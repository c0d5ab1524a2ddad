#pragma once
// What a finished strip drag does to the toolbar settings: a slot or divider moves or leaves, a
// slot merges into another slot's group (Ctrl), a special control moves in the control order or
// leaves it, the timer control leaves. Works on a copy; the window commits the result.

#include "native/document_toolbar/toolbar_pointer_machine.h"
#include "native/settings/product_settings.h"

#include <string_view>

namespace brisel {

// specialKey: the settings key of the dragged special control (drag kind 2). A group member leaves
// its group for a slot of its own at the target, or joins the group under the pointer (Ctrl). True
// when the settings changed.
bool BriselApplyToolbarDrag(BriselDocumentToolbarProductSettings* settings, const BriselToolbarDragResult& drag,
                            std::string_view specialKey);

// A row of the more menu dropped on the strip at a gap (insertAt), or released on itself (-1): a
// special control joins the control order (the timer shows again), a tool or command already on
// the strip moves there (a group member leaves its group for it), anything else becomes a new
// slot. A new slot dropped at the strip's end gap stays appended there. True when the settings
// changed.
bool BriselAddItemToToolbar(BriselDocumentToolbarProductSettings* settings,
                            const BriselDocumentToolbarSlotProductSettings& item, int insertAt);

}  // namespace brisel
