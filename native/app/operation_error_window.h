#pragma once
// The one window that shows operation errors: a small topmost dialog-like window with the warning
// icon, the texts and an OK button. It never takes the focus when it opens, collects later batches
// while it stays open, and is only hidden, never destroyed, until its owner goes away.

#include "native/app/operation_error_layout.h"
#include "native/app/scoped_win.h"

#include <windows.h>

#include <string>
#include <vector>

namespace brisel {

inline constexpr wchar_t kBriselOperationErrorWindowClass[] = L"BriselOperationErrorWindow";

class BriselOperationErrorWindow {
public:
    BriselOperationErrorWindow() = default;
    ~BriselOperationErrorWindow();
    BriselOperationErrorWindow(const BriselOperationErrorWindow&) = delete;
    BriselOperationErrorWindow& operator=(const BriselOperationErrorWindow&) = delete;

    // True when the window and its four controls exist; a created window gives true at once.
    bool Create(HINSTANCE instance);

    // Opens the window centred on the pointer's monitor without activating it, or appends to the
    // open window in place. Lines already shown are skipped; lines that do not fit raise a note.
    HRESULT ShowOrAppend(const std::vector<std::wstring>& lines);
    // The same on a monitor the caller has chosen: its DPI and work area.
    HRESULT ShowOrAppendOn(const std::vector<std::wstring>& lines, UINT dpi, const RECT& work_area);

    // Hides the window and forgets its lines.
    void Hide() noexcept;
    bool IsVisible() const noexcept;

    HWND Handle() const noexcept { return window_; }
    // The text both text controls hold while the window is shown.
    const std::wstring& DisplayedText() const noexcept { return text_; }
    bool IsScrolling() const noexcept { return scrolling_; }
    UINT Dpi() const noexcept { return dpi_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam);
    static BriselOperationErrorWindow* FromHandle(HWND window) noexcept;

    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
    bool CreateControls();
    // Handles Tab, Enter and Escape for the window and its subclassed controls.
    bool HandleDialogKey(UINT message, WPARAM key);
    HRESULT ApplyDpi(UINT dpi);
    HRESULT FitToText(POINT anchor);
    void LayOutControls();
    void OnDpiChanged(UINT dpi, const RECT& suggested);

    HWND window_ = nullptr;
    HWND icon_ = nullptr;
    HWND text_control_ = nullptr;
    HWND scroll_control_ = nullptr;
    HWND button_ = nullptr;
    WNDPROC button_previous_proc_ = nullptr;
    WNDPROC scroll_previous_proc_ = nullptr;
    ScopedGdiObject<HFONT> font_;
    UINT dpi_ = 0;
    RECT work_area_{};
    int text_area_height_ = 0;
    bool scrolling_ = false;
    bool shown_ = false;
    BriselOperationErrorLines lines_;  // holds the overflow note flag beside the lines
    std::wstring text_;
};

}  // namespace brisel
