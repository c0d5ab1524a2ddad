#pragma once
// The timer popup's model: its rows (three modes, the countdown's hours, minutes and seconds with a
// confirm button, stop, and the validation line), their layout, what choosing a row sends, and the
// keyboard entry of the countdown duration. Plus the timer's face on the strip: its text, progress
// and tooltip. No window here; the toolbar shows the rows on its more surface.

#include <windows.h>

#include "native/bridge/snapshot_records.h"
#include "native/document_toolbar/function_menu_items.h"
#include "native/document_toolbar/menu_layout.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// A duration field of the countdown entry (a row kind beside item and header).
inline constexpr int kBriselMenuRowField = 2;

// Longest countdown the entry can hold: 99:59:59.
inline constexpr int kBriselMaxCountdownSeconds = 359999;

struct BriselTimerPopupAction {
    std::string mode;  // "painting", "stopwatch" or "countdown"; empty for stop
    int durationSeconds = 0;
    int kind = 0;  // 0 select a mode, 1 stop

    friend bool operator==(const BriselTimerPopupAction&, const BriselTimerPopupAction&) = default;
};

// What a key did in the countdown entry: nothing, changed the fields or the focus, or asked for
// the confirm row (Enter).
enum class BriselCountdownKeyResult { NotHandled, Handled, Confirm };

struct BriselTimerPopupModel {
    bool countdownOpen = false;
    bool editing = false;
    bool replaceOnNextDigit = false;
    int focusedField = 0;  // 0 hours, 1 minutes, 2 seconds
    std::array<std::wstring, 3> fields{L"00", L"00", L"00"};
    std::wstring validationText;

    // Opens in the snapshot's mode; a current countdown fills the fields with its duration.
    void Reset(std::string_view mode, double durationSeconds);
    std::vector<BriselFunctionMenuItem> BuildItems() const;
    BriselMenuLayout Layout(double scale) const;
    // True when the row asks for an action to be sent (written to `out`).
    bool ActivateItem(int row, BriselTimerPopupAction* out);
    void FocusField(int field);
    bool MoveFocus(int delta);
    // One UTF-16 unit typed into the focused field: 1 handled, 0 not.
    int HandleKey(wchar_t ch);
    bool Validate();

    int StopRow() const { return countdownOpen ? 7 : 3; }
    // The rows a press reaches natively once the entry takes the keyboard: the fields and confirm.
    bool TakesCountdownInput(int row) const { return countdownOpen && row >= 3 && row <= 6; }
    // A key message the entry's window received (WM_KEYDOWN with its virtual key, or WM_CHAR with
    // its character): what it did to the model.
    BriselCountdownKeyResult HandleEntryKey(UINT message, WPARAM key, bool shift);
};

// The timer's face on the strip.
struct BriselTimerDisplay {
    std::wstring text;
    double progress = 0.0;
    bool idle = false;
    bool finished = false;
};

// secondsSinceReceipt: time since the snapshot arrived; a running timer's display runs on by it.
BriselTimerDisplay FormatTimerDisplay(const BriselRecordingSnapshot& snapshot, double secondsSinceReceipt);
std::wstring TimerTooltipText(const BriselRecordingSnapshot& snapshot);

// The colours of the timer control, named by role; the drawing code holds the values.
enum class BriselTimerInk { IdleRing, IdleOrFinished, Running, Paused, Text, FinishedText };

// Everything the timer control draws besides its disc, decided from the snapshot and the clock.
struct BriselTimerFace {
    BriselTimerDisplay display;
    // Stopwatch: the 60 tick marks replace the ring, the first litTicks of them lit; -1 otherwise.
    int litTicks = -1;
    float ringWidth = 2.0f;  // DIP
    BriselTimerInk ring = BriselTimerInk::IdleOrFinished;
    BriselTimerInk lit = BriselTimerInk::Running;
    // Countdown: the lit arc from the top, clockwise, as a fraction of the ring (1: all of it).
    double arc = 0.0;
    BriselTimerInk text = BriselTimerInk::Text;
    bool smallText = false;  // texts of six or more characters take the small format

    // Faces that draw alike (a stopwatch's progress moves on without changing the ticks).
    friend bool operator==(const BriselTimerFace& a, const BriselTimerFace& b) {
        return a.display.text == b.display.text && a.litTicks == b.litTicks && a.ringWidth == b.ringWidth &&
               a.ring == b.ring && a.lit == b.lit && a.arc == b.arc && a.text == b.text;
    }
};

// The face at tick `now` of a snapshot received at `receivedTick` (both in milliseconds).
BriselTimerFace BriselMakeTimerFace(const BriselRecordingSnapshot& snapshot, std::uint64_t receivedTick,
                                    std::uint64_t now);

}  // namespace brisel
