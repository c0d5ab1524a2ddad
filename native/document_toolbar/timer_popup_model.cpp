/*
 * Holds the timer popup's state and produces its rows and layout. Rows 0–2 are the modes. With the
 * countdown open, rows 3–5 are the hours, minutes and seconds fields, 6 is confirm, 7 is stop and
 * 8 is the validation line; with it closed, row 3 is stop. BuildItems and Layout must keep these
 * indices in step. Keys arrive through HandleEntryKey, which edits the focused field by way of
 * HandleKey and MoveFocus and revalidates after every edit. The rest formats the toolbar's timer
 * face and tooltip from a recording snapshot, clamping the plug-in's numbers first.
 */
#include "native/document_toolbar/timer_popup_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace brisel {
namespace {

// One unit suffix per field, in the order hours, minutes, seconds, matching the 3600 / 60 / 1
// weights used in ActivateItem.
constexpr const wchar_t* kFieldUnits[3] = {L"时", L"分", L"秒"};

// Decimal value of a field. Fields hold only the digits HandleKey inserts, and an empty field
// counts as 0. For example, "07" gives 7.
int FieldValue(const std::wstring& field) {
    int value = 0;
    for (wchar_t c : field) value = value * 10 + (c - L'0');
    return value;
}

// Zero-pads to at least two digits: 5 becomes "05", and wider values print in full.
std::wstring TwoDigits(int value) {
    wchar_t text[8];
    std::swprintf(text, 8, L"%02d", value);
    return text;
}

// Every row is tagged with the "timer" kind. Field rows and the validation row have an empty
// action.
BriselFunctionMenuItem Row(const char* action, std::wstring label, int rowKind) {
    BriselFunctionMenuItem item;
    item.slot.kind = "timer";
    item.slot.action = action;
    item.label = std::move(label);
    item.rowKind = rowKind;
    return item;
}

int Scaled(int value, double scale) { return static_cast<int>(std::round(value * scale)); }

BriselMenuRect ScaledRect(int left, int top, int right, int bottom, double scale) {
    return {Scaled(left, scale), Scaled(top, scale), Scaled(right, scale), Scaled(bottom, scale)};
}

// The three columns the mode buttons and the duration fields share.
BriselMenuRect Column(int i, int top, int bottom, double scale) {
    // Splits 16–294 DIP into three columns 87 wide with 8 DIP gaps: 16–103, 111–198 and 206–294.
    return ScaledRect(286 * i / 3 + 16, top, (286 * i + 286) / 3 + 8, bottom, scale);
}

}  // namespace

// Prefills the fields only for the countdown mode, with a finite duration from 1 s up to the
// maximum. For example, 3725.9 s truncates to 3725 and becomes "01", "02", "05". Anything else
// leaves "00" in all three fields.
void BriselTimerPopupModel::Reset(std::string_view mode, double durationSeconds) {
    countdownOpen = mode == "countdown";
    editing = false;
    replaceOnNextDigit = false;
    focusedField = 0;
    fields = {L"00", L"00", L"00"};
    if (countdownOpen && std::isfinite(durationSeconds) && durationSeconds >= 1.0 &&
        durationSeconds <= kBriselMaxCountdownSeconds) {
        const int s = static_cast<int>(durationSeconds);
        const int hours = s / 3600;
        fields = {TwoDigits(hours), TwoDigits(s / 60 - hours * 60), TwoDigits(s % 60)};
    }
    validationText.clear();
}

// A field's label is a space, then its digits (or "0" when the field is empty), then its unit. The
// field being edited is marked as selected. The validation line is a header row, so hit testing
// never returns it.
std::vector<BriselFunctionMenuItem> BriselTimerPopupModel::BuildItems() const {
    std::vector<BriselFunctionMenuItem> rows{Row("painting", L"绘画计时", kBriselMenuRowItem),
                                             Row("stopwatch", L"正计时", kBriselMenuRowItem),
                                             Row("countdown", L"倒计时", kBriselMenuRowItem)};
    if (countdownOpen) {
        for (int i = 0; i < 3; ++i) {
            const std::wstring& digits = fields[static_cast<size_t>(i)];
            BriselFunctionMenuItem field =
                Row("", L" " + (digits.empty() ? std::wstring(L"0") : digits) + kFieldUnits[i], kBriselMenuRowField);
            field.selected = editing && focusedField == i;
            rows.push_back(std::move(field));
        }
        rows.push_back(Row("confirm", L"确认倒计时", kBriselMenuRowItem));
    }
    rows.push_back(Row("stop", L"停止计时", kBriselMenuRowItem));
    if (countdownOpen) rows.push_back(Row("", validationText, kBriselMenuRowHeader));
    return rows;
}

// Fixed DIP geometry, scaled, with each cell keyed by row index. The viewport and content height
// equal the whole popup, so scrolling never moves it.
BriselMenuLayout BriselTimerPopupModel::Layout(double scale) const {
    if (!std::isfinite(scale) || scale <= 0.0) return {};
    BriselMenuLayout layout;
    layout.valid = true;
    layout.scale = scale;
    layout.width = Scaled(310, scale);
    layout.height = Scaled(countdownOpen ? 208 : 144, scale);
    layout.title = ScaledRect(16, 10, 294, 36, scale);
    layout.viewport = {0, 0, layout.width, layout.height};
    layout.contentHeight = layout.height;
    for (int i = 0; i < 3; ++i) layout.cells.push_back({i, Column(i, 44, 80, scale)});
    if (!countdownOpen) {
        layout.cells.push_back({3, ScaledRect(182, 92, 294, 128, scale)});
        return layout;
    }
    for (int i = 0; i < 3; ++i) layout.cells.push_back({3 + i, Column(i, 88, 124, scale)});
    layout.cells.push_back({6, ScaledRect(16, 156, 156, 192, scale)});
    layout.cells.push_back({7, ScaledRect(182, 156, 294, 192, scale)});
    layout.cells.push_back({8, ScaledRect(16, 128, 294, 152, scale)});
    return layout;
}

// Returns true when the caller should send the action. Out always receives the action, which stays
// default-constructed when nothing is sent. Choosing the countdown row only opens the fields.
bool BriselTimerPopupModel::ActivateItem(int row, BriselTimerPopupAction* out) {
    BriselTimerPopupAction action;
    bool send = false;
    if (row == StopRow()) {
        action.kind = 1;
        send = true;
    } else if (row == 0 || row == 1) {
        action.mode = row == 0 ? "painting" : "stopwatch";
        send = true;
    } else if (row == 2) {
        countdownOpen = true;
        editing = false;
        validationText.clear();
    } else if (countdownOpen && row >= 3 && row <= 5) {
        FocusField(row - 3);
    } else if (countdownOpen && row == 6) {
        // An invalid field keeps editing open and leaves Validate's message showing.
        if (!Validate()) {
            editing = true;
        } else {
            // For example, "01", "30", "00" give 5400 seconds.
            const int total = FieldValue(fields[0]) * 3600 + FieldValue(fields[1]) * 60 + FieldValue(fields[2]);
            if (total == 0) {
                validationText = L"倒计时需大于 0 秒";
                editing = true;
            } else {
                action.mode = "countdown";
                action.durationSeconds = total;
                send = true;
            }
        }
    }
    if (out != nullptr) *out = action;
    return send;
}

// The next typed digit replaces the focused field's contents rather than adding to them.
void BriselTimerPopupModel::FocusField(int field) {
    if (!countdownOpen || field < 0 || field > 2) return;
    editing = true;
    replaceOnNextDigit = true;
    focusedField = field;
}

// Wraps around, so moving left from hours lands on seconds. While editing with the countdown
// closed, the key is consumed but nothing moves.
bool BriselTimerPopupModel::MoveFocus(int delta) {
    if (!editing || (delta != -1 && delta != 1)) return false;
    if (!countdownOpen) return true;
    focusedField = (focusedField + delta + 3) % 3;
    editing = true;
    replaceOnNextDigit = true;
    return true;
}

// Returns 1 when the key was consumed. Code 127 clears the field. Code 8 removes the last digit,
// or clears the whole field when a replacement is pending. Digits append up to two per field. For
// example, typing 4 then 5 in minutes gives "45", which is valid and full, so focus moves to
// seconds.
int BriselTimerPopupModel::HandleKey(wchar_t ch) {
    if (!editing) return 0;
    focusedField = std::clamp(focusedField, 0, 2);
    std::wstring& field = fields[static_cast<size_t>(focusedField)];
    bool digit = false;
    if (ch == 1) {  // Ctrl+A: the next digit starts the field afresh
        replaceOnNextDigit = true;
        return 1;
    }
    if (ch == 127) {
        field.clear();
    } else if (ch == 8) {
        if (field.empty()) return 0;
        if (replaceOnNextDigit) {
            field.clear();
        } else {
            field.pop_back();
        }
    } else {
        if (ch < L'0' || ch > L'9') return 0;
        if (replaceOnNextDigit) field.clear();
        // A third digit is refused.
        if (field.size() >= 2) return 0;
        field.push_back(ch);
        digit = true;
    }
    // Any accepted edit ends the pending replacement.
    replaceOnNextDigit = false;
    // Validation runs on every edit so its text follows what is typed; only a valid, full field
    // moves on to the next one.
    const bool valid = Validate();
    if (valid && digit && field.size() == 2 && focusedField < 2 && countdownOpen) {
        ++focusedField;
        editing = true;
        replaceOnNextDigit = true;
    }
    return 1;
}

// Navigation and Delete arrive as WM_KEYDOWN. Typed characters, Backspace (8) and Ctrl+A (1)
// arrive as WM_CHAR. Enter returns Confirm for the caller to act on.
BriselCountdownKeyResult BriselTimerPopupModel::HandleEntryKey(UINT message, WPARAM key, bool shift) {
    using Result = BriselCountdownKeyResult;
    if (!editing) return Result::NotHandled;
    if (message == WM_KEYDOWN) {
        switch (key) {
            case VK_DELETE: return HandleKey(127) != 0 ? Result::Handled : Result::NotHandled;
            case VK_LEFT: return MoveFocus(-1) ? Result::Handled : Result::NotHandled;
            case VK_RIGHT: return MoveFocus(1) ? Result::Handled : Result::NotHandled;
            case VK_TAB: return MoveFocus(shift ? -1 : 1) ? Result::Handled : Result::NotHandled;
            default: return Result::NotHandled;
        }
    }
    if (message != WM_CHAR) return Result::NotHandled;
    if (key == L'\r') return Result::Confirm;
    // Tab also arrives as a character after its key: the key already moved the focus.
    if (key == L'\t' || key > 0xFFFF) return Result::NotHandled;
    return HandleKey(static_cast<wchar_t>(key)) != 0 ? Result::Handled : Result::NotHandled;
}

// Checks hours up to 99, then minutes up to 59, then seconds up to 59. The first failure sets the
// message, and passing all three clears it.
bool BriselTimerPopupModel::Validate() {
    if (FieldValue(fields[0]) > 99) {
        validationText = L"小时需在 0–99 之间";
        return false;
    }
    if (FieldValue(fields[1]) > 59) {
        validationText = L"分钟需在 0–59 之间";
        return false;
    }
    if (FieldValue(fields[2]) > 59) {
        validationText = L"秒数需在 0–59 之间";
        return false;
    }
    validationText.clear();
    return true;
}

BriselTimerDisplay FormatTimerDisplay(const BriselRecordingSnapshot& snapshot, double secondsSinceReceipt) {
    // The plug-in's numbers are not trusted to be finite or sane: seconds are clamped before they
    // become integers (a NaN or an overflowing conversion is undefined behaviour).
    const auto clampSeconds = [](double value) {
        constexpr double kLongest = 999999999.0;
        return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, kLongest);
    };
    BriselTimerDisplay display;
    const bool countdown = snapshot.timerMode == "countdown";
    double elapsed = clampSeconds(snapshot.elapsedSeconds);
    // Time since the snapshot is added only while the timer is both running and active.
    if (snapshot.timerStatus == "running" && snapshot.timerActive) elapsed += clampSeconds(secondsSinceReceipt);
    const double duration = clampSeconds(snapshot.durationSeconds);
    double shown = 0.0;
    if (countdown) {
        // A countdown shows the time left, rounded up. For example, 300 s with 12.3 s elapsed
        // leaves 287.7, which shows as 288, "04:48". Other modes show whole seconds elapsed, or 0
        // while idle.
        shown = std::ceil(std::max(duration - elapsed, 0.0));
    } else if (snapshot.timerStatus != "idle") {
        shown = std::floor(elapsed);
    }
    const unsigned long long s = static_cast<unsigned long long>(clampSeconds(shown));
    wchar_t text[32];
    // Hours appear from 3600 s on. For example, 3725 s shows as "01:02:05".
    if (s < 3600) {
        std::swprintf(text, 32, L"%02llu:%02llu", s / 60, s % 60);
    } else {
        std::swprintf(text, 32, L"%02llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
    }
    display.text = text;
    if (countdown && duration > 0.0) {
        display.progress = std::clamp(elapsed / duration, 0.0, 1.0);
    } else if (snapshot.timerMode == "stopwatch") {
        // The stopwatch's progress sweeps once a minute: 75 s gives 0.25.
        display.progress = std::fmod(elapsed, 60.0) / 60.0;
    }
    display.idle = snapshot.timerStatus == "idle";
    display.finished = snapshot.timerStatus == "finished";
    return display;
}

BriselTimerFace BriselMakeTimerFace(const BriselRecordingSnapshot& snapshot, std::uint64_t receivedTick,
                                    std::uint64_t now) {
    BriselTimerFace face;
    // Ticks are milliseconds. A now that is not after the receipt counts as no time passed.
    const double since = now > receivedTick ? static_cast<double>(now - receivedTick) / 1000.0 : 0.0;
    face.display = FormatTimerDisplay(snapshot, since);
    const bool stopped = face.display.idle || face.display.finished;
    const bool painting = snapshot.timerMode == "painting";
    face.lit = snapshot.timerStatus == "paused" ? BriselTimerInk::Paused : BriselTimerInk::Running;
    face.ringWidth = painting && !stopped ? 1.0f : 2.0f;
    if (stopped) {
        face.ring = BriselTimerInk::IdleOrFinished;
    } else if (painting) {
        face.ring = snapshot.timerActive ? BriselTimerInk::Running : BriselTimerInk::Paused;
    } else {
        face.ring = BriselTimerInk::IdleRing;
    }
    if (!stopped && snapshot.timerMode == "stopwatch") {
        // For example, a stopwatch progress of 0.25 lights 15 of the 60 ticks.
        face.litTicks = static_cast<int>(std::floor(face.display.progress * 60.0));
    } else if (!stopped && snapshot.timerMode == "countdown") {
        face.arc = face.display.progress;
    }
    face.text = face.display.finished ? BriselTimerInk::FinishedText : BriselTimerInk::Text;
    // Only a text with hours in it is six or more characters long, since minutes alone stay below
    // 60.
    face.smallText = face.display.text.size() >= 6;
    return face;
}

// Returns empty for an invalid snapshot. Any mode other than painting or stopwatch gets the
// countdown label. A status other than idle, paused or finished is worded by whether the timer is
// active.
std::wstring TimerTooltipText(const BriselRecordingSnapshot& snapshot) {
    if (!snapshot.valid) return {};
    const std::wstring mode = snapshot.timerMode == "painting"    ? L"绘画计时"
                              : snapshot.timerMode == "stopwatch" ? L"正计时"
                                                                  : L"倒计时";
    std::wstring status;
    if (snapshot.timerStatus == "idle") {
        status = L"未开始";
    } else if (snapshot.timerStatus == "paused") {
        status = L"已暂停";
    } else if (snapshot.timerStatus == "finished") {
        status = L"已结束";
    } else if (snapshot.timerActive) {
        status = L"计时中";
    } else {
        status = snapshot.timerMode == "painting" ? L"等待绘画" : L"等待计时";
    }
    return mode + L"（" + status + L"）";
}

}  // namespace brisel
