/*
 * Finds the next visible, enabled standard dialog of a given process by polling the top-level
 * windows, describes its static texts and buttons as JSON, then answers it. It answers either by
 * posting a button's click or by typing a path into the file dialog's name box and accepting.
 * Every read of the dialog's text goes through a timed message, so a hung dialog process costs at
 * most that timeout per call. DialogAnswer runs AnswerDialog on its own thread and shares a stop
 * flag and the result with it through a shared State. Its destructor stops and joins a thread
 * nobody collected.
 */
#include "tests/support/dialog_answer.h"

#include "native/app/text_conversion.h"

#include <vector>

namespace brisel::test {
namespace {

using json = nlohmann::json;

// Bounds each cross-process text message; SMTO_ABORTIFHUNG ends it sooner when the target is hung.
constexpr UINT kMessageTimeoutMs = 2000;
// The file dialog's name box: an edit of its own (the item dialog of older systems and Wine), or the
// edit inside the combo box of the newer one.
constexpr int kFileNameEditId = 1152;
constexpr int kFileNameComboId = 1148;

// Returns an empty string when GetClassNameW fails, so callers compare against nothing rather than
// garbage.
std::wstring ClassOf(HWND window) {
    wchar_t name[128] = {};
    const int length = ::GetClassNameW(window, name, 128);
    return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// WM_GETTEXT reaches controls of another process; GetWindowText does not.
std::wstring TextOf(HWND window) {
    // Either failed message yields an empty string, which MatchDialog then treats as a caption
    // mismatch.
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length)) return {};
    // One extra slot for the terminator WM_GETTEXT writes; the copied count excludes it, so the
    // resize trims it off.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                               kMessageTimeoutMs, &copied)) {
        return {};
    }
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

std::string Utf8(const std::wstring& text) { return brisel::BriselWideToUtf8Replacing(text); }

// Carries the filter into MatchDialog and the first match back out through EnumWindows' context.
struct DialogSearch {
    DWORD processId;
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<DialogSearch*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // "#32770" is the system dialog class that both message boxes and the common file dialog use.
    if (owner != search.processId || ClassOf(window) != L"#32770") return TRUE;
    if (!::IsWindowVisible(window) || !::IsWindowEnabled(window)) return TRUE;
    if (!search.caption.empty() && TextOf(window) != search.caption) return TRUE;
    search.found = window;
    // FALSE stops EnumWindows at the first match, so with an empty caption the first qualifying
    // dialog in z-order wins.
    return FALSE;
}

HWND FindDialog(DWORD processId, const std::wstring& caption) {
    DialogSearch search{processId, caption};
    ::EnumWindows(&MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// EnumChildWindows reaches grandchildren too, which is why callers check GetParent where only
// direct controls count.
std::vector<HWND> Children(HWND dialog) {
    std::vector<HWND> children;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM context) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(context)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

bool IsClass(HWND window, const wchar_t* name) { return ::lstrcmpiW(ClassOf(window).c_str(), name) == 0; }

// Drops each '&' and keeps the character after it, so "&Save" becomes "Save" and "&&" becomes "&";
// a trailing '&' is kept.
std::wstring WithoutMnemonic(const std::wstring& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        out.push_back(text[i]);
    }
    return out;
}

// What the dialog shows: its title, its static texts and its visible buttons.
json Describe(HWND dialog) {
    json buttons = json::array();
    std::wstring text;
    int defaultId = 0;
    for (HWND child : Children(dialog)) {
        if (::GetParent(child) != dialog || !::IsWindowVisible(child)) continue;
        if (IsClass(child, L"Static")) {
            const std::wstring line = TextOf(child);
            if (line.empty()) continue;
            if (!text.empty()) text += L"\n";
            text += line;
        } else if (IsClass(child, L"Button")) {
            buttons.push_back(json{{"id", ::GetDlgCtrlID(child)}, {"text", Utf8(WithoutMnemonic(TextOf(child)))}});
            // The default button is drawn as one: what the user sees, whatever the dialog's own record says.
            if ((::GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) defaultId = ::GetDlgCtrlID(child);
        }
    }
    return json{{"title", Utf8(TextOf(dialog))}, {"text", Utf8(text)}, {"buttons", buttons}, {"defaultButton", defaultId}};
}

// Returns 0 when neither a named identifier nor a caption matches; AnswerDialog then reports 0 as
// answered and presses nothing.
int ButtonId(HWND dialog, const std::wstring& name) {
    static const struct {
        const wchar_t* name;
        int id;
    } kNamed[] = {{L"IDOK", IDOK}, {L"IDCANCEL", IDCANCEL}, {L"IDYES", IDYES}, {L"IDNO", IDNO}};
    for (const auto& named : kNamed) {
        // The named identifiers are tried before the captions, so a button captioned "IDOK" is
        // never looked up by its caption.
        if (name == named.name) return named.id;
    }
    for (HWND child : Children(dialog)) {
        if (::GetParent(child) == dialog && IsClass(child, L"Button") && WithoutMnemonic(TextOf(child)) == name) {
            return ::GetDlgCtrlID(child);
        }
    }
    return 0;
}

// The dialog ends as its button's click ends it: the button's notification to the dialog. Posted, so
// a dialog of a busy process is not waited for here.
void Press(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Returns null when neither layout is found; AnswerDialog then reports closed as false without
// typing anything.
HWND FileNameBox(HWND dialog) {
    HWND edit = ::GetDlgItem(dialog, kFileNameEditId);
    if (edit != nullptr && IsClass(edit, L"Edit")) return edit;
    HWND combo = ::GetDlgItem(dialog, kFileNameComboId);
    if (combo == nullptr) return nullptr;
    for (HWND child : Children(combo)) {
        if (IsClass(child, L"Edit")) return child;
    }
    return nullptr;
}

// True once the dialog is destroyed or hidden; false on the deadline or when stop is set, checked
// every 20 ms.
bool WaitClosed(HWND dialog, DWORD timeoutMs, const std::atomic<bool>& stop) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (::IsWindow(dialog) && ::IsWindowVisible(dialog)) {
        if (stop || ::GetTickCount64() >= deadline) return false;
        ::Sleep(20);
    }
    return true;
}

}  // namespace

json AnswerDialog(const DialogRequest& request, const std::atomic<bool>& stop) {
    // The timeout covers only the wait for the dialog to appear; the answer itself is then bounded
    // separately (5 s for a press, 3 s per accept).
    const ULONGLONG deadline = ::GetTickCount64() + request.timeoutMs;
    HWND dialog = nullptr;
    while ((dialog = FindDialog(request.processId, request.caption)) == nullptr) {
        if (stop) return json{{"error", "stopped before a dialog came"}};
        if (::GetTickCount64() >= deadline) return json{{"error", "no dialog"}};
        ::Sleep(20);
    }
    // Described before answering, so the report shows the dialog as it was when found.
    json report = Describe(dialog);

    bool closed = false;
    if (!request.press.empty()) {
        const int id = ButtonId(dialog, request.press);
        report["answered"] = id;
        if (id != 0) {
            Press(dialog, id);
            closed = WaitClosed(dialog, 5000, stop);
        }
    } else {
        report["answered"] = Utf8(request.path);
        const HWND box = FileNameBox(dialog);
        if (box != nullptr) {
            // A folder typed into a folder picker may only be navigated to: the second accept takes it.
            for (int attempt = 0; attempt < 2 && !closed; ++attempt) {
                DWORD_PTR ignored = 0;
                ::SendMessageTimeoutW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(request.path.c_str()),
                                      SMTO_ABORTIFHUNG, kMessageTimeoutMs, &ignored);
                Press(dialog, IDOK);
                closed = WaitClosed(dialog, 3000, stop);
            }
        }
    }
    report["closed"] = closed;
    return report;
}

DialogAnswer DialogAnswer::Press(DWORD process_id, const std::wstring& button, DWORD timeout_ms) {
    return DialogAnswer(DialogRequest{process_id, {}, timeout_ms, button, {}});
}

DialogAnswer DialogAnswer::ChoosePath(DWORD process_id, const std::wstring& path, DWORD timeout_ms) {
    return DialogAnswer(DialogRequest{process_id, {}, timeout_ms, {}, path});
}

// The lambda holds its own shared_ptr to the State, so the result and stop flag outlive a moved
// DialogAnswer.
DialogAnswer::DialogAnswer(const DialogRequest& request) : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_, request] { state->result = AnswerDialog(request, state->stop); });
}

// A moved-from DialogAnswer has no joinable thread, so the early return also covers it.
DialogAnswer::~DialogAnswer() {
    // An answer nobody waited for must not take a later test's dialog.
    if (!thread_.joinable()) return;
    state_->stop = true;
    thread_.join();
}

// Joins at most once; later calls return the stored result again.
json DialogAnswer::Result() {
    if (thread_.joinable()) thread_.join();
    return state_->result;
}

}  // namespace brisel::test
