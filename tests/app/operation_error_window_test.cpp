// The operation-error window and presenter on a real desktop: placement, controls, keys, the
// modal wait and the log, read back through the window inspector and a screen capture.

#include "native/app/operation_error_presenter.h"
#include "native/app/operation_error_window.h"
#include "native/app/scoped_win.h"
#include "native/app/text_conversion.h"
#include "tests/support/test_support.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>
#include <utility>

namespace brisel {
namespace {

using nlohmann::json;

// Work area handed to the ShowOrAppendOn calls. At 1920 by 1040 it is large enough for every
// layout built here, unlike the narrow and low rectangles that RefusesWhatItCannotShow expects to
// be turned down.
constexpr RECT kWorkArea{0, 0, 1920, 1040};

// Fixed samples keep the presenter's log lines predictable.
// LogsEveryReportAndShowsDistinctTextsOnce expects 42, 5 and 63 as the connection, depth and
// normal-capacity fields of every queued event.
class FixedSamples final : public BriselOperationErrorSamples {
public:
    std::uint64_t ColorConnectionId() const override { return 42; }
    std::size_t QueueDepth() const override { return 5; }
    std::size_t QueueCapacity() const override { return 63; }
};

// Tries the version 2 per-monitor context first and falls back to version 1 only if that call
// fails. Either way the pixel sizes checked below follow the monitor's DPI rather than being
// scaled by the system.
void MakePerMonitorDpiAware() {
    if (!::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
}

// Drains every message queued for this thread without blocking. This lets sent keys and posted
// commands reach the window procedures before the next check reads the window's state.
void PumpMessages() {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Inserts a carriage return before each line feed. The search resumes at at + 2, past the inserted
// CR and the LF itself, so each LF is handled once. Example: "a\nb" finds the LF at 1, becomes
// "a\r\nb", and the next search starts at 3, which finds nothing.
std::wstring WithCrLf(std::wstring text) {
    for (size_t at = text.find(L'\n'); at != std::wstring::npos; at = text.find(L'\n', at + 2)) text.insert(at, L"\r");
    return text;
}

// The displayed text for these reports, in order.
std::wstring ShownText(const std::vector<std::string>& reports) {
    // Joins the formatted reports with a blank line, two CRLF pairs, and turns each report's line
    // feeds into CRLF. The result is what DisplayedText should equal after exactly these reports
    // are shown in this order.
    std::wstring text;
    for (const std::string& report : reports) {
        if (!text.empty()) text += L"\r\n\r\n";
        text += WithCrLf(BriselFormatOperationErrorText(report));
    }
    return text;
}

// Advancing one unit past each hit also counts overlapping matches. The tests use it to check that
// a text appears exactly once or not at all.
size_t CountOf(const std::wstring& text, const std::wstring& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Outer frame in screen coordinates; the rect stays all zero if the call fails.
RECT WindowRect(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return rect;
}

// The client rect's origin is always 0,0, so right and bottom are the client width and height.
SIZE ClientSize(HWND window) {
    RECT rect{};
    ::GetClientRect(window, &rect);
    return SIZE{rect.right, rect.bottom};
}

// Returns the first direct child of that class. StaticText relies on this being the icon static,
// which comes before the text static.
HWND ChildOfClass(HWND window, const wchar_t* class_name) {
    return ::FindWindowExW(window, nullptr, class_name, nullptr);
}

// The inspector program's output for a process whose windows live on this thread: messages are
// pumped while it runs, since it reads texts with WM_GETTEXT.
std::string RunInspectorProgram(DWORD process_id) {
    // Both pipe ends are created inheritable so the child can be given the write end as its
    // standard output.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return {};
    ScopedHandle reader_handle(read_end);
    ScopedHandle writer_handle(write_end);
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    // The inspector next to the test executable, given this process's id, lists its windows as
    // JSON on standard output.
    std::wstring command = test::Quote(test::SiblingPath(L"window_inspector.exe")) + L" " + std::to_wstring(process_id);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION info{};
    // Handle inheritance is on so that the child receives the write end through STARTUPINFO, as
    // both stdout and stderr.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        return {};
    }
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    // Closes this process's copy of the write end once the child holds its own. Without this,
    // ReadFile would never see the end of the pipe and the reader thread would not finish.
    writer_handle.Reset();
    std::string output;
    // Reads on a separate thread, so the child never blocks on a full pipe while this thread is
    // busy pumping messages.
    std::thread reader([&] {
        char buffer[4096];
        DWORD read = 0;
        while (::ReadFile(read_end, buffer, sizeof(buffer), &read, nullptr) && read != 0) output.append(buffer, read);
    });
    // WAIT_OBJECT_0 + 1 means input arrived; pumping it lets the inspector's WM_GETTEXT calls to
    // this thread's windows return. The loop stops when the child exits, after the 20 second
    // timeout, or on failure.
    HANDLE waited = process.Get();
    while (::MsgWaitForMultipleObjects(1, &waited, FALSE, 20000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) PumpMessages();
    ::TerminateProcess(process.Get(), 1);
    // The reader finishes once the child, the last holder of a write end, has ended.
    reader.join();
    return output;
}

// Each test gets a window freshly created on the test thread. SetUp asserts that Create succeeds,
// so every test starts from a created but hidden window.
class OperationErrorWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MakePerMonitorDpiAware(); }
    void SetUp() override { ASSERT_TRUE(window_.Create(::GetModuleHandleW(nullptr))); }

    // The OK button is the child with control id 1, the same id the inspector reports.
    HWND Button() const { return ::GetDlgItem(window_.Handle(), 1); }
    // The text static is the sibling after the first Static child (the icon), matching the child
    // order checked in OpensCentredWithoutFocusAndReadsBack.
    HWND StaticText() const { return ::GetWindow(ChildOfClass(window_.Handle(), L"Static"), GW_HWNDNEXT); }
    // The scrolling text is the only Edit child; it stays hidden until the text passes the height
    // limit.
    HWND ScrollingText() const { return ChildOfClass(window_.Handle(), L"Edit"); }

    BriselOperationErrorWindow window_;
};

TEST_F(OperationErrorWindowTest, OpensCentredWithoutFocusAndReadsBack) {
    // A second Create must succeed and keep the same handle, so creating again on an existing
    // window is a no-op.
    const HWND first = window_.Handle();
    EXPECT_TRUE(window_.Create(::GetModuleHandleW(nullptr)));
    EXPECT_EQ(window_.Handle(), first);
    EXPECT_FALSE(window_.IsVisible());

    // ShowOrAppend uses the real desktop's DPI and work area. The window must show without
    // becoming the foreground window or taking focus, so it does not steal input.
    ASSERT_EQ(window_.ShowOrAppend({BriselFormatOperationErrorText("Could not queue the Photoshop brush change.")}), S_OK);
    EXPECT_TRUE(window_.IsVisible());
    EXPECT_NE(::GetForegroundWindow(), window_.Handle());
    EXPECT_EQ(::GetFocus(), nullptr);

    // The expected position is BriselCentreInWorkArea applied to the window's own size and to the
    // work area of the monitor nearest the cursor.
    POINT pointer{};
    ::GetCursorPos(&pointer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT placed = WindowRect(window_.Handle());
    const POINT centre = BriselCentreInWorkArea(SIZE{placed.right - placed.left, placed.bottom - placed.top}, monitor.rcWork);
    EXPECT_EQ(placed.left, centre.x);
    EXPECT_EQ(placed.top, centre.y);

    // The same checks run on the in-process inspection and on the separate program's JSON. A
    // reader in another process must therefore see the same title, rect, styles and children.
    const json in_process = test::InspectProcessWindows(::GetCurrentProcessId());
    // With allow_exceptions false, json::parse returns a discarded value instead of throwing on
    // bad output.
    const json program = json::parse(RunInspectorProgram(::GetCurrentProcessId()), nullptr, false);
    for (const json* windows : {&in_process, &program}) {
        const json* shown = test::FindWindowOfClass(*windows, "BriselOperationErrorWindow");
        ASSERT_NE(shown, nullptr) << windows->dump();
        EXPECT_EQ((*shown)["title"], "Brisel HUD");
        EXPECT_EQ((*shown)["visible"], true);
        EXPECT_EQ((*shown)["rect"]["left"], placed.left);
        EXPECT_EQ((*shown)["rect"]["bottom"], placed.bottom);
        const auto style = (*shown)["style"].get<std::uint32_t>();
        const auto ex_style = (*shown)["exStyle"].get<std::uint32_t>();
        // The masks keep only the bits under test: caption and system menu, then topmost and modal
        // frame, must all be set.
        EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
        EXPECT_EQ(ex_style & (WS_EX_TOPMOST | WS_EX_DLGMODALFRAME), static_cast<DWORD>(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME));
        const json& children = (*shown)["children"];
        ASSERT_EQ(children.size(), 4u) << children.dump();
        // Children in z-order are the icon static, the text static, the hidden edit and the
        // button. Class names are lowercased before comparing, so the reported case does not
        // matter.
        const struct {
            const char* class_name;
            bool visible;
        } expected[] = {{"static", true}, {"static", true}, {"edit", false}, {"button", true}};
        for (size_t i = 0; i < 4; ++i) {
            std::string class_name = children[i]["class"];
            std::transform(class_name.begin(), class_name.end(), class_name.begin(),
                           [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
            EXPECT_EQ(class_name, expected[i].class_name) << i;
            EXPECT_EQ(children[i]["visible"], expected[i].visible) << i;
        }
        // SS_TYPEMASK isolates the static type, which must be SS_ICON for the first child.
        EXPECT_EQ(children[0]["style"].get<std::uint32_t>() & SS_TYPEMASK, static_cast<DWORD>(SS_ICON));
        // DisplayedText is converted to UTF-8 with replacement to compare against the JSON texts.
        // Both text controls must hold it, the edit even while hidden.
        const std::string shown_text = BriselWideToUtf8Replacing(window_.DisplayedText());
        EXPECT_EQ(children[1]["text"], shown_text);
        EXPECT_EQ(children[2]["text"], shown_text);
        EXPECT_EQ(children[3]["text"], "确定 / OK");
        EXPECT_EQ(children[3]["id"], 1);
        // The button must be the default push button and a tab stop.
        EXPECT_EQ(children[3]["style"].get<std::uint32_t>() & (BS_DEFPUSHBUTTON | WS_TABSTOP),
                  static_cast<DWORD>(BS_DEFPUSHBUTTON | WS_TABSTOP));
    }
}

TEST_F(OperationErrorWindowTest, AppendsToTheOpenWindowInPlace) {
    // A fixed 96 DPI and work area make the window's size independent of the desktop running the
    // test.
    ASSERT_EQ(window_.ShowOrAppendOn({BriselFormatOperationErrorText("A")}, 96, kWorkArea), S_OK);
    ::SetWindowPos(window_.Handle(), nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The window was moved by hand first, so the checks below can tell whether appending
    // re-centres it.
    const RECT before = WindowRect(window_.Handle());

    // "A" is already shown, so only "B" is new and goes after it. The text reads A then B although
    // B comes first in the input.
    ASSERT_EQ(window_.ShowOrAppendOn({BriselFormatOperationErrorText("B"), BriselFormatOperationErrorText("A")}, 96,
                                     kWorkArea),
              S_OK);
    EXPECT_EQ(window_.DisplayedText(), ShownText({"A", "B"}));
    // Appending keeps the left, top and right edges and moves only the bottom edge down to fit the
    // extra report.
    RECT after = WindowRect(window_.Handle());
    EXPECT_EQ(after.left, 50);
    EXPECT_EQ(after.top, 60);
    EXPECT_EQ(after.right, before.right);
    EXPECT_GT(after.bottom, before.bottom);

    // Nothing new: the window is left alone.
    ::SetWindowPos(window_.Handle(), nullptr, 70, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // With nothing new, the call still returns S_OK and leaves the hand-set position untouched.
    EXPECT_EQ(window_.ShowOrAppendOn({BriselFormatOperationErrorText("B")}, 96, kWorkArea), S_OK);
    after = WindowRect(window_.Handle());
    EXPECT_EQ(after.left, 70);
    EXPECT_EQ(after.top, 80);

    // Hiding forgets the lines: the next presentation starts afresh.
    window_.Hide();
    // Hide keeps the window alive but empties its text, so a later show starts afresh.
    EXPECT_TRUE(::IsWindow(window_.Handle()));
    EXPECT_EQ(window_.DisplayedText(), L"");
    ASSERT_EQ(window_.ShowOrAppendOn({BriselFormatOperationErrorText("B")}, 96, kWorkArea), S_OK);
    EXPECT_EQ(window_.DisplayedText(), ShownText({"B"}));
}

TEST_F(OperationErrorWindowTest, SwitchesToTheScrollingControlPastTheHeightLimit) {
    std::wstring tall;
    // Forty short rows, each ending in a line feed, are enough to pass the height limit.
    for (int i = 0; i < 40; ++i) tall += L"row " + std::to_wstring(i) + L"\n";
    const struct {
        const char* name;
        std::wstring line;
        bool scrolling;
        int text_area;  // at 96 DPI
    } cases[] = {{"one line", L"short", false, 32}, {"forty lines", tall, true, 360}};
    for (const auto& c : cases) {
        // Each case first hides the window, so its line is shown alone rather than appended to the
        // previous case.
        window_.Hide();
        ASSERT_EQ(window_.ShowOrAppendOn({c.line}, 96, kWorkArea), S_OK) << c.name;
        EXPECT_EQ(window_.IsScrolling(), c.scrolling) << c.name;
        // Exactly one text control is visible: the edit when scrolling, the static otherwise.
        EXPECT_EQ(::IsWindowVisible(ScrollingText()) != FALSE, c.scrolling) << c.name;
        EXPECT_EQ(::IsWindowVisible(StaticText()) != FALSE, !c.scrolling) << c.name;
        const SIZE client = ClientSize(window_.Handle());
        EXPECT_EQ(client.cx, 420) << c.name;
        EXPECT_EQ(client.cy, c.text_area + 84) << c.name;
        const RECT text = WindowRect(c.scrolling ? ScrollingText() : StaticText());
        EXPECT_EQ(text.bottom - text.top, c.text_area) << c.name;
        EXPECT_EQ(text.right - text.left, 420 - 88) << c.name;
    }
}

// Each case must return E_INVALIDARG and leave the window hidden. The empty work area
// {10,10,10,500} has zero width, and the other two are 100 units wide or high.
TEST_F(OperationErrorWindowTest, RefusesWhatItCannotShow) {
    const std::wstring line = BriselFormatOperationErrorText("A");
    const struct {
        const char* name;
        std::vector<std::wstring> lines;
        UINT dpi;
        RECT work;
        HRESULT result;
    } cases[] = {
        {"no lines", {}, 96, kWorkArea, E_INVALIDARG},
        {"an empty line", {line, L""}, 96, kWorkArea, E_INVALIDARG},
        {"no DPI", {line}, 0, kWorkArea, E_INVALIDARG},
        {"empty work area", {line}, 96, RECT{10, 10, 10, 500}, E_INVALIDARG},
        {"too narrow", {line}, 96, RECT{0, 0, 100, 1040}, E_INVALIDARG},
        {"too low", {line}, 96, RECT{0, 0, 1920, 100}, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_.ShowOrAppendOn(c.lines, c.dpi, c.work), c.result) << c.name;
        EXPECT_FALSE(window_.IsVisible()) << c.name;
    }
    // A window whose Create was never called answers E_UNEXPECTED rather than E_INVALIDARG.
    BriselOperationErrorWindow never_created;
    EXPECT_EQ(never_created.ShowOrAppend({line}), E_UNEXPECTED);
}

TEST_F(OperationErrorWindowTest, ShowsSixteenLinesAndTheOverflowNoteOnceAtTheEnd) {
    std::vector<std::wstring> lines;
    // Seventeen reports, one more than the window keeps.
    for (int i = 0; i < 17; ++i) lines.push_back(BriselFormatOperationErrorText("failure " + std::to_string(i)));
    ASSERT_EQ(window_.ShowOrAppendOn(lines, 96, kWorkArea), S_OK);
    // The window already holds sixteen, so neither "late" nor the 40000-unit line is added. The
    // overflow note must still appear once and stay at the very end.
    ASSERT_EQ(window_.ShowOrAppendOn({BriselFormatOperationErrorText("late"), std::wstring(40000, L'x')}, 96, kWorkArea),
              S_OK);
    const std::wstring& text = window_.DisplayedText();
    EXPECT_EQ(CountOf(text, kBriselOperationErrorOverflowNote), 1u);
    EXPECT_EQ(text.substr(text.size() - std::wcslen(kBriselOperationErrorOverflowNote)), kBriselOperationErrorOverflowNote);
    // "failure 15" matches only the sixteenth report; "failure 16", the seventeenth, was dropped.
    EXPECT_EQ(CountOf(text, L"failure 15"), 1u);
    EXPECT_EQ(CountOf(text, L"failure 16"), 0u);
    EXPECT_EQ(CountOf(text, L"late"), 0u);
    EXPECT_TRUE(window_.IsScrolling());

    // The longest text, a full line and the note, reaches both controls whole.
    window_.Hide();
    // Repeats "word " until the text reaches the unit limit; the resize then trims it to exactly
    // kBriselOperationErrorMaxUnits.
    std::wstring longest;
    while (longest.size() < kBriselOperationErrorMaxUnits) longest += L"word ";
    longest.resize(kBriselOperationErrorMaxUnits);
    ASSERT_EQ(window_.ShowOrAppendOn({longest, L"x"}, 96, kWorkArea), S_OK);
    // The extra "x" does not fit, so the text is the full line, four further units, then the note.
    // Equal lengths read back from both controls show that neither control cut it short.
    EXPECT_EQ(window_.DisplayedText().size(),
              kBriselOperationErrorMaxUnits + 4 + std::wcslen(kBriselOperationErrorOverflowNote));
    EXPECT_EQ(static_cast<size_t>(::GetWindowTextLengthW(ScrollingText())), window_.DisplayedText().size());
    EXPECT_EQ(static_cast<size_t>(::GetWindowTextLengthW(StaticText())), window_.DisplayedText().size());
}

TEST_F(OperationErrorWindowTest, KeysCloseAndTheButtonHideWithoutDestroying) {
    const struct {
        const char* name;
        // Index into the targets array built after each show.
        int target;  // 0 the window, 1 the OK button, 2 the scrolling text
        UINT message;
        WPARAM wparam;
        bool hides;
    } cases[] = {
        {"Enter in the window", 0, WM_KEYDOWN, VK_RETURN, true},
        {"Escape in the window", 0, WM_KEYDOWN, VK_ESCAPE, true},
        {"Enter on the button", 1, WM_KEYDOWN, VK_RETURN, true},
        {"Escape in the scrolling text", 2, WM_KEYDOWN, VK_ESCAPE, true},
        {"the close command", 0, WM_CLOSE, 0, true},
        {"a click", 1, BM_CLICK, 0, true},
        {"another key", 2, WM_KEYDOWN, 'A', false},
        {"the Enter character", 1, WM_CHAR, L'\r', false},
    };
    for (const auto& c : cases) {
        window_.Hide();
        ASSERT_EQ(window_.ShowOrAppendOn({L"text"}, 96, kWorkArea), S_OK) << c.name;
        // Handles are read after each show so every case targets the current controls.
        const HWND targets[] = {window_.Handle(), Button(), ScrollingText()};
        ::SendMessageW(targets[c.target], c.message, c.wparam, 0);
        // Pumping lets anything the key handling posted take effect before visibility is checked.
        PumpMessages();
        EXPECT_EQ(window_.IsVisible(), !c.hides) << c.name;
        // Every case must keep the window alive: closing only hides it.
        EXPECT_TRUE(::IsWindow(window_.Handle())) << c.name;
    }
    window_.Hide();
    ASSERT_EQ(window_.ShowOrAppendOn({L"text"}, 96, kWorkArea), S_OK);
    ::SendMessageW(ScrollingText(), WM_KEYDOWN, VK_TAB, 0);
    // Tab in the scrolling text must move focus to the OK button.
    EXPECT_EQ(::GetFocus(), Button());
}

TEST_F(OperationErrorWindowTest, FollowsADpiChange) {
    // 144 DPI is 1.5 times 96. Text width is 630 − 132 = 498 (420 and 88 scaled), text height 48 =
    // 32 × 1.5, and button width 126 = 84 × 1.5.
    ASSERT_EQ(window_.ShowOrAppendOn({L"text"}, 144, kWorkArea), S_OK);
    EXPECT_EQ(window_.Dpi(), 144u);
    // The window's own frame keeps this desktop's DPI, so the controls show the scaled layout.
    RECT text = WindowRect(StaticText());
    EXPECT_EQ(text.right - text.left, 630 - 132);
    EXPECT_EQ(text.bottom - text.top, 48);
    RECT button = WindowRect(Button());
    EXPECT_EQ(button.right - button.left, 126);

    // The suggested rect is 600 by 300. The window takes its top-left corner but sizes itself from
    // its own 96 DPI layout, a client of 420 by 32 + 84 = 116.
    RECT suggested{200, 100, 800, 400};
    ::SendMessageW(window_.Handle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window_.Dpi(), 96u);
    EXPECT_TRUE(window_.IsVisible());
    EXPECT_EQ(ClientSize(window_.Handle()).cx, 420);
    EXPECT_EQ(ClientSize(window_.Handle()).cy, 32 + 84);
    const RECT moved = WindowRect(window_.Handle());
    EXPECT_EQ(moved.left, 200);
    EXPECT_EQ(moved.top, 100);
    button = WindowRect(Button());
    EXPECT_EQ(button.right - button.left, 84);
}

TEST_F(OperationErrorWindowTest, RendersIconTextAndButton) {
    ASSERT_EQ(window_.ShowOrAppend({BriselFormatOperationErrorText("Could not queue the Photoshop brush change.")}), S_OK);
    ::RedrawWindow(window_.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Pumps for about 200 ms so the icon, text and button finish painting before the screen is
    // captured.
    for (int i = 0; i < 10; ++i) {
        PumpMessages();
        ::Sleep(20);
    }
    RECT client{};
    ::GetClientRect(window_.Handle(), &client);
    ::MapWindowPoints(window_.Handle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    test::ScreenCapture capture;
    ASSERT_TRUE(test::CaptureScreen(client, &capture));
    // The capture is saved next to the test executable, and the save must succeed.
    EXPECT_TRUE(test::SavePng(capture, test::SiblingPath(L"operation_error_window.png")));

    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // Packs the system face colour as 0xRRGGBB to compare with each capture pixel after its top
    // byte is masked off.
    const std::uint32_t face_pixel = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    size_t face_count = 0;
    size_t dark_count = 0;
    for (const std::uint32_t pixel : capture.pixels) {
        // A pixel counts as dark when its three channels sum below 240, an average below 80.
        const std::uint32_t rgb = pixel & 0xFFFFFF;
        if (rgb == face_pixel) ++face_count;
        if (((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 240) ++dark_count;
    }
    // Mostly the button face, with text and the icon drawn on it.
    EXPECT_GT(face_count, capture.pixels.size() / 2);
    EXPECT_GT(dark_count, 200u);
}

// Adds a runtime log in a scratch folder and the fixed samples to the base fixture's window.
class OperationErrorPresenterTest : public OperationErrorWindowTest {
protected:
    // The operation-error events of the log, as (event, detail).
    std::vector<std::pair<std::string, std::string>> ErrorEvents() const {
        // Reads the whole log and keeps lines that end with the event and detail fields in that
        // order. Lines for other events are skipped, and the detail capture runs greedily up to
        // the closing brace.
        std::string text;
        test::ReadFileBytes(log_path_, &text);
        std::vector<std::pair<std::string, std::string>> events;
        const std::regex shape(R"re("event":"(operation\.error\.[^"]*)","detail":"(.*)"\}$)re");
        for (const std::string& line : test::SplitLines(text)) {
            std::smatch match;
            if (std::regex_search(line, match, shape)) events.emplace_back(match[1], match[2]);
        }
        return events;
    }

    test::ScratchFolder folder_;
    // Members are initialised in declaration order, so the folder exists before the path is joined
    // and the log is opened on that path.
    std::wstring log_path_ = folder_.Join(L"runtime.log");
    BriselRuntimeDiagnosticsLog log_{log_path_};
    FixedSamples samples_;
};

TEST_F(OperationErrorPresenterTest, LogsEveryReportAndShowsDistinctTextsOnce) {
    BriselOperationErrorPresenter presenter(log_, samples_, window_);
    // Presenting with nothing queued writes no event, so the expected list starts with the queued
    // events.
    presenter.PresentPending();  // nothing pending: nothing logged
    for (int i = 0; i < 3; ++i) presenter.Enqueue("Same");
    // The empty report is both shown and logged as the generic failure text.
    presenter.Enqueue("");
    // Byte 0xC3 followed by '(' is not valid UTF-8. The window adds a decoding notice while the
    // log keeps the raw bytes.
    presenter.Enqueue("bad \xC3\x28 byte");
    presenter.PresentPending();
    // The second presentation has nothing new and adds no events.
    presenter.PresentPending();

    EXPECT_TRUE(window_.IsVisible());
    // The three identical "Same" reports are shown once, so the text holds three distinct reports.
    EXPECT_EQ(window_.DisplayedText(), ShownText({"Same", "The Photoshop operation failed.", "bad \xC3\x28 byte"}));
    EXPECT_NE(window_.DisplayedText().find(L"could not be decoded"), std::wstring::npos);
    // The reply-overflow capacity of 64 is not among FixedSamples' values, yet it appears in every
    // queued line.
    const std::string samples =
        " [color_connection_sample=42 queue_depth_sample=5 queue_normal_capacity=63 queue_reply_overflow_capacity=64]";
    // Every Enqueue logs one queued event with the samples; each distinct text logs one
    // present-attempt. The batch events count the three distinct texts.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"operation.error.queued", "Same" + samples},
        {"operation.error.queued", "Same" + samples},
        {"operation.error.queued", "Same" + samples},
        {"operation.error.queued", "The Photoshop operation failed." + samples},
        {"operation.error.queued", "bad \xC3\x28 byte" + samples},
        {"operation.error.present-attempt", "Same"},
        {"operation.error.present-attempt", "The Photoshop operation failed."},
        {"operation.error.present-attempt", "bad \xC3\x28 byte"},
        {"operation.error.present-batch", "batch=1 count=3 additional=0"},
        {"operation.error.presented-visible", "batch=1 count=3 additional=0"},
    };
    EXPECT_EQ(ErrorEvents(), expected);
}

TEST_F(OperationErrorPresenterTest, CountsReportsBeyondSixtyFour) {
    // Idle samples log connection and depth 0 and a normal capacity of 64.
    const BriselOperationErrorIdleSamples idle;
    BriselOperationErrorPresenter presenter(log_, idle, window_);
    // Seventy reports go into one batch: 64 are presented and the other 6 are counted as
    // additional.
    for (int i = 0; i < 70; ++i) presenter.Enqueue("failure " + std::to_string(i));
    presenter.PresentPending();
    presenter.Enqueue("one more");
    presenter.PresentPending();

    const auto events = ErrorEvents();
    // 70 queued, 64 present-attempts, then batch and visible events for batch 1, followed by
    // queued, attempt, batch and visible for the second. That is 140 events, and index 70 + 64 =
    // 134 is the first batch event.
    ASSERT_EQ(events.size(), 70u + 64u + 2u + 1u + 1u + 2u);
    EXPECT_EQ(events[0].second,
              "failure 0 [color_connection_sample=0 queue_depth_sample=0 queue_normal_capacity=64 "
              "queue_reply_overflow_capacity=64]");
    EXPECT_EQ(events[134], std::make_pair(std::string("operation.error.present-batch"),
                                          std::string("batch=1 count=64 additional=6")));
    EXPECT_EQ(events.back(), std::make_pair(std::string("operation.error.presented-visible"),
                                            std::string("batch=2 count=1 additional=0")));
    EXPECT_EQ(presenter.BatchNumber(), 2u);
    // The overflow note still appears only once after the second batch is appended.
    EXPECT_EQ(CountOf(window_.DisplayedText(), kBriselOperationErrorOverflowNote), 1u);
}

TEST_F(OperationErrorPresenterTest, LogsAFailedPresentation) {
    // A window that was never created makes presentation fail with E_UNEXPECTED; the presenter
    // then logs the failure and a hidden result.
    BriselOperationErrorWindow never_created;
    BriselOperationErrorPresenter presenter(log_, samples_, never_created);
    presenter.Enqueue("lost");
    presenter.PresentPending();
    const auto events = ErrorEvents();
    // The queued, present-attempt and batch events come before the two checked below.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3], std::make_pair(std::string("operation.error.presentation-failed"),
                                        std::string("HRESULT=2147549183")));  // E_UNEXPECTED
    EXPECT_EQ(events[4], std::make_pair(std::string("operation.error.presented-hidden"),
                                        std::string("batch=1 count=1 additional=0")));
}

TEST_F(OperationErrorPresenterTest, WaitEndsWhenTheHostProcessEnds) {
    // A suspended child stands in for the host: it lives until it is terminated.
    std::wstring command = test::Quote(test::SiblingPath(L"window_inspector.exe")) + L" 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                                 &startup, &info));
    ScopedHandle host(info.hProcess);
    ScopedHandle host_thread(info.hThread);

    // Passing the host's handle lets the wait end when that process ends, not only on a user
    // close.
    BriselOperationErrorPresenter presenter(log_, samples_, window_, host.Get());
    presenter.Enqueue("Could not start the Skewline integration worker.");
    presenter.PresentPending();
    ASSERT_TRUE(window_.IsVisible());
    // Ends the host after 200 ms from another thread while this thread sits in the wait.
    std::thread host_end([&] {
        ::Sleep(200);
        ::TerminateProcess(host.Get(), 1);
    });
    // False means the wait ended because the host exited; the window must be hidden afterwards.
    EXPECT_FALSE(presenter.WaitUntilClosed());
    host_end.join();
    EXPECT_EQ(::WaitForSingleObject(host.Get(), 0), WAIT_OBJECT_0);
    EXPECT_FALSE(window_.IsVisible());
}

TEST_F(OperationErrorPresenterTest, PresentAndWaitEndsWhenTheUserClosesOrOnQuit) {
    BriselOperationErrorPresenter presenter(log_, samples_, window_);
    const struct {
        const char* name;
        int action;  // 0 click OK, 1 Escape in the scrolling text, 2 close command, 3 WM_QUIT
        HRESULT given;
        HRESULT result;
    } cases[] = {
        {"OK", 0, E_INVALIDARG, E_INVALIDARG},
        {"Escape", 1, S_FALSE, S_OK},
        {"close", 2, S_OK, S_OK},
        {"quit", 3, E_FAIL, E_FAIL},
    };
    // Each action is posted before PresentAndWait, so the wait's own message loop dispatches it.
    for (const auto& c : cases) {
        presenter.Enqueue(c.name);
        switch (c.action) {
        case 0: ::PostMessageW(Button(), BM_CLICK, 0, 0); break;
        case 1: ::PostMessageW(ScrollingText(), WM_KEYDOWN, VK_ESCAPE, 0); break;
        case 2: ::PostMessageW(window_.Handle(), WM_CLOSE, 0, 0); break;
        // The quit posted here must be consumed by the wait: the check below finds no WM_QUIT left
        // in the queue.
        default: ::PostQuitMessage(3); break;
        }
        // The table pins the return: E_INVALIDARG and E_FAIL come back unchanged, while S_FALSE
        // and S_OK both come back as S_OK.
        EXPECT_EQ(presenter.PresentAndWait(c.given), c.result) << c.name;
        EXPECT_FALSE(window_.IsVisible()) << c.name;
        MSG message{};
        EXPECT_FALSE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << c.name;
    }
}

}  // namespace
}  // namespace brisel
