#pragma once
// What a finished strip drag does to the toolbar settings: a slot or divider moves or leaves, a
// slot merges into another slot's group (Ctrl), a special control moves in the control order or
// leaves it, the timer control leaves. Works on a copy; the window commits the result.

#include "native/document_toolbar/toolbar_pointer_machine.h"
#include "native/settings/product_settings.h"

#include <string_view>

namespace brisel {

// specialKey: the settings key of the dragged special control (drag kind 2). True when the
// settings changed.
bool BriselApplyToolbarDrag(BriselDocumentToolbarProductSettings* settings, const BriselToolbarDragResult& drag,
                            std::string_view specialKey);

}  // namespace brisel
