/*
 * Shows the release notes in a modal dialog built from an in-memory template with no controls and
 * a 1×1 size. On WM_INITDIALOG it creates the heading, a read-only rich edit and two buttons,
 * streams the notes in, sets DPI-scaled fonts and lays everything out from the notes' measured
 * height. WM_DPICHANGED repeats the fonts and the layout. A state record on the caller's stack is
 * reached through DWLP_USER, and an optional slot holds the dialog's handle while the dialog
 * exists. The result is the id that closed the dialog, the closed code, or -1 when set-up fails.
 */
#include "native/update/release_notes_dialog.h"

#include "native/app/scoped_win.h"
#include "native/update/release_notes_layout.h"

#include <richedit.h>

#include <algorithm>

namespace brisel {
namespace {

constexpr int kHeadingId = 101;
constexpr int kNotesId = 102;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME;
constexpr COLORREF kNotesTextColor = RGB(32, 32, 32);
constexpr COLORREF kHeadingTextColor = RGB(0, 51, 153);
constexpr wchar_t kNotesFace[] = L"Microsoft YaHei UI";

// DIALOG_DPI_CHANGE_BEHAVIORS and DIALOG_CONTROL_DPI_CHANGE_BEHAVIORS values.
constexpr int kDialogDisableAll = 0x0001;
// Control flags that stop the dialog manager from changing child fonts and moving children on a
// DPI change; ApplyFonts and Layout do both instead.
constexpr int kControlDisableFontUpdate = 0x0001;
constexpr int kControlDisableRelayout = 0x0002;

// DLGTEMPLATE followed by three zero words: no menu, the standard dialog class and an empty title.
// The template must be DWORD aligned, hence alignas(4), and with no items after it cdit stays 0.
struct alignas(4) DialogTemplate {
    DLGTEMPLATE header;
    WORD menu;
    WORD windowClass;
    WORD title;
};

// Lives on the stack of BriselShowReleaseNotesDialog for the whole modal loop and is reached from
// DialogProc through DWLP_USER.
struct BriselReleaseNotesDialog {
    HWND owner = nullptr;
    HWND dialog = nullptr;
    HWND heading = nullptr;
    HWND notes = nullptr;
    HWND installButton = nullptr;
    HWND laterButton = nullptr;
    // Caller's slot holding the dialog handle while the dialog exists, so other code can find the
    // open dialog; null when unused.
    HWND* openDialogSlot = nullptr;
    std::wstring headingText;
    std::wstring notesText;
    ScopedGdiObject<HFONT> bodyFont;
    ScopedGdiObject<HFONT> headingFont;
    ScopedGdiObject<HBRUSH> backgroundBrush;
    ScopedGdiObject<HBRUSH> footerBrush;
    UINT dpi = 96;
    // Client y of the footer band, set by Layout and read by Paint.
    int footerTop = 0;
    // Natural pixel height of the notes text, stored by the EN_REQUESTRESIZE handler.
    int contentHeight = 0;
};

// Both functions are missing from older systems and from Wine; a static import would stop the
// companion from loading there, so they are looked up and skipped when absent.
void DisableDialogDpiHandling(HWND dialog, const HWND* controls, size_t count) {
    // user32 is already loaded in any process that runs a dialog, so nothing is loaded or freed
    // here.
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return;
    using DialogFn = BOOL(WINAPI*)(HWND, int, int);
    using ControlFn = BOOL(WINAPI*)(HWND, int, int);
    const auto dialog_fn = reinterpret_cast<DialogFn>(::GetProcAddress(user32, "SetDialogDpiChangeBehavior"));
    const auto control_fn = reinterpret_cast<ControlFn>(::GetProcAddress(user32, "SetDialogControlDpiChangeBehavior"));
    // With both mask and value set, the dialog manager drops all its own DPI resizing and leaves
    // it to the WM_DPICHANGED handler.
    if (dialog_fn != nullptr) dialog_fn(dialog, kDialogDisableAll, kDialogDisableAll);
    if (control_fn != nullptr) {
        const int flags = kControlDisableFontUpdate | kControlDisableRelayout;
        for (size_t i = 0; i < count; ++i) control_fn(controls[i], flags, flags);
    }
}

struct StreamSource {
    const BYTE* data;
    LONG remaining;
};

// EM_STREAMIN callback that gives at most the requested bytes from what is left. Once nothing is
// left it gives 0, which ends the stream. For example, 10 characters are 20 bytes: a first request
// for 4096 gets all 20, and the next gets 0.
DWORD CALLBACK StreamOut(DWORD_PTR cookie, LPBYTE buffer, LONG requested, LONG* given) {
    auto* source = reinterpret_cast<StreamSource*>(cookie);
    const LONG count = std::min(requested, source->remaining);
    std::copy(source->data, source->data + count, buffer);
    source->data += count;
    source->remaining -= count;
    *given = count;
    return 0;
}

bool StreamNotes(HWND notes, const std::wstring& text) {
    const size_t bytes = text.size() * sizeof(wchar_t);
    // The byte count must fit in the LONG that the callback counts with.
    if (bytes > 0x7FFFFFFF) return false;
    StreamSource source{reinterpret_cast<const BYTE*>(text.data()), static_cast<LONG>(bytes)};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = StreamOut;
    ::SendMessageW(notes, EM_STREAMIN, SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&stream));
    // Success also needs every byte consumed, which catches a control that stopped reading early.
    return stream.dwError == 0 && source.remaining == 0;
}

ScopedGdiObject<HFONT> MakeFont(const wchar_t* face, int height) {
    // A negative height asks for that character height in pixels, and width 0 lets GDI choose the
    // matching width.
    return ScopedGdiObject<HFONT>(::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                                DEFAULT_PITCH | FF_DONTCARE, face));
}

bool ApplyFonts(BriselReleaseNotesDialog& state) {
    // Both fonts are made before either is used, so a failure leaves the controls on their
    // previous fonts.
    ScopedGdiObject<HFONT> body = MakeFont(kNotesFace, -BriselNotesScaleForDpi(14, state.dpi));
    if (!body) return false;
    ScopedGdiObject<HFONT> heading = MakeFont(L"Segoe UI", -BriselNotesScaleForDpi(20, state.dpi));
    if (!heading) return false;
    for (HWND control : {state.notes, state.installButton, state.laterButton}) {
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(body.Get()), TRUE);
    }
    ::SendMessageW(state.heading, WM_SETFONT, reinterpret_cast<WPARAM>(heading.Get()), TRUE);
    // The held fonts are replaced only after every control has been given the new ones.
    state.bodyFont = std::move(body);
    state.headingFont = std::move(heading);

    CHARFORMAT2W format{};
    format.cbSize = sizeof(format);
    // yHeight is in twips, so 210 sets the text to 10.5 points; SCF_ALL applies face, size and
    // colour to all text.
    format.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR;
    format.yHeight = 210;
    format.crTextColor = kNotesTextColor;
    ::lstrcpynW(format.szFaceName, kNotesFace, LF_FACESIZE);
    if (::SendMessageW(state.notes, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format)) == 0) return false;

    PARAFORMAT2 paragraph{};
    paragraph.cbSize = sizeof(paragraph);
    paragraph.dwMask = PFM_LINESPACING;
    // Rule 4 takes dyLineSpacing as an exact spacing in twips, here 16.5 points from line to line.
    paragraph.bLineSpacingRule = 4;
    paragraph.dyLineSpacing = 330;
    ::SendMessageW(state.notes, EM_SETSEL, 0, -1);
    const bool applied = ::SendMessageW(state.notes, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&paragraph)) != 0;
    ::SendMessageW(state.notes, EM_SETSEL, 0, 0);
    return applied;
}

void SetFormattingRect(HWND notes, int width, int height) {
    // Clamped to 1 so a tiny or negative size still gives the control a non-empty rectangle.
    RECT rect{0, 0, std::max(width, 1), std::max(height, 1)};
    ::SendMessageW(notes, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&rect));
}

void MoveControl(HWND control, const RECT& rect) {
    ::SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Layout(BriselReleaseNotesDialog& state, const RECT& reference) {
    const UINT dpi = state.dpi;
    const auto s = [dpi](int value) { return BriselNotesScaleForDpi(value, dpi); };
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // Uses the work area of the monitor nearest the reference rectangle: the current window at
    // start, or the suggested rectangle after a DPI change.
    if (!::GetMonitorInfoW(::MonitorFromRect(&reference, MONITOR_DEFAULTTONEAREST), &monitor)) return false;
    RECT frame_rect{0, 0, 0, 0};
    // Size that the caption and borders add at this DPI, needed to turn client sizes into window
    // sizes.
    if (!::AdjustWindowRectExForDpi(&frame_rect, kDialogStyle, FALSE, kDialogExStyle, dpi)) return false;
    const SIZE frame{frame_rect.right - frame_rect.left, frame_rect.bottom - frame_rect.top};

    int width = 0;
    int max_height = 0;
    if (!BriselReleaseNotesWidth(monitor.rcWork, frame, dpi, &width, &max_height)) return false;

    // Measure the notes at their final width; EN_REQUESTRESIZE stores the natural height.
    const int notes_width = width - 2 * s(24);
    const int scroll_bar = ::GetSystemMetricsForDpi(SM_CXVSCROLL, dpi);
    MoveControl(state.notes, RECT{s(24), s(72), s(24) + notes_width, s(72) + s(22)});
    // The formatting rectangle leaves room for the vertical scroll bar, so the text wraps the same
    // whether or not the bar is shown later.
    SetFormattingRect(state.notes, notes_width - scroll_bar, s(22));
    // Reset so that a control sending no EN_REQUESTRESIZE yields height 0 rather than a stale
    // value.
    state.contentHeight = 0;
    ::SendMessageW(state.notes, EM_REQUESTRESIZE, 0, 0);

    BriselReleaseNotesLayout layout;
    // The window size, the control rectangles, the notes height and whether the notes need a
    // scroll bar all follow from the measured height.
    if (!BriselLayoutReleaseNotes(monitor.rcWork, frame, dpi, reference, state.contentHeight, &layout)) return false;
    state.footerTop = layout.footerTop;
    ::SetWindowPos(state.dialog, nullptr, layout.window.left, layout.window.top,
                   layout.window.right - layout.window.left, layout.window.bottom - layout.window.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    MoveControl(state.heading, layout.heading);
    MoveControl(state.notes, layout.notes);
    // The formatting height now matches the laid-out notes control.
    SetFormattingRect(state.notes, notes_width - scroll_bar, layout.notesHeight);
    ::ShowScrollBar(state.notes, SB_VERT, layout.notesScrollBar);
    MoveControl(state.laterButton, layout.laterButton);
    MoveControl(state.installButton, layout.installButton);
    ::InvalidateRect(state.dialog, nullptr, TRUE);
    return true;
}

void Paint(const BriselReleaseNotesDialog& state, HDC dc) {
    RECT client{};
    ::GetClientRect(state.dialog, &client);
    ::FillRect(dc, &client, state.backgroundBrush.Get());
    // Below footerTop comes a light band, topped by a one-pixel line in the button shadow colour.
    RECT footer{client.left, state.footerTop, client.right, client.bottom};
    ::FillRect(dc, &footer, state.footerBrush.Get());
    RECT line{client.left, state.footerTop, client.right, state.footerTop + 1};
    ::FillRect(dc, &line, ::GetSysColorBrush(COLOR_BTNSHADOW));
}

HWND CreateChild(HWND dialog, const wchar_t* window_class, const wchar_t* text, DWORD style, int id) {
    // Created at 1×1 at the origin, and Layout sets the real positions. The id is passed in the
    // HMENU argument, as for any child window.
    return ::CreateWindowExW(0, window_class, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 1, 1, dialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

bool Initialise(BriselReleaseNotesDialog& state, HWND dialog) {
    state.dialog = dialog;
    // Filled in at once so the slot names the dialog for its whole lifetime; WM_NCDESTROY clears
    // it.
    if (state.openDialogSlot != nullptr) *state.openDialogSlot = dialog;
    state.dpi = ::GetDpiForWindow(dialog);
    if (state.dpi == 0) state.dpi = 96;
    ::SetWindowTextW(dialog, L"Brisel HUD 更新");

    state.heading = CreateChild(dialog, L"STATIC", state.headingText.c_str(), SS_NOPREFIX, kHeadingId);
    state.notes = CreateChild(dialog, MSFTEDIT_CLASS, L"",
                              ES_READONLY | ES_MULTILINE | WS_VSCROLL | ES_AUTOVSCROLL | WS_TABSTOP, kNotesId);
    state.installButton =
        CreateChild(dialog, L"BUTTON", L"下载并安装", BS_PUSHBUTTON | WS_TABSTOP, kBriselReleaseNotesInstall);
    state.laterButton =
        CreateChild(dialog, L"BUTTON", L"稍后", BS_DEFPUSHBUTTON | WS_TABSTOP, kBriselReleaseNotesLater);
    const HWND controls[] = {state.heading, state.notes, state.installButton, state.laterButton};
    for (HWND control : controls) {
        if (control == nullptr) return false;
    }
    // The brushes are made before the dialog, so a failed CreateSolidBrush ends set-up here.
    if (!state.backgroundBrush || !state.footerBrush) return false;
    DisableDialogDpiHandling(dialog, controls, std::size(controls));

    ::SendMessageW(state.notes, EM_SETBKGNDCOLOR, 0, RGB(255, 255, 255));
    ::SendMessageW(state.notes, EM_SETUNDOLIMIT, 0, 0);
    ::SendMessageW(state.notes, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
    // The text goes in before fonts and layout because Layout measures its height.
    if (!StreamNotes(state.notes, state.notesText)) return false;

    RECT window{};
    ::GetWindowRect(dialog, &window);
    // The initial window rectangle only picks the monitor; Layout sets the real size and position.
    if (!ApplyFonts(state) || !Layout(state, window)) return false;

    ::SendMessageW(state.notes, EM_SETSEL, 0, 0);
    ::SendMessageW(dialog, DM_SETDEFID, kBriselReleaseNotesLater, 0);
    ::SetFocus(state.laterButton);
    return true;
}

BriselReleaseNotesDialog* StateOf(HWND dialog) {
    // Zero until WM_INITDIALOG stores the state, so earlier messages find null.
    return reinterpret_cast<BriselReleaseNotesDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        auto* state = reinterpret_cast<BriselReleaseNotesDialog*>(lparam);
        ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        // A set-up failure closes the dialog with -1 before it is shown.
        if (!Initialise(*state, dialog)) ::EndDialog(dialog, -1);
        // The focus was set by hand.
        return FALSE;
    }
    BriselReleaseNotesDialog* state = StateOf(dialog);
    if (state == nullptr) return FALSE;
    switch (message) {
        case WM_CLOSE:
            ::EndDialog(dialog, kBriselReleaseNotesClosed);
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wparam);
            // IDCANCEL comes from Esc; each of these ids becomes the dialog's result.
            if (id == kBriselReleaseNotesInstall || id == IDCANCEL || id == kBriselReleaseNotesLater) {
                ::EndDialog(dialog, id);
                return TRUE;
            }
            return FALSE;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            if (header->idFrom == kNotesId && header->code == EN_REQUESTRESIZE) {
                // REQRESIZE begins with the NMHDR, so the same lparam reads as either one.
                const auto* request = reinterpret_cast<const REQRESIZE*>(lparam);
                state->contentHeight = request->rc.bottom - request->rc.top;
                return TRUE;
            }
            return FALSE;
        }
        case WM_CTLCOLORSTATIC: {
            // Gives static text, the heading here, a white background and the heading colour on
            // top of the white background brush.
            const HDC dc = reinterpret_cast<HDC>(wparam);
            ::SetBkColor(dc, RGB(255, 255, 255));
            ::SetTextColor(dc, kHeadingTextColor);
            return reinterpret_cast<INT_PTR>(state->backgroundBrush.Get());
        }
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            const HDC dc = ::BeginPaint(dialog, &paint);
            Paint(*state, dc);
            ::EndPaint(dialog, &paint);
            return TRUE;
        }
        case WM_ERASEBKGND:
        case WM_PRINTCLIENT:
            // Painting during the erase step leaves nothing for WM_PAINT to erase, and a
            // DWLP_MSGRESULT of TRUE reports the background as erased.
            Paint(*state, reinterpret_cast<HDC>(wparam));
            ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_DPICHANGED: {
            // HIWORD is the vertical DPI. The suggested rectangle moves the window to the new
            // monitor before Layout resizes it.
            state->dpi = HIWORD(wparam);
            const RECT suggested = *reinterpret_cast<const RECT*>(lparam);
            if (!ApplyFonts(*state) || !Layout(*state, suggested)) ::EndDialog(dialog, -1);
            return TRUE;
        }
        case WM_NCDESTROY:
            // Clears the slot as the window is destroyed, so it never names a dead handle.
            if (state->openDialogSlot != nullptr) *state->openDialogSlot = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

int BriselShowReleaseNotesDialog(HWND owner, const std::wstring& headingText, const std::wstring& notesText,
                                 HWND* openDialogSlot) {
    // Loading Msftedit.dll from the system directory registers MSFTEDIT_CLASS, and the module
    // stays loaded until the modal loop has returned.
    ScopedModule richedit(::LoadLibraryExW(L"Msftedit.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (richedit.Get() == nullptr) return -1;

    BriselReleaseNotesDialog state;
    state.owner = owner;
    state.openDialogSlot = openDialogSlot;
    state.headingText = headingText;
    state.notesText = notesText;
    // Made here so Initialise can check them and they outlive every paint.
    state.backgroundBrush.Reset(::CreateSolidBrush(RGB(255, 255, 255)));
    state.footerBrush.Reset(::CreateSolidBrush(RGB(240, 240, 240)));

    DialogTemplate dialog_template{};
    dialog_template.header.style = kDialogStyle;
    dialog_template.header.dwExtendedStyle = kDialogExStyle;
    // Placeholder size that Layout replaces once the notes are measured.
    dialog_template.header.cx = 1;
    dialog_template.header.cy = 1;
    const INT_PTR result =
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), &dialog_template.header, owner, DialogProc,
                                  reinterpret_cast<LPARAM>(&state));
    // Cleared again after the loop, which also covers a dialog that was never created.
    if (openDialogSlot != nullptr) *openDialogSlot = nullptr;
    // DialogBoxIndirectParamW also returns -1 when it cannot create the dialog, the same value as
    // a failed set-up.
    return static_cast<int>(result);
}

}  // namespace brisel
