#pragma once
// What the run function's tick, dispatch and shutdown use of the brush gesture controller and of
// the brush parameter display it drives (adapters in brush_gesture_seam.cpp).

#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"
#include "native/input/input_event.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace brisel {
class BriselBrushGestureController;
class BriselBrushParameterHud;
}  // namespace brisel

namespace brisel::seam {

class BrushGestures {
public:
    virtual ~BrushGestures() = default;
    virtual void HandleInputEvent(const BriselInputEvent& event) = 0;
    virtual void Track(POINT cursor, bool force) = 0;
    virtual void Revalidate() = 0;
    virtual void Cancel() = 0;
    virtual void CancelIfActive() = 0;
    virtual void ResumeAfterStateRead(std::uint64_t sessionKey, POINT cursor) = 0;
    virtual void AbandonStateRead() = 0;
    virtual void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) = 0;
    // True when the completion belonged to the gesture.
    virtual bool HandleOperationResult(const BriselOperationResult& result) = 0;
    virtual void SetErrorReporter(std::function<void(std::string_view)> reporter) = 0;
};

// The brush parameter display (size, opacity and angle dials).
class BrushParameterDisplay {
public:
    virtual ~BrushParameterDisplay() = default;
    virtual void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) = 0;
    virtual void SetBrushSynchronizationStatus(bool pending, std::string_view text) = 0;
    virtual void SetPresentationChangeHandler(std::function<void()> handler) = 0;
};

// Each forwards to its object, which must outlive the adapter.
std::unique_ptr<BrushGestures> AdaptBrushGestures(BriselBrushGestureController& gestures);
std::unique_ptr<BrushParameterDisplay> AdaptBrushParameterDisplay(BriselBrushParameterHud& hud);

}  // namespace brisel::seam
