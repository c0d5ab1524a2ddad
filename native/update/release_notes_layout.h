#pragma once
// Geometry of the release-notes dialog, kept free of window calls so a table of cases drives it.

#include <windows.h>

namespace brisel {

struct BriselReleaseNotesLayout {
    int clientWidth = 0;      // W
    int maxNotesHeight = 0;   // Hmax
    int notesHeight = 0;      // H
    int footerTop = 0;
    bool notesScrollBar = false;
    RECT window{};            // screen coordinates
    RECT heading{};           // client coordinates from here on
    RECT notes{};
    RECT laterButton{};
    RECT installButton{};
};

// MulDiv(value, dpi, 96).
int BriselNotesScaleForDpi(int value, UINT dpi);

// The client width and the largest notes height for a work area and frame size; false when the work
// area is too small for two margins or for the smallest notes box.
bool BriselReleaseNotesWidth(const RECT& work, SIZE frame, UINT dpi, int* clientWidth, int* maxNotesHeight);

// The whole layout once the notes box has reported its natural height; false as above or when that
// height is not positive. The window is centred on reference and kept inside the work area.
bool BriselLayoutReleaseNotes(const RECT& work, SIZE frame, UINT dpi, const RECT& reference, int contentHeight,
                              BriselReleaseNotesLayout* out);

}  // namespace brisel
