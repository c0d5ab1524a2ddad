// Pages: building rows, creating their windows, selecting pages, and applying the layout pass.
#include "native/settings_window/settings_drawing.h"
#include "native/settings_window/settings_layout.h"
#include "native/settings_window/settings_values.h"
#include "native/settings_window/settings_window_internal.h"

#include <commctrl.h>

#include <optional>

namespace brisel {
namespace {

using Kind = BriselSettingsRowKind;

// Text, Color and Number rows are plain editable edits; BuildCurrentPage keeps only these kinds'
// typed text across a rebuild, and AddControlRow gives them (and Shortcut) the edit subclass.
bool IsTextKind(Kind kind) { return kind == Kind::Text || kind == Kind::Color || kind == Kind::Number; }

// Covers every row that AddControlRow or AddPathRow can register a tooltip for, so
// ClearCurrentPage can delete those tools before destroying the controls; a nonnegative icon index
// marks a path button.
bool HasTooltip(const BriselSettingsControl& row) {
    return row.kind == Kind::ReadOnly || row.iconIndex >= 0 || row.key == "intervalSeconds" ||
           row.key == "frameQualityPreset" || row.key == "exportMaxWidth" || row.key == "exportHoldSeconds";
}

// Measures the page's windows with their own fonts in a DC of the settings window.
class WindowMeasure final : public BriselLayoutMeasure {
public:
    // Keeps the DC and a reference to the page, so the page's vectors must stay unchanged and
    // every item index must be in range while measuring.
    WindowMeasure(HDC dc, const BriselSettingsPage& page) : dc_(dc), page_(page) {}

    // Single-line width in pixels of the window's current text, measured with that window's own
    // font; an item with no window measures 0.
    std::int32_t TextWidth(const BriselLayoutItem& item) override {
        HWND w = Window(item);
        if (w == nullptr) return 0;
        const std::wstring text = BriselGetWindowTextWide(w);
        Select select(dc_, w);
        SIZE size{};
        ::GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }
    // Height the text needs when word-wrapped to the given width; DT_CALCRECT only grows the
    // rectangle's bottom, nothing is drawn.
    std::int32_t WrappedHeight(const BriselLayoutItem& item, std::int32_t width) override {
        HWND w = Window(item);
        if (w == nullptr) return 0;
        const std::wstring text = BriselGetWindowTextWide(w);
        Select select(dc_, w);
        // The width is at least 1, so a zero or negative width still wraps instead of giving an
        // empty rectangle.
        RECT r{0, 0, std::max(1, width), 0};
        ::DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
        return r.bottom - r.top;
    }
    // Ascent and height come from the window font's text metrics; an item with no window gives 0
    // because the metrics are value-initialized.
    std::int32_t Ascent(const BriselLayoutItem& item) override { return Metrics(item).tmAscent; }
    std::int32_t TextHeight(const BriselLayoutItem& item) override { return Metrics(item).tmHeight; }

private:
    // Scoped font selection: when WM_GETFONT returns null nothing is selected or restored, so the
    // DC keeps the font LayoutCurrentPage selected.
    struct Select {
        Select(HDC dc, HWND w) : dc_(dc) {
            HFONT font = reinterpret_cast<HFONT>(::SendMessageW(w, WM_GETFONT, 0, 0));
            previous_ = font != nullptr ? ::SelectObject(dc, font) : nullptr;
        }
        ~Select() {
            if (previous_ != nullptr) ::SelectObject(dc_, previous_);
        }
        HDC dc_;
        HGDIOBJ previous_;
    };
    TEXTMETRICW Metrics(const BriselLayoutItem& item) {
        TEXTMETRICW metrics{};
        if (HWND w = Window(item)) {
            Select select(dc_, w);
            ::GetTextMetricsW(dc_, &metrics);
        }
        return metrics;
    }
    // Maps a layout item to its window on this page; other item types fall to the default and give
    // null, so they measure as 0.
    HWND Window(const BriselLayoutItem& item) const {
        using Type = BriselLayoutItem::Type;
        switch (item.type) {
            case Type::Label: return page_.controls[item.index].label;
            case Type::Control: return page_.controls[item.index].control;
            case Type::Extra: return page_.controls[item.index].extraWindows[item.extra];
            case Type::Panel: return page_.panels[item.index];
            case Type::GroupTitle: return page_.groupTitles[item.index];
            default: return nullptr;
        }
    }
    HDC dc_;
    const BriselSettingsPage& page_;
};

}  // namespace

// Linear search of the current page for the row whose main control is this window; labels and
// extra windows do not match, and null or unknown windows give -1.
int BriselSettingsWindow::RowOfControl(HWND control) const {
    if (control == nullptr) return -1;
    const BriselSettingsPage& page = pages[currentPage];
    for (std::size_t i = 0; i < page.controls.size(); ++i) {
        if (page.controls[i].control == control) return static_cast<int>(i);
    }
    return -1;
}

// Gathers this window's state for BriselBuildSettingsPage; settings, recording and update are
// pointers to members, so the inputs must not outlive this object.
BriselSettingsPageInputs BriselSettingsWindow::PageInputs() {
    BriselSettingsPageInputs inputs;
    inputs.settings = &settingsSnapshot;
    inputs.recording = &recordingState;
    inputs.update = &updateState;
    inputs.connected = connectionId != 0;
    inputs.selectedBrushGroup = selectedBrushGroup;
    inputs.selectedCommandGroup = selectedCommandGroup;
    inputs.selectedToolbarSlot = selectedToolbarSlot;
    inputs.acknowledgedExportTask = acknowledgedExportTask;
    // Slot and add candidate lists are built only when page 5 is current; other pages leave them
    // at their defaults.
    if (currentPage == 5) {
        inputs.slotCandidates = BuildSlotCandidates();
        inputs.addCandidates = BuildAddCandidates();
    }
    return inputs;
}

// True while any row on the current page reports composing; BuildCurrentPage then defers instead
// of destroying that row's control.
bool BriselSettingsWindow::IsComposingOnPage() const {
    for (const BriselSettingsControl& row : pages[currentPage].controls) {
        if (row.composing) return true;
    }
    return false;
}

// Destroys and recreates every window of the current page from BriselBuildSettingsPage, keeping a
// toolbar draft, the focused view control and, when asked, the focused recording edit's text and
// selection; returns false only when layout fails.
bool BriselSettingsWindow::BuildCurrentPage(bool keepRecordingEdit) {
    BriselSettingsPage& page = pages[currentPage];
    // A page without a container has no windows yet; SelectPage creates the container before
    // building.
    if (page.container == nullptr) return true;
    // While a row is composing, the rebuild is only recorded in needsRebuild and rebuildDeferred,
    // and the existing controls are synced in place instead.
    if (IsComposingOnPage()) {
        page.needsRebuild = true;
        // Deferred requests combine by AND: keepRecordingEdit survives only if every request since
        // the last real rebuild asked for it, e.g. true then false leaves false.
        deferredKeepRecordingEdit = keepRecordingEdit && (!rebuildDeferred || deferredKeepRecordingEdit);
        rebuildDeferred = true;
        SyncControls(nullptr);
        RefreshStatusLine(true);
        return true;
    }
    rebuildDeferred = false;
    deferredKeepRecordingEdit = false;
    page.needsRebuild = false;

    // On page 5 the unsaved toolbarAddAssignment value would be destroyed with its row, so it is
    // copied here and written into the new row below.
    std::optional<std::string> draft;
    if (currentPage == 5) {
        for (const BriselSettingsControl& row : page.controls) {
            if (row.key == "toolbarAddAssignment" && row.value.is_string()) draft = row.value.get<std::string>();
        }
    }
    // Focus is only saved, and later restored, when the settings window is visible and active, so
    // a rebuild does not move focus into an inactive window.
    const bool active = window != nullptr && ::IsWindowVisible(window) && ::GetActiveWindow() == window;
    std::string focusKey;
    HWND focus = ::GetFocus();
    if (active) {
        // Focus is restored by key only for view-section rows, command-group rows and the
        // restore-defaults row.
        for (const BriselSettingsControl& row : page.controls) {
            const bool restorable = row.section == "view" || row.key.rfind("view.commandGroup.", 0) == 0 ||
                                    row.key == "settings.restoreDefaults";
            if (restorable && row.control == focus) focusKey = row.key;
        }
    }
    // Snapshot of a focused recording edit: its typed text, its selection, and whether that text
    // differs from the stored value, i.e. is not yet committed.
    struct EditMemo {
        std::string section;
        std::string key;
        std::string text;
        DWORD start = 0;
        DWORD end = 0;
        bool differs = false;
    };
    std::vector<EditMemo> memos;
    if (keepRecordingEdit && active) {
        for (const BriselSettingsControl& row : page.controls) {
            // Only the focused text-kind edit of the recording section is remembered.
            if (row.section != "recording" || row.control != focus || !IsTextKind(row.kind)) continue;
            EditMemo memo{row.section, row.key, BriselGetWindowTextUtf8(row.control)};
            ::SendMessageW(row.control, EM_GETSEL, reinterpret_cast<WPARAM>(&memo.start),
                           reinterpret_cast<LPARAM>(&memo.end));
            memo.differs = memo.text != BriselSettingsValueText(row.section, row.key, row.value);
            memos.push_back(std::move(memo));
        }
    }

    // With buildingPage set, any LayoutCurrentPage call made while rows are added returns at once,
    // so layout runs a single time after the build.
    buildingPage = true;
    const bool windowVisible = window != nullptr && ::IsWindowVisible(window);
    const bool containerVisible = ::IsWindowVisible(page.container) != FALSE;
    // Redraw is suspended only on windows already visible, because WM_SETREDRAW toggles the
    // WS_VISIBLE style and turning it back on would show a hidden window.
    if (windowVisible) ::SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    if (containerVisible) ::SendMessageW(page.container, WM_SETREDRAW, FALSE, 0);
    ClearCurrentPage();
    rowCursorY = 0;

    BriselSettingsPageInputs inputs = PageInputs();
    const std::vector<BriselSettingsElement> elements = BriselBuildSettingsPage(currentPage, inputs);
    // The builder can change these selections inside inputs; pages 1 and 5 copy the result back so
    // the next build starts from it.
    if (currentPage == 1) selectedBrushGroup = inputs.selectedBrushGroup;
    if (currentPage == 5) selectedToolbarSlot = inputs.selectedToolbarSlot;
    for (const BriselSettingsElement& element : elements) {
        switch (element.type) {
            case BriselSettingsElement::Type::Group: AddGroup(element.text); break;
            case BriselSettingsElement::Type::Panel:
                AddPanel(element.text);
                // The status panel is the last panel added and gets font 0 instead of AddPanel's
                // font 6.
                if (element.statusPanel && !page.panels.empty()) {
                    page.statusPanel = page.panels.back();
                    ::SendMessageW(page.statusPanel, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[0]), FALSE);
                }
                break;
            case BriselSettingsElement::Type::PathRow:
                AddPathRow(element.text, element.key, element.controlText, element.buttons);
                break;
            case BriselSettingsElement::Type::Row:
                // AddReadonlyRow leaves the key empty, so the element's key is set on the new row
                // afterwards.
                if (element.kind == Kind::ReadOnly) {
                    AddReadonlyRow(element.text, element.controlText);
                    BriselSettingsControl& row = page.controls.back();
                    row.key = element.key;
                    if (element.flatPath && row.control != nullptr) {
                        ::SetPropW(row.control, kBriselFlatPathProperty, reinterpret_cast<HANDLE>(1));
                        ::SetWindowSubclass(row.control, BriselPathEditProc, 1, reinterpret_cast<DWORD_PTR>(this));
                    }
                } else {
                    AddControlRow(element.text, element.section, element.key, element.kind, element.options);
                    // The saved draft goes back into the new row, or an empty string when there
                    // was none.
                    if (element.key == "toolbarAddAssignment") page.controls.back().value = draft.value_or(std::string());
                }
                break;
        }
    }
    // Command-group controls are children of the main window; each is placed in z-order right
    // after the previous one, starting after the account navigation button, which also sets their
    // tab order.
    if (currentPage == 2 && !navButtons.empty()) {
        HWND after = navButtons[kBriselSettingsPageAccount];
        for (const BriselSettingsControl& row : page.controls) {
            if (row.key.rfind("view.commandGroup.", 0) != 0 || row.control == nullptr) continue;
            ::SetWindowPos(row.control, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            after = row.control;
        }
    }

    // When the recording page is not ready, controls are not synced, scrolling returns to the top,
    // and the edit and focus restore below is skipped.
    const bool recordingWithoutRows = currentPage == kBriselSettingsPageRecording &&
                                      !BriselIsRecordingReady(connectionId != 0, recordingState);
    buildingPage = false;
    if (recordingWithoutRows) page.scrollOffset = 0;
    if (!recordingWithoutRows) SyncControls(nullptr);
    RefreshStatusLine(false);
    const bool laidOut = LayoutCurrentPage(false);
    if (windowVisible) {
        ::SendMessageW(window, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
    }
    if (containerVisible) {
        ::SendMessageW(page.container, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(page.container, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
    }
    // Edit text, selection and focus are restored only after a successful layout has placed and
    // shown the new controls, since IsWindowVisible is checked before SetFocus.
    if (!laidOut || recordingWithoutRows) return laidOut;
    // Activity is checked again after the rebuild; focus is only moved if the window is still
    // active.
    const bool stillActive = window != nullptr && ::GetActiveWindow() == window;
    for (const EditMemo& memo : memos) {
        for (BriselSettingsControl& row : page.controls) {
            if (row.section != memo.section || row.key != memo.key) continue;
            // Only an uncommitted edit's text is put back, otherwise the freshly synced value
            // stays; the selection is restored either way.
            if (memo.differs) ::SetWindowTextW(row.control, BriselUtf8ToUtf16(memo.text).c_str());
            if (::IsWindowVisible(row.control) && stillActive) ::SetFocus(row.control);
            ::SendMessageW(row.control, EM_SETSEL, memo.start, memo.end);
        }
    }
    // Focus goes to the first visible restorable row with the saved key.
    if (active && stillActive && !focusKey.empty()) {
        for (const BriselSettingsControl& row : page.controls) {
            const bool restorable = row.section == "view" || row.key.rfind("view.commandGroup.", 0) == 0 ||
                                    row.key == "settings.restoreDefaults";
            if (restorable && row.key == focusKey && ::IsWindowVisible(row.control)) {
                ::SetFocus(row.control);
                break;
            }
        }
    }
    return true;
}

// Starts a group: the title STATIC uses font 2 and id 200 plus the group's index (the third group
// gets 202), and rowCursorY returns to 0, so each baseY is relative to its own group.
void BriselSettingsWindow::AddGroup(const std::wstring& title) {
    BriselSettingsPage& page = pages[currentPage];
    HWND label = ::CreateWindowExW(0, L"STATIC", title.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, page.container,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(200 + page.groupTitles.size())),
                                   ::GetModuleHandleW(nullptr), nullptr);
    if (label != nullptr) ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[2]), FALSE);
    page.groupTitles.push_back(label);
    rowCursorY = 0;
}

// Adds a text panel at the cursor and advances it by 40; its base y and its group index are stored
// as window properties for LayoutCurrentPage to read back.
void BriselSettingsWindow::AddPanel(const std::wstring& text) {
    BriselSettingsPage& page = pages[currentPage];
    HWND panel = ::CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE, 0, rowCursorY, 0, 0,
                                   page.container, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (panel != nullptr) {
        ::SendMessageW(panel, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[6]), FALSE);
        ::SetPropW(panel, kBriselBaseYProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(rowCursorY)));
        ::SetPropW(panel, kBriselPanelProperty,
                   reinterpret_cast<HANDLE>(static_cast<INT_PTR>(static_cast<int>(page.groupTitles.size()) - 1)));
    }
    page.panels.push_back(panel);
    rowCursorY += 40;
}

// Creates one row: a label, a control whose class and style follow kind, and any extra windows,
// then appends it with its baseY and advances rowCursorY by its nominal height (44 for actions,
// 192 for lists, 64 otherwise).
void BriselSettingsWindow::AddControlRow(const std::wstring& labelText, std::string section, std::string key,
                                         BriselSettingsRowKind kind, std::vector<BriselSettingsOption> options) {
    BriselSettingsPage& page = pages[currentPage];
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    BriselSettingsControl row;
    row.kind = kind;
    row.section = std::move(section);
    row.key = std::move(key);
    row.options = std::move(options);
    row.baseY = rowCursorY;
    // Group index is -1 for a row added before any group.
    row.group = static_cast<std::int32_t>(page.groupTitles.size()) - 1;
    row.nominalHeight = kind == Kind::Action ? 44 : 64;
    // The row's future position in page.controls; it sets the control id, the list button ids and
    // the subclass id.
    const int index = static_cast<int>(page.controls.size());

    row.label = ::CreateWindowExW(0, L"STATIC", labelText.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, page.container,
                                  nullptr, module, nullptr);
    if (row.label != nullptr) ::SendMessageW(row.label, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[0]), FALSE);

    // Defaults to an EDIT; Text and Color scroll horizontally, Number is also right-aligned,
    // Shortcut and ReadOnly are read-only edits.
    const wchar_t* className = L"EDIT";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    const wchar_t* text = L"";
    switch (kind) {
        case Kind::Text:
        case Kind::Color: style |= ES_AUTOHSCROLL; break;
        case Kind::Number: style |= ES_AUTOHSCROLL | ES_RIGHT; break;
        case Kind::Shortcut:
        case Kind::ReadOnly: style |= ES_AUTOHSCROLL | ES_READONLY; break;
        case Kind::Check:
            className = L"BUTTON";
            style |= BS_AUTOCHECKBOX;
            // Check and Action buttons show the label text themselves, in addition to the separate
            // label STATIC.
            text = labelText.c_str();
            break;
        case Kind::Choice:
            className = L"COMBOBOX";
            style |= WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
            break;
        case Kind::OrderedList:
            className = L"LISTBOX";
            style |= LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | LBS_MULTICOLUMN;
            break;
        case Kind::Action:
            className = L"BUTTON";
            style |= BS_OWNERDRAW;
            text = labelText.c_str();
            break;
    }
    // Command-group rows are children of the main window rather than the page container, so
    // SelectPage hides and shows them itself and BuildCurrentPage orders them.
    HWND parent = row.key.rfind("view.commandGroup.", 0) == 0 ? window : page.container;
    row.control = ::CreateWindowExW(0, className, text, style, 0, 0, 0, 0, parent,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBriselRowFirstId + index)), module,
                                    nullptr);
    if (row.control != nullptr) {
        ::SendMessageW(row.control, WM_SETFONT, reinterpret_cast<WPARAM>(FontForControl(row)), FALSE);
        ::SetWindowSubclass(row.control, BriselHoverSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
        // Subclass id for this row: its index plus one, e.g. 1 for the first row.
        const UINT_PTR rowId = static_cast<UINT_PTR>(index) + 1;
        // The combo is filled with redraw suspended only when visible, for the same WS_VISIBLE
        // reason as in BuildCurrentPage; -1 sets the selection field's height and 0 the list
        // items'.
        if (kind == Kind::Choice) {
            const bool visible = ::IsWindowVisible(row.control) != FALSE;
            if (visible) ::SendMessageW(row.control, WM_SETREDRAW, FALSE, 0);
            for (const BriselSettingsOption& option : row.options) {
                ::SendMessageW(row.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(option.label.c_str()));
            }
            ::SendMessageW(row.control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), S(26));
            ::SendMessageW(row.control, CB_SETITEMHEIGHT, 0, S(26));
            if (visible) {
                ::SendMessageW(row.control, WM_SETREDRAW, TRUE, 0);
                ::RedrawWindow(row.control, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
            }
            ::SetWindowSubclass(row.control, BriselCheckChoicePaintProc, rowId, reinterpret_cast<DWORD_PTR>(this));
        }
        if (kind == Kind::Check) {
            ::SetWindowSubclass(row.control, BriselCheckChoicePaintProc, rowId, reinterpret_cast<DWORD_PTR>(this));
        }
        // An ordered list gets a fixed 192 nominal height and three owner-drawn buttons stored as
        // extra windows.
        if (kind == Kind::OrderedList) {
            ::SendMessageW(row.control, LB_SETITEMHEIGHT, 0, S(24));
            row.nominalHeight = 192;
            static const wchar_t* const kButtons[3] = {L"切换启用", L"上移 ↑", L"下移 ↓"};
            for (int i = 0; i < 3; ++i) {
                // Button ids follow the header's rule, e.g. row index 4 gives 6012, 6013 and 6014.
                HWND button = ::CreateWindowExW(
                    0, L"BUTTON", kButtons[i], WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0,
                    page.container, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBriselListButtonFirstId + 3 * index + i)),
                    module, nullptr);
                if (button == nullptr) continue;
                ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[0]), FALSE);
                ::SetWindowSubclass(button, BriselHoverSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
                row.extraWindows.push_back(button);
            }
        }
        // Text kinds and Shortcut are limited to 8192 characters and get the edit subclass.
        if (IsTextKind(kind) || kind == Kind::Shortcut) {
            ::SendMessageW(row.control, EM_LIMITTEXT, 8192, 0);
            ::SetWindowSubclass(row.control, BriselSettingsEditProc, rowId, reinterpret_cast<DWORD_PTR>(this));
        }
        // On the recording page a Number row gets a right-aligned unit label as an extra window,
        // and a ReadOnly row is marked FlatPath and subclassed.
        if (currentPage == kBriselSettingsPageRecording) {
            if (kind == Kind::Number) {
                // The unit text is one string for exportDurationMinutes and another for every
                // other number row.
                HWND unit = ::CreateWindowExW(0, L"STATIC", row.key == "exportDurationMinutes" ? L"分" : L"秒",
                                              WS_CHILD | WS_VISIBLE | SS_RIGHT, 0, 0, 0, 0, page.container, nullptr,
                                              module, nullptr);
                if (unit != nullptr) {
                    ::SendMessageW(unit, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[6]), FALSE);
                    row.extraWindows.push_back(unit);
                }
            }
            if (kind == Kind::ReadOnly) {
                ::SetPropW(row.control, kBriselFlatPathProperty, reinterpret_cast<HANDLE>(1));
                ::SetWindowSubclass(row.control, BriselPathEditProc, 1, reinterpret_cast<DWORD_PTR>(this));
            }
        }
    }
    // The cursor advances before the move; baseY was taken from it earlier.
    rowCursorY += row.nominalHeight;
    page.controls.push_back(std::move(row));
    // row was moved from, so the stored copy is used from here on.
    const BriselSettingsControl& added = page.controls.back();
    // Tooltips are added only on the recording page; frameQualityPreset alone passes true to
    // AddTooltip.
    if (added.control != nullptr && currentPage == kBriselSettingsPageRecording) {
        if (kind == Kind::ReadOnly || added.key == "intervalSeconds" || added.key == "exportMaxWidth" ||
            added.key == "exportHoldSeconds") {
            AddTooltip(added.control, false);
        } else if (added.key == "frameQualityPreset") {
            AddTooltip(added.control, true);
        }
    }
}

// Read-only row with section "readonly" and an empty key; callers that need a key set it
// afterwards, as BuildCurrentPage and AddPathRow do.
void BriselSettingsWindow::AddReadonlyRow(const std::wstring& label, const std::wstring& text) {
    AddControlRow(label, "readonly", "", Kind::ReadOnly, {});
    HWND control = pages[currentPage].controls.back().control;
    if (control != nullptr) ::SetWindowTextW(control, text.c_str());
}

// A path row is the read-only field under name followed by one action row per button, each with
// name as its ownerKey.
void BriselSettingsWindow::AddPathRow(const std::wstring& label, const std::string& name, const std::wstring& text,
                                      const std::vector<BriselSettingsPathButton>& buttons) {
    AddReadonlyRow(label, text);
    BriselSettingsPage& page = pages[currentPage];
    page.controls.back().key = name;
    // The field is not marked FlatPath even on the recording page; the BriselPathEditProc subclass
    // added there stays attached.
    if (page.controls.back().control != nullptr) ::RemovePropW(page.controls.back().control, kBriselFlatPathProperty);
    for (const BriselSettingsPathButton& button : buttons) {
        AddControlRow(button.label, "action", button.key, Kind::Action, {});
        BriselSettingsControl& row = page.controls.back();
        row.iconIndex = button.iconIndex;
        row.ownerKey = name;
        // Icon buttons get a tooltip, matching HasTooltip's icon index check.
        if (button.iconIndex >= 0 && row.control != nullptr) AddTooltip(row.control, false);
    }
}

// Destroys every window the current page created and clears its per-page layout data, keeping the
// container and scroll offset; tooltips are deleted before their controls.
void BriselSettingsWindow::ClearCurrentPage() {
    BriselSettingsPage& page = pages[currentPage];
    for (BriselSettingsControl& row : page.controls) {
        if (HasTooltip(row) && tooltip != nullptr && row.control != nullptr) {
            TOOLINFOW info{};
            info.cbSize = 64;
            // The tool is looked up by the container window plus the control handle as its id.
            info.hwnd = page.container;
            info.uId = reinterpret_cast<UINT_PTR>(row.control);
            ::SendMessageW(tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        }
        if (row.label != nullptr) ::DestroyWindow(row.label);
        if (row.control != nullptr) ::DestroyWindow(row.control);
        // Extra windows are the list buttons and unit labels.
        for (HWND extra : row.extraWindows) ::DestroyWindow(extra);
    }
    for (HWND panel : page.panels) {
        if (panel != nullptr) ::DestroyWindow(panel);
    }
    for (HWND title : page.groupTitles) {
        if (title != nullptr) ::DestroyWindow(title);
    }
    page.controls.clear();
    page.panels.clear();
    page.groupTitles.clear();
    page.placements.clear();
    page.groupFrames.clear();
    page.statusPanel = nullptr;
    // An invalid layout key makes the next LayoutCurrentPage recompute instead of reusing the
    // cached layout.
    page.layoutKey.valid = false;
}

// Switches to page n: creates its container on first use, hides the old page, then rebuilds, syncs
// or only re-lays out the new one; returns false if the container cannot be created or the build
// or layout fails.
bool BriselSettingsWindow::SelectPage(int n) {
    // Before the window exists only the index is recorded; the page is built later.
    if (window == nullptr) {
        currentPage = n;
        return true;
    }
    BriselSettingsPage& next = pages[n];
    if (next.container == nullptr) {
        // The container starts hidden (no WS_VISIBLE) and is shown with SW_SHOWNA once built.
        next.container = ::CreateWindowExW(WS_EX_COMPOSITED | WS_EX_CONTROLPARENT, kBriselSettingsWindowClass, L"",
                                           WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, window, nullptr,
                                           ::GetModuleHandleW(nullptr), this);
        if (next.container == nullptr) {
            statusText = "无法创建设置页面。 / Could not create Settings page.";
            RefreshStatusLine(true);
            return false;
        }
        // The container goes right after the account navigation button in z-order.
        if (!navButtons.empty() && navButtons[kBriselSettingsPageAccount] != nullptr) {
            ::SetWindowPos(next.container, navButtons[kBriselSettingsPageAccount], 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    const int c = currentPage;
    bool focusMoved = false;
    if (n != c && pages[c].container != nullptr) {
        BriselSettingsPage& old = pages[c];
        // programmaticChange is raised for the teardown and set back to its earlier value
        // afterwards, so an outer setting is preserved.
        const bool wasProgrammatic = programmaticChange;
        programmaticChange = true;
        HWND focus = ::GetFocus();
        // If focus is in the page being left (container, its child, or a main-window row), it
        // moves to the window first, and the new page's navigation button gets it at the end.
        if (::GetActiveWindow() == window && focus != nullptr &&
            (focus == old.container || ::IsChild(old.container, focus) || RowOfControl(focus) >= 0)) {
            ::SetFocus(window);
            old.needsSync = true;
            focusMoved = true;
        }
        if (::GetCapture() == old.container) ::ReleaseCapture();
        if (tooltip != nullptr) ::SendMessageW(tooltip, TTM_POP, 0, 0);
        ::ShowWindow(old.container, SW_HIDE);
        for (const BriselSettingsControl& row : old.controls) {
            // Rows parented to the main window are not hidden with the container, so they are
            // hidden one by one.
            if (row.control != nullptr && ::GetParent(row.control) == window) ::ShowWindow(row.control, SW_HIDE);
        }
        for (BriselSettingsControl& row : old.controls) {
            // A toolbar draft is dropped on leaving the page, and the page is marked to sync when
            // shown again.
            if (row.key == "toolbarAddAssignment" && row.value != nlohmann::json("")) {
                row.value = "";
                old.needsSync = true;
            }
        }
        RevertEdits(c);
        programmaticChange = wasProgrammatic;
        if (c == kBriselSettingsPageRecording) restoreFocus = false;
        // The old navigation button gets font 5 and the new one font 2.
        if (navButtons[c] != nullptr) ::SendMessageW(navButtons[c], WM_SETFONT, reinterpret_cast<WPARAM>(fonts[5]), FALSE);
        if (navButtons[n] != nullptr) ::SendMessageW(navButtons[n], WM_SETFONT, reinterpret_cast<WPARAM>(fonts[2]), FALSE);
        currentPage = n;
        // A deferred rebuild or posted layout belonged to the old page, so both flags are cleared.
        rebuildDeferred = false;
        deferredKeepRecordingEdit = false;
        layoutPosted = false;
    } else if (n != c) {
        currentPage = n;
    }
    bool ok = true;
    // A page with no group titles has never been built; it is built, as is one marked
    // needsRebuild, with scroll reset only when switching.
    if (next.groupTitles.empty() || next.needsRebuild) {
        if (n != c) next.scrollOffset = 0;
        ok = BuildCurrentPage(false);
    } else {
        if (next.needsSync) SyncControls(nullptr);
        RefreshStatusLine(false);
        // An already built page is only re-laid out, resetting scroll when switching pages.
        ok = LayoutCurrentPage(n != c);
    }
    if (!ok) return false;
    if (!::IsWindowVisible(next.container)) ::ShowWindow(next.container, SW_SHOWNA);
    if (n != c) {
        for (const BriselSettingsControl& row : next.controls) {
            // Main-window rows of the new page are shown only if their row is marked visible.
            if (row.control != nullptr && row.visible && ::GetParent(row.control) == window) {
                ::ShowWindow(row.control, SW_SHOWNA);
            }
        }
        InvalidateHeader();
        for (int p : {c, n}) {
            if (navButtons[p] != nullptr) ::InvalidateRect(navButtons[p], nullptr, FALSE);
            // Both pages' tab strips are repainted, grown by one pixel on each side.
            RECT strip = pages[p].tabStrip;
            if (!IsEmptyArea(strip)) {
                ::InflateRect(&strip, 1, 1);
                ::InvalidateRect(window, &strip, FALSE);
            }
        }
    }
    if (focusMoved && ::GetActiveWindow() == window && navButtons[n] != nullptr) ::SetFocus(navButtons[n]);
    return true;
}

// Repaints a row's frame plus any swatch and preview; the rects are in page coordinates, so the
// scroll offset is subtracted, e.g. a frame top of 300 with offset 120 repaints from 180.
void BriselSettingsWindow::InvalidateControlRow(HWND control) {
    BriselSettingsPage& page = pages[currentPage];
    const int index = RowOfControl(control);
    if (index < 0) return;
    const BriselSettingsControl& row = page.controls[index];
    if (IsEmptyArea(row.frameRect)) return;
    RECT all = row.frameRect;
    if (!IsEmptyArea(row.swatchRect)) ::UnionRect(&all, &all, &row.swatchRect);
    if (!IsEmptyArea(row.previewRect)) ::UnionRect(&all, &all, &row.previewRect);
    ::OffsetRect(&all, 0, -page.scrollOffset);
    ::InvalidateRect(page.container, &all, FALSE);
}

// Invalidates the header band of the main window between fixed horizontal and vertical positions.
void BriselSettingsWindow::InvalidateHeader() {
    if (window == nullptr) return;
    RECT client{};
    ::GetClientRect(window, &client);
    RECT header{S(200), S(40), client.right - S(20), S(84)};
    ::InvalidateRect(window, &header, FALSE);
}

// Places every window of the current page for the current client size, reusing the last layout
// when width, height, footer band and scale all match its key.
bool BriselSettingsWindow::LayoutCurrentPage(bool resetScroll) {
    BriselSettingsPage& page = pages[currentPage];
    // Nothing is laid out while opening, building, with a rebuild deferred, or before the page has
    // been built; these cases report success.
    if (window == nullptr || page.container == nullptr || opening || buildingPage || rebuildDeferred ||
        page.groupTitles.empty()) {
        return true;
    }
    // This run satisfies any posted layout request.
    layoutPosted = false;
    RECT client{};
    ::GetClientRect(window, &client);
    const StatusLayout status = ComputeStatusLayout(client.right, client.bottom);
    // On a cache hit scrolling is reapplied only if resetting actually moved it from a nonzero
    // offset.
    const bool scrollChanged = resetScroll && page.scrollOffset != 0;
    if (resetScroll) page.scrollOffset = 0;
    const BriselSettingsLayoutKey& key = page.layoutKey;
    if (key.valid && key.width == client.right && key.height == client.bottom && key.footer == status.band &&
        key.scale == scale) {
        PlaceStatusLabel(status.text);
        return scrollChanged ? ApplyScroll(false) : true;
    }
    // The key stays invalid until the new layout fully succeeds, so a failure makes the next call
    // recompute.
    page.layoutKey.valid = false;

    BriselLayoutInputs inputs;
    inputs.page = currentPage;
    inputs.clientWidth = client.right;
    inputs.clientHeight = client.bottom;
    inputs.footerHeight = status.band;
    inputs.statusRect = status.text;
    inputs.scale = scale;
    inputs.recordingReady = BriselIsRecordingReady(connectionId != 0, recordingState);
    inputs.groupCount = static_cast<std::int32_t>(page.groupTitles.size());
    // Each row is copied into a plain layout record; a row without a control counts as invisible.
    for (const BriselSettingsControl& row : page.controls) {
        BriselLayoutRow r;
        r.kind = row.kind;
        r.section = row.section;
        r.key = row.key;
        r.ownerKey = row.ownerKey;
        r.iconIndex = row.iconIndex;
        r.group = row.group;
        r.baseY = row.baseY;
        r.visible = row.visible && row.control != nullptr;
        r.optionCount = static_cast<std::int32_t>(row.options.size());
        r.extraCount = static_cast<std::int32_t>(row.extraWindows.size());
        r.parentIsWindow = row.control != nullptr && ::GetParent(row.control) == window;
        inputs.rows.push_back(std::move(r));
    }
    for (HWND panel : page.panels) {
        BriselLayoutPanel p;
        // Group index and base y are read back from the properties AddPanel set.
        p.group = static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(::GetPropW(panel, kBriselPanelProperty)));
        p.baseY = static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(::GetPropW(panel, kBriselBaseYProperty)));
        p.hasText = ::GetWindowTextLengthW(panel) > 0;
        inputs.panels.push_back(p);
    }
    // The main window's DC starts with font 0, used for any window that reports no font of its
    // own.
    HDC dc = ::GetDC(window);
    HGDIOBJ previousFont = dc != nullptr ? ::SelectObject(dc, fonts[0]) : nullptr;
    WindowMeasure measure(dc, page);
    const BriselLayoutResult result = BriselComputeSettingsLayout(inputs, measure);
    if (previousFont != nullptr) ::SelectObject(dc, previousFont);
    if (dc != nullptr) ::ReleaseDC(window, dc);

    // Unlike WindowMeasure::Window, this also resolves navigation, container, close and status
    // items.
    auto windowOf = [&](const BriselLayoutItem& item) -> HWND {
        using Type = BriselLayoutItem::Type;
        switch (item.type) {
            case Type::Label: return page.controls[item.index].label;
            case Type::Control: return page.controls[item.index].control;
            case Type::Extra: return page.controls[item.index].extraWindows[item.extra];
            case Type::Panel: return page.panels[item.index];
            case Type::GroupTitle: return page.groupTitles[item.index];
            case Type::Navigation: return navButtons.empty() ? nullptr : navButtons[item.index];
            case Type::Container: return page.container;
            case Type::Close: return closeButton;
            case Type::Status: return statusLabel;
        }
        return nullptr;
    };
    page.placements.clear();
    for (const BriselLayoutPlacement& p : result.pagePlacements) {
        page.placements.push_back({windowOf(p.item), p.x, p.y, p.width, p.height, p.visible});
    }
    page.groupFrames = result.groupFrames;
    page.tabStrip = result.tabStrip;
    // rowRects is indexed like page.controls, one entry per row.
    for (std::size_t i = 0; i < page.controls.size(); ++i) {
        page.controls[i].frameRect = result.rowRects[i].frame;
        page.controls[i].swatchRect = result.rowRects[i].swatch;
        page.controls[i].previewRect = result.rowRects[i].preview;
    }
    for (const BriselLayoutList& list : result.lists) {
        HWND box = page.controls[list.row].control;
        ::SendMessageW(box, LB_SETITEMHEIGHT, 0, list.itemHeight);
        ::SendMessageW(box, LB_SETCOLUMNWIDTH, list.columnWidth, 0);
    }
    page.scrollRange = result.scrollRange;
    // The offset is kept within the new range, e.g. offset 550 with range 400 becomes 400.
    page.scrollOffset = std::clamp(page.scrollOffset, 0, page.scrollRange);

    bool ok = true;
    // All moves go through one deferred batch; any failed step stops it and reports an error in
    // the status line.
    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(result.windowPlacements.size()));
    if (batch == nullptr) ok = false;
    for (const BriselLayoutPlacement& p : result.windowPlacements) {
        if (!ok) break;
        HWND target = windowOf(p.item);
        if (target == nullptr) continue;
        // Z-order and redraw are left alone; every item except the container is also shown or
        // hidden per its placement.
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS;
        if (p.item.type != BriselLayoutItem::Type::Container) flags |= p.visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
        batch = ::DeferWindowPos(batch, target, nullptr, p.x, p.y, p.width, p.height, flags);
        if (batch == nullptr) ok = false;
    }
    if (ok && !::EndDeferWindowPos(batch)) ok = false;
    if (!ok) {
        statusText = "无法更新设置布局。 / Could not update the settings layout.";
        RefreshStatusLine(true);
        return false;
    }
    // Scrolling is applied before the key is stored, so a failed scroll also forces a recompute
    // next time.
    if (!ApplyScroll(true)) return false;
    page.layoutKey = BriselSettingsLayoutKey{client.right, client.bottom, status.band, scale, true};
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    return true;
}

}  // namespace brisel
