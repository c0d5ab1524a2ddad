/*
 * Manages the settings window's lifetime, plus text helpers and window callbacks used around it.
 * Open does the lazy setup: GDI+, the rendered action icons, the window with its host-process exit
 * wait, navigation buttons, tooltip, status label and close button. On later calls it only re-owns
 * the window, rescales and rebuilds fonts as needed, then positions it, selects the page, rounds
 * the corners, shows the anchor marker and sets focus. Other threads reach the window only through
 * the atomic closing flag and postTarget, by posting messages. Page rebuilds and layouts are
 * deferred through posted messages, with needsRebuild and layoutPosted marking what is pending.
 */
#include "native/settings_window/settings_window.h"

#include "native/app/text_conversion.h"
#include "native/document_toolbar/layered_popup_window.h"
#include "native/photoshop_icons/hud_icon_renderer.h"
#include "native/photoshop_icons/hud_icons.h"
#include "native/settings/settings_snapshot.h"
#include "native/settings_window/settings_drawing.h"
#include "native/settings_window/settings_placement.h"
#include "native/settings_window/settings_window_internal.h"

#include <commctrl.h>

#include <stdexcept>

namespace brisel {
namespace {

// The window's icon resources, in slot order.
constexpr int kActionIconResources[11] = {109, 110, 111, 122, 113, 115, 117, 118, 119, 120, 121};
constexpr int kClassIconResource = 102;

// Context for the EnumWindows search: the process id to match, and the first matching window, null
// while none matches.
struct PhotoshopSearch {
    DWORD processId = 0;
    HWND found = nullptr;
};

}  // namespace

// A failed conversion yields an empty string rather than an error.
std::wstring BriselUtf8ToUtf16(std::string_view text) { return BriselUtf8ToWide(text).value_or(std::wstring()); }
std::string BriselUtf16ToUtf8(std::wstring_view text) { return BriselWideToUtf8(text).value_or(std::string()); }

// One extra character leaves room for the terminating null. The result is cut to the count
// actually copied, and negative returns count as 0.
std::wstring BriselGetWindowTextWide(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(0, copied)));
    return text;
}

std::string BriselGetWindowTextUtf8(HWND window) { return BriselUtf16ToUtf8(BriselGetWindowTextWide(window)); }

// Setting the text resets the selection, so while the edit has focus the caret and selection are
// saved and restored around the change. Unfocused edits just take the text.
void BriselSetEditTextKeepingSelection(HWND edit, const std::string& text) {
    const bool focused = ::GetFocus() == edit;
    DWORD start = 0;
    DWORD end = 0;
    if (focused) ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    ::SetWindowTextW(edit, BriselUtf8ToUtf16(text).c_str());
    if (focused) ::SendMessageW(edit, EM_SETSEL, start, end);
}

// Takes the first visible, unowned window of the process without the tool-window or no-activate
// style as its main window. Returning FALSE stops the enumeration.
BOOL CALLBACK BriselFindPhotoshopMainWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<PhotoshopSearch*>(context);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (process == search->processId && ::IsWindowVisible(window) && ::GetWindow(window, GW_OWNER) == nullptr &&
        (exStyle & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Ends every dialog owned by the settings window with IDCANCEL. It returns TRUE so the enumeration
// visits every window.
BOOL CALLBACK BriselCloseOwnedDialogs(HWND window, LPARAM context) {
    auto* self = reinterpret_cast<BriselSettingsWindow*>(context);
    if (::GetWindow(window, GW_OWNER) == self->window) ::EndDialog(window, IDCANCEL);
    return TRUE;
}

// Runs on a thread-pool thread when the process handle signals. It only sets the flag and posts
// the close message to postTarget, touching no window. DestroyWindows clears postTarget and waits
// out running callbacks before the object goes.
VOID CALLBACK BriselOnPhotoshopExited(PTP_CALLBACK_INSTANCE, PVOID context, PTP_WAIT, TP_WAIT_RESULT) {
    auto* self = static_cast<BriselSettingsWindow*>(context);
    self->closing.exchange(true);
    if (HWND target = self->postTarget.load()) ::PostMessageW(target, kBriselSettingsCloseMessage, 0, 0);
}

// The marker is click-through: hit tests pass to the window beneath, and clicks never activate it.
LRESULT CALLBACK BriselSettingsMarkerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCHITTEST: return HTTRANSPARENT;
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        default: return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

BriselSettingsWindow::BriselSettingsWindow(BriselSettingsHostCallbacks&& hostCallbacks,
                                           const photoshop_icons::HudIcons* iconSet)
    : icons(iconSet), callbacks(std::move(hostCallbacks)) {
    // One colour per brush slot, in slot order; the brushes are deleted in the destructor.
    static constexpr COLORREF kBrushColours[6] = {0x201E1E, 0x242222, 0x1B1818, 0x2A2525, 0x231E1E, 0x201E1E};
    for (std::size_t i = 0; i < brushes.size(); ++i) brushes[i] = ::CreateSolidBrush(kBrushColours[i]);
}

BriselSettingsWindow::~BriselSettingsWindow() {
    // The windows go first so no control is still using a font, brush or GDI+ when these are
    // released.
    DestroyWindows();
    for (HFONT& font : fonts) {
        if (font != nullptr) ::DeleteObject(font);
        font = nullptr;
    }
    if (gdiplusToken != 0) Gdiplus::GdiplusShutdown(gdiplusToken);
    for (HBRUSH& brush : brushes) {
        if (brush != nullptr) ::DeleteObject(brush);
        brush = nullptr;
    }
}

int BriselSettingsWindow::S(double n) const { return BriselSettingsScaled(n, scale); }

// Searches only the current page's controls; null when no row matches.
HWND BriselSettingsWindow::FindRowControl(std::string_view section, std::string_view key) const {
    for (const BriselSettingsControl& row : pages[currentPage].controls) {
        if (row.section == section && row.key == key) return row.control;
    }
    return nullptr;
}

void BriselSettingsWindow::SetPhotoshopProcess(HANDLE process) { photoshopProcess = process; }

void BriselSettingsWindow::SetReplyPump(std::function<void()> pump) { replyPump = std::move(pump); }

void BriselSettingsWindow::ApplyProductSettings(const BriselProductSettings& settings) {
    ApplySettingsSnapshot(BriselProductSettingsToJson(settings));
}

bool BriselSettingsWindow::IsForeground() {
    if (window == nullptr || !::IsWindowVisible(window)) return false;
    HWND foreground = ::GetForegroundWindow();
    return foreground != nullptr && (foreground == window || ::IsChild(window, foreground));
}

// The window counts as visible only while the anchor marker is shown too.
HWND BriselSettingsWindow::GetVisibleWindow() {
    if (window != nullptr && markerWindow != nullptr && ::IsWindowVisible(window) && ::IsWindowVisible(markerWindow)) {
        return window;
    }
    return nullptr;
}

// Callable from any thread: it only sets the atomic flag and posts to postTarget, and posts
// nothing once DestroyWindows has cleared it.
void BriselSettingsWindow::RequestClose() {
    closing.exchange(true);
    if (HWND target = postTarget.load()) ::PostMessageW(target, kBriselSettingsCloseMessage, 0, 0);
}

// Posts the replies message for the window thread to handle; nothing is posted after destruction.
void BriselSettingsWindow::NotifyPluginReplies() {
    if (HWND target = postTarget.load()) ::PostMessageW(target, kBriselSettingsRepliesMessage, 0, 0);
}

void BriselSettingsWindow::Hide() {
    // The catalogue wait and its status end even when no window exists.
    EndToolCatalogWait(false);
    toolCatalog.toolStatusText.clear();
    if (window == nullptr) return;
    // Kept true across the hide and the revert so that changes made here are marked as the code's
    // own rather than the user's.
    programmaticChange = true;
    ::ShowWindow(window, SW_HIDE);
    // The account page keeps its edits; every other page reverts its uncommitted edits on hide.
    if (currentPage != kBriselSettingsPageAccount) RevertEdits(currentPage);
    restoreFocus = false;
    programmaticChange = false;
}

void BriselSettingsWindow::Dismiss() {
    // Foreground is read before Hide, which changes it. Focus goes back to the owner only if the
    // settings window was in front.
    HWND foreground = ::GetForegroundWindow();
    const bool front = window != nullptr && ::IsWindowVisible(window) && foreground != nullptr &&
                       (foreground == window || ::IsChild(window, foreground));
    Hide();
    if (front && ownerWindow != nullptr && ::IsWindowVisible(ownerWindow)) ::SetForegroundWindow(ownerWindow);
}

void BriselSettingsWindow::DestroyWindows() {
    EndToolCatalogWait(false);
    // Clearing the wait stops new callbacks, and waiting with cancel set drops queued ones and
    // blocks until running ones end. Only then is the wait closed, so BriselOnPhotoshopExited
    // never uses this object afterwards.
    if (photoshopWait != nullptr) {
        ::SetThreadpoolWait(photoshopWait, nullptr, nullptr);
        ::WaitForThreadpoolWaitCallbacks(photoshopWait, TRUE);
        ::CloseThreadpoolWait(photoshopWait);
        photoshopWait = nullptr;
    }
    postTarget.exchange(nullptr);
    programmaticChange = true;
    // Destroying the top window also destroys its children, so the child handles below are only
    // cleared.
    if (window != nullptr) ::DestroyWindow(window);
    programmaticChange = false;
    tooltip = nullptr;
    markerWindow = nullptr;
    closeButton = nullptr;
    statusLabel = nullptr;
    window = nullptr;
    for (BriselSettingsPage& page : pages) page = BriselSettingsPage();
    navButtons.clear();
    dragging = false;
    pendingPage = -1;
    deferredKeepRecordingEdit = false;
    layoutPosted = false;
    rebuildDeferred = false;
    restoreFocus = false;
}

// A pending switch is cleared first. While composition is active on the page the switch is parked
// in pendingPage instead; a failed page selection dismisses the window.
void BriselSettingsWindow::SwitchPage(int page) {
    pendingPage = -1;
    if (page == currentPage) return;
    if (IsComposingOnPage()) {
        pendingPage = page;
        return;
    }
    statusText.clear();
    if (!SelectPage(page)) {
        Dismiss();
        return;
    }
    // Entering the recording page asks for its settings again.
    if (page == kBriselSettingsPageRecording) SubmitRecordingRequest("recording.settings.read", nullptr, false);
}

// The flag is always set, but the rebuild message is posted only for the current page while the
// window exists; other pages keep the flag.
void BriselSettingsWindow::InvalidatePage(int page) {
    pages[page].needsRebuild = true;
    if (window != nullptr && page == currentPage) {
        ::PostMessageW(window, kBriselSettingsRebuildMessage, static_cast<WPARAM>(page), 0);
    }
}

// layoutPosted merges requests: several calls before the message is handled post it once, while
// the layout key is invalidated on every call.
void BriselSettingsWindow::RequestLayout() {
    pages[currentPage].layoutKey.valid = false;
    if (window != nullptr && !layoutPosted) {
        layoutPosted = true;
        ::PostMessageW(window, kBriselSettingsLayoutMessage, static_cast<WPARAM>(currentPage), 0);
    }
}

// Each action icon slot loads its SVG resource and renders it white at 64 px; slots 3 to 8 are
// then cropped to their visible pixels. On any failure every action icon is cleared, so Open finds
// slot 0 empty and retries. error must not be null.
bool BriselSettingsWindow::PrepareIcons(std::string* error) {
    try {
        photoshop_icons::HudIconRenderer renderer;
        HMODULE module = ::GetModuleHandleW(nullptr);
        for (std::size_t slot = 0; slot < actionIcons.size(); ++slot) {
            HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(kActionIconResources[slot]), RT_RCDATA);
            HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
            const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
            const DWORD size = found != nullptr ? ::SizeofResource(module, found) : 0;
            if (data == nullptr || size == 0) throw std::runtime_error("设置图标资源缺失。 / Settings icon resource is missing.");
            photoshop_icons::HudIconSource source;
            source.svg = true;
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            source.bytes.assign(bytes, bytes + size);
            photoshop_icons::IconBitmap bitmap =
                renderer.Compose(source, 64, photoshop_icons::IconTint{255, 255, 255}, 0);
            if (slot >= 3 && slot <= 8) bitmap = photoshop_icons::CropToVisiblePixels(bitmap);
            actionIcons[slot] = std::move(bitmap);
        }
        pickerIcon = photoshop_icons::CropToVisiblePixels(BriselDrawPickerIcon());
        return true;
    } catch (const std::exception& failure) {
        for (photoshop_icons::IconBitmap& icon : actionIcons) icon = photoshop_icons::IconBitmap();
        *error = failure.what();
        return false;
    }
}

// Registers the class with the settings window procedure and class icon; Open calls this before
// each creation of the window.
void BriselSettingsWindow::RegisterWindowClass() {
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = BriselSettingsWindowProc;
    windowClass.hInstance = module;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = ::LoadIconW(module, MAKEINTRESOURCEW(kClassIconResource));
    windowClass.lpszClassName = kBriselSettingsWindowClass;
    ::RegisterClassExW(&windowClass);
}

bool BriselSettingsWindow::Open(DWORD photoshopProcessId, const char* page, const RECT* anchor, std::string_view side,
                                double toolbarScale) {
    std::string message;
    // Every failure puts its text in the status line and returns false.
    auto fail = [&](std::string text) {
        statusText = std::move(text);
        RefreshStatusLine(true);
        return false;
    };
    // Once a close has been requested, by RequestClose or the host process exiting, the window is
    // not reopened.
    if (closing.load()) return false;
    // Pages 1 and 2 drop their group icon keys and are marked for sync, so their previews are
    // rebuilt on open.
    for (int palettePage : {1, 2}) {
        pages[palettePage].groupIconKey.clear();
        pages[palettePage].needsSync = true;
    }
    if (gdiplusToken == 0) {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr) != Gdiplus::Ok) {
            gdiplusToken = 0;
            return fail("无法初始化设置图形。 / Could not initialize settings graphics.");
        }
    }
    // Icons are prepared once; an empty slot 0 means they were never prepared or the last attempt
    // failed.
    if (actionIcons[0].pixels.empty() && !PrepareIcons(&message)) return fail(message);

    // The owner is the process's main window, or null when none matches; the placement receives
    // either.
    PhotoshopSearch search{photoshopProcessId, nullptr};
    ::EnumWindows(BriselFindPhotoshopMainWindow, reinterpret_cast<LPARAM>(&search));
    RECT windowRect{};
    RECT markerRect{};
    double windowScale = 1.0;
    if (!BriselComputeSettingsPlacement(search.found, anchor, side, toolbarScale, &windowRect, &markerRect,
                                        &windowScale, &message)) {
        return fail(message);
    }
    if (markerWindow != nullptr) ::ShowWindow(markerWindow, SW_HIDE);
    statusText.clear();
    // A null or empty key keeps the current page, and an unknown key opens page 0.
    const std::optional<int> requested = BriselSettingsPageForKey(page);
    const int pageIndex = requested.value_or(currentPage);
    ownerWindow = search.found;
    bool rebuildFonts = false;
    // The current page's scroll offset is rescaled with the window: offset 120 going from scale
    // 1.0 to 1.5 becomes MulDiv(120, 144, 96) = 180. Fonts are rebuilt for the new scale.
    if (windowScale != scale) {
        BriselSettingsPage& current = pages[currentPage];
        current.scrollOffset = ::MulDiv(current.scrollOffset, static_cast<int>(windowScale * 96),
                                        static_cast<int>(scale * 96));
        rebuildFonts = true;
        scale = windowScale;
    }

    HINSTANCE module = ::GetModuleHandleW(nullptr);
    if (window != nullptr) {
        // Re-owns an existing window when the main window has changed. SetLastError(0) lets a zero
        // return, meaning the previous owner was null, be told apart from a failure.
        if (reinterpret_cast<HWND>(::GetWindowLongPtrW(window, GWLP_HWNDPARENT)) != ownerWindow) {
            ::SetLastError(0);
            if (::SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(ownerWindow)) == 0 &&
                ::GetLastError() != 0) {
                return fail("无法关联 Photoshop 与设置窗口。");
            }
        }
        if (rebuildFonts) RebuildFonts();
    } else {
        RegisterWindowClass();
        // this is passed as the creation parameter.
        window = ::CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW, kBriselSettingsWindowClass, L"Brisel HUD",
                                   WS_POPUP | WS_CLIPCHILDREN, windowRect.left, windowRect.top,
                                   windowRect.right - windowRect.left, windowRect.bottom - windowRect.top, ownerWindow,
                                   nullptr, module, this);
        if (window == nullptr) {
            DestroyWindows();
            return fail("无法创建设置窗口。 / Could not create Settings.");
        }
        // Set only once creation has succeeded, so cross-thread posts always target a created
        // window.
        postTarget.exchange(window);
        // The exit wait is set up only when a process handle was supplied.
        if (photoshopProcess != nullptr) {
            photoshopWait = ::CreateThreadpoolWait(BriselOnPhotoshopExited, this, nullptr);
            if (photoshopWait == nullptr) {
                DestroyWindows();
                return fail("无法监视 Photoshop 进程。 / Could not monitor Photoshop.");
            }
            ::SetThreadpoolWait(photoshopWait, photoshopProcess, nullptr);
        }
        RebuildFonts();
        // navButtons is indexed by page but filled in navigation order; the opening page's button
        // gets font 2 and the rest font 5.
        navButtons.assign(kBriselSettingsPageCount, nullptr);
        for (int navPage : BriselSettingsNavigationOrder()) {
            HWND button = ::CreateWindowExW(0, L"BUTTON", BriselSettingsPageTable()[navPage].label,
                                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0, window,
                                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBriselNavigationFirstId + navPage)),
                                            module, nullptr);
            if (button == nullptr) {
                DestroyWindows();
                return fail("无法创建设置导航。 / Could not create Settings navigation.");
            }
            navButtons[navPage] = button;
            ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[navPage == pageIndex ? 2 : 5]), FALSE);
            ::SetWindowSubclass(button, BriselHoverSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
        }
        // Initialises the common controls before the tooltip class is used.
        INITCOMMONCONTROLSEX common{sizeof(common), ICC_WIN95_CLASSES};
        if (!::InitCommonControlsEx(&common)) {
            DestroyWindows();
            return fail("无法初始化设置控件。 / Could not initialize Settings controls.");
        }
        tooltip = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSW, nullptr,
                                    WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, module, nullptr);
        if (tooltip == nullptr) {
            DestroyWindows();
            return fail("无法创建图标提示。 / Could not create icon tooltips.");
        }
        ::SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, S(560));
        statusLabel = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window, nullptr, module,
                                        nullptr);
        closeButton = ::CreateWindowExW(0, L"BUTTON", L"关闭", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0,
                                        0, 0, window,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBriselCloseButtonId)), module,
                                        nullptr);
        if (statusLabel == nullptr || closeButton == nullptr) {
            DestroyWindows();
            return fail("无法创建设置窗口控件。 / Could not create Settings window controls.");
        }
        ::SendMessageW(statusLabel, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[6]), FALSE);
        ::SetWindowSubclass(closeButton, BriselHoverSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    // Each open clears the acknowledged export and marks the recording page for rebuild.
    if (!acknowledgedExportTask.empty()) {
        acknowledgedExportTask.clear();
        pages[kBriselSettingsPageRecording].needsRebuild = true;
    }
    pendingPage = -1;
    // Set only during this move, so handlers of the messages it sends can tell an open is under
    // way.
    opening = true;
    const BOOL moved = ::SetWindowPos(window, nullptr, windowRect.left, windowRect.top,
                                      windowRect.right - windowRect.left, windowRect.bottom - windowRect.top,
                                      SWP_NOACTIVATE | SWP_NOZORDER);
    opening = false;
    if (!moved) return fail("无法定位 Native 设置窗口。");
    if (!SelectPage(pageIndex)) {
        Dismiss();
        return false;
    }
    if (!ApplyRoundedCorners()) {
        Dismiss();
        return false;
    }
    // The marker is created on the first open with an anchor and reused after. It is layered,
    // transparent and never activates.
    if (anchor != nullptr && markerWindow == nullptr) {
        WNDCLASSEXW markerClass{};
        markerClass.cbSize = sizeof(markerClass);
        markerClass.lpfnWndProc = BriselSettingsMarkerProc;
        markerClass.hInstance = module;
        markerClass.lpszClassName = kBriselSettingsMarkerClass;
        ::RegisterClassExW(&markerClass);
        markerWindow = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW,
                                         kBriselSettingsMarkerClass, L"", WS_POPUP, 0, 0, 0, 0, window, nullptr,
                                         module, nullptr);
        if (markerWindow == nullptr) {
            Dismiss();
            return fail("无法创建设置入口指示图形。");
        }
    }
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetForegroundWindow(window);
    // The marker is presented only after the window is shown; without an anchor it is left hidden
    // from earlier.
    if (anchor != nullptr && FAILED(BriselPresentPillWindow(markerWindow, markerRect))) {
        Dismiss();
        return fail("无法显示设置入口指示图形。");
    }
    if (navButtons[currentPage] != nullptr) ::SetFocus(navButtons[currentPage]);
    // As in SwitchPage, opening onto the recording page asks for its settings again.
    if (currentPage == kBriselSettingsPageRecording) SubmitRecordingRequest("recording.settings.read", nullptr, false);
    return true;
}

}  // namespace brisel
