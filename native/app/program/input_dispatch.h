#pragma once
// Input event dispatch: once per tick every event the hooks queued goes to the HUD it is meant for.
// For the palettes that open while a key is held the dispatch also decides when they open, where,
// and which activation owns them, so late events of an older activation never reach a newer one.

#include "native/input/input_event.h"

#include <windows.h>

#include <optional>

namespace brisel::program {

struct RunComponents;

void DispatchInputEvents(RunComponents& run);
void DispatchInputEvent(RunComponents& run, const BriselInputEvent& event);
// The openings that waited for the hold time or the key-down's own tick.
void RunDeferredPaletteOpenings(RunComponents& run);

// Where a palette opens: the fallback point, or the cursor when another button was held.
std::optional<POINT> PalettePosition(RunComponents& run, bool otherButton, POINT fallback);
void OpenBrushPalette(RunComponents& run, std::uint64_t session, std::int32_t variant, POINT position, POINT pointer);
// A key release of the owning activation closes the palette (committing when asked).
bool ReleaseBrushPalette(RunComponents& run, const BriselInputEvent& event, bool commit);
bool ReleaseBrushModePalette(RunComponents& run, const BriselInputEvent& event, bool commit);

}  // namespace brisel::program
