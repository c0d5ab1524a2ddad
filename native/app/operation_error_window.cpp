/*
 * A top-most Win32 window that shows the operation-error lines and grows or scrolls to fit them.
 * Create registers the class and creates the window; WindowProc ties the window to this object
 * through GWLP_USERDATA at WM_NCCREATE, and WM_CREATE builds the icon, a static text control, a
 * read-only scrolling edit control and the OK button. ShowOrAppend picks the monitor under the
 * pointer for a hidden window, then ShowOrAppendOn merges the lines, puts the text into both text
 * controls, applies the DPI's font and icon, measures and fits the window, and centres and shows
 * it when it was hidden. Hide clears the accumulated lines, so each reopening starts from an empty
 * list.
 */
#include "native/app/operation_error_window.h"

#include <algorithm>

namespace brisel {
namespace {

constexpr wchar_t kTitle[] = L"Brisel HUD";
constexpr wchar_t kButtonText[] = L"确定 / OK";
constexpr int kOkButtonId = 1;
constexpr int kIconSize = 32;  // at 96 DPI
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU;
constexpr DWORD kWindowExStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;

// HRESULT_FROM_WIN32(ERROR_SUCCESS) would be S_OK, so a failure with no recorded error becomes
// E_FAIL instead.
HRESULT LastErrorResult() noexcept {
    const DWORD error = ::GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// The work area and DPI of the monitor under the pointer. The DPI is read from a throw-away
// probe window there, which also tells whether this process lays windows out per monitor.
HRESULT ProbePointerMonitor(UINT* dpi, RECT* work_area) {
    POINT pointer{};
    if (!::GetCursorPos(&pointer)) return LastErrorResult();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!::GetMonitorInfoW(::MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &monitor)) return LastErrorResult();
    // A 1 by 1 popup at the pointer takes the DPI of the monitor it lies on; the outputs are
    // written only once every step succeeded.
    ScopedWindow probe(::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"", WS_POPUP, pointer.x,
                                         pointer.y, 1, 1, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr));
    if (!probe) return LastErrorResult();
    const UINT probe_dpi = ::GetDpiForWindow(probe.Get());
    if (probe_dpi == 0) return E_FAIL;
    // Any other awareness gives E_UNEXPECTED and leaves the outputs untouched.
    if (::GetAwarenessFromDpiAwarenessContext(::GetWindowDpiAwarenessContext(probe.Get())) !=
        DPI_AWARENESS_PER_MONITOR_AWARE) {
        return E_UNEXPECTED;
    }
    *dpi = probe_dpi;
    *work_area = monitor.rcWork;
    return S_OK;
}

// Both show entry points check this first: no window means Create was not called or failed, and an
// empty list or any empty line is rejected.
HRESULT CheckRequest(HWND window, const std::vector<std::wstring>& lines) {
    if (window == nullptr) return E_UNEXPECTED;
    const bool any_empty = std::any_of(lines.begin(), lines.end(), [](const std::wstring& line) { return line.empty(); });
    return lines.empty() || any_empty ? E_INVALIDARG : S_OK;
}

// Controls start with zero size; LayOutControls gives them their places.
HWND CreateControl(HWND parent, const wchar_t* class_name, const wchar_t* text, DWORD style, int id = 0) {
    return ::CreateWindowExW(0, class_name, text, WS_CHILD | style, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
}

// The old procedure is stored for ControlProc to forward to; false when none was returned.
bool Subclass(HWND control, WNDPROC procedure, WNDPROC* previous) {
    ::SetLastError(ERROR_SUCCESS);
    *previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
    return *previous != nullptr;
}

bool MoveControl(HWND control, const RECT& rect) {
    return ::MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE) != FALSE;
}

}  // namespace

// During DestroyWindow, WM_NCDESTROY nulls the handles held by this object.
BriselOperationErrorWindow::~BriselOperationErrorWindow() {
    if (window_ != nullptr) ::DestroyWindow(window_);
}

// Calling again after success does nothing; an already registered class is accepted so the window
// can be created again after destruction. The window starts with zero size and hidden until the
// first show sizes it.
bool BriselOperationErrorWindow::Create(HINSTANCE instance) {
    if (window_ != nullptr) return true;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &BriselOperationErrorWindow::WindowProc;
    window_class.hInstance = instance;
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    window_class.lpszClassName = kBriselOperationErrorWindowClass;
    if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // WM_NCCREATE stores the handle; a failing WM_CREATE leaves it null again.
    ::CreateWindowExW(kWindowExStyle, kBriselOperationErrorWindowClass, kTitle, kWindowStyle, 0, 0, 0, 0, nullptr,
                      nullptr, instance, this);
    return window_ != nullptr;
}

bool BriselOperationErrorWindow::IsVisible() const noexcept {
    return window_ != nullptr && ::IsWindowVisible(window_) != FALSE;
}

// The window is only hidden, not destroyed, and can be shown again with fresh content.
void BriselOperationErrorWindow::Hide() noexcept {
    if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
    lines_.Clear();
    text_.clear();
    shown_ = false;
}

HRESULT BriselOperationErrorWindow::ShowOrAppend(const std::vector<std::wstring>& lines) {
    if (const HRESULT checked = CheckRequest(window_, lines); FAILED(checked)) return checked;
    // An open window keeps its monitor; a new one opens where the user is looking.
    UINT dpi = dpi_;
    RECT work_area = work_area_;
    if (!IsVisible()) {
        const HRESULT probed = ProbePointerMonitor(&dpi, &work_area);
        if (FAILED(probed)) return probed;
    }
    return ShowOrAppendOn(lines, dpi, work_area);
}

HRESULT BriselOperationErrorWindow::ShowOrAppendOn(const std::vector<std::wstring>& lines, UINT dpi,
                                                   const RECT& work_area) {
    if (const HRESULT checked = CheckRequest(window_, lines); FAILED(checked)) return checked;
    // A DPI of 0 or an empty work area cannot be laid out.
    if (dpi == 0 || ::IsRectEmpty(&work_area)) return E_INVALIDARG;
    const bool visible = IsVisible();
    // A hidden window always starts from an empty list.
    if (!visible) {
        lines_.Clear();
        text_.clear();
        shown_ = false;
    }
    const bool changed = BriselAppendOperationErrorLines(lines_, lines);
    // Nothing new on a window already fully shown needs no redraw; shown_ false means an earlier
    // attempt stopped partway, so the work is redone even without new lines.
    if (!changed && visible && shown_) return S_OK;
    // Cleared here so that any failure below leaves the next call to redo the whole update.
    shown_ = false;
    // A visible window keeps its top-left corner and grows from there; a new one is placed at the
    // work area corner, then centred once its size is known.
    POINT anchor{work_area.left, work_area.top};
    if (visible) {
        RECT current{};
        if (!::GetWindowRect(window_, &current)) return LastErrorResult();
        anchor = POINT{current.left, current.top};
    }
    text_ = BriselBuildOperationErrorDisplayText(lines_);
    // Both controls hold the same text; FitToText decides which one is visible.
    if (!::SetWindowTextW(text_control_, text_.c_str()) || !::SetWindowTextW(scroll_control_, text_.c_str())) {
        return LastErrorResult();
    }
    // Stored before ApplyDpi and FitToText because FitToText reads work_area_.
    work_area_ = work_area;
    // A new font is made only when the DPI differs from the one last applied.
    if (dpi != dpi_) {
        const HRESULT applied = ApplyDpi(dpi);
        if (FAILED(applied)) return applied;
    }
    const HRESULT fitted = FitToText(anchor);
    if (FAILED(fitted)) return fitted;
    if (!visible) {
        RECT placed{};
        if (!::GetWindowRect(window_, &placed)) return LastErrorResult();
        // Centring needs the size FitToText just set, so it comes after the fit.
        const POINT centre =
            BriselCentreInWorkArea(SIZE{placed.right - placed.left, placed.bottom - placed.top}, work_area_);
        // The call also puts the window at the top of the top-most group again; SW_SHOWNOACTIVATE
        // then shows it without taking focus.
        if (!::SetWindowPos(window_, HWND_TOPMOST, centre.x, centre.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE)) {
            return LastErrorResult();
        }
        ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    }
    shown_ = true;
    return S_OK;
}

HRESULT BriselOperationErrorWindow::ApplyDpi(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi)) {
        return LastErrorResult();
    }
    // The message font for this DPI is sent to the three text-bearing controls before it takes the
    // old font's place in font_.
    HFONT font = ::CreateFontIndirectW(&metrics.lfMessageFont);
    if (font == nullptr) return LastErrorResult();
    for (HWND control : {text_control_, scroll_control_, button_}) {
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    font_.Reset(font);
    dpi_ = dpi;
    // Example: 32 at 144 DPI gives a 48-pixel icon.
    const int icon_size = BriselScaleForDpi(kIconSize, dpi);
    HANDLE icon = ::LoadImageW(nullptr, IDI_WARNING, IMAGE_ICON, icon_size, icon_size, LR_SHARED);
    if (icon == nullptr) return LastErrorResult();
    ::SendMessageW(icon_, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    return S_OK;
}

HRESULT BriselOperationErrorWindow::FitToText(POINT anchor) {
    RECT frame_rect{};
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE));
    const DWORD ex_style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE));
    // Adjusting an empty rectangle yields just the frame and caption sizes for this style at this
    // DPI.
    if (!::AdjustWindowRectExForDpi(&frame_rect, style, FALSE, ex_style, dpi_)) return LastErrorResult();
    const SIZE non_client{frame_rect.right - frame_rect.left, frame_rect.bottom - frame_rect.top};
    const BriselOperationErrorFrame frame = BriselComputeOperationErrorFrame(work_area_, non_client, dpi_);
    if (FAILED(frame.result)) return frame.result;

    // Only the width is fixed; DT_CALCRECT sets the bottom from the wrapped text.
    RECT measured{0, 0, frame.text_width, 0};
    {
        ScopedGetDC dc(window_);
        if (dc.Get() == nullptr) return LastErrorResult();
        // Measured with the same font the controls use; DT_EDITCONTROL and DT_NOPREFIX follow the
        // edit control's wrapping and the static's SS_NOPREFIX, so '&' counts as plain text.
        ScopedSelectObject select(dc.Get(), font_.Get());
        ::DrawTextW(dc.Get(), text_.c_str(), static_cast<int>(text_.size()), &measured,
                    DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    }
    const int measured_height = measured.bottom - measured.top;
    // Empty text measures zero high and is refused.
    if (measured_height <= 0) return E_FAIL;

    const BriselOperationErrorFit fit =
        BriselFitOperationErrorWindow(frame, measured_height, non_client, anchor, work_area_, dpi_);
    // Exactly one of the two text controls is visible: the static for short text, the edit control
    // with a scroll bar once the height limit is reached.
    scrolling_ = fit.scrolling;
    text_area_height_ = fit.text_area_height;
    ::ShowWindow(text_control_, scrolling_ ? SW_HIDE : SW_SHOWNA);
    ::ShowWindow(scroll_control_, scrolling_ ? SW_SHOWNA : SW_HIDE);
    if (!::SetWindowPos(window_, nullptr, fit.window.left, fit.window.top, fit.window.right - fit.window.left,
                        fit.window.bottom - fit.window.top, SWP_NOACTIVATE | SWP_NOZORDER)) {
        return LastErrorResult();
    }
    // The size may be unchanged while the text area moved between the two controls.
    LayOutControls();
    return S_OK;
}

void BriselOperationErrorWindow::LayOutControls() {
    RECT client{};
    if (window_ == nullptr || !::GetClientRect(window_, &client)) return;
    const BriselOperationErrorControlLayout layout =
        BriselLayOutOperationErrorControls(client.right, client.bottom, text_area_height_, dpi_);
    MoveControl(icon_, layout.icon);
    MoveControl(text_control_, layout.text);
    MoveControl(scroll_control_, layout.text);
    MoveControl(button_, layout.button);
}

// Runs when the window crosses to a monitor of another DPI: the work area comes from the monitor
// under the suggested rectangle, and the window is refitted at the suggested corner. Any failure
// hides the window.
void BriselOperationErrorWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    HRESULT result = E_FAIL;
    if (::GetMonitorInfoW(::MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), &monitor)) {
        work_area_ = monitor.rcWork;
        result = ApplyDpi(dpi);
        // A hidden window has no text, so only its font and icon are updated.
        if (SUCCEEDED(result) && !text_.empty()) result = FitToText(POINT{suggested.left, suggested.top});
    }
    if (FAILED(result)) Hide();
    LayOutControls();
}

bool BriselOperationErrorWindow::HandleDialogKey(UINT message, WPARAM key) {
    if (message == WM_KEYDOWN) {
        if (key == VK_TAB) {
            ::SetFocus(button_);
            return true;
        }
        if (key == VK_RETURN || key == VK_ESCAPE) {
            Hide();
            return true;
        }
    } else if (message == WM_CHAR) {
        // The character messages that follow the handled keys are swallowed so they never reach
        // the control.
        return key == L'\t' || key == L'\r' || key == 0x1B;
    }
    return false;
}

bool BriselOperationErrorWindow::CreateControls() {
    icon_ = CreateControl(window_, L"STATIC", nullptr, WS_VISIBLE | SS_ICON);
    text_control_ = CreateControl(window_, L"STATIC", L"", WS_VISIBLE | SS_NOPREFIX);
    // Created hidden; FitToText shows it only when the text scrolls.
    scroll_control_ = CreateControl(window_, L"EDIT", L"", ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL);
    button_ = CreateControl(window_, L"BUTTON", kButtonText, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, kOkButtonId);
    if (icon_ == nullptr || text_control_ == nullptr || scroll_control_ == nullptr || button_ == nullptr) return false;
    // Uses the DPI of the window's own monitor; a failure here makes WM_CREATE return -1 and the
    // window is not created.
    if (FAILED(ApplyDpi(::GetDpiForWindow(window_)))) return false;
    return Subclass(button_, &BriselOperationErrorWindow::ControlProc, &button_previous_proc_) &&
           Subclass(scroll_control_, &BriselOperationErrorWindow::ControlProc, &scroll_previous_proc_);
}

BriselOperationErrorWindow* BriselOperationErrorWindow::FromHandle(HWND window) noexcept {
    return reinterpret_cast<BriselOperationErrorWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Messages that arrive before WM_NCCREATE find no object in the user data and go to
// DefWindowProcW.
LRESULT CALLBACK BriselOperationErrorWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<BriselOperationErrorWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
    }
    BriselOperationErrorWindow* self = FromHandle(window);
    if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    return self->HandleMessage(message, wparam, lparam);
}

LRESULT CALLBACK BriselOperationErrorWindow::ControlProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
    BriselOperationErrorWindow* self = FromHandle(::GetParent(control));
    WNDPROC previous = nullptr;
    // Any control other than the button is treated as the edit control.
    if (self != nullptr) previous = control == self->button_ ? self->button_previous_proc_ : self->scroll_previous_proc_;
    // No stored procedure means subclassing has not finished or the window is being destroyed.
    if (previous == nullptr) return ::DefWindowProcW(control, message, wparam, lparam);
    if ((message == WM_KEYDOWN || message == WM_CHAR) && self->HandleDialogKey(message, wparam)) return 0;
    return ::CallWindowProcW(previous, control, message, wparam, lparam);
}

LRESULT BriselOperationErrorWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        return CreateControls() ? 0 : -1;
    case WM_COMMAND:
        if (LOWORD(wparam) == kOkButtonId && HIWORD(wparam) == BN_CLICKED) Hide();
        return 0;
    // Closing only hides the window, so the same window serves later batches.
    case WM_CLOSE:
        Hide();
        return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
        if (HandleDialogKey(message, wparam)) return 0;
        break;
    // Paints the static controls in the button-face colours of the class background.
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wparam);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SIZE:
        LayOutControls();
        return 0;
    case WM_DPICHANGED:
        // The low word of wparam holds the new DPI; lparam points at the rectangle Windows
        // suggests.
        OnDpiChanged(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        return 0;
    case WM_NCDESTROY: {
        HWND window = window_;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // Nulled handles keep the destructor from destroying again and let Create make a new
        // window.
        window_ = icon_ = text_control_ = scroll_control_ = button_ = nullptr;
        button_previous_proc_ = scroll_previous_proc_ = nullptr;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace brisel
