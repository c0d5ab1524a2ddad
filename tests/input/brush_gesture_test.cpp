// The brush gesture end to end inside one process: controller, display, cursor window and a fake
// command sink, with the display drawn on the layered-window path under Wine.
#include "native/input/brush_gesture_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "native/bridge/command_queue.h"
#include "native/bridge/protocol_runtime_server.h"
#include "native/bridge/snapshot_records.h"
#include "native/input/brush_parameter_hud.h"
#include "native/input/global_input_controller.h"
#include "native/input/slider_hud_cursor_window.h"
#include "tests/input/fake_input_environment.h"
#include "tests/stand_ins/plugin_client/plugin_client.h"
#include "tests/support/test_support.h"
#include "tests/support/window_inspector_support.h"

namespace brisel {
namespace {

// Stands in for the plug-in command queue. Accepted requests are kept in arrival order so tests
// can check their types and values. With `refuse` set, every request is turned down with
// kBriselEnqueueInvalid and nothing is recorded, which lets a test fail a preview or a commit at a
// chosen moment.
class FakeSink : public BriselCommandSink {
public:
    int Enqueue(const BriselPluginRequest& request, std::uint64_t*) override {
        if (refuse) return kBriselEnqueueInvalid;
        requests.push_back(request);
        return 0;
    }
    std::vector<BriselPluginRequest> requests;
    // Read on each call, so a test can flip it in the middle of a gesture, for example after the
    // previews have gone through but before the key-up sends its commit.
    bool refuse = false;
};

// The session the tests' key and pointer events carry. The gesture-ended handler is expected to
// report this same value back.
constexpr std::uint64_t kSession = 7;
// The extended-style bits both gesture windows must carry. Checks mask with these bits and
// compare, so any other bits the windows have are allowed.
constexpr LONG_PTR kDisplayStyles = WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

// Both windows are created but never shown. Their class names, titles and styles are read back
// straight from the system, and each must still be hidden right after Create.
TEST(BrushGestureWindows, ClassesTitlesAndStyles) {
    BriselBrushParameterHud display;
    BriselSliderHudCursorWindow cursor;
    ASSERT_EQ(display.Create(::GetModuleHandleW(nullptr)), S_OK);
    ASSERT_EQ(cursor.Create(::GetModuleHandleW(nullptr)), S_OK);
    const struct {
        HWND window;
        const wchar_t* className;
        const wchar_t* title;
    } windows[] = {{display.GetHwnd(), L"BriselSliderHudWindow", L"Brisel Brush Parameter HUD"},
                   {cursor.GetHwnd(), L"BriselSliderHudCursorWindow", L"Brisel Brush Size Cursor Owner"}};
    for (const auto& w : windows) {
        wchar_t text[128] = {};
        ::GetClassNameW(w.window, text, 128);
        EXPECT_STREQ(text, w.className);
        ::GetWindowTextW(w.window, text, 128);
        EXPECT_STREQ(text, w.title);
        EXPECT_EQ(::GetWindowLongPtrW(w.window, GWL_EXSTYLE) & kDisplayStyles, kDisplayStyles);
        EXPECT_EQ(::GetWindowLongPtrW(w.window, GWL_STYLE) & WS_POPUP, WS_POPUP);
        EXPECT_FALSE(::IsWindowVisible(w.window));
    }
}

// The start-up failure wait keeps its errors up until they are dismissed: a display whose set-up
// fails after its window exists must not post the quit that a graphics failure later would.
TEST(BrushGestureWindows, ASetUpFailureAfterTheWindowExistsPostsNoQuit) {
    // Removes any WM_QUIT left on this thread's queue beforehand, so the final peek can only find
    // a quit posted by this Create.
    MSG stale{};
    while (::PeekMessageW(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    BriselBrushParameterHud display;
    HWND seen = nullptr;
    // The factory runs after the display's window exists. It records that handle and then fails,
    // so the test can show the window was destroyed again and GetHwnd went back to null.
    display.Graphics().SetPresenterFactory([&](HWND window, UINT, UINT, std::unique_ptr<BriselHudPresenter>*) {
        seen = window;
        return DXGI_ERROR_DEVICE_REMOVED;
    });
    EXPECT_EQ(display.Create(::GetModuleHandleW(nullptr)), DXGI_ERROR_DEVICE_REMOVED);
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(::IsWindow(seen));
    EXPECT_EQ(display.GetHwnd(), nullptr);
    MSG quit{};
    EXPECT_FALSE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// Builds a gesture key event. Mode 1 (size) and kSession are the defaults, so most calls only give
// the message and point.
BriselInputEvent Key(UINT message, POINT point, int mode = 1, std::uint64_t session = kSession) {
    BriselInputEvent event;
    event.kind = kBriselEventBrushGestureKey;
    event.message = message;
    event.point = point;
    event.gestureMode = mode;
    event.gestureSession = session;
    return event;
}

// Pointer events carry no gesture mode. The tests set the mode only on key events, and the fields
// not set here keep BriselInputEvent's defaults.
BriselInputEvent Pointer(UINT message, POINT point, std::uint64_t session = kSession) {
    BriselInputEvent event;
    event.kind = kBriselEventBrushGesturePointer;
    event.message = message;
    event.point = point;
    event.gestureSession = session;
    return event;
}

class BrushGesture : public ::testing::Test {
protected:
    // COM is initialised before the windows are created and is released again in TearDown. The DPI
    // probe reads dpi_ on each call, so a test can change the DPI before a key-down. Assign gives
    // size 24, opacity 0.5, angle 10 and zoom 100, which the expected values in the tests below
    // are worked from. The controller has no server, so a key-down starts dragging at once.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(display_.Create(::GetModuleHandleW(nullptr)), S_OK);
        ASSERT_EQ(cursor_.Create(::GetModuleHandleW(nullptr)), S_OK);
        display_.SetCommandSink(&sink_);
        display_.SetDpiProbe([this](POINT) { return dpi_; });
        BriselBrushParameters& values = display_.Parameters();
        values.Assign(24, 0.5, 1, 1, 10, 100, BriselBrushAvailability{true, true, true, true, true});
        controller_ = std::make_unique<BriselBrushGestureController>(&display_, &cursor_, nullptr);
        controller_->SetErrorReporter([this](std::string_view text) { errors_.emplace_back(text); });
        controller_->SetGestureEndedHandler([this](std::uint64_t session) { ended_.push_back(session); });
    }
    // The controller is destroyed before messages are drained. Any message it or the windows
    // posted while shutting down is then removed rather than left for the next test.
    void TearDown() override {
        controller_.reset();
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        ::CoUninitialize();
    }

    // The request types in the order the sink accepted them. Comparing whole vectors checks both
    // which requests were sent and their order.
    std::vector<std::int32_t> Types() const {
        std::vector<std::int32_t> types;
        for (const auto& request : sink_.requests) types.push_back(request.type);
        return types;
    }

    UINT dpi_ = 96;
    FakeSink sink_;
    BriselBrushParameterHud display_;
    BriselSliderHudCursorWindow cursor_;
    std::unique_ptr<BriselBrushGestureController> controller_;
    std::vector<std::string> errors_;
    std::vector<std::uint64_t> ended_;
};

// A move to 420 and then to 500 leaves 100 pixels from the start. Only the second move sets the
// final size, and the key-up sends that size as the one and only request.
TEST_F(BrushGesture, SizeDragShowsTheCircleAndCommitsOnceOnRelease) {
    const POINT start{400, 300};
    controller_->HandleInputEvent(Key(WM_KEYDOWN, start));
    ASSERT_EQ(controller_->GetState(), BriselBrushGestureController::kDragging) << (errors_.empty() ? "" : errors_[0]);
    EXPECT_TRUE(cursor_.IsHolding());
    controller_->HandleInputEvent(Pointer(WM_MOUSEMOVE, POINT{420, 300}));
    controller_->HandleInputEvent(Pointer(WM_MOUSEMOVE, POINT{500, 300}));
    EXPECT_TRUE(sink_.requests.empty()) << "sizes are never previewed";
    ASSERT_TRUE(::IsWindowVisible(display_.GetHwnd()));
    RECT shown{};
    ::GetWindowRect(display_.GetHwnd(), &shown);
    EXPECT_EQ((shown.left + shown.right) / 2, start.x) << "the circle stays around the start point";
    EXPECT_EQ((shown.top + shown.bottom) / 2, start.y);
    EXPECT_EQ(::GetWindowLongPtrW(display_.GetHwnd(), GWL_EXSTYLE) & kDisplayStyles, kDisplayStyles);
    // 199 pixels across: the ring passes 99.5 pixels right of the start point.
    test::ScreenCapture capture;
    ASSERT_TRUE(test::CaptureScreen(shown, &capture));
    test::SavePng(capture, test::SiblingPath(L"brush_gesture_size.png"));
    // Row start.y and column start.x + 99, both relative to the window's top-left corner, inside
    // the captured pixels. That point lies on the ring's right edge.
    EXPECT_EQ(capture.pixels[(start.y - shown.top) * capture.width + (start.x + 99 - shown.left)] & 0xFFFFFFu, 0xFFB219u);

    controller_->HandleInputEvent(Key(WM_KEYUP, POINT{500, 300}));
    ASSERT_EQ(Types(), std::vector<std::int32_t>{kBriselRequestBrushSizeCommit});
    // 100 pixels at gain 1.75 and zoom 100 %: 24 + 175.
    EXPECT_EQ(sink_.requests[0].value, 199.0);
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
    EXPECT_FALSE(::IsWindowVisible(display_.GetHwnd()));
    EXPECT_FALSE(cursor_.IsHolding());
    EXPECT_EQ(ended_, std::vector<std::uint64_t>{kSession});
}

// Each mode runs two gestures. The first is a press and release with no movement. The second moves
// and is then cancelled. Neither may commit, while the second may still have sent previews.
TEST_F(BrushGesture, UnchangedValuesAndCancelSendNoCommit) {
    for (int mode : {1, 2, 5}) {
        SCOPED_TRACE(mode);
        controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}, mode));
        controller_->HandleInputEvent(Key(WM_KEYUP, POINT{400, 300}, mode));
        controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}, mode));
        controller_->HandleInputEvent(Pointer(WM_MOUSEMOVE, POINT{460, 240}));
        const size_t previews = sink_.requests.size();
        controller_->HandleInputEvent(Key(kBriselCancelMessage, POINT{460, 240}, mode));
        EXPECT_EQ(sink_.requests.size(), previews);
        // An odd request type is treated as a commit here, in line with the preview-then-commit
        // pairing checked further down.
        for (const auto& request : sink_.requests) EXPECT_FALSE(request.type % 2 == 1) << "no commit";
        EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
        sink_.requests.clear();
        display_.Parameters().Assign(24, 0.5, 1, 1, 10, 100, BriselBrushAvailability{true, true, true, true, true});
    }
    // Two gestures in each of three modes: six ended-handler calls, one for every press.
    EXPECT_EQ(ended_.size(), 6u);
}

struct ConversionCase {
    int mode;
    UINT dpi;
    POINT to;
    std::int32_t previewType;
    double value;
};

// Each case moves twice to the same point. The second move changes nothing, so exactly one preview
// is expected, followed by the commit. The commit type is the preview type plus one and carries
// the same value. A DPI of 144 scales the distance by 1.5, so 60 pixels count as 40.
TEST_F(BrushGesture, OpacityAndAngleFollowDevicePixelsScaledByDpi) {
    const ConversionCase cases[] = {
        {2, 96, {460, 300}, kBriselRequestBrushOpacityPreview, 0.8},   // 60 px: +30 %
        {2, 144, {460, 300}, kBriselRequestBrushOpacityPreview, 0.7},  // 60 px at 1.5x: +20 %
        {2, 96, {0, 300}, kBriselRequestBrushOpacityPreview, 0.0},     // clamped
        {5, 96, {400, 270}, kBriselRequestBrushAnglePreview, 40.0},    // up 30 px: +30 degrees
        {5, 144, {400, 270}, kBriselRequestBrushAnglePreview, 30.0},   // up 30 px at 1.5x: +20 degrees
        {5, 96, {400, 110}, kBriselRequestBrushAnglePreview, -160.0},  // 10 + 190 degrees wraps past 180
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.dpi));
        dpi_ = c.dpi;
        // Parameters are set again each round, because the previous round's commit changed the
        // values this round starts from.
        display_.Parameters().Assign(24, 0.5, 1, 1, 10, 100, BriselBrushAvailability{true, true, true, true, true});
        sink_.requests.clear();
        controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}, c.mode));
        ASSERT_EQ(controller_->GetState(), BriselBrushGestureController::kDragging);
        EXPECT_EQ(::IsWindowVisible(display_.GetHwnd()) != FALSE, c.mode == 2) << "only opacity shows a window";
        EXPECT_EQ(cursor_.IsHolding(), c.mode == 2) << "the angle keeps the normal pointer";
        controller_->HandleInputEvent(Pointer(WM_MOUSEMOVE, c.to));
        controller_->HandleInputEvent(Pointer(WM_MOUSEMOVE, c.to));
        controller_->HandleInputEvent(Key(WM_KEYUP, c.to, c.mode));
        ASSERT_EQ(sink_.requests.size(), 2u) << "one preview per change, then one commit";
        EXPECT_EQ(sink_.requests[0].type, c.previewType);
        EXPECT_NEAR(sink_.requests[0].value, c.value, 1e-9);
        EXPECT_EQ(sink_.requests[1].type, c.previewType + 1);
        EXPECT_NEAR(sink_.requests[1].value, c.value, 1e-9);
    }
}

TEST_F(BrushGesture, OpacityDialShowsThePercentageOnScreen) {
    controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{300, 200}, 2));
    ASSERT_EQ(controller_->GetState(), BriselBrushGestureController::kDragging);
    std::vector<std::uint32_t> pixels;
    ASSERT_EQ(display_.Graphics().Presenter()->ReadFramePixels(&pixels), S_OK);
    RECT shown{};
    ::GetWindowRect(display_.GetHwnd(), &shown);
    EXPECT_EQ(shown.right - shown.left, 64);
    EXPECT_EQ(pixels.size(), 64u * 64u);
    // Centre row, column 4 versus column 60: points just inside the left and right sides of the
    // ring. At 50 % they are expected to differ, one in the arc colour and one in the plain ring
    // colour.
    EXPECT_EQ(pixels[32 * 64 + 32 - 29 + 1], 0xFFFFB219u) << "half the ring is the arc at 50 %";
    EXPECT_EQ(pixels[32 * 64 + 32 + 29 - 1], 0xFF63666Eu) << "the other half is the plain ring";
}

// A DPI of 0 makes the key-down fail before any value is changed. The gesture still reports its
// end, so whoever started it can release its session.
TEST_F(BrushGesture, ZeroDpiFailsTheGestureBeforeAnyValueChanges) {
    dpi_ = 0;
    controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}, 2));
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
    EXPECT_EQ(errors_, std::vector<std::string>{"Cannot determine the brush gesture display DPI."});
    EXPECT_TRUE(sink_.requests.empty());
    EXPECT_EQ(ended_, std::vector<std::uint64_t>{kSession});
}

// A 40-pixel size drag is committed as 94 (24 + 40 × 1.75) when the left button switches to angle.
// The 10-pixel move up then turns 10 degrees to 20. Releasing the left button pauses the gesture.
// The right button switches to opacity and nothing there changes, so no opacity request is sent.
TEST_F(BrushGesture, ButtonsSwitchFromSizeToAngleAndOpacity) {
    controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}));
    controller_->HandleInputEvent(Pointer(WM_MOUSEMOVE, POINT{440, 300}));
    controller_->HandleInputEvent(Pointer(WM_LBUTTONDOWN, POINT{440, 300}));
    EXPECT_EQ(display_.Mode(), 5);
    EXPECT_FALSE(cursor_.IsHolding()) << "angle shows the normal pointer";
    controller_->HandleInputEvent(Pointer(WM_MOUSEMOVE, POINT{440, 290}));
    controller_->HandleInputEvent(Pointer(WM_LBUTTONUP, POINT{440, 290}));
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kPaused);
    controller_->HandleInputEvent(Pointer(WM_RBUTTONDOWN, POINT{440, 290}));
    EXPECT_EQ(display_.Mode(), 2);
    EXPECT_TRUE(cursor_.IsHolding());
    controller_->HandleInputEvent(Key(WM_KEYUP, POINT{440, 290}));
    EXPECT_EQ(Types(), (std::vector<std::int32_t>{kBriselRequestBrushSizeCommit, kBriselRequestBrushAnglePreview,
                                                  kBriselRequestBrushAngleCommit}));
    EXPECT_EQ(sink_.requests[0].value, 94.0);  // 24 + 40 x 1.75
    EXPECT_EQ(sink_.requests[2].value, 20.0);
}

// Angle mode starts dragging right away. The key-up's session does not match, so it is ignored.
// The refused preview for the 20-pixel move up then ends the drag with its error text.
TEST_F(BrushGesture, KeyUpOfAnotherSessionAndFailedPreviewsAreHandled) {
    controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}, 5));
    controller_->HandleInputEvent(Key(WM_KEYUP, POINT{400, 300}, 5, kSession + 1));
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kDragging) << "a stale key-up is ignored";
    sink_.refuse = true;
    controller_->HandleInputEvent(Pointer(WM_MOUSEMOVE, POINT{400, 280}));
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
    EXPECT_EQ(errors_, std::vector<std::string>{"Could not queue the Photoshop brush preview."});
}

// Previews are accepted, then the final commit is refused at the key-up. Each mode must report the
// change error and end hidden and idle. Each round begins again with refuse cleared and the same
// starting values.
TEST_F(BrushGesture, ARefusedFinalValueTellsThePainter) {
    for (int mode : {1, 2, 5}) {
        SCOPED_TRACE(mode);
        sink_.refuse = false;
        errors_.clear();
        display_.Parameters().Assign(24, 0.5, 1, 1, 10, 100, BriselBrushAvailability{true, true, true, true, true});
        controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}, mode));
        controller_->HandleInputEvent(Pointer(WM_MOUSEMOVE, POINT{460, 240}));
        ASSERT_EQ(controller_->GetState(), BriselBrushGestureController::kDragging);
        sink_.refuse = true;
        controller_->HandleInputEvent(Key(WM_KEYUP, POINT{460, 240}, mode));
        EXPECT_EQ(errors_, std::vector<std::string>{"Could not queue the Photoshop brush change."});
        EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
        EXPECT_FALSE(::IsWindowVisible(display_.GetHwnd()));
    }
}

// A snapshot with a document, every value marked available and read version 1. Cases take one
// field away to test how the controller handles missing values.
BriselBrushStateSnapshot Brush(double size, double opacity, double angle, double zoom) {
    BriselBrushStateSnapshot snapshot;
    snapshot.documentAvailable = true;
    snapshot.toolRef = "paintbrushTool";
    snapshot.sizePx = size;
    snapshot.opacity = opacity;
    snapshot.flow = 1;
    snapshot.hardness = 1;
    snapshot.angle = angle;
    snapshot.zoom = zoom;
    snapshot.sizeAvailable = snapshot.opacityAvailable = snapshot.flowAvailable = snapshot.hardnessAvailable =
        snapshot.angleAvailable = true;
    snapshot.readVersion = 1;
    return snapshot;
}

// Angle 200 is wrapped to −160, and the 40-pixel size at zoom 200 is drawn 80 pixels across.
// During the opacity drag, 40 pixels right add 20 % to the snapshot's 0.3, giving 0.5. A snapshot
// that arrives mid-drag must not change that, nor the size.
TEST_F(BrushGesture, SnapshotsSetTheValuesBetweenGesturesAndNeverDuringOne) {
    controller_->ApplyBrushStateSnapshot(Brush(40, 0.3, 200, 200));
    const BriselBrushParameters& values = display_.Parameters();
    EXPECT_EQ(values.size, 40.0);
    EXPECT_EQ(values.opacity, 0.3);
    EXPECT_EQ(values.angle, -160.0) << "wrapped into [-180, 180)";
    EXPECT_EQ(values.ScreenDiameter(), 80.0) << "40 pixels at 200 %";

    controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}, 2));
    controller_->HandleInputEvent(Pointer(WM_MOUSEMOVE, POINT{440, 300}));
    controller_->ApplyBrushStateSnapshot(Brush(50, 0.9, 0, 100));
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kDragging);
    EXPECT_NEAR(values.opacity, 0.5, 1e-9) << "the drag keeps its own value";
    EXPECT_EQ(values.size, 40.0);
    controller_->HandleInputEvent(Key(WM_KEYUP, POINT{440, 300}, 2));
    ASSERT_EQ(Types(), (std::vector<std::int32_t>{kBriselRequestBrushOpacityPreview, kBriselRequestBrushOpacityCommit}));
    EXPECT_NEAR(sink_.requests[1].value, 0.5, 1e-9);
    controller_->ApplyBrushStateSnapshot(Brush(50, 0.9, 0, 100));
    EXPECT_EQ(values.size, 50.0) << "after the gesture the snapshot applies";
}

// Each case starts a drag and then applies a snapshot. `keeps` says whether the gesture must
// survive it: losing angle during an opacity drag is harmless, while losing opacity or the
// document ends the gesture with no commit. Default-constructed snapshots stand for the
// no-document cases.
TEST_F(BrushGesture, SnapshotsWithoutTheKindOrTheDocumentEndTheGestureWithoutCommit) {
    BriselBrushStateSnapshot no_opacity = Brush(24, 0.5, 0, 100);
    no_opacity.opacityAvailable = false;
    BriselBrushStateSnapshot no_angle = no_opacity;
    no_angle.opacityAvailable = true;
    no_angle.angleAvailable = false;
    const struct {
        const char* name;
        int mode;
        BriselBrushStateSnapshot snapshot;
        bool keeps;
    } cases[] = {
        {"opacity gone", 2, no_opacity, false},
        {"angle gone during opacity", 2, no_angle, true},
        {"no document", 1, BriselBrushStateSnapshot{}, false},
        {"no document while paused", 1, BriselBrushStateSnapshot{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        display_.Parameters().Assign(24, 0.5, 1, 1, 10, 100, BriselBrushAvailability{true, true, true, true, true});
        sink_.requests.clear();
        ended_.clear();
        controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}, c.mode));
        controller_->HandleInputEvent(Pointer(WM_MOUSEMOVE, POINT{420, 300}));
        // The paused variant first switches to opacity with the right button and releases it. This
        // checks that a paused gesture also ends on a no-document snapshot.
        if (std::string(c.name).find("paused") != std::string::npos) {
            controller_->HandleInputEvent(Pointer(WM_RBUTTONDOWN, POINT{420, 300}));
            controller_->HandleInputEvent(Pointer(WM_RBUTTONUP, POINT{420, 300}));
            ASSERT_EQ(controller_->GetState(), BriselBrushGestureController::kPaused);
        }
        const size_t sent = sink_.requests.size();
        controller_->ApplyBrushStateSnapshot(c.snapshot);
        EXPECT_EQ(controller_->GetState() != BriselBrushGestureController::kIdle, c.keeps);
        // A gesture that survives is cancelled, so the next case starts from idle.
        if (c.keeps) {
            controller_->HandleInputEvent(Key(kBriselCancelMessage, POINT{420, 300}, c.mode));
            continue;
        }
        EXPECT_EQ(ended_, std::vector<std::uint64_t>{kSession});
        EXPECT_EQ(sink_.requests.size(), sent) << "nothing is committed";
        EXPECT_FALSE(::IsWindowVisible(display_.GetHwnd()));
        EXPECT_FALSE(cursor_.IsHolding());
        controller_->HandleInputEvent(Key(WM_KEYUP, POINT{420, 300}, c.mode));
        EXPECT_EQ(sink_.requests.size(), sent) << "a late key-up commits nothing either";
    }
    // The last snapshot applied had no document, so the display refuses to show mode 1.
    EXPECT_FALSE(display_.CanShow(1)) << "without a document nothing can be shown";
}

// The real input controller in front of the gesture, on a fake desktop with Photoshop in front.
struct ControllerInFront {
    // Members are built in declaration order (gesture, env, input), so env already exists when
    // input takes it. The fake host's process id 4242 matches the one given to
    // SetPhotoshopProcessId, which puts the host in front. The ended handler passes each finished
    // session back to the input controller.
    explicit ControllerInFront(BriselBrushGestureController& gesture) : gesture(gesture), input(env) {
        env.windows[kHost] = test::FakeWindow{nullptr, true, true, 4242, L"Photoshop", {}};
        env.foreground = kHost;
        env.cursor = POINT{400, 300};
        input.SetPhotoshopProcessId(4242);
        input.SetShortcutsEnabled(true);
        input.RefreshForeground();
        gesture.SetGestureEndedHandler([this](std::uint64_t session) { input.EndBrushGesture(session); });
    }
    // Passes every event the input controller has queued to the gesture in arrival order, standing
    // in for the idle tick that drains the queue.
    void Deliver() {
        BriselInputEvent event;
        while (input.TakeInputEvent(&event)) gesture.HandleInputEvent(event);
    }

    // A made-up handle, used only as the host's key in the fake window table and as the foreground
    // window. No real window has it.
    static inline const HWND kHost = reinterpret_cast<HWND>(0x1000);
    BriselBrushGestureController& gesture;
    test::FakeInputEnvironment env;
    BriselGlobalInputController input;
};

// The events of the real input controller carry the gesture session in their own field; the
// gesture must follow it and hand it back when it ends, or the controller's gesture stays live.
TEST_F(BrushGesture, FollowsTheInputControllersGestureSessionAndEndsIt) {
    ControllerInFront front(*controller_);
    BriselGlobalInputController& input = front.input;
    const auto deliver = [&] { front.Deliver(); };

    // A second round only starts dragging if the first round's session was handed back. Otherwise
    // the input controller would still count a gesture as running.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(input.HandleKeyboardHook('S', WM_KEYDOWN));
        deliver();
        ASSERT_EQ(controller_->GetState(), BriselBrushGestureController::kDragging);
        EXPECT_NE(controller_->SessionKey(), 0u);
        EXPECT_EQ(controller_->SessionKey(), input.BrushGestureSession());
        input.HandleKeyboardHook('S', WM_KEYUP);
        deliver();
        EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
        EXPECT_FALSE(input.IsBrushGestureActive()) << "the ended session is handed back";
    }
}

// A release lost to a desktop switch (lock screen, secure desktop) or to hooks the system removed
// for their time-out (the old hooks cannot be unhooked when they are renewed after a tick long on
// both sides of its poll): the drag ends without its commit, the pointer shows again, and the next
// press and release of the key commit nothing of the old drag.
TEST_F(BrushGesture, ALostReleaseMidDragEndsTheSizeGestureWithoutItsCommit) {
    // Each cause takes an input controller that has hooks installed and a drag already running,
    // and loses the key release in a different way.
    const struct {
        const char* name;
        std::function<void(BriselGlobalInputController&, test::FakeInputEnvironment&)> loseRelease;
    } causes[] = {
        {"desktop switch",
         [](BriselGlobalInputController& input, test::FakeInputEnvironment& env) {
             ++env.desktopSwitches;
             input.Poll();
         }},
        {"hooks timed out",
         [](BriselGlobalInputController& input, test::FakeInputEnvironment& env) {
             // The clock moves 300 in two steps of 150 against a timeout of 200. The hook list is
             // cleared in between, and exactly one renewal is expected.
             input.Poll();
             env.tick += 150;
             input.Poll();
             env.installedHooks.clear();
             env.tick += 150;
             input.Poll();
             EXPECT_EQ(input.HookRenewals(), 1u);
         }},
    };
    for (const auto& cause : causes) {
        SCOPED_TRACE(cause.name);
        ControllerInFront front(*controller_);
        BriselGlobalInputController& input = front.input;
        test::FakeInputEnvironment& env = front.env;
        const auto deliver = [&] { front.Deliver(); };
        // Set before InstallHooks, so the installed hooks use this timeout.
        env.hookTimeout = 200;
        ASSERT_TRUE(input.InstallHooks());

        ASSERT_TRUE(input.HandleKeyboardHook('S', WM_KEYDOWN));
        deliver();
        MSLLHOOKSTRUCT move{};
        move.pt = POINT{500, 300};
        input.HandleMouseHook(WM_MOUSEMOVE, move);
        deliver();
        ASSERT_EQ(controller_->GetState(), BriselBrushGestureController::kDragging);
        ASSERT_TRUE(cursor_.IsHolding());

        cause.loseRelease(input, env);
        deliver();
        EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
        EXPECT_FALSE(cursor_.IsHolding()) << "the pointer shows again";
        EXPECT_FALSE(::IsWindowVisible(display_.GetHwnd()));
        EXPECT_FALSE(input.IsBrushGestureActive());

        // A fresh press and release after the loss must commit nothing. Types() then covers both
        // the lost drag and the new one.
        ASSERT_TRUE(input.HandleKeyboardHook('S', WM_KEYDOWN));
        deliver();
        input.HandleKeyboardHook('S', WM_KEYUP);
        deliver();
        EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
        EXPECT_TRUE(Types().empty()) << "nothing of the lost drag is committed";
    }
}

// With no read pending, a result with sequence 0 is not claimed. Once an angle drag runs, a failed
// angle-preview result is still not claimed (false) but ends the drag all the same.
TEST_F(BrushGesture, AwaitedStateReadFailureEndsTheGestureWithItsText) {
    BriselOperationResult result;
    result.seq = 0;
    EXPECT_FALSE(controller_->HandleOperationResult(result));
    controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}, 5));
    result.kind = kBriselRequestBrushAnglePreview;
    result.status = kBriselOperationFailed;
    EXPECT_FALSE(controller_->HandleOperationResult(result));
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle) << "a failed brush request ends the drag";
}

// A key down asks Photoshop for its brush first: the gesture waits armed for that read, with a
// connected plug-in behind the protocol server.
class BrushGestureWaitingForState : public BrushGesture {
protected:
    static constexpr std::uint64_t kReadId = 41;

    // The base SetUp built a controller with no server. It is replaced here by one bound to the
    // connected server, so the handlers are registered again. The client connects to the port
    // ListeningPort reports, and the loop waits up to five seconds for the server to see it. Every
    // read request gets kReadId, and readAccepted_ decides whether it succeeds.
    void SetUp() override {
        BrushGesture::SetUp();
        server_.SetAuthenticator([](SOCKET, std::string_view) { return true; });
        ASSERT_TRUE(server_.Start(0));
        const std::uint16_t port = server_.ListeningPort();
        ASSERT_TRUE(client_.Connect(false, port));
        ASSERT_TRUE(client_.Upgrade(test::PluginUpgradeRequest(port, 1)));
        const ULONGLONG deadline = ::GetTickCount64() + 5000;
        while (!server_.IsConnected() && ::GetTickCount64() < deadline) ::SwitchToThread();
        ASSERT_TRUE(server_.IsConnected());
        controller_ = std::make_unique<BriselBrushGestureController>(&display_, &cursor_, &server_);
        controller_->SetErrorReporter([this](std::string_view text) { errors_.emplace_back(text); });
        controller_->SetGestureEndedHandler([this](std::uint64_t session) { ended_.push_back(session); });
        controller_->SetStateReadRequester([this](std::uint64_t* id) {
            *id = kReadId;
            return readAccepted_;
        });
    }
    // The controller goes first, while the client and server it refers to still exist. The base
    // TearDown then drains messages and uninitialises COM.
    void TearDown() override {
        controller_.reset();
        client_.Close();
        server_.Stop();
        BrushGesture::TearDown();
    }

    // The key goes down and the gesture waits for its brush read.
    void Arm(int mode = 1) {
        controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}, mode));
        ASSERT_EQ(controller_->GetState(), BriselBrushGestureController::kArmed);
        ASSERT_EQ(controller_->PendingStateReadId(), kReadId);
    }

    // Declared before server_, so the queue is already built when server_ takes its address.
    BriselCommandQueue queue_{64, nullptr};
    BriselProtocolRuntimeServer server_{&queue_};
    test::PluginClient client_;
    bool readAccepted_ = true;
};

// Three presses: the read for the same session resumes into a drag, a read for another session
// ends the press, and abandoning the read ends it without any request. Finally, a read that cannot
// be requested ends the press at once.
TEST_F(BrushGestureWaitingForState, ResumesOnlyForItsOwnSessionAndAbandonsWithoutCommit) {
    Arm();
    controller_->ResumeAfterStateRead(kSession, POINT{420, 300});
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kDragging);
    EXPECT_EQ(controller_->PendingStateReadId(), 0u);
    controller_->Cancel();
    sink_.requests.clear();

    Arm();
    controller_->ResumeAfterStateRead(kSession + 1, POINT{420, 300});  // the read of another press
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);

    Arm();
    controller_->AbandonStateRead();
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
    EXPECT_EQ(controller_->PendingStateReadId(), 0u);
    EXPECT_TRUE(sink_.requests.empty()) << "nothing was dragged, nothing is committed";
    EXPECT_FALSE(::IsWindowVisible(display_.GetHwnd()));

    readAccepted_ = false;  // the read cannot be asked for: the press ends at once
    controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}));
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
}

// A button pressed while armed does not end the wait; it only chooses the mode used at resume. For
// the click case, press + 1 is the matching button-up message, so the gesture resumes paused in
// angle mode.
TEST_F(BrushGestureWaitingForState, AButtonPressedWhileWaitingPicksTheModeAtResume) {
    struct Case {
        const char* name;
        UINT press;
        bool releasedBeforeResume;
        int mode;
        int state;
    };
    const Case cases[] = {
        {"left held", WM_LBUTTONDOWN, false, kBriselBrushAngle, BriselBrushGestureController::kDragging},
        {"right held", WM_RBUTTONDOWN, false, kBriselBrushOpacity, BriselBrushGestureController::kDragging},
        {"left clicked", WM_LBUTTONDOWN, true, kBriselBrushAngle, BriselBrushGestureController::kPaused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arm();
        controller_->HandleInputEvent(Pointer(c.press, POINT{410, 300}));
        EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kArmed);
        if (c.releasedBeforeResume) controller_->HandleInputEvent(Pointer(c.press + 1, POINT{410, 300}));
        controller_->ResumeAfterStateRead(kSession, POINT{430, 300});
        EXPECT_EQ(controller_->GetState(), c.state);
        EXPECT_EQ(display_.Mode(), c.mode);
        controller_->Cancel();
    }
}

// After the client closes and the server sees it gone, the next Track ends the drag and hides the
// display. A later key-down with no plug-in also ends idle.
TEST_F(BrushGestureWaitingForState, ADisconnectEndsTheDragOnTheNextTrack) {
    Arm();
    controller_->ResumeAfterStateRead(kSession, POINT{420, 300});
    ASSERT_EQ(controller_->GetState(), BriselBrushGestureController::kDragging);
    client_.Close();
    const ULONGLONG deadline = ::GetTickCount64() + 5000;
    while (server_.IsConnected() && ::GetTickCount64() < deadline) ::SwitchToThread();
    ASSERT_FALSE(server_.IsConnected());
    controller_->Track(POINT{440, 300}, false);
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
    EXPECT_FALSE(::IsWindowVisible(display_.GetHwnd()));
    controller_->HandleInputEvent(Key(WM_KEYDOWN, POINT{400, 300}));  // no plug-in: no waiting
    EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
}

// A result for another sequence number is not claimed and leaves the wait armed. The read's own
// result is claimed and ends it. An empty message becomes the generic rejection text, and a closed
// connection adds a warning that the operation may already have run.
TEST_F(BrushGestureWaitingForState, AFailedReadEndsTheGestureWithItsText) {
    struct Case {
        std::int32_t status;
        std::string message;
        std::string error;
    };
    const Case cases[] = {
        {kBriselOperationFailed, "No document is open.", "No document is open."},
        {kBriselOperationFailed, "", "Photoshop rejected the brush operation."},
        {kBriselOperationConnectionClosed, "(connection closed)",
         "The Photoshop brush operation may have executed; check its current state before repeating it. "
         "(connection closed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        errors_.clear();
        Arm();
        BriselOperationResult result;
        result.seq = kReadId + 1;  // another request's result leaves the wait alone
        result.status = c.status;
        EXPECT_FALSE(controller_->HandleOperationResult(result));
        EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kArmed);
        result.seq = kReadId;
        result.message = c.message;
        EXPECT_TRUE(controller_->HandleOperationResult(result));
        EXPECT_EQ(controller_->GetState(), BriselBrushGestureController::kIdle);
        EXPECT_EQ(errors_, std::vector<std::string>{c.error});
    }
}

}  // namespace
}  // namespace brisel
