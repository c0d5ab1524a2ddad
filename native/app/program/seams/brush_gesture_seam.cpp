/*
 * Wraps the brush gesture controller and the brush parameter HUD behind the seam interfaces, so
 * the run function reaches them only through BrushGestures and BrushParameterDisplay. Each adapter
 * keeps a reference and passes every call straight through with the same arguments, moving
 * std::function handlers instead of copying them. The two factories are the only way out of the
 * anonymous namespace and return the adapters as owning pointers to the interface, while the
 * wrapped objects stay owned by whoever passed them in.
 */
#include "native/app/program/seams/brush_gesture_seam.h"

#include "native/input/brush_gesture_controller.h"
#include "native/input/brush_parameter_hud.h"

namespace brisel::seam {
namespace {

class BrushGesturesAdapter final : public BrushGestures {
public:
    explicit BrushGesturesAdapter(BriselBrushGestureController& gestures) : gestures_(gestures) {}
    void HandleInputEvent(const BriselInputEvent& event) override { gestures_.HandleInputEvent(event); }
    void Track(POINT cursor, bool force) override { gestures_.Track(cursor, force); }
    void Revalidate() override { gestures_.Revalidate(); }
    void Cancel() override { gestures_.Cancel(); }
    void CancelIfActive() override { gestures_.CancelIfActive(); }
    void ResumeAfterStateRead(std::uint64_t sessionKey, POINT cursor) override {
        gestures_.ResumeAfterStateRead(sessionKey, cursor);
    }
    void AbandonStateRead() override { gestures_.AbandonStateRead(); }
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) override {
        gestures_.ApplyBrushStateSnapshot(snapshot);
    }
    // The controller's answer comes back unchanged, so the caller learns from it whether the
    // completion was the gesture's.
    bool HandleOperationResult(const BriselOperationResult& result) override {
        return gestures_.HandleOperationResult(result);
    }
    void SetErrorReporter(std::function<void(std::string_view)> reporter) override {
        gestures_.SetErrorReporter(std::move(reporter));
    }

private:
    // A reference, not a copy: destroying the adapter leaves the controller itself untouched.
    BriselBrushGestureController& gestures_;
};

class BrushParameterDisplayAdapter final : public BrushParameterDisplay {
public:
    explicit BrushParameterDisplayAdapter(BriselBrushParameterHud& hud) : hud_(hud) {}
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) override { hud_.ApplyBrushStateSnapshot(snapshot); }
    void SetBrushSynchronizationStatus(bool pending, std::string_view text) override {
        hud_.SetBrushSynchronizationStatus(pending, text);
    }
    void SetPresentationChangeHandler(std::function<void()> handler) override {
        hud_.SetPresentationChangeHandler(std::move(handler));
    }

private:
    // Held by reference like the controller above, so the adapter never destroys the HUD.
    BriselBrushParameterHud& hud_;
};

}  // namespace

std::unique_ptr<BrushGestures> AdaptBrushGestures(BriselBrushGestureController& gestures) {
    return std::make_unique<BrushGesturesAdapter>(gestures);
}

std::unique_ptr<BrushParameterDisplay> AdaptBrushParameterDisplay(BriselBrushParameterHud& hud) {
    return std::make_unique<BrushParameterDisplayAdapter>(hud);
}

}  // namespace brisel::seam
