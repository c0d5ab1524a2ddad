// Real input under Wine: keys injected with SendInput pass through the hooks on their way to the
// simulated host, which reports every key message that reaches it.

#include "native/input/global_input_controller.h"
#include "tests/stand_ins/photoshop_host/host_commands.h"
#include "tests/support/companion_harness.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace brisel::test {
namespace {

// Drives real keystrokes from SendInput through a keyboard-hook controller and checks which ones
// reach a simulated host process, which writes each key message it receives as a JSON line to a
// report file. HostProcess starts a host and reads its report back. HookThread owns the controller
// on a pumping thread, and other threads reach it only through queued calls. Each exchange ends
// with the sentinel key, so the keys before its release can be matched to one exchange. The last
// test starts the real companion inside the host and watches the picker key change from swallowed
// to passed when the companion exits.
constexpr DWORD kWaitMs = 15000;
constexpr unsigned kSentinel = VK_F8;  // bound to nothing: it always passes and marks the end of an exchange

// Quoted so that a path containing spaces stays one token in the command lines built from it.
std::wstring Host() { return Quote(SiblingPath(L"Photoshop.exe")); }

// One reported key message; the defaulted equality lets a whole entry be compared with the
// sentinel's release.
struct HostKey {
    std::string window;
    unsigned message = 0;
    unsigned virtualKey = 0;
    bool operator==(const HostKey&) const = default;
};

// Renders keys as space-separated "window:d<vk>" or "window:u<vk>", e.g. {main, WM_KEYDOWN, 65}
// then {main, WM_KEYUP, 65} gives "main:d65 main:u65"; an empty list gives "".
std::string Describe(const std::vector<HostKey>& keys) {
    std::string text;
    for (const HostKey& key : keys) {
        if (!text.empty()) text += ' ';
        // WM_SYSKEYDOWN counts as a press too; every other message is shown as a release.
        text += key.window + ":" + (key.message == WM_KEYDOWN || key.message == WM_SYSKEYDOWN ? "d" : "u") +
                std::to_string(key.virtualKey);
    }
    return text;
}

// Returns the first top-level window that belongs to the process and has that class, or nullptr
// when none does.
HWND FindTopLevelWindow(DWORD processId, const wchar_t* className = L"Photoshop") {
    struct Search {
        DWORD processId;
        const wchar_t* className;
        HWND found;
    } search{processId, className, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // Class names longer than 63 characters are cut short and can then never match.
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            if (owner == s->processId && std::wstring(name) == s->className) {
                s->found = window;
                // FALSE stops EnumWindows at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A simulated host process and the key messages it reports.
class HostProcess {
public:
    // report_ is built from reports_ in the initializer list, which works only because reports_ is
    // declared before report_.
    HostProcess() : report_(reports_.Join(L"host.jsonl")) {
        process_ = ChildProcess::Start(Host() + L" --report=" + Quote(report_) + L" --do=\"wait 600000\"");
        if (WaitForJsonEvent(report_, "host.ready", kWaitMs)) {
            // The window can appear after "host.ready", so it is polled for up to 100 × 50 ms; if
            // the host never reports ready, window_ stays null and Ready() fails.
            for (int i = 0; i < 100 && window_ == nullptr; ++i, ::Sleep(50)) {
                window_ = FindTopLevelWindow(process_.ProcessId());
            }
        }
    }
    bool Ready() const { return window_ != nullptr; }
    DWORD ProcessId() const { return process_.ProcessId(); }
    const std::wstring& Report() const { return report_; }

    // Moves the keyboard focus (the host brings its window to the front first) and waits until it did.
    bool Focus(UINT message) {
        // Counts earlier focus events so that only one written after this post proves the move;
        // the report is re-read every 20 ms until kWaitMs runs out.
        const size_t before = CountEvents("host.focus");
        ::PostMessageW(window_, message, 0, 0);
        for (DWORD waited = 0; waited < kWaitMs; waited += 20, ::Sleep(20)) {
            if (CountEvents("host.focus") > before) return true;
        }
        return false;
    }

    // Keys reported since the last call, up to and including the sentinel's release (which is left out).
    std::optional<std::vector<HostKey>> TakeKeysUntilSentinel() {
        // Re-reads the whole report on each poll and scans only past taken_, so keys from earlier
        // exchanges are never returned twice.
        for (DWORD waited = 0; waited < kWaitMs; waited += 20, ::Sleep(20)) {
            std::vector<HostKey> keys = Keys();
            for (size_t index = taken_; index < keys.size(); ++index) {
                // Only the sentinel's release closes an exchange; its press is skipped by the
                // filter below.
                if (keys[index].virtualKey != kSentinel || keys[index].message != WM_KEYUP) continue;
                std::vector<HostKey> fresh;
                for (size_t k = taken_; k < index; ++k) {
                    if (keys[k].virtualKey != kSentinel) fresh.push_back(keys[k]);
                }
                // Example: with taken_ = 0 and keys [A down, A up, F8 down, F8 up], the release is
                // at index 3, fresh is the two A entries, and taken_ becomes 4.
                taken_ = index + 1;
                return fresh;
            }
        }
        return std::nullopt;
    }

private:
    size_t CountEvents(const std::string& event) const {
        size_t count = 0;
        for (const auto& line : ReadJsonLines(report_)) count += line.value("event", "") == event ? 1 : 0;
        return count;
    }
    // Missing fields read as "" or 0, so a malformed line still yields an entry instead of
    // throwing.
    std::vector<HostKey> Keys() const {
        std::vector<HostKey> keys;
        for (const auto& line : ReadJsonLines(report_)) {
            if (line.value("event", "") != "host.key") continue;
            keys.push_back(HostKey{line.value("window", ""), line.value("message", 0u), line.value("vk", 0u)});
        }
        return keys;
    }

    ScratchFolder reports_{L"brisel-input-live"};
    std::wstring report_;
    ChildProcess process_;
    HWND window_ = nullptr;
    // Index into Keys() of the first entry not yet handed out by TakeKeysUntilSentinel.
    size_t taken_ = 0;
};

// A UI thread that owns a controller with installed hooks and pumps messages as the companion does.
class HookThread {
public:
    explicit HookThread(DWORD hostProcessId) {
        thread_ = std::thread([this, hostProcessId] { Run(hostProcessId); });
        // Blocks until Run has created the queue and set threadId_, controller_ and installed_, so
        // Call and the destructor can post to the thread.
        ready_.get_future().wait();
    }
    ~HookThread() {
        // The WM_NULL wakes MsgWaitForMultipleObjectsEx so that stop_ is seen without waiting out
        // the 16 ms time-out.
        stop_ = true;
        ::PostThreadMessageW(threadId_, WM_NULL, 0, 0);
        thread_.join();
    }
    bool Installed() const { return installed_; }

    // Runs `work` on the hook thread and waits for it.
    void Call(const std::function<void(BriselGlobalInputController&)>& work) {
        std::promise<void> done;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Capturing work and done by reference is sound only because Call blocks until the
            // lambda has run.
            calls_.push_back([&] {
                work(*controller_);
                done.set_value();
            });
        }
        ::PostThreadMessageW(threadId_, WM_NULL, 0, 0);
        done.get_future().wait();
    }
    // Hands out and clears every event drained since the last call.
    std::vector<BriselInputEvent> TakeEvents() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<BriselInputEvent> events(events_.begin(), events_.end());
        events_.clear();
        return events;
    }

private:
    void Run(DWORD hostProcessId) {
        threadId_ = ::GetCurrentThreadId();
        MSG message{};
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // creates the thread's queue
        BriselGlobalInputController controller;
        controller_ = &controller;
        controller.SetPhotoshopProcessId(hostProcessId);
        controller.SetShortcutsEnabled(true);
        installed_ = controller.InstallHooks();
        ready_.set_value();
        // Each tick waits up to 16 ms for input, dispatches messages so the installed hooks are
        // serviced, runs queued calls, polls the controller and drains its events.
        while (!stop_) {
            ::MsgWaitForMultipleObjectsEx(0, nullptr, 16, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
            // Calls are swapped out and run outside the lock, so a long call does not block
            // TakeEvents.
            std::deque<std::function<void()>> calls;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                calls.swap(calls_);
            }
            for (auto& call : calls) call();
            controller.Poll();
            BriselInputEvent event;
            // This lock is held until the end of the iteration, covering the event drain.
            std::lock_guard<std::mutex> lock(mutex_);
            while (controller.TakeInputEvent(&event)) events_.push_back(event);
        }
        controller.UninstallHooks();
        controller_ = nullptr;
    }

    std::thread thread_;
    DWORD threadId_ = 0;
    std::promise<void> ready_;
    std::atomic<bool> stop_{false};
    bool installed_ = false;
    BriselGlobalInputController* controller_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
    std::deque<BriselInputEvent> events_;
};

struct KeyPress {
    unsigned virtualKey;
    bool down;
};

// Concatenates the presentation values in order, e.g. events with 1 then 0 give "10".
std::string PresentationsOf(const std::vector<BriselInputEvent>& events) {
    std::string text;
    for (const BriselInputEvent& event : events) {
        if (event.kind == kBriselEventPickerPresentation) text += std::to_string(event.pickerPresentation);
    }
    return text;
}

class LiveInputTest : public ::testing::Test {
public:
    // The host must hold the keyboard focus before the controller refreshes its foreground view,
    // and events produced during setup are thrown away so that each test sees only its own.
    void SetUp() override {
        ASSERT_TRUE(host.Ready());
        hooks = std::make_unique<HookThread>(host.ProcessId());
        ASSERT_TRUE(hooks->Installed());
        ASSERT_TRUE(host.Focus(stand_in::kHostFocusMainMessage));
        hooks->Call([](BriselGlobalInputController& c) { c.RefreshForeground(); });
        hooks->TakeEvents();
    }

    // Sends the keys, then the sentinel, and gives what reached the host in between.
    std::string Exchange(const std::vector<KeyPress>& presses, HostProcess& target) {
        // The 30 ms gap after each SendKey lets the hook thread and the host handle one key before
        // the next arrives.
        for (const KeyPress& press : presses) {
            SendKey(press.virtualKey, press.down);
            ::Sleep(30);
        }
        SendKey(kSentinel, true);
        SendKey(kSentinel, false);
        const auto keys = target.TakeKeysUntilSentinel();
        // A lost sentinel yields a string no expected value equals, so the assertion fails with a
        // readable message.
        return keys ? Describe(*keys) : "<sentinel lost>";
    }
    std::string Exchange(const std::vector<KeyPress>& presses) { return Exchange(presses, host); }

    HostProcess host;
    std::unique_ptr<HookThread> hooks;
};

const std::vector<KeyPress> kTapQ = {{'Q', true}, {'Q', false}};

TEST_F(LiveInputTest, HeldPickerKeyNeverReachesTheHostAndOtherKeysDo) {
    // Three presses before one release act as an auto-repeated hold; none of them reaches the host
    // and two presentation values, 1 then 0, follow.
    EXPECT_EQ(Exchange({{'Q', true}, {'Q', true}, {'Q', true}, {'Q', false}}), "");
    EXPECT_EQ(PresentationsOf(hooks->TakeEvents()), "10");
    EXPECT_EQ(Exchange({{'A', true}, {'A', false}}), "main:d65 main:u65");
    // With Shift held, Q reaches the host along with Shift (16 is VK_SHIFT, 81 is 'Q').
    EXPECT_EQ(Exchange({{VK_SHIFT, true}, {'Q', true}, {'Q', false}, {VK_SHIFT, false}}),
              "main:d16 main:d81 main:u81 main:u16");
}

TEST_F(LiveInputTest, ToggleModeShowsAndHidesWithoutTheHostSeeingTheKeys) {
    BriselShortcutBinding q;
    q.virtualKey = 'Q';
    // The binding is passed with mode 1, and events from the change are discarded before the taps.
    hooks->Call([&](BriselGlobalInputController& c) { c.SetColorPickerShortcut(q, 1); });
    hooks->TakeEvents();
    EXPECT_EQ(Exchange(kTapQ), "");
    EXPECT_EQ(PresentationsOf(hooks->TakeEvents()), "1");
    EXPECT_EQ(Exchange(kTapQ), "");
    EXPECT_EQ(PresentationsOf(hooks->TakeEvents()), "0");
    // Q then Escape yields 1 then 0, and Escape itself is swallowed here, while the lone Escape
    // below reaches the host.
    EXPECT_EQ(Exchange({{'Q', true}, {'Q', false}, {VK_ESCAPE, true}, {VK_ESCAPE, false}}), "");
    EXPECT_EQ(PresentationsOf(hooks->TakeEvents()), "10");
    EXPECT_EQ(Exchange({{VK_ESCAPE, true}, {VK_ESCAPE, false}}), "main:d27 main:u27");
}

TEST_F(LiveInputTest, DigitsAreTakenByTheBrushPaletteAndPassWithTheEraserPalette) {
    // With W held, neither W nor the digit reaches the host.
    EXPECT_EQ(Exchange({{'W', true}, {'1', true}, {'1', false}, {'W', false}}), "");
    std::string kinds;
    for (const BriselInputEvent& event : hooks->TakeEvents()) kinds += std::to_string(event.message) + " ";
    // 256 and 257 are WM_KEYDOWN and WM_KEYUP, and 273 is WM_COMMAND.
    EXPECT_EQ(kinds, "256 273 257 ");
    // With E held, only the digit '1' (vk 49) reaches the host; E is not reported.
    EXPECT_EQ(Exchange({{'E', true}, {'1', true}, {'1', false}, {'E', false}}), "main:d49 main:u49");
}

TEST_F(LiveInputTest, KeysReachAFocusedTextFieldOfTheHost) {
    // With the host's edit control focused, Q reaches it as "edit" instead of being taken.
    ASSERT_TRUE(host.Focus(stand_in::kHostFocusEditMessage));
    EXPECT_EQ(Exchange(kTapQ), "edit:d81 edit:u81");
    ASSERT_TRUE(host.Focus(stand_in::kHostFocusMainMessage));
    EXPECT_EQ(Exchange(kTapQ), "");
}

TEST_F(LiveInputTest, KeysPassToAnotherProcessInFront) {
    // A second host is a different process from the one the controller was given, so its keys must
    // pass.
    HostProcess other;
    ASSERT_TRUE(other.Ready());
    ASSERT_TRUE(other.Focus(stand_in::kHostFocusMainMessage));
    EXPECT_EQ(Exchange(kTapQ, other), "main:d81 main:u81");
    ASSERT_TRUE(host.Focus(stand_in::kHostFocusMainMessage));
    EXPECT_EQ(Exchange(kTapQ), "");
}

TEST_F(LiveInputTest, RemovedHooksLetEveryKeyThroughAndASecondOwnerIsRefused) {
    // A controller on this thread cannot install while the hook thread's controller owns the
    // hooks.
    BriselGlobalInputController second;
    EXPECT_FALSE(second.InstallHooks());
    // Installing again on the owner still succeeds and keeps the picker key swallowed.
    hooks->Call([](BriselGlobalInputController& c) { EXPECT_TRUE(c.InstallHooks()); });
    EXPECT_EQ(Exchange(kTapQ), "");
    hooks->Call([](BriselGlobalInputController& c) {
        c.UninstallHooks();
        EXPECT_FALSE(c.HooksInstalled());
    });
    EXPECT_EQ(Exchange(kTapQ), "main:d81 main:u81");
}

// A UI thread that stops retrieving messages for longer than any hook time-out may have lost its hooks:
// the next tick installs them afresh. Here the old ones were still in place, so nothing was lost and
// the held key keeps its release.
TEST_F(LiveInputTest, AStallRenewsTheHooksAndKeepsAHeldKey) {
    // Q is left held, so only a presentation value of 1 is produced.
    EXPECT_EQ(Exchange({{'Q', true}}), "");
    EXPECT_EQ(PresentationsOf(hooks->TakeEvents()), "1");
    std::uint32_t renewals = 0;
    hooks->Call([&](BriselGlobalInputController& c) {
        renewals = c.HookRenewals();
        // Busy-waits on the hook thread past the longest hook time-out plus 100 ms, so no messages
        // are retrieved in that time.
        const ULONGLONG stallEnd = ::GetTickCount64() + BriselLostReleaseWatch::kLongestHookTimeoutMs + 100;
        while (::GetTickCount64() < stallEnd) ::SwitchToThread();
    });
    hooks->Call([&](BriselGlobalInputController& c) {
        EXPECT_EQ(c.HookRenewals(), renewals + 1);
        // After exactly one renewal, Q's recorded state is still 2, so the release that follows is
        // matched.
        EXPECT_EQ(c.KeyState('Q'), 2u);
    });
    EXPECT_EQ(Exchange({{'Q', false}}), "");
    EXPECT_EQ(PresentationsOf(hooks->TakeEvents()), "0");
    EXPECT_EQ(Exchange({{'A', true}, {'A', false}}), "main:d65 main:u65");
}

// The companion itself: its hooks take the picker key from the host until it shuts down.
TEST(LiveCompanionInputTest, CompanionSwallowsThePickerKeyUntilItEnds) {
    // The profile supplies the companion's environment and the log path polled below.
    CompanionProfile profile;
    ScratchFolder reports{L"brisel-input-live"};
    const std::wstring report = reports.Join(L"host.jsonl");
    ChildProcess hostProcess = ChildProcess::Start(
        Host() + L" --report=" + Quote(report) + L" --do=start-companion --do=\"wait 600000\"", profile.Environment());
    // The host reports the companion's pid and UI thread id in this event; both are needed to open
    // and later stop it.
    const auto started = WaitForJsonEvent(report, "companion.started", kWaitMs);
    ASSERT_TRUE(started.has_value());
    ChildProcess companion = ChildProcess::Open(started->at("pid").get<DWORD>());
    // The hooks go in right after the gesture cursor window, the last HUD window: making the HUD
    // windows (a Direct3D device each) is most of the start-up, and takes longer the busier the machine.
    ASSERT_TRUE(WaitForJsonEvent(profile.LogPath(), "protocol.listen.ready", kWaitMs).has_value());
    auto cursorWindow = [&] { return FindTopLevelWindow(companion.ProcessId(), L"BriselSliderHudCursorWindow"); };
    // Up to four times kWaitMs is allowed for the HUD windows; the assertion below catches a
    // timeout.
    for (DWORD waited = 0; waited < 4 * kWaitMs && cursorWindow() == nullptr; waited += 20) ::Sleep(20);
    ASSERT_NE(cursorWindow(), nullptr);
    const DWORD companionThread = started->at("threadId").get<DWORD>();

    HWND window = FindTopLevelWindow(hostProcess.ProcessId());
    ASSERT_NE(window, nullptr);
    ::PostMessageW(window, stand_in::kHostFocusMainMessage, 0, 0);
    ASSERT_TRUE(WaitForJsonEvent(report, "host.focus", kWaitMs).has_value());

    auto hostKeys = [&] {
        std::vector<HostKey> keys;
        for (const auto& line : ReadJsonLines(report)) {
            if (line.value("event", "") == "host.key") {
                keys.push_back(HostKey{line.value("window", ""), line.value("message", 0u), line.value("vk", 0u)});
            }
        }
        return keys;
    };
    // Returns silently on timeout; the callers then compare whatever reached the host.
    auto sendAndWaitForSentinel = [&](unsigned virtualKey) {
        const size_t before = hostKeys().size();
        SendKey(virtualKey, true);
        SendKey(virtualKey, false);
        SendKey(kSentinel, true);
        SendKey(kSentinel, false);
        for (DWORD waited = 0; waited < kWaitMs; waited += 20, ::Sleep(20)) {
            const auto keys = hostKeys();
            // Done once the newest host key is the sentinel's release; 119 in the strings below is
            // VK_F8.
            if (keys.size() > before && keys.back() == HostKey{"main", WM_KEYUP, kSentinel}) return;
        }
    };

    // Until the companion's loop services the hooks the picker key reaches the host, so the key is
    // tried until it is taken.
    const ULONGLONG deadline = ::GetTickCount64() + 2 * kWaitMs;
    // Holds the keys one try delivered; only the sentinel's pair means Q was swallowed.
    std::string taken;
    do {
        const size_t before = hostKeys().size();
        sendAndWaitForSentinel('Q');
        const auto keys = hostKeys();
        taken = Describe(std::vector<HostKey>(keys.begin() + static_cast<std::ptrdiff_t>(before), keys.end()));
    } while (taken != "main:d119 main:u119" && ::GetTickCount64() < deadline);
    EXPECT_EQ(taken, "main:d119 main:u119");
    const auto whileRunning = hostKeys();

    ::PostThreadMessageW(companionThread, WM_QUIT, 0, 0);
    // WM_QUIT ends the companion's message loop, and exit code 0 shows it shut down normally.
    EXPECT_EQ(companion.Wait(kWaitMs), std::optional<DWORD>(0));
    sendAndWaitForSentinel('Q');
    const auto afterwards = hostKeys();
    std::vector<HostKey> tail(afterwards.begin() + static_cast<std::ptrdiff_t>(whileRunning.size()), afterwards.end());
    // Once the companion has exited, Q (81) reaches the host again, ahead of the sentinel.
    EXPECT_EQ(Describe(tail), "main:d81 main:u81 main:d119 main:u119");
}

}  // namespace
}  // namespace brisel::test
