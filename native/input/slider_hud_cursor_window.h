#pragma once
// A tiny window under the pointer during size and opacity drags: its class cursor is blank, so
// the pointer disappears while the circle or dial stays where the gesture began.

#include <windows.h>

#include "native/app/window_object_proc.h"

namespace brisel {

class BriselSliderHudCursorWindow {
public:
    BriselSliderHudCursorWindow() = default;
    ~BriselSliderHudCursorWindow();
    BriselSliderHudCursorWindow(const BriselSliderHudCursorWindow&) = delete;
    BriselSliderHudCursorWindow& operator=(const BriselSliderHudCursorWindow&) = delete;

    HRESULT Create(HINSTANCE instance);
    // Where HUD windows get no composition surface, a window without a redirection bitmap is drawn
    // black: the window is then layered with fully transparent pixels instead.
    void UseLayeredSurface();
    bool Capture(POINT point);
    bool KeepUnderPointer(POINT point);
    void Release();
    bool IsHolding() const { return holding_; }
    HWND GetHwnd() const { return window_; }

private:
    template <typename T>
    friend LRESULT CALLBACK BriselWindowObjectProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
    void UpdateMonitor(POINT point);
    void PlaceAt(POINT point, bool force);
    void RestoreCursor();
    void PaintLayeredSurface();

    HWND window_ = nullptr;
    HINSTANCE instance_ = nullptr;
    ATOM classAtom_ = 0;
    HCURSOR blankCursor_ = nullptr;
    HCURSOR previousCursor_ = nullptr;
    RECT workArea_{};
    RECT windowRect_{};
    HMONITOR monitor_ = nullptr;
    UINT dpi_ = 0;
    int width_ = 1;
    int height_ = 1;
    bool holding_ = false;
    bool cursorReplaced_ = false;
    bool layeredSurface_ = false;
};

}  // namespace brisel
