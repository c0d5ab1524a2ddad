#pragma once
// Turns the brush gesture of the input controller into a brush change in Photoshop: key down
// arms (and asks for a fresh brush state), pointer travel drags the display, key up commits.
// While the size key is held the left button switches to the angle and the right one to the
// opacity. Every path ends idle with the display hidden and the pointer restored. UI thread only.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include "native/bridge/plugin_request.h"
#include "native/input/input_event.h"

namespace brisel {

struct BriselBrushStateSnapshot;
class BriselBrushParameterHud;
class BriselSliderHudCursorWindow;
class BriselProtocolRuntimeServer;

class BriselBrushGestureController {
public:
    enum State : int { kIdle = 0, kArmed = 1, kDragging = 2, kPaused = 3 };

    BriselBrushGestureController(BriselBrushParameterHud* display, BriselSliderHudCursorWindow* cursorWindow,
                                 BriselProtocolRuntimeServer* server);
    ~BriselBrushGestureController();
    BriselBrushGestureController(const BriselBrushGestureController&) = delete;
    BriselBrushGestureController& operator=(const BriselBrushGestureController&) = delete;

    void SetErrorReporter(std::function<void(std::string_view)> reporter);
    void SetGestureEndedHandler(std::function<void(std::uint64_t)> handler) { gestureEnded_ = std::move(handler); }
    void SetStateReadRequester(std::function<bool(std::uint64_t*)> requester) { requestStateRead_ = std::move(requester); }

    void HandleInputEvent(const BriselInputEvent& event);
    void ResumeAfterStateRead(std::uint64_t sessionKey, POINT cursor);
    void AbandonStateRead();
    void Track(POINT cursor, bool force);
    void CancelIfActive();
    void Cancel();
    void Revalidate();
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot);
    bool HandleOperationResult(const BriselOperationResult& result);

    int GetState() const { return state_; }
    std::uint64_t SessionKey() const { return sessionKey_; }
    std::uint64_t PendingStateReadId() const { return pendingStateReadId_; }

private:
    int EffectiveMode() const;
    bool BeginDrag(POINT point);
    void Drag(POINT point);
    void HandleKey(const BriselInputEvent& event);
    void HandlePointer(const BriselInputEvent& event);
    bool Connected() const;

    BriselBrushParameterHud* display_;
    BriselSliderHudCursorWindow* cursorWindow_;
    BriselProtocolRuntimeServer* server_;
    HWND gestureRootWindow_ = nullptr;
    int state_ = kIdle;
    std::uint64_t sessionKey_ = 0;
    int keyMode_ = 1;
    UINT activeButton_ = 0;
    UINT pendingButton_ = 0;
    POINT anchor_{};
    std::uint64_t pendingStateReadId_ = 0;
    std::function<void(std::uint64_t)> gestureEnded_;
    std::function<void(std::string_view)> reportError_;
    std::function<bool(std::uint64_t*)> requestStateRead_;
};

}  // namespace brisel
