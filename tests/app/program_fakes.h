/*
 * Gives the program's service tests one fake per HUD seam, and each fake writes its calls into a
 * single CallList that every fake in a test holds by reference, so the order of calls across
 * several components can be checked as one sequence. A test reads that order from calls, or asks
 * Has for one exact text. Public fields such as takesToolbarTools, takesFailures and layoutResult
 * set the answers the fakes give back. Any seam method a fake does not override keeps the inert
 * base's behaviour and leaves nothing in the list. Status builds the shared text for
 * synchronization-status calls, and FakeCommandSink stands apart, keeping the requests it accepts
 * rather than recording call texts.
 */
#pragma once
// Recording fakes of the HUD seams for the program's service tests: each derives from the inert
// stand-in and records the calls a test looks at, as "Receiver.Call" texts in one shared list.

#include "native/app/program/seams/inert_seams.h"
#include "native/bridge/plugin_request.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brisel::test {

// Keeps calls in the order they arrive and keeps duplicates, so a repeated call shows up twice and
// order expectations can count it.
struct CallList {
    std::vector<std::string> calls;
    void Add(std::string call) { calls.push_back(std::move(call)); }
    // Looks for an exact whole-text match by linear search, so a query must include any argument
    // the fake appended, e.g. "toolbar.SetHudScalePercent 125" rather than the bare method name.
    bool Has(const std::string& call) const {
        for (const std::string& c : calls) {
            if (c == call) return true;
        }
        return false;
    }
};

// Gives the state word alone when text is empty and the word plus ":" plus the text otherwise:
// Status(true, "") is "pending" and Status(false, "ok") is "idle:ok".
inline std::string Status(bool pending, std::string_view text) {
    return std::string(pending ? "pending" : "idle") + (text.empty() ? "" : ":" + std::string(text));
}

class FakeToolbar : public seam::InertDocumentToolbar {
public:
    explicit FakeToolbar(CallList& calls) : calls_(calls) {}
    // Returned by HandleToolbarToolsResult, so a test decides whether the toolbar claims a
    // toolbar-tools result; it starts false, so nothing is claimed by default.
    bool takesToolbarTools = false;
    std::string currentTool;

    void SetHudScalePercent(int percent) override { calls_.Add("toolbar.SetHudScalePercent " + std::to_string(percent)); }
    void SetSizeHudSettings(double, double, std::int32_t, bool) override { calls_.Add("toolbar.SetSizeHudSettings"); }
    void SetProductSettings(const BriselDocumentToolbarProductSettings&) override { calls_.Add("toolbar.SetProductSettings"); }
    void ApplyRecordingSnapshot(const BriselRecordingSnapshot& s) override {
        // Comparing against a default-constructed snapshot lets a test tell a cleared snapshot
        // ("empty") from one that carries data.
        calls_.Add(s == BriselRecordingSnapshot{} ? "toolbar.ApplyRecordingSnapshot empty" : "toolbar.ApplyRecordingSnapshot");
    }
    void ApplyToolNamesSnapshot(const BriselToolNamesSnapshot&) override { calls_.Add("toolbar.ApplyToolNamesSnapshot"); }
    void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot&) override {
        calls_.Add("toolbar.ApplyToolbarToolsSnapshot");
    }
    // Records the call but never claims a tool-name result, so the result stays open to whichever
    // receiver the caller tries next.
    bool HandleToolNameResult(const BriselOperationResult&) override {
        calls_.Add("toolbar.HandleToolNameResult");
        return false;
    }
    bool HandleToolbarToolsResult(const BriselOperationResult&) override {
        calls_.Add("toolbar.HandleToolbarToolsResult");
        return takesToolbarTools;
    }
    void HandleBrushParameterResult(const BriselOperationResult&) override { calls_.Add("toolbar.HandleBrushParameterResult"); }
    void SetBrushSynchronizationStatus(bool pending, std::string_view text) override {
        calls_.Add("toolbar.brush " + Status(pending, text));
    }
    void SetColorSynchronizationStatus(bool pending, std::string_view text) override {
        calls_.Add("toolbar.color " + Status(pending, text));
    }
    std::string CurrentTool() const override { return currentTool; }

private:
    // Bound at construction, so the CallList must outlive this fake; the test fixtures declare the
    // list before the fakes for this reason.
    CallList& calls_;
};

class FakeSettingsWindow : public seam::InertSettingsWindow {
public:
    explicit FakeSettingsWindow(CallList& calls) : calls_(calls) {}
    bool takesFailures = false;
    bool takesToolbarTools = false;
    // Status texts go here rather than into the shared list, so showing a message never disturbs
    // an expected call order.
    std::vector<std::string> statusMessages;
    // Counts settings snapshots on top of the recorded call, so a test can check how many arrived
    // without scanning the list.
    int snapshots = 0;

    bool HandleRequestFailure(std::uint64_t seq, std::string_view text) override {
        calls_.Add("window.HandleRequestFailure " + std::to_string(seq) + " " + std::string(text));
        // Whether the window claims the failure is up to the test; the sequence number and text
        // are recorded either way.
        return takesFailures;
    }
    bool HandleToolbarToolsResult(const BriselOperationResult&) override {
        calls_.Add("window.HandleToolbarToolsResult");
        return takesToolbarTools;
    }
    void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot&) override {
        calls_.Add("window.ApplyToolbarToolsSnapshot");
    }
    void ShowStatusMessage(std::string_view text) override { statusMessages.emplace_back(text); }
    void ApplySettingsSnapshot(const nlohmann::json&) override {
        ++snapshots;
        calls_.Add("window.ApplySettingsSnapshot");
    }

private:
    CallList& calls_;
};

class FakeCommandPalette : public seam::InertCommandPalette {
public:
    explicit FakeCommandPalette(CallList& calls) : calls_(calls) {}
    bool takesToolbarTools = false;

    bool HandleToolNameResult(const BriselOperationResult&) override {
        calls_.Add("palette.HandleToolNameResult");
        return false;
    }
    bool HandleToolbarToolsResult(const BriselOperationResult&) override {
        calls_.Add("palette.HandleToolbarToolsResult");
        return takesToolbarTools;
    }
    void ApplyToolNamesSnapshot(const BriselToolNamesSnapshot&) override { calls_.Add("palette.ApplyToolNamesSnapshot"); }
    void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot&) override {
        calls_.Add("palette.ApplyToolbarToolsSnapshot");
    }
    // The palette's result and snapshot calls above are prefixed "palette.", while its scale,
    // colour and settings calls use "command."; expectations must use the matching prefix.
    void SetPanelScalePercent(int percent) override { calls_.Add("command.SetPanelScalePercent " + std::to_string(percent)); }
    void SetHighlightColor(int) override { calls_.Add("command.SetHighlightColor"); }
    void SetProductSettings(const BriselCommandPaletteProductSettings&) override { calls_.Add("command.SetProductSettings"); }
    void ResetProductSettings(const BriselCommandPaletteProductSettings&) override {
        calls_.Add("command.ResetProductSettings");
    }

private:
    CallList& calls_;
};

class FakeBrushPalette : public seam::InertBrushPalette {
public:
    explicit FakeBrushPalette(CallList& calls) : calls_(calls) {}
    void SetPanelScalePercent(int percent) override { calls_.Add("brush.SetPanelScalePercent " + std::to_string(percent)); }
    void SetHighlightColor(int) override { calls_.Add("brush.SetHighlightColor"); }
    void SetProductSettings(const BriselBrushPaletteProductSettings&) override { calls_.Add("brush.SetProductSettings"); }
    void ResetProductSettings(const BriselBrushPaletteProductSettings&) override { calls_.Add("brush.ResetProductSettings"); }

private:
    CallList& calls_;
};

class FakeModePalette : public seam::InertBrushModePalette {
public:
    explicit FakeModePalette(CallList& calls) : calls_(calls) {}
    void SetPanelScalePercent(int percent) override { calls_.Add("mode.SetPanelScalePercent " + std::to_string(percent)); }
    void SetHighlightColor(int) override { calls_.Add("mode.SetHighlightColor"); }
    void SetProductSettings(const BriselBrushModePaletteProductSettings&) override { calls_.Add("mode.SetProductSettings"); }
    void SetBrushSynchronizationStatus(bool pending, std::string_view text) override {
        calls_.Add("mode.brush " + Status(pending, text));
    }

private:
    CallList& calls_;
};

class FakePicker : public seam::InertColorPicker {
public:
    explicit FakePicker(CallList& calls) : calls_(calls) {}
    // Returned by UpdateLayout, so a test can make the picker's layout update fail with any
    // HRESULT; it starts at S_OK.
    HRESULT layoutResult = S_OK;
    void SetHudScalePercent(int percent) override { calls_.Add("picker.SetHudScalePercent " + std::to_string(percent)); }
    HRESULT UpdateLayout(const BriselPopupLayoutProductSettings&, const BriselPickerProfileProductSettings&) override {
        calls_.Add("picker.UpdateLayout");
        return layoutResult;
    }
    void HandlePointerEvent(UINT message, POINT) override {
        // Records the raw message number, so WM_MOUSEMOVE shows up as "picker.HandlePointerEvent
        // 512".
        calls_.Add("picker.HandlePointerEvent " + std::to_string(message));
    }
    void SetColorSynchronizationStatus(bool pending, std::string_view text) override {
        calls_.Add("picker.color " + Status(pending, text));
    }

private:
    CallList& calls_;
};

class FakeSliders : public seam::InertColorSlider {
public:
    explicit FakeSliders(CallList& calls) : calls_(calls) {}
    void SetHudScalePercent(int percent) override { calls_.Add("sliders.SetHudScalePercent " + std::to_string(percent)); }
    void SetChannels(const std::vector<int>& channels) override {
        std::string text = "sliders.SetChannels";
        // Appends each channel after a space in the given order: {4, 2} gives "sliders.SetChannels
        // 4 2", and an empty list gives the bare name.
        for (int channel : channels) text += " " + std::to_string(channel);
        calls_.Add(text);
    }
    void SetColorSynchronizationStatus(bool pending, std::string_view text) override {
        calls_.Add("sliders.color " + Status(pending, text));
    }

private:
    CallList& calls_;
};

// A command sink that accepts or refuses with a fixed answer and keeps what it accepted.
class FakeCommandSink : public BriselCommandSink {
public:
    // Any value other than kBriselEnqueueAccepted is handed straight back and nothing is kept, so
    // a refused request leaves accepted untouched.
    int answer = kBriselEnqueueAccepted;
    std::vector<BriselPluginRequest> accepted;
    int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override {
        if (answer != kBriselEnqueueAccepted) return answer;
        accepted.push_back(request);
        // Overwrites the stored copy's seq with its 1-based position, so the first accepted
        // request gets 1 and the second gets 2, and refusals use up no number.
        accepted.back().seq = accepted.size();
        // seqOut is optional; when it is given it receives the same number that was written into
        // the stored copy.
        if (seqOut != nullptr) *seqOut = accepted.size();
        return answer;
    }
};

}  // namespace brisel::test
