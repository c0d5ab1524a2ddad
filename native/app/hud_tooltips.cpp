/*
 * Wraps two common-control tooltips for HUD windows. BriselTooltipLabel holds one tool over the
 * whole owner window, keeps its text as UTF-8 and wide copies, and switches the tooltip off while
 * the text is empty. BriselHoverTooltip holds one tracking tool: SetHoverItem records the hovered
 * item and its anchor and starts the owner's timer. The owner forwards that timer to OnTimer,
 * which shows the tip beside the anchor once the item has stayed hovered for kHoverDelayMs, and
 * Hide undoes both timer and tip. Create must come first, and window creation goes through a
 * replaceable factory.
 */
#include "native/app/hud_tooltips.h"

#include <commctrl.h>

#include "native/app/text_conversion.h"

namespace brisel {
namespace {

// Turns the thread's last error into an HRESULT; an error code of 0 gives the fallback instead of
// S_OK.
HRESULT LastErrorOr(HRESULT fallback) {
    const DWORD error = ::GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : fallback;
}

HWND CreateTooltipWindow(HWND owner, DWORD extendedStyle) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    ::SetLastError(ERROR_SUCCESS);
    return ::CreateWindowExW(extendedStyle, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

// Scales a 96-DPI length to the window's DPI, so 520 at 144 DPI becomes 780. No window, or a DPI
// of 0, leaves the length as it is.
int ScaleForWindow(int value, HWND window) {
    const UINT dpi = window != nullptr ? ::GetDpiForWindow(window) : 0;
    return ::MulDiv(value, dpi != 0 ? static_cast<int>(dpi) : 96, 96);
}

TTTOOLINFOW LabelTool(HWND owner, const wchar_t* text) {
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;  // accepted by common controls 5 and 6 alike
    // TTF_IDISHWND makes uId the owner's handle, so the tool covers the whole window; TTF_SUBCLASS
    // lets the tooltip take the owner's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(owner);
    tool.lpszText = const_cast<wchar_t*>(text);
    return tool;
}

TTTOOLINFOW HoverTool(HWND owner, const wchar_t* text) {
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;  // accepted by common controls 5 and 6 alike
    // A tracking tool appears only on TTM_TRACKACTIVATE, at the point given by TTM_TRACKPOSITION,
    // and TTF_ABSOLUTE uses that point exactly.
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_TRANSPARENT;
    tool.hwnd = owner;
    // Every message to the hover tip names tool 1.
    tool.uId = 1;
    tool.lpszText = const_cast<wchar_t*>(text);
    return tool;
}

// The hover tip never takes the pointer or the activation, so the window under it keeps its hover
// and the host keeps the keyboard focus.
LRESULT CALLBACK HoverTooltipSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
    if (message == WM_NCHITTEST) return HTTRANSPARENT;
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    // Removes the subclass with the same id it was set with, as the window goes away.
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(window, HoverTooltipSubclassProc, 1);
    return ::DefSubclassProc(window, message, wparam, lparam);
}

}  // namespace

HWND BriselCreateStatusTooltipWindow(HWND owner) {
    return CreateTooltipWindow(owner, WS_EX_NOACTIVATE | WS_EX_TOPMOST);
}

HWND BriselCreateHoverTooltipWindow(HWND owner) {
    return CreateTooltipWindow(owner, WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_TOPMOST);
}

BriselTooltipLabel::~BriselTooltipLabel() { Destroy(); }

HRESULT BriselTooltipLabel::Create(HWND owner) {
    Destroy();
    HWND tooltip = windowFactory_(owner);
    if (tooltip == nullptr) return LastErrorOr(S_FALSE);
    TTTOOLINFOW tool = LabelTool(owner, wideText_.c_str());
    if (!::SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
        ::DestroyWindow(tooltip);
        return E_FAIL;
    }
    ::SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, ScaleForWindow(520, owner));
    ::SendMessageW(tooltip, TTM_ACTIVATE, wideText_.empty() ? FALSE : TRUE, 0);
    owner_ = owner;
    tooltip_ = tooltip;
    return S_OK;
}

bool BriselTooltipLabel::SetText(std::uint8_t textId, std::string_view text) {
    if (textId == textId_ && text == text_) return false;
    textId_ = textId;
    text_.assign(text);
    // A text that fails to convert is held as empty and so switches the tip off.
    wideText_ = BriselUtf8ToWide(text).value_or(std::wstring());
    if (tooltip_ != nullptr) {
        TTTOOLINFOW tool = LabelTool(owner_, wideText_.c_str());
        ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        ::SendMessageW(tooltip_, TTM_ACTIVATE, wideText_.empty() ? FALSE : TRUE, 0);
        // Deactivating does not hide a tip that is already showing; TTM_POP does.
        if (wideText_.empty()) ::SendMessageW(tooltip_, TTM_POP, 0, 0);
    }
    return true;
}

void BriselTooltipLabel::Destroy() {
    if (tooltip_ != nullptr) ::DestroyWindow(tooltip_);
    tooltip_ = nullptr;
    owner_ = nullptr;
}

BriselHoverTooltip::~BriselHoverTooltip() { Destroy(); }

HRESULT BriselHoverTooltip::Create(HWND owner, UINT_PTR timerId) {
    Destroy();
    HWND tooltip = windowFactory_(owner);
    if (tooltip == nullptr) return LastErrorOr(S_FALSE);
    TTTOOLINFOW tool = HoverTool(owner, L"");
    if (!::SetWindowSubclass(tooltip, HoverTooltipSubclassProc, 1, 0) ||
        !::SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
        ::DestroyWindow(tooltip);
        return E_FAIL;
    }
    ::SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, ScaleForWindow(520, owner));
    owner_ = owner;
    tooltip_ = tooltip;
    timerId_ = timerId;
    return S_OK;
}

HRESULT BriselHoverTooltip::SetHoverItemWide(std::int32_t item, std::wstring_view text, POINT anchor) {
    // Nothing hovered, or nothing to say, hides the tip; this succeeds even before Create.
    if (item < 0 || text.empty()) {
        Hide();
        return S_OK;
    }
    if (tooltip_ == nullptr) return E_UNEXPECTED;
    // Hide sets hoveredItem_ to -1, so a new item falls through below and restarts the delay.
    if (item != hoveredItem_) Hide();
    anchor_ = anchor;
    // Hide also clears text_, so a new item always sends its text.
    if (text != text_) {
        text_.assign(text);
        TTTOOLINFOW tool = HoverTool(owner_, text_.c_str());
        ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // The same item keeps its running delay.
    if (item == hoveredItem_) return S_OK;
    hoveredItem_ = item;
    hoverStart_ = clock_();
    if (::SetTimer(owner_, timerId_, kHoverDelayMs, nullptr) == 0) {
        Hide();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT BriselHoverTooltip::SetHoverItem(std::int32_t item, std::string_view text, POINT anchor) {
    if (item < 0 || text.empty()) {
        Hide();
        return S_OK;
    }
    const std::optional<std::wstring> wide = BriselUtf8ToWide(text);
    if (!wide) {
        Hide();
        return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    }
    return SetHoverItemWide(item, *wide, anchor);
}

void BriselHoverTooltip::Hide() {
    if (owner_ != nullptr) ::KillTimer(owner_, timerId_);
    if (tooltip_ != nullptr) {
        TTTOOLINFOW tool = HoverTool(owner_, nullptr);
        ::SendMessageW(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    }
    hoveredItem_ = -1;
    hoverStart_ = 0;
    text_.clear();
}

void BriselHoverTooltip::Destroy() {
    // Hide runs before the handles are cleared, since it needs owner_ to kill the timer.
    Hide();
    if (tooltip_ != nullptr) ::DestroyWindow(tooltip_);
    tooltip_ = nullptr;
    owner_ = nullptr;
}

void BriselHoverTooltip::OnTimer() {
    if (hoveredItem_ < 0 || tooltip_ == nullptr) return;
    // An early timer message leaves the timer running so it comes back.
    if (clock_() - hoverStart_ < kHoverDelayMs) return;
    ::KillTimer(owner_, timerId_);
    // The timer is killed even when the owner is hidden; the tip then stays hidden until another
    // item is hovered.
    if (!::IsWindowVisible(owner_)) return;
    ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, ScaleForWindow(520, owner_));
    ::SendMessageW(tooltip_, TTM_TRACKPOSITION, 0,
                   MAKELPARAM(anchor_.x + ScaleForWindow(12, owner_), anchor_.y + ScaleForWindow(20, owner_)));
    TTTOOLINFOW tool = HoverTool(owner_, nullptr);
    ::SendMessageW(tooltip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace brisel
