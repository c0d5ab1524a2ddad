/*
 * Builds a BriselGlobalInputController over a FakeInputEnvironment holding a scripted window
 * layout: the host's main window in front, a child edit of it, a window of another process, and
 * this process's HUD, search box and palette windows. Every hit test and focus query the
 * controller asks is wired to a plain member, so a case changes an answer by assigning it. Helpers
 * feed keyboard and mouse hook messages, advance the tick and poll, and drain the event ring.
 * RunSteps checks each message's swallow decision and resulting state, and Describe turns drained
 * events into the compact text the cases compare against.
 */
#pragma once
// A controller over the scripted system, with the host's main window in front and shortcuts enabled.

#include "native/input/global_input_controller.h"
#include "native/input/input_messages.h"
#include "tests/input/fake_input_environment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace brisel::test {

class InputControllerTest;

// One step of a scripted case: an action on the fixture, or a message with its expected outcome.
struct InputStep {
    // When set, RunSteps only runs this and ignores the message fields.
    std::function<void(InputControllerTest&)> action;
    unsigned code = 0;  // virtual key, or mouse message when mouse is set
    unsigned message = 0;
    // Expected result of the hook handler: true means the message is swallowed.
    bool swallow = false;
    std::uint32_t state = 0;  // key or button state after the message
    bool mouse = false;
};

class InputControllerTest : public ::testing::Test {
public:
    static constexpr DWORD kHostProcessId = 4242;
    // Distinct handle values that the fake environment knows only as keys of env.windows.
    const HWND host = reinterpret_cast<HWND>(0x1000);
    const HWND hostEdit = reinterpret_cast<HWND>(0x1001);
    const HWND otherApp = reinterpret_cast<HWND>(0x2000);
    const HWND ownHud = reinterpret_cast<HWND>(0x3000);
    const HWND searchBox = reinterpret_cast<HWND>(0x3001);
    const HWND brushPaletteWindow = reinterpret_cast<HWND>(0x3002);

    FakeInputEnvironment env;
    BriselGlobalInputController controller{env};

    // Answers of the HUD callbacks, changed by the cases.
    bool pickerHit = false;
    bool brushPaletteHit = false;
    bool commandPaletteHit = false;
    bool toolbarHit = false;
    bool toolbarInteraction = false;
    bool searchBoxFocus = false;
    bool countdownFocus = false;
    bool searchBoxUnderPointer = false;
    bool paletteUnderPointer = false;
    // Empty unless a case sets it, and then the same answer for every point.
    std::optional<BriselHudPointerTarget> wheelTarget;

    InputControllerTest() {
        // The host and its child edit share kHostProcessId. The HUD, its child search box and the
        // palette share the test's own process id, and the other application has a third id.
        env.windows[host] = FakeWindow{nullptr, true, true, kHostProcessId, L"Photoshop", {}};
        env.windows[hostEdit] = FakeWindow{host, true, true, kHostProcessId, L"Edit", {}};
        env.windows[otherApp] = FakeWindow{nullptr, true, true, 999, L"Notepad", {}};
        env.windows[ownHud] = FakeWindow{nullptr, true, true, env.currentProcessId, L"BriselHud", {}};
        env.windows[searchBox] = FakeWindow{ownHud, true, true, env.currentProcessId, L"Edit", {}};
        env.windows[brushPaletteWindow] = FakeWindow{nullptr, true, true, env.currentProcessId, L"BriselPalette", {}};
        env.foreground = host;
        controller.SetColorPickerHitTest([this](POINT) { return pickerHit; });
        controller.SetBrushPaletteHitTest([this](POINT) { return brushPaletteHit; });
        controller.SetCommandPaletteHitTest([this](POINT) { return commandPaletteHit; });
        controller.SetDocumentToolbarHitTest([this](POINT) { return toolbarHit; });
        controller.SetCountdownInputQueries([this] { return toolbarInteraction; }, [this] { return countdownFocus; });
        controller.SetCommandPaletteSearchBoxQueries([this] { return searchBoxFocus; },
                                                     [this](POINT) { return searchBoxUnderPointer ? searchBox : nullptr; });
        controller.SetPaletteWindowAtPoint([this](POINT) { return paletteUnderPointer ? brushPaletteWindow : nullptr; });
        controller.SetWheelTargetQuery([this](POINT) { return wheelTarget; });
        controller.SetPhotoshopProcessId(kHostProcessId);
        controller.SetShortcutsEnabled(true);
        // Runs after the host process id and the shortcut switch are set, so the first foreground
        // check already sees the host's window in front.
        controller.RefreshForeground();
        // Drops whatever set-up queued, so each case starts with an empty ring.
        Drain();
    }

    bool Key(unsigned virtualKey, unsigned message) { return controller.HandleKeyboardHook(virtualKey, message); }
    bool Down(unsigned virtualKey) { return Key(virtualKey, WM_KEYDOWN); }
    bool Up(unsigned virtualKey) { return Key(virtualKey, WM_KEYUP); }
    // Only point, mouseData and time are filled; every other field of the hook record stays zero.
    bool Mouse(unsigned message, LONG x = 10, LONG y = 10, DWORD mouseData = 0, DWORD time = 0) {
        MSLLHOOKSTRUCT info{};
        info.pt = POINT{x, y};
        info.mouseData = mouseData;
        info.time = time;
        return controller.HandleMouseHook(message, info);
    }
    void InstallHooksTimingOutAfter(std::uint64_t milliseconds) {
        env.hookTimeout = milliseconds;
        EXPECT_TRUE(controller.InstallHooks());
    }
    // The only helper that moves time; elsewhere, cases add to env.tick themselves.
    void PollAfter(std::uint64_t milliseconds) {
        env.tick += milliseconds;
        controller.Poll();
    }
    // With hooks that time out after 200 ms: the system removes them during a tick of 300 ms, while
    // `meanwhile` happens past them.
    void LoseTheHooksAcrossALongTick(const std::function<void()>& meanwhile) {
        // Polling first at the current tick puts the whole following 300 ms between two polls.
        PollAfter(0);
        env.installedHooks.clear();
        meanwhile();
        PollAfter(300);
    }
    static HHOOK Hook(std::uintptr_t number) { return reinterpret_cast<HHOOK>(number); }
    void GiveHostCaret(bool caret) {
        // Either a caret in the host's GUI thread with a 1 by 16 rectangle, or none at all. The
        // controller reads it through GuiThreadState.
        env.windows[host].guiThread.caret = caret ? host : nullptr;
        env.windows[host].guiThread.caretRect = caret ? RECT{0, 0, 1, 16} : RECT{};
    }

    // Runs each step and checks its decision and the key or button state it leaves.
    void RunSteps(const std::vector<InputStep>& steps) {
        // One-based position reported with each failed expectation; action steps are counted too.
        int index = 0;
        for (const InputStep& step : steps) {
            ++index;
            if (step.action) {
                step.action(*this);
                continue;
            }
            if (!step.mouse) {
                EXPECT_EQ(Key(step.code, step.message), step.swallow) << "step " << index;
                EXPECT_EQ(controller.KeyState(step.code), step.state) << "step " << index;
                continue;
            }
            EXPECT_EQ(Mouse(step.message), step.swallow) << "step " << index;
            // Messages with no button, such as a move, get BriselButtonOfMessage below 0, and only
            // their decision is checked.
            const int button = BriselButtonOfMessage(step.message);
            if (button >= 0) {
                EXPECT_EQ(controller.ButtonState(button), step.state) << "step " << index;
            }
        }
    }

    // Takes events until TakeInputEvent reports none, so the ring is empty afterwards.
    std::vector<BriselInputEvent> Drain() {
        std::vector<BriselInputEvent> events;
        BriselInputEvent event;
        while (controller.TakeInputEvent(&event)) events.push_back(event);
        return events;
    }

    // "kind:message", with the presentation for kind 12 ("12=1") and the parameter of steps and digits.
    static std::string Describe(const std::vector<BriselInputEvent>& events) {
        std::string text;
        for (const BriselInputEvent& event : events) {
            if (!text.empty()) text += ' ';
            if (event.kind == kBriselEventPickerPresentation) {
                text += "12=" + std::to_string(event.pickerPresentation);
                continue;
            }
            text += std::to_string(event.kind) + ":" + std::to_string(event.message);
            // Steps and group digits also print their param. A group digit with param 4 on kind 14
            // prints as 14:273/4, and a step down prints as 10:0/-1.
            if (event.kind == kBriselEventLightnessStep || event.kind == kBriselEventHueStep ||
                event.message == kBriselGroupDigitMessage) {
                text += "/" + std::to_string(event.param);
            }
        }
        return text;
    }
};

// A scripted case: set-up, steps, and the events the ring then holds (as Describe writes them).
struct InputCase {
    const char* name;
    std::function<void(InputControllerTest&)> setup;
    std::vector<InputStep> steps;
    // Expected Describe output after the steps; an empty string means nothing was queued.
    const char* events;
};

inline InputStep KeyStep(unsigned virtualKey, char upOrDown, bool swallow, std::uint32_t state) {
    // Any character other than 'd' gives a WM_KEYUP. The result is always a key step, never a
    // mouse one.
    return InputStep{nullptr, virtualKey, static_cast<unsigned>(upOrDown == 'd' ? WM_KEYDOWN : WM_KEYUP), swallow, state, false};
}
// Leaves every message field at its default; RunSteps skips the checks for a step with an action.
inline InputStep Do(std::function<void(InputControllerTest&)> action) {
    InputStep step;
    step.action = std::move(action);
    return step;
}

}  // namespace brisel::test
