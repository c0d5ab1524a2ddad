#pragma once
// The command palette's slot records: what can be assigned, assigning, clearing, swapping, the
// label drawn without an icon, and the active group kept in the settings file.

#include "native/settings/product_settings.h"

#include <string>

namespace brisel {

bool BriselIsCommandPaletteSlotAssigned(const BriselCommandPaletteSlotProductSettings& slot);
// A tool with a well-formed Photoshop tool id, or a catalogue command.
bool BriselIsCommandPaletteAssignable(const BriselDocumentToolbarSlotProductSettings& item);
// Group members of the item are ignored.
bool BriselAssignCommandPaletteSlot(BriselCommandPaletteGroupProductSettings& group, int slot,
                                    const BriselDocumentToolbarSlotProductSettings& item);
bool BriselClearCommandPaletteSlot(BriselCommandPaletteGroupProductSettings& group, int slot);
bool BriselSwapCommandPaletteSlots(BriselCommandPaletteGroupProductSettings& group, int a, int b);
std::string BriselMakeCommandPaletteSlotLabel(const BriselCommandPaletteSlotProductSettings& slot);
// The "Assign Function" menu's title for a group and slot (both counted from 0, shown from 1).
std::wstring BriselMakeAssignmentMenuTitle(int group, int slot);

// Section "CommandPalette", key "activeGroup". Reading clamps to 0..2 (0 when absent or not a
// number, or when the file cannot be opened, with the error text set).
int BriselReadCommandPaletteActiveGroup(std::string* error);
bool BriselWriteCommandPaletteActiveGroup(unsigned group, std::string* error);

}  // namespace brisel
