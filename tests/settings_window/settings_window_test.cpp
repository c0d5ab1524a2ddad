// The settings window in this process, owned by a stand-in main window of our own: opening, the
// shown-value / sync / commit cycle, edit keys, shortcut capture and dismissal.
#include "native/document_toolbar/layered_popup_window.h"
#include "native/settings/settings_snapshot.h"
#include "native/settings_window/settings_placement.h"
#include "native/settings_window/settings_window.h"
#include "tests/settings_window/recording_state_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <functional>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {
namespace {

using json = nlohmann::json;
using test::RecordingState;

// Reads at most 511 characters plus the terminator into a fixed buffer, so a longer text comes
// back cut short. A window with no text, or a failed read, gives an empty string.
std::wstring TextOf(HWND window) {
    wchar_t buffer[512] = {};
    ::GetWindowTextW(window, buffer, 512);
    return buffer;
}

// Set only by PumpUntil when it removes a WM_QUIT. The pump drops the quit instead of ending, so
// later pumping in the same process still runs. DeactivationAndCloseRequests clears it before
// RequestClose and then waits for it.
bool g_quitSeen = false;

// Runs the UI thread's messages as the companion's loop does until the condition holds.
bool PumpUntil(BriselSettingsWindow& settings, const std::function<bool()>& condition, int timeoutMs = 5000) {
    // The deadline is fixed once, before the first check. With the 5000 ms default, a condition
    // that never holds returns false after about five seconds of pumping.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is checked before anything is pumped, so one that already holds returns true
    // without touching the queue.
    while (!condition()) {
        MSG message{};
        // Filters 0 and 0 with a null window take every message of this thread, for every window
        // on it, so timers and posted follow-ups of the settings window run here too.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // A WM_QUIT is recorded and skipped rather than dispatched; the continue keeps
            // draining whatever follows it.
            if (message.message == WM_QUIT) {
                g_quitSeen = true;
                continue;
            }
            // PreTranslateMessage gets each message first, as in the companion's loop. A true
            // result means the settings window used it (for example Esc, Tab or a captured
            // shortcut), so it is neither translated nor dispatched.
            if (settings.PreTranslateMessage(&message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        // Checked again after the queue is empty, so a condition met by the last dispatched
        // message wins over a deadline that has just passed.
        if (condition()) return true;
        // Fails only when the condition is still false after the deadline. Otherwise the wait that
        // follows sleeps up to 20 ms, or until input arrives for the thread, with no handles to
        // wait on.
        if (std::chrono::steady_clock::now() > end) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// Pumps until a non-removing peek finds the thread's queue empty, or until PumpUntil's five-second
// default runs out. Messages that handlers post while being dispatched are run in the same call,
// because the condition is checked again after each pass.
void Drain(BriselSettingsWindow& settings) {
    PumpUntil(settings, [] {
        // PM_NOREMOVE only looks; the message stays queued for the pump's next removing pass.
        MSG peek{};
        return !::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);
    });
}

// Merges two levels deep: each member of each patch section overwrites or adds the same member of
// the snapshot. Example: {"quickPanels":{"scalePercent":null}} stores null under
// quickPanels.scalePercent, and does not remove it.
void MergePatch(json& snapshot, const json& patch) {
    for (const auto& [section, members] : patch.items()) {
        for (const auto& [name, value] : members.items()) {
            // baseSequence is never copied, so the snapshot that is sent back to the window never
            // carries one, even when a slot patch includes it.
            if (name != "baseSequence") snapshot[section][name] = value;
        }
    }
}

// A control's rectangle in its parent's client area.
RECT InParent(HWND control) {
    // GetWindowRect gives screen coordinates. MapWindowPoints from the screen (null source) into
    // the parent converts both corners, since a RECT is laid out as two POINTs. Example: a control
    // whose screen top is 500, in a parent whose client origin is at screen y 420, gets top 80. A
    // negative top means the control has scrolled above the parent's client area.
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Walks only the direct children of parent, in z-order, and returns the first whose whole text
// matches. It returns nullptr when none matches. Grandchildren are not searched, and texts longer
// than TextOf's buffer can never match.
HWND ChildWithText(HWND parent, const std::wstring& text) {
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (TextOf(child) == text) return child;
    }
    return nullptr;
}

// What the tooltip of the settings window shows for a control, asked of the tooltip control itself;
// "(no tool)" when the tooltip holds no tool for the control.
std::wstring TooltipOf(HWND settingsWindow, HWND control) {
    // found is filled by the enumeration callback; owner is the settings window whose tooltip
    // control is wanted.
    struct Search {
        HWND owner;
        HWND found = nullptr;
    } search{settingsWindow};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM context) -> BOOL {
            // EnumThreadWindows visits the top-level windows of this thread. A tooltip control is
            // a top-level window owned by the window that created it, so it is found by its class
            // and its owner.
            auto& s = *reinterpret_cast<Search*>(context);
            wchar_t name[32] = {};
            ::GetClassNameW(window, name, 32);
            // A 32-character buffer holds the tooltip class name. Any window of another class or
            // owner keeps the enumeration going.
            if (std::wstring(name) != TOOLTIPS_CLASSW || ::GetWindow(window, GW_OWNER) != s.owner) return TRUE;
            s.found = window;
            // Returning FALSE ends the enumeration at the first match.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    // This sentinel differs from "(no tool)" and from any tooltip text, so a failing comparison
    // shows which lookup failed.
    if (search.found == nullptr) return L"(no tooltip window)";
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    // A tool is looked up by the window given at registration plus its id. This matches only tools
    // registered with the control's parent as the window and the control's handle as the id.
    info.hwnd = ::GetParent(control);
    info.uId = reinterpret_cast<UINT_PTR>(control);
    // TTM_GETTOOLINFOW returns FALSE when the tooltip has no such tool.
    if (!::SendMessageW(search.found, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info))) return L"(no tool)";
    // The buffer size is passed to TTM_GETTEXTW as the wParam, so the copied text stays within
    // INFOTIPSIZE characters including the terminator.
    std::vector<wchar_t> text(INFOTIPSIZE, L'\0');
    info.lpszText = text.data();
    ::SendMessageW(search.found, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&info));
    // A tool whose text is empty gives an empty string, which is distinct from both sentinels. The
    // last check of RecordingRowsAndIconButtonsHaveTooltips relies on this.
    return text.data();
}

// Each test gets a new settings window, a visible owner window on this thread, the default
// settings as the stored snapshot, and a recorder for each host callback. The callbacks run
// synchronously on the UI thread, inside the window's own handlers.
class SettingsWindowTest : public ::testing::Test {
protected:
    // Registration is repeated on every SetUp. After the first test it fails because the class
    // already exists, and the result is ignored, since the class stays usable.
    void SetUp() override {
        WNDCLASSEXW host{};
        host.cbSize = sizeof(host);
        host.lpfnWndProc = ::DefWindowProcW;
        host.hInstance = ::GetModuleHandleW(nullptr);
        host.lpszClassName = L"SettingsWindowTestHost";
        ::RegisterClassExW(&host);
        // A visible 400 by 300 window of this process. Open is given only the process id, and the
        // first test expects the settings window to be owned by this window.
        photoshop = ::CreateWindowExW(0, L"SettingsWindowTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                      400, 300, nullptr, nullptr, host.hInstance, nullptr);
        // An ASSERT in SetUp ends this test before any of its body runs.
        ASSERT_NE(photoshop, nullptr);
        // The JSON of default-constructed settings plays the stored settings: commits merge into
        // it, and tests edit it to push new values in.
        snapshot = BriselProductSettingsToJson(BriselProductSettings{});
        BriselSettingsHostCallbacks callbacks;
        // Every patch is recorded, refused ones included, so tests can count attempts. With a
        // refusal set, the text goes to *error and the call fails without merging. Otherwise the
        // merged snapshot is handed back to the window before the callback returns, much as the
        // stored settings echo back.
        callbacks.commitSettingsPatch = [this](const json& patch, std::string* error) {
            patches.push_back(patch);
            if (!refusal.empty()) {
                *error = refusal;
                return false;
            }
            MergePatch(snapshot, patch);
            settings->ApplySettingsSnapshot(snapshot);
            return true;
        };
        // Records action and payload. Returns 0 when refuseRequests is set, which the window
        // treats as nothing queued (see the last part of the recording test). Otherwise it returns
        // nextRequest and then increments it, so the sequence of the latest queued request is
        // always nextRequest - 1.
        callbacks.requestPlugin = [this](std::string action, json payload) {
            requests.push_back({{"action", action}, {"payload", payload}});
            return refuseRequests ? std::uint64_t{0} : nextRequest++;
        };
        // Records each update command as an (action, version) pair, for example ("defer",
        // "2.2.0").
        callbacks.updateAction = [this](std::string action, std::string version) {
            updates.push_back({action, version});
        };
        // Records each path the window asks to open, instead of opening anything.
        callbacks.openFolder = [this](std::wstring path) { folders.push_back(path); };
        // Always reports success and leaves the error untouched.
        callbacks.restoreDefaults = [](std::string*) { return true; };
        settings = std::make_unique<BriselSettingsWindow>(std::move(callbacks), nullptr);
        // The window gets the stored settings before any Open, so every page first shows the
        // defaults unless a test changes the snapshot.
        settings->ApplySettingsSnapshot(snapshot);
    }
    // The settings object is destroyed first, so it tears down its own window. Destroying an owner
    // window also destroys the windows it owns.
    void TearDown() override {
        settings.reset();
        if (photoshop != nullptr) ::DestroyWindow(photoshop);
    }

    // Opens centred (no anchor rectangle, empty side, scale 1.0). The drain lets the page's posted
    // layout and rebuild messages run before the test inspects controls.
    bool Open(const char* page) {
        const bool opened = settings->Open(::GetCurrentProcessId(), page, nullptr, "", 1.0);
        Drain(*settings);
        return opened;
    }
    // Asks the window for the control of a row on the current page. It is nullptr when the page,
    // group or slot shown has no such row.
    HWND Row(std::string_view section, std::string_view key) { return settings->FindRowControl(section, key); }
    // The key-down message carries a repeat count of 1 in lParam and no time or point. It is
    // routed like a pumped message: PreTranslateMessage first, and only if that declines,
    // TranslateMessage, which can post a WM_CHAR for character keys, then dispatch.
    void Key(HWND target, WPARAM key) {
        MSG message{target, WM_KEYDOWN, key, 1, 0, {}};
        if (!settings->PreTranslateMessage(&message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        // Draining afterwards runs the WM_CHAR and any commit or rebuild the key posted.
        Drain(*settings);
    }

    // The recording page, connected, showing this state.
    bool ShowRecording(const json& state) {
        // The connection id is set before Open, so the page opens connected and asks for its state
        // rather than showing the not-connected notice.
        settings->SetConnection(3);
        if (!Open("recording")) return false;
        settings->HandleRecordingMessage(state);
        Drain(*settings);
        return true;
    }
    // Picks an item of a drop-down list, announced as the list does when the user picks it.
    void Choose(HWND list, int item) {
        ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(list), CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list));
        // CB_SETCURSEL sends no notification of its own, so Choose sends CBN_SELCHANGE to the
        // parent itself, carrying the control's id and handle.
        Drain(*settings);
    }

    // Owner of the settings window; the deactivation test brings it to the foreground.
    HWND photoshop = nullptr;
    // The stored settings as seen by commitSettingsPatch; tests may change it and apply it again.
    json snapshot;
    // Every patch passed to commitSettingsPatch, in order, refused ones included.
    std::vector<json> patches;
    // Each request as {"action", "payload"}; cleared by tests before the step they check.
    std::vector<json> requests;
    // Empty means commits succeed; any other text makes every commit fail with this text as the
    // error.
    std::string refusal;
    std::vector<std::pair<std::string, std::string>> updates;
    std::vector<std::wstring> folders;
    // When true, requestPlugin reports that nothing was queued.
    bool refuseRequests = false;
    // Sequences start at 50; each queued request takes the next one.
    std::uint64_t nextRequest = 50;
    // Declared last, so it is destroyed before the recorders its callbacks write to.
    std::unique_ptr<BriselSettingsWindow> settings;
};

// A reply is matched by the window on both requestSeq and action. The recording test shows that a
// reply differing in either one is ignored.
json RecordingReply(std::uint64_t seq, const char* action, bool ok, const char* message) {
    return json{{"event", "recording.reply"}, {"requestSeq", seq}, {"action", action}, {"ok", ok}, {"message", message}};
}

// Opens on the page named "brushes" and checks the window's class, owner, visibility, page index,
// styles, page controls and foreground state.
TEST_F(SettingsWindowTest, OpensOnTheRequestedPageOwnedByPhotoshop) {
    ASSERT_TRUE(Open("brushes")) << settings->StatusText();
    HWND window = settings->Window();
    ASSERT_NE(window, nullptr);
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    EXPECT_STREQ(className, L"BriselNativeSettings");
    EXPECT_EQ(::GetWindow(window, GW_OWNER), photoshop);
    EXPECT_TRUE(::IsWindowVisible(window));
    // "brushes" is page index 1; "recording" is index 3 (see the recording test), and a name it
    // does not know gives 0.
    EXPECT_EQ(settings->CurrentPage(), 1);
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    // Both bits must be set in the plain style, and likewise in the extended style on the next
    // checks.
    EXPECT_TRUE((style & WS_POPUP) != 0 && (style & WS_CLIPCHILDREN) != 0);
    EXPECT_TRUE((exStyle & WS_EX_TOOLWINDOW) != 0 && (exStyle & WS_EX_CONTROLPARENT) != 0);
    // Seven page controls, with ids 100 through 106, each exist as direct dialog items of the
    // window.
    for (int page = 0; page < 7; ++page) EXPECT_NE(::GetDlgItem(window, 100 + page), nullptr) << page;
    // Id 111 is the close button that DeactivationAndCloseRequests clicks.
    EXPECT_EQ(TextOf(::GetDlgItem(window, 111)), L"关闭");
    // Opened centred: no marker, so the toolbar's Hide does not count it as beside the toolbar.
    EXPECT_EQ(settings->GetVisibleWindow(), nullptr);
    // A centred opening also takes the foreground.
    EXPECT_TRUE(settings->IsForeground());
    // What the page looks like, for people reading the test's output folder.
    RECT shown{};
    ::GetWindowRect(window, &shown);
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The picture is saved only when the capture succeeds; a failed capture or save does not fail
    // the test.
    test::ScreenCapture capture;
    if (test::CaptureScreen(shown, &capture)) test::SavePng(capture, test::SiblingPath(L"settings_window_brushes.png"));
    // A null page keeps the current one; a wrong case opens page 0.
    ASSERT_TRUE(Open(nullptr));
    EXPECT_EQ(settings->CurrentPage(), 1);
    // Page names are matched with case, so "Recording" does not find the recording page.
    ASSERT_TRUE(Open("Recording"));
    EXPECT_EQ(settings->CurrentPage(), 0);
}

// Opened beside the toolbar's settings entry: the window at the computed rectangle and the marker, a
// pill owned by the window, at the entry. A centred opening hides the marker again.
TEST_F(SettingsWindowTest, AnchoredOpeningShowsThePillMarkerBesideTheEntry) {
    // The entry is placed relative to the work area of the owner's monitor, so the expected
    // rectangles hold on any screen layout.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(photoshop, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT work = monitor.rcWork;
    // A 32 by 32 entry, 300 pixels in from the left and 16 pixels above the bottom of the work
    // area.
    const RECT entry{work.left + 300, work.bottom - 48, work.left + 332, work.bottom - 16};
    RECT expectedWindow{};
    RECT expectedMarker{};
    double windowScale = 0;
    std::string error;
    // The expected window and marker rectangles come from the same placement function that Open
    // uses. The test checks that Open follows it, without fixing numbers.
    ASSERT_TRUE(BriselComputeSettingsPlacement(photoshop, &entry, "bottom", 1.0, &expectedWindow, &expectedMarker,
                                               &windowScale, &error))
        << error;
    // What lies under the marker's rectangle before the window opens; the blend check needs it to
    // compute the expected colours.
    test::ScreenCapture behind;
    ASSERT_TRUE(test::CaptureScreen(expectedMarker, &behind));

    // Anchored opening: the entry rectangle, the side "bottom" and scale 1.0.
    ASSERT_TRUE(settings->Open(::GetCurrentProcessId(), "general", &entry, "bottom", 1.0)) << settings->StatusText();
    Drain(*settings);
    HWND window = settings->Window();
    RECT shown{};
    ::GetWindowRect(window, &shown);
    EXPECT_TRUE(::EqualRect(&shown, &expectedWindow));
    // A top-level search by class; only one marker is expected in the process.
    HWND marker = ::FindWindowExW(nullptr, nullptr, L"BriselSettingsMarker", nullptr);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(::GetWindow(marker, GW_OWNER), window);
    EXPECT_TRUE(::IsWindowVisible(marker));
    // All four extended styles are required: no activation, layered, click-through and tool
    // window.
    const LONG_PTR wanted = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW;
    EXPECT_EQ(::GetWindowLongPtrW(marker, GWL_EXSTYLE) & wanted, wanted);
    RECT at{};
    ::GetWindowRect(marker, &at);
    EXPECT_TRUE(::EqualRect(&at, &expectedMarker));
    // Beside the toolbar, GetVisibleWindow reports the settings window; it is null after a centred
    // opening.
    EXPECT_EQ(settings->GetVisibleWindow(), window);

    // The screen shows the toolbar's pill over what was behind it.
    const int width = expectedMarker.right - expectedMarker.left;
    const int height = expectedMarker.bottom - expectedMarker.top;
    std::unique_ptr<Gdiplus::Bitmap> pill;
    ASSERT_EQ(BriselRenderPillBitmap(width, height, &pill), S_OK);
    test::ScreenCapture capture;
    ASSERT_TRUE(test::CaptureScreen(expectedMarker, &capture));
    // Counts colour channels, not pixels, that are more than 3 off the expected blend; one bad
    // pixel can add up to 3.
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Gdiplus::Color colour;
            pill->GetPixel(x, y, &colour);
            // Both captures cover the marker rectangle, so they have the same width, and each
            // pixel sits at row-major index y * width + x.
            const std::uint32_t back = behind.pixels[static_cast<std::size_t>(y) * width + x];
            const std::uint32_t seen = capture.pixels[static_cast<std::size_t>(y) * width + x];
            const int alpha = colour.GetA();
            // Listed blue, green, red, so that channel c matches bits 8c to 8c+7 of a captured
            // pixel, with blue in the lowest byte.
            const int over[3] = {colour.GetB(), colour.GetG(), colour.GetR()};
            for (int channel = 0; channel < 3; ++channel) {
                const int b = static_cast<int>((back >> (8 * channel)) & 0xFF);
                // A straight alpha blend, rounded. Example: pill blue 200 at alpha 128 over a
                // background blue of 100 gives (200*128 + 100*127 + 127) / 255 = 38427 / 255 =
                // 150.
                const int expected = (over[channel] * alpha + b * (255 - alpha) + 127) / 255;
                if (std::abs(static_cast<int>((seen >> (8 * channel)) & 0xFF) - expected) > 3) ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "the marker is not the toolbar's pill";

    // A centred Open while the window is shown beside the entry hides the marker but keeps the
    // same marker window.
    ASSERT_TRUE(Open("general"));
    EXPECT_FALSE(::IsWindowVisible(marker));
    EXPECT_EQ(settings->GetVisibleWindow(), nullptr);
}

// A state and a snapshot equal to the ones shown change nothing: no control is replaced, the typing
// and the focus stay, and nothing is sent.
TEST_F(SettingsWindowTest, EqualStateAndSnapshotDoNothing) {
    // The same update state is applied before opening and again in the loop below, so the loop
    // tests equality with state already shown.
    const json update{{"available", true}, {"deferred", false}, {"version", "9.1.0"}, {"launchStarted", false}};
    settings->ApplyUpdateState(update);
    ASSERT_TRUE(Open("general"));
    // The first field of the general page, used here as the row being typed in.
    HWND field = Row("hudAppearance", "scalePercent");
    ASSERT_NE(field, nullptr);
    ::SetFocus(field);
    ::SetWindowTextW(field, L"137");
    ::SendMessageW(field, EM_SETSEL, 1, 2);
    // EnumChildWindows walks every descendant, not only direct children. Comparing these vectors
    // checks that the same handles appear in the same order, so a recreated or reordered control
    // shows up.
    auto children = [&] {
        std::vector<HWND> all;
        ::EnumChildWindows(
            settings->Window(),
            [](HWND child, LPARAM context) {
                reinterpret_cast<std::vector<HWND>*>(context)->push_back(child);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&all));
        return all;
    };
    const std::vector<HWND> before = children();
    // Two rounds, each with fresh copies of the JSON, so equality has to come from comparing
    // values, not from the same object being passed again.
    for (int time = 0; time < 2; ++time) {
        settings->ApplyUpdateState(json(update));
        settings->ApplySettingsSnapshot(json(snapshot));
        Drain(*settings);
    }
    EXPECT_EQ(children(), before);
    EXPECT_EQ(Row("hudAppearance", "scalePercent"), field);
    EXPECT_EQ(TextOf(field), L"137");
    EXPECT_EQ(::GetFocus(), field);
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 2u);
    // None of the three host callbacks was called.
    EXPECT_TRUE(patches.empty());
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(updates.empty());
}

// A snapshot that arrives while an edit has the focus leaves that edit's text alone and updates
// the other rows. Enter then commits only the focused row.
TEST_F(SettingsWindowTest, FocusedEditKeepsTypingUntilEnterCommits) {
    ASSERT_TRUE(Open("brushes"));
    HWND name = Row("brushPalette", "group1Name");
    ASSERT_NE(name, nullptr);
    ::SetFocus(name);
    ::SetWindowTextW(name, L"typing");
    json changed = snapshot;
    changed["brushPalette"]["group1Name"] = "from elsewhere";
    changed["sizeHud"]["gestureGain"] = 2.5;
    // The fixture's snapshot is replaced too, so the merge inside the commit callback starts from
    // these values.
    snapshot = changed;
    settings->ApplySettingsSnapshot(changed);
    Drain(*settings);
    EXPECT_EQ(TextOf(name), L"typing") << "a snapshot does not overwrite the focused edit";
    // gestureGain is on the same page; 2.5 is shown as "2.5".
    EXPECT_EQ(TextOf(Row("sizeHud", "gestureGain")), L"2.5") << "other rows follow the snapshot";
    EXPECT_TRUE(patches.empty());

    Key(name, VK_RETURN);
    ASSERT_EQ(patches.size(), 1u);
    // The patch names only the committed row, not the other changed members.
    EXPECT_EQ(patches[0], (json{{"brushPalette", {{"group1Name", "typing"}}}}));
    EXPECT_EQ(TextOf(name), L"typing");
    // The status text set after a successful commit.
    EXPECT_EQ(settings->StatusText(), "已保存");
    // The same value again commits nothing.
    Key(name, VK_RETURN);
    EXPECT_EQ(patches.size(), 1u);
}

// Esc in a focused text field restores the shown value and commits nothing; Esc elsewhere hides
// the window.
TEST_F(SettingsWindowTest, EscapeRevertsAndCommitsNothing) {
    ASSERT_TRUE(Open("general"));
    HWND scale = Row("hudAppearance", "scalePercent");
    ASSERT_NE(scale, nullptr);
    // The default scale is shown as "100".
    EXPECT_EQ(TextOf(scale), L"100");
    ::SetFocus(scale);
    ::SetWindowTextW(scale, L"12");
    Key(scale, VK_ESCAPE);
    EXPECT_EQ(TextOf(scale), L"100");
    EXPECT_TRUE(patches.empty());
    EXPECT_TRUE(::IsWindowVisible(settings->Window())) << "Esc in a text field reaches the field";
    // Esc where no field keeps it dismisses the window.
    Key(::GetDlgItem(settings->Window(), 106), VK_ESCAPE);
    EXPECT_FALSE(::IsWindowVisible(settings->Window()));
}

// Moving the focus away commits the field. Text that does not parse leaves the stored value and
// the field's text as they were, and puts the parser's message on the status line.
TEST_F(SettingsWindowTest, BadNumberShowsTheParserTextAndKeepsTheSettings) {
    ASSERT_TRUE(Open("general"));
    HWND scale = Row("hudAppearance", "scalePercent");
    ::SetFocus(scale);
    ::SetWindowTextW(scale, L"abc");
    ::SetFocus(settings->Window());
    Drain(*settings);
    EXPECT_TRUE(patches.empty());
    EXPECT_FALSE(settings->StatusText().empty());
    EXPECT_NE(settings->StatusText(), "已保存");
    // A refused or failed commit does not roll the field back to the stored value.
    EXPECT_EQ(TextOf(scale), L"abc") << "a failed commit keeps the edit";
    // Clearing the quick panels size commits null (follow the HUD size).
    HWND quick = Row("quickPanels", "scalePercent");
    ::SetFocus(quick);
    ::SetWindowTextW(quick, L"80");
    // A first, valid commit of 80.
    Key(quick, VK_RETURN);
    ::SetWindowTextW(quick, L"");
    // An empty quick-panel size is not a parse error: it commits null, unlike an empty global size
    // would need to.
    Key(quick, VK_RETURN);
    ASSERT_EQ(patches.size(), 2u);
    // patches[0] was the 80; the second entry is the null.
    EXPECT_EQ(patches[1], (json{{"quickPanels", {{"scalePercent", nullptr}}}}));
    // With null stored, the field shows a placeholder text instead of a number.
    EXPECT_EQ(TextOf(quick), L"跟随全局");
}

// While an IME composition is open in a field, Enter does not commit and a snapshot that would
// recreate the rows is held back. The rebuild runs after the composition ends.
TEST_F(SettingsWindowTest, RebuildWaitsForAnImeCompositionToEnd) {
    ASSERT_TRUE(Open("brushes"));
    HWND name = Row("brushPalette", "group1Name");
    HWND groups = Row("view", "brushGroup");
    // With the default single brush group, the group choice offers one item.
    ASSERT_EQ(::SendMessageW(groups, CB_GETCOUNT, 0, 0), 1);
    ::SetFocus(name);
    ::SendMessageW(name, WM_IME_STARTCOMPOSITION, 0, 0);
    ::SetWindowTextW(name, L"组");
    Key(name, VK_RETURN);
    EXPECT_TRUE(patches.empty()) << "Enter while composing does not commit";

    snapshot["brushPalette"]["groupCount"] = 2;
    settings->ApplySettingsSnapshot(snapshot);
    Drain(*settings);
    // The same handle means the row controls were not rebuilt for the new group count.
    EXPECT_EQ(Row("view", "brushGroup"), groups) << "the rows are not recreated while composing";
    EXPECT_EQ(TextOf(name), L"组");

    ::SendMessageW(name, WM_IME_ENDCOMPOSITION, 0, 0);
    // The rebuild is not done inside the end-of-composition message; it arrives through the pumped
    // queue, so the test waits for a new handle.
    ASSERT_TRUE(PumpUntil(*settings, [&] { return Row("view", "brushGroup") != groups; }));
    // The rebuilt choice now lists both groups.
    EXPECT_EQ(::SendMessageW(Row("view", "brushGroup"), CB_GETCOUNT, 0, 0), 2);
}

// A focused shortcut field captures a key and commits it at once. Delete unassigns it, Tab leaves
// the field, and a refused key leaves the shown binding unchanged.
TEST_F(SettingsWindowTest, ShortcutCaptureCommitsAndRefusalsShowTheirText) {
    ASSERT_TRUE(Open("general"));
    HWND picker = Row("shortcuts", "popupActivationShortcut");
    ASSERT_NE(picker, nullptr);
    ::SetFocus(picker);
    // 'K' is virtual key 75. The key is sent without modifier messages, and the commit has all
    // four modifier flags false.
    Key(picker, 'K');
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0]["shortcuts"]["popupActivationShortcut"],
              (json{{"virtualKey", 75}, {"ctrl", false}, {"shift", false}, {"alt", false}, {"meta", false}}));
    // The field's text ends with the key's letter; any modifier prefix is not checked.
    EXPECT_EQ(TextOf(picker).back(), L'K');
    // The binding already shown sends nothing; Delete clears it.
    Key(picker, 'K');
    EXPECT_EQ(patches.size(), 1u);
    // Delete commits a cleared binding as a second patch.
    Key(picker, VK_DELETE);
    ASSERT_EQ(patches.size(), 2u);
    // The placeholder text of an unassigned shortcut.
    EXPECT_EQ(TextOf(picker), L"未分配");

    refusal = "该快捷键已分配给其他面板，请选择其他组合。 / This shortcut is already assigned to another panel.";
    // The refused patch is still recorded; the status line shows the host's text and the field
    // keeps the last stored binding.
    Key(picker, 'E');
    EXPECT_EQ(settings->StatusText(), refusal);
    EXPECT_EQ(TextOf(picker), L"未分配");

    // Tab leaves the field instead of being captured.
    const std::size_t before = patches.size();
    // PreTranslateMessage moves the focus on Tab instead of handing the key to the field.
    Key(picker, VK_TAB);
    EXPECT_NE(::GetFocus(), picker);
    EXPECT_EQ(patches.size(), before);
}

// A drop-down choice, a check box and an action button each commit one patch. An add button with
// no draft choice commits nothing.
TEST_F(SettingsWindowTest, ChoicesChecksAndCommands) {
    ASSERT_TRUE(Open("toolbar"));
    HWND side = Row("documentToolbar", "side");
    ASSERT_NE(side, nullptr);
    // The default side is item 0.
    EXPECT_EQ(::SendMessageW(side, CB_GETCURSEL, 0, 0), 0);
    ::SendMessageW(side, CB_SETCURSEL, 2, 0);
    ::SendMessageW(::GetParent(side), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(side), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(side));
    Drain(*settings);
    ASSERT_EQ(patches.size(), 1u);
    // Item 2 of the side list is "left".
    EXPECT_EQ(patches[0], (json{{"documentToolbar", {{"side", "left"}}}}));

    HWND opacity = Row("documentToolbar", "showBrushOpacity");
    ::SendMessageW(opacity, BM_CLICK, 0, 0);
    Drain(*settings);
    ASSERT_EQ(patches.size(), 2u);
    // The opacity check starts checked, so a click commits false.
    EXPECT_EQ(patches[1], (json{{"documentToolbar", {{"showBrushOpacity", false}}}}));

    ::SendMessageW(Row("action", "toolbar.show"), BM_CLICK, 0, 0);
    Drain(*settings);
    ASSERT_EQ(patches.size(), 3u);
    // This action button commits a visibility value instead of sending a request.
    EXPECT_EQ(patches[2], (json{{"documentToolbar", {{"visibility", "always"}}}}));

    // Adding a slot needs a choice first.
    ::SendMessageW(Row("action", "toolbar.add"), BM_CLICK, 0, 0);
    Drain(*settings);
    // The count stays at 3.
    EXPECT_EQ(patches.size(), 3u);
}

// A refused change stays in its control while the window is open; once the window was hidden and
// opened again, the control shows what is stored, so the same change can be made again.
TEST_F(SettingsWindowTest, RefusedCheckAndChoiceShowTheStoredValueAfterHiding) {
    // check tells how the control is read and changed: a check box by BM_CLICK, otherwise a
    // drop-down list by selecting the next item.
    struct Case {
        const char* key;
        bool check;
    };
    const Case cases[] = {{"showBrushOpacity", true}, {"side", false}, {"slot1Assignment", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(Open("toolbar"));
        HWND control = Row("documentToolbar", c.key);
        ASSERT_NE(control, nullptr);
        const UINT read = c.check ? BM_GETCHECK : CB_GETCURSEL;
        const LRESULT stored = ::SendMessageW(control, read, 0, 0);
        // A check box is treated as a two-item list, so edited below flips its state.
        const LRESULT count = c.check ? 2 : ::SendMessageW(control, CB_GETCOUNT, 0, 0);
        ASSERT_GT(count, 1);
        // The next value, wrapping. Example: a list of 4 with item 3 stored gives 0; a checked box
        // (1) gives 0, the state after one click.
        const LRESULT edited = (stored + 1) % count;
        auto change = [&] {
            if (c.check) {
                ::SendMessageW(control, BM_CLICK, 0, 0);
            } else {
                ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(edited), 0);
                ::SendMessageW(::GetParent(control), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(control), CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(control));
            }
            Drain(*settings);
        };

        // Each case starts from no patches, so the counts of 1 and 2 below hold in every
        // iteration.
        patches.clear();
        // Every commit in this part is refused with this text.
        refusal = "无法保存设置文件。 / Could not save the settings file.";
        change();
        ASSERT_EQ(patches.size(), 1u);
        EXPECT_EQ(settings->StatusText(), refusal);
        // While the window stays open, the control keeps the refused edit and does not snap back
        // to the stored value.
        EXPECT_EQ(::SendMessageW(control, read, 0, 0), edited) << "the open window keeps the refused edit";

        // Esc on page control 105 hides the window without committing.
        Key(::GetDlgItem(settings->Window(), 105), VK_ESCAPE);
        ASSERT_FALSE(::IsWindowVisible(settings->Window()));
        ASSERT_TRUE(Open("toolbar"));
        // The row is looked up again, since reopening may have recreated it.
        control = Row("documentToolbar", c.key);
        // Reopening shows the stored value, not the refused edit.
        EXPECT_EQ(::SendMessageW(control, read, 0, 0), stored) << "a value that was never stored";

        refusal.clear();
        change();
        // The window must not suppress this patch as equal to the one it last sent, since that one
        // was never stored.
        ASSERT_EQ(patches.size(), 2u) << "the same change again must be sent";
        // The second patch is identical to the refused one.
        EXPECT_EQ(patches[1], patches[0]);
        EXPECT_EQ(settings->StatusText(), "已保存");
        // After a successful commit, the echoed snapshot shows the edited value.
        EXPECT_EQ(::SendMessageW(control, read, 0, 0), edited);
    }
}

// Esc with a drop-down list open closes the list and leaves the window open; the next Esc hides it.
TEST_F(SettingsWindowTest, EscapeInAnOpenDropDownClosesOnlyTheList) {
    // The side list on the toolbar page is the drop-down under test.
    ASSERT_TRUE(Open("toolbar"));
    HWND side = Row("documentToolbar", "side");
    ASSERT_NE(side, nullptr);
    ::SetFocus(side);
    ::SendMessageW(side, CB_SHOWDROPDOWN, TRUE, 0);
    Drain(*settings);
    ASSERT_TRUE(::SendMessageW(side, CB_GETDROPPEDSTATE, 0, 0));
    Key(side, VK_ESCAPE);
    // The first Esc only closes the list; the window stays visible and nothing is committed.
    EXPECT_FALSE(::SendMessageW(side, CB_GETDROPPEDSTATE, 0, 0)) << "the list is still open";
    EXPECT_TRUE(::IsWindowVisible(settings->Window()));
    EXPECT_TRUE(patches.empty());
    // With the list closed, the same key now hides the window.
    Key(side, VK_ESCAPE);
    EXPECT_FALSE(::IsWindowVisible(settings->Window()));
}

// Rows below the fold come into the window by a click on the scroll strip (a page at a time), by a
// drag of the thumb, and by taking the focus.
TEST_F(SettingsWindowTest, ScrollStripThumbAndFocusBringRowsBelowTheFoldIntoView) {
    // The general page is opened, then the window is shrunk to its least height so that part of
    // the page lies below the fold.
    ASSERT_TRUE(Open("general"));
    // At its least height the window shows less than half of the page.
    RECT shown{};
    ::GetWindowRect(settings->Window(), &shown);
    // WM_GETMINMAXINFO fills ptMinTrackSize with the least size the window accepts; only the
    // height is used.
    MINMAXINFO least{};
    ::SendMessageW(settings->Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&least));
    ::SetWindowPos(settings->Window(), nullptr, 0, 0, shown.right - shown.left, least.ptMinTrackSize.y,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Drain(*settings);
    HWND first = Row("hudAppearance", "scalePercent");
    HWND restore = Row("action", "settings.restoreDefaults");
    ASSERT_TRUE(first != nullptr && restore != nullptr);
    // Rows sit in a scrolling container inside the window; scrolling moves them within it, and
    // InParent measures that movement.
    HWND container = ::GetParent(restore);
    RECT client{};
    ::GetClientRect(container, &client);
    const LONG top = InParent(first).top;
    // Requiring the last row to start below two client heights guarantees that one page down still
    // leaves it out of view.
    ASSERT_GT(InParent(restore).top, 2 * client.bottom) << "the page is less than two windows high";
    const auto inView = [&](HWND control) {
        const RECT r = InParent(control);
        return r.top >= 0 && r.bottom <= client.bottom;
    };
    // Mouse messages are sent straight to the container, 3 pixels in from its right edge. Every
    // message except button-up carries MK_LBUTTON in wParam.
    const auto mouse = [&](UINT message, LONG y) {
        ::SendMessageW(container, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(client.right - 3, y));
    };
    // The strip must be hit-testable at that x, or the clicks would belong to a row.
    ASSERT_EQ(::ChildWindowFromPointEx(container, POINT{client.right - 3, client.bottom - 4}, CWP_SKIPINVISIBLE),
              container)
        << "a row covers the scroll strip";

    // Below the thumb the strip pages down by the window's height, up to the end; above it, back up.
    const auto page = [&](LONG y) {
        mouse(WM_LBUTTONDOWN, y);
        mouse(WM_LBUTTONUP, y);
    };
    // 4 pixels above the bottom lies below the thumb, which starts at the top, so this is a page
    // down. Example: with a client height of 300 and a first row at 20, the row moves to -280.
    page(client.bottom - 4);
    EXPECT_EQ(InParent(first).top, top - client.bottom);
    EXPECT_FALSE(inView(restore));
    page(client.bottom - 4);
    // The second page down is clamped at the end of the page, which brings the last row into view.
    EXPECT_TRUE(inView(restore));
    const LONG end = InParent(first).top;
    // 2 pixels from the top lies above the thumb, which is now at the bottom, so this pages up by
    // exactly one client height.
    page(2);
    EXPECT_EQ(InParent(first).top, end + client.bottom);
    page(2);
    // The second page up is clamped at the start, which restores the first row's original top.
    EXPECT_EQ(InParent(first).top, top);

    // The thumb (at the top of the strip) follows the pointer in proportion, down to the last row,
    // and lets go with the button. No messages are pumped meanwhile: the real pointer takes no part.
    const LONG grip = 12;
    mouse(WM_LBUTTONDOWN, grip);
    // Pressing on the thumb captures the mouse for the container.
    EXPECT_EQ(::GetCapture(), container);
    // A 4-pixel drag scrolls by a proportional amount: more than nothing, but less than the whole
    // page.
    mouse(WM_MOUSEMOVE, grip + 4);
    const LONG moved = top - InParent(first).top;
    EXPECT_GT(moved, 0);
    EXPECT_FALSE(inView(restore)) << "a small drag scrolled to the end: " << moved;
    // Dragging by a whole client height is clamped at the end of the page.
    mouse(WM_MOUSEMOVE, grip + client.bottom);
    EXPECT_TRUE(inView(restore));
    mouse(WM_LBUTTONUP, grip + client.bottom);
    EXPECT_EQ(::GetCapture(), nullptr);
    // Releasing the button leaves the page where the drag clamped it, at the same end as paging
    // reached.
    EXPECT_EQ(InParent(first).top, end);
    mouse(WM_MOUSEMOVE, grip);
    // Although this move still carries MK_LBUTTON in wParam, the drag ended with the capture, so
    // the page does not move.
    EXPECT_EQ(InParent(first).top, end) << "the thumb moves without the button";

    // A row that takes the focus is scrolled into the window, up as well as down.
    ::SetFocus(first);
    Drain(*settings);
    EXPECT_TRUE(inView(first));
    EXPECT_FALSE(inView(restore));
    ::SetFocus(restore);
    Drain(*settings);
    EXPECT_TRUE(inView(restore)) << "the focused row stays below the fold";
}

// The command group tabs are children of the window itself, not of the scrolling container.
// Clicking a tab rebuilds the rows for that group, and leaving the page hides the tabs.
TEST_F(SettingsWindowTest, CommandGroupTabsSwitchTheGroupShown) {
    ASSERT_TRUE(Open("commands"));
    HWND tab2 = Row("action", "view.commandGroup.2");
    ASSERT_NE(tab2, nullptr);
    EXPECT_EQ(::GetParent(tab2), settings->Window());
    ASSERT_NE(Row("commandPalette", "group1Name"), nullptr);
    ::SendMessageW(tab2, BM_CLICK, 0, 0);
    // The rows are rebuilt through the queue, so the test pumps until the second group's rows
    // exist.
    ASSERT_TRUE(PumpUntil(*settings, [&] { return Row("commandPalette", "group2Name") != nullptr; }));
    EXPECT_EQ(Row("commandPalette", "group1Name"), nullptr);
    // Leaving the page hides the tabs, which are children of the window.
    HWND tab = Row("action", "view.commandGroup.1");
    ::SendMessageW(::GetDlgItem(settings->Window(), 100), BM_CLICK, 0, 0);
    Drain(*settings);
    EXPECT_EQ(settings->CurrentPage(), 0);
    EXPECT_FALSE(::IsWindowVisible(tab));
}

// Choosing the second group in the group list shows that group's rows, filled from the snapshot,
// and commits nothing.
TEST_F(SettingsWindowTest, BrushGroupChoiceShowsThatGroupsRows) {
    // Two groups with values for group 2, applied before opening, so the page is first built with
    // both groups.
    snapshot["brushPalette"]["groupCount"] = 2;
    snapshot["brushPalette"]["group2Name"] = "墨水";
    snapshot["brushPalette"]["group2CenterIconSize"] = 64;
    // No colour, no icon preview to render: the test has no use for one and is quicker without.
    snapshot["brushPalette"]["group1CenterColorRgb"] = "";
    snapshot["brushPalette"]["group2CenterColorRgb"] = "";
    settings->ApplySettingsSnapshot(snapshot);
    ASSERT_TRUE(Open("brushes"));
    ASSERT_NE(Row("brushPalette", "group1Name"), nullptr);
    // Item 1 of the group list is group 2.
    Choose(Row("view", "brushGroup"), 1);
    EXPECT_EQ(Row("brushPalette", "group1Name"), nullptr);
    ASSERT_NE(Row("brushPalette", "group2Name"), nullptr);
    EXPECT_EQ(TextOf(Row("brushPalette", "group2Name")), L"墨水");
    // The icon size from the snapshot is shown as "64".
    EXPECT_EQ(TextOf(Row("brushPalette", "group2CenterIconSize")), L"64");
    EXPECT_EQ(::SendMessageW(Row("view", "brushGroup"), CB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(patches.empty()) << "choosing a group to edit changes no setting";
}

// The close button hides the window; bringing the owner to the foreground hides it as well.
// RequestClose ends the companion's loop and makes any later Open fail.
TEST_F(SettingsWindowTest, DeactivationAndCloseRequests) {
    ASSERT_TRUE(Open("general"));
    ::SendMessageW(::GetDlgItem(settings->Window(), 111), BM_CLICK, 0, 0);
    Drain(*settings);
    EXPECT_FALSE(::IsWindowVisible(settings->Window())) << "关闭 left the window open";
    ASSERT_TRUE(Open("general"));
    ::SetForegroundWindow(photoshop);
    ::SetActiveWindow(photoshop);
    // Hiding on deactivation happens only once the activation messages are pumped.
    ASSERT_TRUE(PumpUntil(*settings, [&] { return !::IsWindowVisible(settings->Window()); }));
    ASSERT_TRUE(Open("general"));
    // Cleared before the request, so the wait below sees only the quit this request posts.
    g_quitSeen = false;
    settings->RequestClose();
    EXPECT_TRUE(PumpUntil(*settings, [] { return g_quitSeen; })) << "the companion's loop is asked to end";
    EXPECT_FALSE(::IsWindowVisible(settings->Window()));
    // After RequestClose, Open returns false.
    EXPECT_FALSE(settings->Open(::GetCurrentProcessId(), "general", nullptr, "", 1.0)) << "closing is final";
}

// A recording patch is sent as a tracked request with the revision held. The fields stay disabled
// until a reply whose sequence and action both match arrives, or until the request fails or is not
// queued.
TEST_F(SettingsWindowTest, RecordingPageReadsPatchesAndWaitsForTheMatchingReply) {
    // Not connected: a notice only, and nothing is asked of the plug-in.
    ASSERT_TRUE(Open("recording"));
    EXPECT_EQ(settings->CurrentPage(), 3);
    EXPECT_EQ(Row("recording", "intervalSeconds"), nullptr);
    EXPECT_EQ(Row("action", "recording.settings.read"), nullptr);
    // Anything asked before the connection is set does not count for the checks below.
    requests.clear();

    // Connected without a state: preparing, with the read button; showing the page asks for the state.
    settings->SetConnection(3);
    // The read button appears without reopening the page, once the connection is set and the queue
    // is drained.
    Drain(*settings);
    ASSERT_NE(Row("action", "recording.settings.read"), nullptr);
    ASSERT_TRUE(Open("general"));
    // Showing the recording page again while connected and with no state is what sends the read
    // request, with a null payload.
    ASSERT_TRUE(Open("recording"));
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), (json{{"action", "recording.settings.read"}, {"payload", nullptr}}));

    // Ready: the fields show the state.
    settings->HandleRecordingMessage(RecordingState(9, 5));
    Drain(*settings);
    HWND interval = Row("recording", "intervalSeconds");
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(TextOf(interval), L"5");
    EXPECT_TRUE(::IsWindowEnabled(interval));

    // An older full state is ignored, an equal one is not.
    settings->HandleRecordingMessage(RecordingState(7, 99));
    Drain(*settings);
    EXPECT_EQ(TextOf(Row("recording", "intervalSeconds")), L"5");

    // A value edit sends a tracked patch with the held revision and disables the fields.
    interval = Row("recording", "intervalSeconds");
    ::SetFocus(interval);
    ::SetWindowTextW(interval, L"8");
    requests.clear();
    Key(interval, VK_RETURN);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["action"], "recording.settings.patch");
    // The patch carries the held revision 9 and only the changed member.
    EXPECT_EQ(requests[0]["payload"], (json{{"revision", 9}, {"patch", {{"intervalSeconds", 8}}}}));
    // requestPlugin returned nextRequest before incrementing it, so this is the sequence of the
    // patch just sent.
    const std::uint64_t seq = nextRequest - 1;
    EXPECT_FALSE(::IsWindowEnabled(Row("recording", "intervalSeconds")));
    EXPECT_FALSE(::IsWindowEnabled(Row("recording", "exportHoldSeconds")));
    // While the patch is pending, a direct child of the rows' container shows the pending text.
    EXPECT_NE(ChildWithText(::GetParent(interval), L"正在处理设置，请稍候。"), nullptr) << "the status panel says nothing";

    // Replies to another action or request leave it pending.
    settings->HandleRecordingMessage(RecordingReply(seq, "recording.export.start", true, ""));
    // The awaited action but an older sequence is not it either.
    settings->HandleRecordingMessage(RecordingReply(seq - 1, "recording.settings.patch", true, ""));
    Drain(*settings);
    EXPECT_FALSE(::IsWindowEnabled(Row("recording", "intervalSeconds")));

    // The failed matching reply shows its message and frees the fields with the held value back.
    settings->HandleRecordingMessage(RecordingReply(seq, "recording.settings.patch", false, "采样间隔超出范围"));
    Drain(*settings);
    EXPECT_EQ(settings->StatusText(), "采样间隔超出范围");
    EXPECT_TRUE(::IsWindowEnabled(Row("recording", "intervalSeconds")));
    // The field goes back to the held 5, not to the refused 8.
    EXPECT_EQ(TextOf(Row("recording", "intervalSeconds")), L"5");

    // A successful one clears the status; the state that follows shows the new value.
    interval = Row("recording", "intervalSeconds");
    ::SetFocus(interval);
    ::SetWindowTextW(interval, L"8");
    Key(interval, VK_RETURN);
    const std::uint64_t second = nextRequest - 1;
    // Each queued request gets a larger sequence than the one before.
    ASSERT_GT(second, seq);
    settings->HandleRecordingMessage(RecordingReply(second, "recording.settings.patch", true, ""));
    // A success reply followed by a state of revision 10 with interval 8.
    settings->HandleRecordingMessage(RecordingState(10, 8));
    Drain(*settings);
    // A successful reply leaves the status line empty.
    EXPECT_EQ(settings->StatusText(), "");
    EXPECT_TRUE(::IsWindowEnabled(Row("recording", "intervalSeconds")));
    EXPECT_EQ(TextOf(Row("recording", "intervalSeconds")), L"8");

    // A queued request that failed ends the wait with the run function's text.
    interval = Row("recording", "intervalSeconds");
    ::SetFocus(interval);
    ::SetWindowTextW(interval, L"12");
    Key(interval, VK_RETURN);
    const std::uint64_t third = nextRequest - 1;
    // A sequence the window is not waiting on is declined with false.
    EXPECT_FALSE(settings->HandleRequestFailure(third + 1, "not mine"));
    // The pending sequence is taken: its text goes to the status line and the wait ends.
    EXPECT_TRUE(settings->HandleRequestFailure(third, "Photoshop 连接已断开"));
    Drain(*settings);
    EXPECT_EQ(settings->StatusText(), "Photoshop 连接已断开");
    EXPECT_TRUE(::IsWindowEnabled(Row("recording", "intervalSeconds")));
    // The field shows the held 8 again, not the 12 that failed.
    EXPECT_EQ(TextOf(Row("recording", "intervalSeconds")), L"8");

    // Nothing queued: the window says so.
    refuseRequests = true;
    interval = Row("recording", "intervalSeconds");
    ::SetFocus(interval);
    ::SetWindowTextW(interval, L"13");
    // requestPlugin now returns 0, so the window does not start a wait and shows its own text.
    Key(interval, VK_RETURN);
    EXPECT_EQ(settings->StatusText(), "无法提交录制操作，请检查 Photoshop 连接后重试。");
    // With no request queued, the fields stay enabled.
    EXPECT_TRUE(::IsWindowEnabled(Row("recording", "intervalSeconds")));

    // A connection change empties the page back to preparing.
    settings->SetConnection(4);
    Drain(*settings);
    EXPECT_EQ(Row("recording", "intervalSeconds"), nullptr);
    EXPECT_NE(Row("action", "recording.settings.read"), nullptr);
}

// The recording page's other commands and its status panel: the reason export is unavailable, the
// current recording as the source, cancelling an export, and a finished export's notice that stays
// closed once closed.
TEST_F(SettingsWindowTest, RecordingCommandsStatusPanelAndExportNotice) {
    // The state shows export as unavailable, with a reason, before the page is shown.
    json state = RecordingState(4, 5);
    state["capabilities"]["export"] = false;
    state["capabilities"]["exportUnavailableReason"] = "至少需要两帧才能导出视频。";
    ASSERT_TRUE(ShowRecording(state));
    // The rows' container, in which the status panel's texts are searched.
    HWND container = ::GetParent(Row("recording", "intervalSeconds"));
    ASSERT_NE(container, nullptr);
    EXPECT_NE(ChildWithText(container, L"至少需要两帧才能导出视频。"), nullptr) << "the status panel gives no reason";
    // With export unavailable, the export button is disabled.
    EXPECT_FALSE(::IsWindowEnabled(Row("action", "recording.export")));

    requests.clear();
    ::SendMessageW(Row("action", "recording.useCurrentTimeline"), BM_CLICK, 0, 0);
    Drain(*settings);
    ASSERT_EQ(requests.size(), 1u);
    // The payload carries the held revision and the state's document unchanged.
    EXPECT_EQ(requests[0], (json{{"action", "recording.useCurrentTimeline"},
                                 {"payload", {{"revision", 4}, {"document", state["document"]}}}}));
    EXPECT_EQ(settings->StatusText(), "正在读取当前录制时间线…");
    EXPECT_NE(ChildWithText(container, L"正在处理设置，请稍候。"), nullptr);
    // The matching reply ends the wait, so the next state can be acted on.
    settings->HandleRecordingMessage(RecordingReply(nextRequest - 1, "recording.useCurrentTimeline", true, ""));
    Drain(*settings);

    state["revision"] = 5;
    state["capabilities"]["export"] = true;
    state["capabilities"]["exportUnavailableReason"] = "";
    // An export in progress, with task id "t7", which the cancel button needs.
    state["export"] = json{{"status", "exporting"}, {"taskId", "t7"}, {"message", "正在导出"}, {"outputPath", ""}};
    settings->HandleRecordingMessage(state);
    Drain(*settings);
    requests.clear();
    ASSERT_NE(Row("action", "recording.export.cancel"), nullptr);
    ::SendMessageW(Row("action", "recording.export.cancel"), BM_CLICK, 0, 0);
    Drain(*settings);
    ASSERT_EQ(requests.size(), 1u);
    // Cancelling sends only the task id of the export shown.
    EXPECT_EQ(requests[0], (json{{"action", "recording.export.cancel"}, {"payload", {{"taskId", "t7"}}}}));
    settings->HandleRecordingMessage(RecordingReply(nextRequest - 1, "recording.export.cancel", true, ""));

    state["revision"] = 6;
    // A finished export with an output path shows a notice that has its own close button.
    state["export"] = json{{"status", "success"}, {"taskId", "t7"}, {"message", ""}, {"outputPath", "C:\\rec\\a.mp4"}};
    settings->HandleRecordingMessage(state);
    Drain(*settings);
    ASSERT_NE(Row("action", "export.notice.close"), nullptr);
    ::SendMessageW(Row("action", "export.notice.close"), BM_CLICK, 0, 0);
    Drain(*settings);
    // Closing removes the notice's row.
    EXPECT_EQ(Row("action", "export.notice.close"), nullptr);
    // Rebuilt for another document, the page keeps it closed; the next finished export has its own.
    state["revision"] = 7;
    // Another document with revision 7 rebuilds the page, and the closed notice still stays away.
    state["document"]["documentPath"] = "C:\\art\\other.psd";
    settings->HandleRecordingMessage(state);
    Drain(*settings);
    EXPECT_EQ(Row("action", "export.notice.close"), nullptr) << "the closed notice came back";
    state["revision"] = 8;
    // A later export result, with another task id and another status, shows a notice again.
    state["export"] = json{{"status", "failure"}, {"taskId", "t8"}, {"message", "导出失败"}, {"outputPath", ""}};
    settings->HandleRecordingMessage(state);
    Drain(*settings);
    EXPECT_NE(Row("action", "export.notice.close"), nullptr);
}

// The recording rows that explain themselves, and the icon-only path buttons, say so in a tooltip.
TEST_F(SettingsWindowTest, RecordingRowsAndIconButtonsHaveTooltips) {
    // Quality is unavailable, with a reason, so its row's tooltip gives that reason.
    json state = RecordingState(4, 5);
    state["capabilities"]["quality"] = false;
    state["capabilities"]["qualityUnavailableReason"] = "此 Photoshop 版本不能设置采样画质。";
    ASSERT_TRUE(ShowRecording(state));
    struct Case {
        const char* section;
        const char* key;
        const wchar_t* tooltip;
    };
    // Each row or icon button with the exact tooltip text expected. The read-only output row shows
    // its path as its tooltip.
    const Case cases[] = {
        {"recording", "frameQualityPreset", L"此 Photoshop 版本不能设置采样画质。"},
        {"recording", "intervalSeconds",
         L"到达采样间隔后优先等待 Photoshop 空闲；超过最长等待时间则尝试采样。任一等待时间设为 0 时不等待空闲。"},
        {"recording", "exportMaxWidth", L"同时影响新录制帧和导出视频；修改前需停止录制。提高分辨率不会恢复已有帧的细节。"},
        {"recording", "exportHoldSeconds",
         L"按源帧总数计算的名义停留时间。30 fps 抽帧或只导出数量最多的画幅比例组后，实际停留会不同。 / Nominal hold per "
         L"source frame. 30 fps resampling or exporting only the largest aspect-ratio group can change the actual hold."},
        {"action", "recording.directory.output", L"选择录制保存目录"},
        {"action", "recording.folder.frames", L"打开序列帧目录"},
        {"action", "recording.folder.steps", L"打开步骤图目录"},
        {"action", "recording.directory.export", L"选择序列帧目录"},
        {"action", "recording.folder.export", L"打开导出目录"},
        {"readonly", "output", L"C:\\rec"},
    };
    for (const Case& c : cases) {
        HWND control = Row(c.section, c.key);
        // A missing row fails only the current case's loop with the key named.
        ASSERT_NE(control, nullptr) << c.key;
        EXPECT_EQ(TooltipOf(settings->Window(), control), c.tooltip) << c.key;
    }
    // An available quality needs no explanation: its tool stays, with an empty text.
    state["revision"] = 5;
    state["capabilities"]["quality"] = true;
    settings->HandleRecordingMessage(state);
    Drain(*settings);
    // An empty string here means the tool is still registered; a removed tool would give "(no
    // tool)".
    EXPECT_EQ(TooltipOf(settings->Window(), Row("recording", "frameQualityPreset")), L"");
}

// The command sink of the tool-catalogue read: records what is queued and can refuse.
class RecordingSink final : public BriselCommandSink {
public:
    // Records each request and gives it sequence 700 plus the count queued so far: 701 for the
    // first and 702 for the second. It returns 0 for every request, which the tests expect to be
    // read as queued.
    int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override {
        queued.push_back(request);
        // A null seqOut is allowed; the request is still recorded.
        if (seqOut != nullptr) *seqOut = 700 + queued.size();
        return 0;
    }
    // Every request given to the sink, in order.
    std::vector<BriselPluginRequest> queued;
};

// Photoshop's catalogue with one tool, as its answer to the catalogue request `seq`.
void SendToolCatalogue(BriselSettingsWindow& settings, std::uint64_t seq, std::uint64_t connection, const char* id,
                       const char* label) {
    // requestSeq and connectionId tie this answer to one pending catalogue request; the window
    // takes it only for that request.
    BriselToolbarToolsSnapshot tools;
    tools.requestSeq = seq;
    tools.connectionId = connection;
    // One group, named by the tool's id, that holds that one tool with its label.
    tools.groups.push_back({std::string(id), {{id, label}}});
    settings.ApplyToolbarToolsSnapshot(tools);
}

// The end of the catalogue request `seq`, which follows its answer.
BriselOperationResult ToolCatalogueDone(std::uint64_t seq, std::uint64_t connection) {
    // The completion of the catalogue request. Its seq, kind and connection must match the pending
    // request for HandleToolbarToolsResult to accept it.
    BriselOperationResult result;
    result.seq = seq;
    result.kind = kBriselRequestToolbarTools;
    result.connectionId = connection;
    return result;
}

// A refresh queues one catalogue request through the sink and disables its button. The answer plus
// the completion add the tool to the slot choices, and a connection change cancels a refresh that
// is still queued.
TEST_F(SettingsWindowTest, ToolCatalogueRefreshTakesResultAndSnapshotAndEndsOnDisconnect) {
    RecordingSink sink;
    std::vector<std::uint64_t> cancelled;
    // The cancel callback records each cancelled sequence and reports success.
    settings->SetToolRequestSink(&sink, [&](std::uint64_t seq) {
        cancelled.push_back(seq);
        return true;
    });
    settings->SetConnection(5);
    ASSERT_TRUE(Open("toolbar"));
    HWND refresh = Row("action", "catalog.refresh");
    ASSERT_NE(refresh, nullptr);
    HWND slot = Row("documentToolbar", "slot1Assignment");
    ASSERT_NE(slot, nullptr);
    // The slot's choice count before the catalogue arrives; the new tool should add exactly one
    // item.
    const LRESULT before = ::SendMessageW(slot, CB_GETCOUNT, 0, 0);

    ::SendMessageW(refresh, BM_CLICK, 0, 0);
    Drain(*settings);
    ASSERT_EQ(sink.queued.size(), 1u);
    EXPECT_EQ(sink.queued[0].type, kBriselRequestToolbarTools);
    // The request is tagged with the connection current at the click.
    EXPECT_EQ(sink.queued[0].connectionId, 5u);
    EXPECT_FALSE(::IsWindowEnabled(refresh));

    SendToolCatalogue(*settings, 701, 5, "lassoTool", "套索工具");
    const BriselOperationResult result = ToolCatalogueDone(701, 5);
    // The snapshot comes first and the completion after it; true means the completion was taken.
    EXPECT_TRUE(settings->HandleToolbarToolsResult(result));
    Drain(*settings);
    // The row is looked up again, since applying the catalogue may rebuild it.
    EXPECT_EQ(::SendMessageW(Row("documentToolbar", "slot1Assignment"), CB_GETCOUNT, 0, 0), before + 1);
    EXPECT_TRUE(::IsWindowEnabled(Row("action", "catalog.refresh")));
    // A repeated completion for the same request is declined.
    EXPECT_FALSE(settings->HandleToolbarToolsResult(result)) << "answered once";

    // A second refresh still queued when the connection changes is removed from the queue.
    ::SendMessageW(Row("action", "catalog.refresh"), BM_CLICK, 0, 0);
    Drain(*settings);
    ASSERT_EQ(sink.queued.size(), 2u);
    settings->SetConnection(6);
    Drain(*settings);
    // Only the second refresh, sequence 702, was still queued, so only it is cancelled.
    EXPECT_EQ(cancelled, std::vector<std::uint64_t>{702});
    // The cancelled refresh no longer blocks its button.
    EXPECT_TRUE(::IsWindowEnabled(Row("action", "catalog.refresh")));
}

// The toolbar's slots: a tool of Photoshop's catalogue chosen in "添加工具或命令" is added as a new
// slot, which is then the one edited; "使用当前 Photoshop 工具" asks the plug-in for the slot edited,
// and "编辑工具栏槽位" shows another slot's rows.
TEST_F(SettingsWindowTest, ToolbarSlotsAddTheChosenToolAndEditTheSlotChosen) {
    // The sink accepts every cancel; none is expected in this test.
    RecordingSink sink;
    settings->SetToolRequestSink(&sink, [](std::uint64_t) { return true; });
    settings->SetConnection(5);
    ASSERT_TRUE(Open("toolbar"));
    ::SendMessageW(Row("action", "catalog.refresh"), BM_CLICK, 0, 0);
    Drain(*settings);
    // The catalogue now offers one extra tool, with the label that is searched for below.
    SendToolCatalogue(*settings, 701, 5, "rulerTool", "标尺工具");
    ASSERT_TRUE(settings->HandleToolbarToolsResult(ToolCatalogueDone(701, 5)));
    Drain(*settings);

    // The default strip as the plug-in is told it: kind, action, divider and members per slot.
    const auto slot = [](const char* kind, const char* action, bool divider, std::vector<const char*> members = {}) {
        json list = json::array();
        for (const char* member : members) list.push_back({{"kind", kind}, {"action", member}});
        return json::array({kind, action, divider, list});
    };
    json sequence = json::array({
        slot("tool", "moveTool", false),
        slot("tool", "cropTool", true),
        slot("tool", "lassoTool", false, {"polySelTool", "marqueeRectTool", "marqueeEllipTool"}),
        slot("tool", "magicWandTool", false),
        slot("tool", "lineTool", false, {"rectangleTool", "ellipseTool"}),
        slot("tool", "penTool", false, {"directSelectTool", "pathComponentSelectTool"}),
        slot("tool", "sharpenTool", true, {"dodgeTool", "burnInTool"}),
        slot("command", "photoshop.proof.toggleColors", false),
        slot("command", "photoshop.workflow.toggleHueChromaCheck", false),
        slot("command", "photoshop.workflow.toggleThresholdCheck", true),
        slot("command", "photoshop.document.toggleQuickMask", false),
        slot("command", "photoshop.view.flipHorizontal", false),
        slot("command", "photoshop.screen.toggleFullscreen", false),
    });
    // The default strip has 13 slots, so the added slot is number 14, and 14 is the suffix of its
    // member names.
    const int slots = 13;
    const std::string added = "14";
    HWND choice = Row("draft", "toolbarAddAssignment");
    ASSERT_NE(choice, nullptr);
    // With no draft choice, the add button is disabled.
    EXPECT_FALSE(::IsWindowEnabled(Row("action", "toolbar.add")));
    const LRESULT ruler = ::SendMessageW(choice, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(L"标尺工具"));
    // The tool must be found at an index above 0; item 0 is not it.
    ASSERT_GT(ruler, 0) << "the catalogue's tool is not offered";
    Choose(choice, static_cast<int>(ruler));
    // Choosing in the add list changes only a draft and commits nothing.
    EXPECT_TRUE(patches.empty()) << "the choice is only a draft";
    ASSERT_TRUE(::IsWindowEnabled(Row("action", "toolbar.add")));
    ::SendMessageW(Row("action", "toolbar.add"), BM_CLICK, 0, 0);
    Drain(*settings);
    ASSERT_EQ(patches.size(), 1u);
    // One patch adds the slot: the base sequence the edit started from, the new count, and the new
    // slot's kind, action and divider flag.
    EXPECT_EQ(patches[0], (json{{"documentToolbar",
                                 {{"baseSequence", sequence},
                                  {"slotCount", slots + 1},
                                  {"slot" + added + "Kind", "tool"},
                                  {"slot" + added + "Action", "rulerTool"},
                                  {"dividerAfter" + added, false}}}}));
    EXPECT_EQ(settings->StatusText(), "已保存");
    // The slot list is zero-based, so index 13 is the new slot 14, now the one edited.
    EXPECT_EQ(::SendMessageW(Row("view", "toolbarSlot"), CB_GETCURSEL, 0, 0), slots);
    ASSERT_NE(Row("documentToolbar", "slot" + added + "Assignment"), nullptr) << "the new slot is not the one edited";
    EXPECT_EQ(TextOf(Row("documentToolbar", "slot" + added + "Assignment")), L"标尺工具");

    requests.clear();
    ::SendMessageW(Row("action", "toolbar.current." + added), BM_CLICK, 0, 0);
    Drain(*settings);
    ASSERT_EQ(requests.size(), 1u);
    // MergePatch drops baseSequence, so the sequence in this request is built from the stored
    // slots, and it now ends with the added slot.
    sequence.push_back(slot("tool", "rulerTool", false));
    // The request names the slot by its one-based number, 14, together with the sequence.
    EXPECT_EQ(requests[0], (json{{"action", "toolbar.current"},
                                 {"payload", {{"slot", slots + 1}, {"baseSequence", sequence}}}}));

    // Slot 2 of the defaults has a divider after it; the new slot has none.
    Choose(Row("view", "toolbarSlot"), 1);
    EXPECT_EQ(Row("documentToolbar", "slot" + added + "Assignment"), nullptr);
    ASSERT_NE(Row("documentToolbar", "slot2Assignment"), nullptr);
    // The divider flag comes from the default strip, where the second slot has a divider.
    EXPECT_EQ(::SendMessageW(Row("documentToolbar", "dividerAfter2"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_NE(Row("action", "toolbar.current.2"), nullptr);
}

// A dialog of this process (a message box or the release notes), answered from another thread as a user
// would: the button with this id.
class DialogAnswer {
public:
    // The thread polls every 20 ms for up to 20 seconds for a visible dialog of this process. It
    // posts one click of the given button and then stops. The click is posted, so it is handled by
    // the dialog's modal loop on the UI thread while that thread is inside SendMessageW.
    explicit DialogAnswer(int button)
        : thread_([this, button] {
              const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              while (!stop_ && std::chrono::steady_clock::now() < end) {
                  HWND dialog = Find();
                  if (dialog != nullptr && ::IsWindowVisible(dialog)) {
                      // Set before the click is posted, so Seen is already true when the dialog
                      // closes and the blocked SendMessageW returns.
                      seen_ = true;
                      ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    // Stops the polling, if it is still running, and waits for the thread, so the object never
    // outlives the thread that uses it.
    ~DialogAnswer() {
        stop_ = true;
        thread_.join();
    }
    bool Seen() const { return seen_; }
    // Returns the first top-level window of this process with the standard dialog class, in
    // EnumWindows order, or nullptr when there is none. Hidden dialogs are found too, which is why
    // the callers check visibility.
    static HWND Find() {
        HWND found = nullptr;
        ::EnumWindows(
            [](HWND window, LPARAM context) -> BOOL {
                DWORD process = 0;
                ::GetWindowThreadProcessId(window, &process);
                wchar_t name[16] = {};
                ::GetClassNameW(window, name, 16);
                // A 16-character buffer holds the dialog class name; windows of other processes or
                // classes are skipped.
                if (process != ::GetCurrentProcessId() || std::wstring(name) != L"#32770") return TRUE;
                *reinterpret_cast<HWND*>(context) = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

private:
    // stop_ and seen_ are declared before thread_, so both are initialised before the thread that
    // reads and writes them starts.
    std::atomic<bool> stop_{false};
    std::atomic<bool> seen_{false};
    std::thread thread_;
};

TEST_F(SettingsWindowTest, UpdateOfferInstallDeferAndAbandon) {
    // An offer of version 2.2.0 with release notes, which the install button shows in a dialog.
    const json offer{{"available", true}, {"launchStarted", false}, {"version", "2.2.0"}, {"releaseNotes", "修复"}};
    settings->ApplyUpdateState(offer);
    ASSERT_TRUE(Open("account"));
    ASSERT_NE(Row("action", "update.install"), nullptr);

    // "稍后提醒" needs no notes.
    ::SendMessageW(Row("action", "update.defer"), BM_CLICK, 0, 0);
    Drain(*settings);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0], (std::pair<std::string, std::string>{"defer", "2.2.0"}));

    // Through the notes: install, later (a deferral) or closed (nothing).
    struct Case {
        int button;
        const char* sent;
    };
    // Button 1 (IDOK's value) installs, 7 (IDNO's value) defers, and IDCANCEL sends nothing.
    for (const Case& c : {Case{1, "install"}, Case{7, "defer"}, Case{IDCANCEL, nullptr}}) {
        updates.clear();
        {
            // The watcher is scoped so that it is joined before the drain. The click returns only
            // once the dialog has closed.
            DialogAnswer answer(c.button);
            ::SendMessageW(Row("action", "update.install"), BM_CLICK, 0, 0);
            EXPECT_TRUE(answer.Seen()) << c.button;
        }
        Drain(*settings);
        if (c.sent == nullptr) {
            EXPECT_TRUE(updates.empty()) << c.button;
        } else {
            ASSERT_EQ(updates.size(), 1u) << c.button;
            EXPECT_EQ(updates[0], (std::pair<std::string, std::string>{c.sent, "2.2.0"}));
        }
    }

    // A new offer while the notes are open closes them, and nothing is sent.
    updates.clear();
    // Static because a TIMERPROC is a plain function pointer: the lambda below can have no
    // captures, so it reaches the window and flag through these.
    static BriselSettingsWindow* target = nullptr;
    static bool offeredWhileOpen = false;
    target = settings.get();
    offeredWhileOpen = false;
    // The timer both sees the notes and changes the offer: a watcher on another thread could miss
    // notes that close within one of its polls.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        const HWND notes = DialogAnswer::Find();
        if (notes == nullptr || !::IsWindowVisible(notes)) return;
        ::KillTimer(nullptr, id);
        offeredWhileOpen = true;
        target->ApplyUpdateState(json{{"available", true}, {"version", "2.3.0"}});
    });
    ::SendMessageW(Row("action", "update.install"), BM_CLICK, 0, 0);
    // SendMessageW returns only after the notes have closed, so the flag is final here.
    EXPECT_TRUE(offeredWhileOpen);
    ::KillTimer(nullptr, timer);
    Drain(*settings);
    EXPECT_TRUE(updates.empty());
    // No dialog of this process remains open.
    EXPECT_EQ(DialogAnswer::Find(), nullptr);

    // While the updater runs, the page offers neither command.
    settings->ApplyUpdateState(json{{"available", true}, {"launchStarted", true}, {"version", "2.3.0"}});
    Drain(*settings);
    EXPECT_EQ(Row("action", "update.install"), nullptr);
}

// Export asks for confirmation, and the answer chooses the aspect handling sent. A state change
// while the box is open cancels the export. Folder buttons open the folder through the host, or
// report that there is none.
TEST_F(SettingsWindowTest, ExportConfirmationFoldersAndStaleContext) {
    settings->SetConnection(3);
    ASSERT_TRUE(Open("recording"));
    json state = RecordingState(4, 5);
    settings->HandleRecordingMessage(state);
    Drain(*settings);
    ASSERT_NE(Row("action", "recording.export"), nullptr);
    // The payload every confirmed export sends, without the aspect. The source path comes from the
    // state, as the folder check below shows.
    const json context{{"revision", 4},
                       {"document", state["document"]},
                       {"source", {{"kind", "current"}, {"path", "C:\\rec\\frames"}}}};

    struct Case {
        bool mixed;
        int button;
        const char* aspect;  // null: nothing sent
    };
    // Without mixed aspect ratios: yes exports "strict" and no sends nothing. With mixed ratios:
    // yes gives "pad", no gives "majority", and cancel sends nothing.
    for (const Case& c : {Case{false, IDYES, "strict"}, Case{false, IDNO, nullptr}, Case{true, IDYES, "pad"},
                          Case{true, IDNO, "majority"}, Case{true, IDCANCEL, nullptr}}) {
        state["capabilities"]["mixedAspect"] = c.mixed;
        // The revision stays at 4, yet the state is applied; a state equal in revision to the one
        // held is not ignored.
        state["revision"] = 4;
        settings->HandleRecordingMessage(state);
        Drain(*settings);
        requests.clear();
        {
            DialogAnswer answer(c.button);
            ::SendMessageW(Row("action", "recording.export"), BM_CLICK, 0, 0);
            EXPECT_TRUE(answer.Seen()) << c.mixed << " " << c.button;
        }
        Drain(*settings);
        if (c.aspect == nullptr) {
            EXPECT_TRUE(requests.empty()) << c.mixed << " " << c.button;
            continue;
        }
        ASSERT_EQ(requests.size(), 1u) << c.mixed << " " << c.button;
        EXPECT_EQ(requests[0]["action"], "recording.export.start");
        json expected = context;
        expected["aspect"] = c.aspect;
        EXPECT_EQ(requests[0]["payload"], expected);
        // The export is pending until its reply.
        settings->HandleRecordingMessage(RecordingReply(nextRequest - 1, "recording.export.start", true, ""));
        Drain(*settings);
    }

    // A new source while the box is open closes it: nothing is sent, and the user is told why.
    state["capabilities"]["mixedAspect"] = false;
    settings->HandleRecordingMessage(state);
    Drain(*settings);
    requests.clear();
    static BriselSettingsWindow* target = nullptr;
    // Static for the same reason as in the update test: the captureless timer procedure reads
    // these.
    static json changed;
    static bool changedWhileOpen = false;
    target = settings.get();
    changed = state;
    // A different export source is enough to make the open confirmation outdated.
    changed["paths"]["exportSourcePath"] = "D:\\other";
    changedWhileOpen = false;
    // The timer both sees the box and changes the source, as with the update notes: a watcher on
    // another thread could miss a box that closes within one of its polls.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        const HWND box = DialogAnswer::Find();
        if (box == nullptr || !::IsWindowVisible(box)) return;
        ::KillTimer(nullptr, id);
        changedWhileOpen = true;
        target->HandleRecordingMessage(changed);
    });
    ::SendMessageW(Row("action", "recording.export"), BM_CLICK, 0, 0);
    EXPECT_TRUE(changedWhileOpen);
    ::KillTimer(nullptr, timer);
    Drain(*settings);
    EXPECT_EQ(DialogAnswer::Find(), nullptr);
    EXPECT_TRUE(requests.empty());
    // After the box closes, the status line explains why nothing was exported.
    EXPECT_EQ(settings->StatusText(), "录制文档、来源或设置已改变，请重新确认。");

    // Folders: the frames folder goes to the host's opener; a missing one is said on the status line.
    ::SendMessageW(Row("action", "recording.folder.frames"), BM_CLICK, 0, 0);
    Drain(*settings);
    EXPECT_EQ(folders, std::vector<std::wstring>{L"C:\\rec\\frames"});
    changed["paths"]["frames"] = "";
    // Revision 5, so the state with an empty frames path is applied.
    changed["revision"] = 5;
    settings->HandleRecordingMessage(changed);
    Drain(*settings);
    HWND frames = Row("action", "recording.folder.frames");
    ASSERT_NE(frames, nullptr);
    ::EnableWindow(frames, TRUE);  // the page disables it; the command itself still refuses
    ::SendMessageW(frames, BM_CLICK, 0, 0);
    Drain(*settings);
    EXPECT_EQ(folders.size(), 1u);
    // Nothing is added to folders; the status line says there is no folder to open.
    EXPECT_EQ(settings->StatusText(), "尚无可打开的录制目录。");
}

}  // namespace
}  // namespace brisel
