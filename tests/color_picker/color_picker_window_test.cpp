// The colour picker window on the desktop: its window, sizes, presentations, failure reporting and
// the pointer, keyboard and right-click interaction through the colour edit session.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "native/color_picker/color_picker_window.h"
#include "native/color_picker/wheel_shader_compiler.h"
#include "tests/color_picker/picker_test_support.h"

namespace brisel {
namespace {

using testing::ConnectedSession;

RECT WorkArea() {
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

POINT WorkCentre() {
    const RECT area = WorkArea();
    // Used as the invocation point for quick presentations and as the reference for the quick
    // offsets.
    return {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
}

SIZE WindowSize(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

POINT WindowCentre(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return {rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2};
}

// A WM_QUIT left in the thread's queue by a destroyed window; none when there is none.
bool TakeQuit(WPARAM* code) {
    MSG message{};
    // Every other message is dispatched so that queued work runs. The loop stops at the first
    // WM_QUIT and returns its exit code.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            *code = message.wParam;
            return true;
        }
        ::DispatchMessageW(&message);
    }
    return false;
}

class ColorPickerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two profiles are available but only oklch is visible, so a right-click has one other
        // profile to cycle to.
        profiles.pickerProfiles = {"oklch", "hsvSquare"};
        profiles.visiblePickerProfiles = {"oklch"};
        profiles.persistentVisiblePickerProfiles = {"oklch"};
        // The probe replaces the monitor DPI query, so each test sets both the reported DPI and
        // whether the query fails.
        picker.SetDpiProbe([this](POINT, UINT* value) {
            *value = dpi;
            return dpiResult;
        });
        picker.SetErrorReporter([this](std::string_view text) { errors.emplace_back(text); });
        picker.SetDiagnosticsHandler([this](std::string_view event, std::string_view detail) {
            diagnostics.emplace_back(event, detail);
        });
        // The session and the sink come from the ConnectedSession rig. Layout and profiles are set
        // before Create, and the colour is then pulled from the session.
        picker.SetColorEditSession(&rig.session);
        picker.SetCommandSink(&rig.sink);
        ASSERT_EQ(picker.UpdateLayout(layout, profiles), S_OK);
        ASSERT_EQ(picker.Create(::GetModuleHandleW(nullptr)), S_OK);
        picker.SyncColorFromSession();
    }
    void TearDown() override {
        WPARAM ignored = 0;
        // A failure test leaves a WM_QUIT in this thread's queue; draining it keeps it from
        // reaching the next test.
        TakeQuit(&ignored);
    }

    void PresentQuick() {
        // A quick presentation centred on the work area.
        picker.Present(kBriselPickerQuick, {WorkCentre(), true});
        ASSERT_TRUE(picker.IsShown());
    }

    UINT dpi = 96;
    HRESULT dpiResult = S_OK;
    std::vector<std::string> errors;
    std::vector<std::pair<std::string, std::string>> diagnostics;
    BriselPickerLayoutSettings layout;
    BriselPickerProfileProductSettings profiles;
    ConnectedSession rig;
    BriselColorPickerWindow picker;
};

TEST_F(ColorPickerWindowTest, IsAHiddenNonActivatingTopmostPopupUntilPresented) {
    HWND window = picker.GetHwnd();
    ASSERT_NE(window, nullptr);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    EXPECT_STREQ(name, L"BriselHudWindow");
    ::GetWindowTextW(window, name, 64);
    EXPECT_STREQ(name, L"Brisel");
    EXPECT_NE(static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)) & WS_POPUP, 0u);
    const DWORD extended = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
    // The window is never activated, is kept out of the taskbar and stays on top.
    const DWORD required = WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    EXPECT_EQ(extended & required, required);
    // Only the layered-window fallback adds its style.
    const bool layered = picker.Graphics().Presenter()->Backend() == BriselHudPresenterBackend::LayeredWindow;
    EXPECT_EQ((extended & WS_EX_LAYERED) != 0, layered);
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_EQ(picker.CurrentPresentation(), kBriselPickerHidden);

    PresentQuick();
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(picker.PresentedProfile(), kBriselPickerQuick);
    // Presenting must not take the foreground away from the current window.
    EXPECT_NE(::GetForegroundWindow(), window);
    picker.Hide();
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_EQ(picker.CurrentPresentation(), kBriselPickerHidden);
}

// Where the shaders do not compile (Wine), the runtime log says once, at creation, why the CPU
// renderer draws the fields, in the compiler's own words.
TEST_F(ColorPickerWindowTest, CreationLogsACompileFailureWithTheCompilersMessages) {
    const BriselWheelShaderCompilation& compiled = BriselWheelShaders();
    // The CPU colour field is used exactly when the wheel shaders failed to compile. On success no
    // diagnostic event is logged.
    EXPECT_EQ(picker.Graphics().UsesCpuColorField(), FAILED(compiled.result));
    if (SUCCEEDED(compiled.result)) {
        EXPECT_TRUE(diagnostics.empty());
        return;
    }
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].first, kBriselWheelShaderFailedEvent);
    ASSERT_FALSE(compiled.diagnostics.empty());
    // The detail starts with the HRESULT in hex and contains the compiler's diagnostics text.
    EXPECT_EQ(diagnostics[0].second.rfind("hr=0x", 0), 0u) << diagnostics[0].second;
    EXPECT_NE(diagnostics[0].second.find(compiled.diagnostics), std::string::npos) << diagnostics[0].second;
}

TEST_F(ColorPickerWindowTest, WindowSizeFollowsPickerCountAndMonitorDpi) {
    const RECT area = WorkArea();
    const double work_width = area.right - area.left;
    const double work_height = area.bottom - area.top;
    struct Case {
        std::vector<std::string> visible;
        UINT dpi;
        double width;
        double height;
    };
    // 648 pixels per picker at 96 DPI. 144 DPI is 1.5× that, giving 972. Three horizontal pickers
    // are 648 + 2 × 624 = 1896 wide.
    const Case cases[] = {
        {{"oklch"}, 96, 648, 648},
        {{"oklch"}, 144, 972, 972},
        {{"oklch", "hsvSquare", "oklchChroma"}, 96, 1896, 648},
        {{"oklch", "hsvSquare", "oklchChroma"}, 144, 2844, 972},
    };
    profiles.pickerProfiles = {"oklch", "hsvSquare", "oklchChroma"};
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.visible.size() << " pickers at " << test.dpi);
        profiles.visiblePickerProfiles = test.visible;
        dpi = test.dpi;
        ASSERT_EQ(picker.UpdateLayout(layout, profiles), S_OK);
        picker.Hide();
        PresentQuick();
        // A window larger than the work area shrinks to fit it.
        const double k = (std::min)({1.0, work_width / test.width, work_height / test.height});
        const SIZE size = WindowSize(picker.GetHwnd());
        EXPECT_NEAR(size.cx, test.width * k, 1.0);
        EXPECT_NEAR(size.cy, test.height * k, 1.0);
        EXPECT_EQ(picker.Dpi(), test.dpi);
    }
}

TEST_F(ColorPickerWindowTest, PresentationsQuickPersistentAndWithoutSavedPosition) {
    PresentQuick();
    const std::uint64_t frames = picker.Graphics().FullFrames();
    const POINT quick_centre = WindowCentre(picker.GetHwnd());
    // Presenting quick again while shown, at a different point, neither moves the window nor draws
    // a full frame.
    picker.Present(kBriselPickerQuick, {{quick_centre.x + 100, quick_centre.y}, true});
    EXPECT_EQ(WindowCentre(picker.GetHwnd()).x, quick_centre.x);
    EXPECT_EQ(picker.Graphics().FullFrames(), frames);

    picker.Present(kBriselPickerPersistent, {});
    // Without a saved position, a persistent request reports an error and leaves the quick
    // presentation in place.
    EXPECT_EQ(errors, std::vector<std::string>{"The persistent color picker has no saved position."});
    EXPECT_TRUE(picker.IsShown());
    EXPECT_EQ(picker.CurrentPresentation(), kBriselPickerQuick);

    layout.persistentPositionInitialized = true;
    layout.persistentPositionX = quick_centre.x - 200;
    layout.persistentPositionY = quick_centre.y - 20;
    ASSERT_EQ(picker.UpdateLayout(layout, profiles), S_OK);
    picker.Present(kBriselPickerPersistent, {});
    EXPECT_EQ(picker.CurrentPresentation(), kBriselPickerPersistent);
    const POINT persistent_centre = WindowCentre(picker.GetHwnd());
    EXPECT_NEAR(persistent_centre.x, layout.persistentPositionX, 1);
    EXPECT_NEAR(persistent_centre.y, layout.persistentPositionY, 1);
    picker.Present(kBriselPickerHidden, {});
    EXPECT_FALSE(picker.IsShown());
}

TEST_F(ColorPickerWindowTest, OnlyTheFirstFailureIsReportedAndItEndsTheLoop) {
    dpiResult = E_FAIL;
    // The DPI probe fails, so Present reports the HRESULT, destroys the window and posts WM_QUIT
    // carrying E_FAIL as its code.
    picker.Present(kBriselPickerQuick, {WorkCentre(), true});
    EXPECT_EQ(errors, std::vector<std::string>{"Could not present color picker layout (HRESULT 0x80004005)."});
    EXPECT_EQ(picker.GetHwnd(), nullptr);
    WPARAM code = 0;
    ASSERT_TRUE(TakeQuit(&code));
    EXPECT_EQ(static_cast<HRESULT>(code), E_FAIL);
    dpiResult = E_UNEXPECTED;
    picker.Present(kBriselPickerQuick, {WorkCentre(), true});
    picker.SetHudScalePercent(150);
    // Later failures from Present and SetHudScalePercent add no report, and FirstFailure keeps the
    // first failure, E_FAIL.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(picker.FirstFailure(), E_FAIL);
}

TEST_F(ColorPickerWindowTest, ADragPreviewsAndTheReleaseCommitsTheColourUnderThePointer) {
    PresentQuick();
    const POINT centre = WindowCentre(picker.GetHwnd());
    // A press 60 pixels right of the centre opens both the window's pointer edit and the session's
    // edit.
    picker.HandlePointerEvent(WM_LBUTTONDOWN, {centre.x + 60, centre.y});
    ASSERT_TRUE(picker.IsPointerEditActive());
    EXPECT_TRUE(rig.session.IsEditActive());
    picker.HandlePointerEvent(WM_MOUSEMOVE, {centre.x + 120, centre.y - 90});
    // Moving the pointer only previews the colour; nothing is sent to the sink until the release.
    EXPECT_TRUE(rig.sink.Commits().empty());
    const BriselPickerColor previewed = rig.session.Current();
    picker.HandlePointerEvent(WM_LBUTTONUP, {centre.x + 120, centre.y - 90});
    EXPECT_FALSE(picker.IsPointerEditActive());
    const std::vector<BriselPluginRequest> commits = rig.sink.Commits();
    ASSERT_EQ(commits.size(), 1u);
    // The one commit carries RGB consistent with its OKLCH values and the hue that was previewed
    // before the release.
    const BriselRgb8 expected = BriselOklchToRgb8(commits[0].oklchL, commits[0].oklchC, commits[0].oklchH);
    EXPECT_EQ((BriselRgb8{commits[0].rgbR, commits[0].rgbG, commits[0].rgbB}), expected);
    EXPECT_DOUBLE_EQ(commits[0].oklchH, previewed.oklchH);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ColorPickerWindowTest, CancelDuringADragEndsTheEditWithoutCommitting) {
    PresentQuick();
    const BriselPickerColor before = rig.session.Current();
    const POINT centre = WindowCentre(picker.GetHwnd());
    picker.HandlePointerEvent(WM_LBUTTONDOWN, {centre.x - 80, centre.y + 40});
    ASSERT_TRUE(picker.IsPointerEditActive());
    // The press already changed the session's colour, so the checks after the cancel show that the
    // colour was restored.
    EXPECT_NE(rig.session.Current(), before);
    picker.HandlePointerEvent(WM_CANCELMODE, {centre.x, centre.y});
    EXPECT_FALSE(picker.IsPointerEditActive());
    EXPECT_FALSE(rig.session.IsEditActive());
    EXPECT_EQ(rig.session.Current(), before);
    EXPECT_EQ(picker.Graphics().GetColor(), before);
    EXPECT_TRUE(rig.sink.Commits().empty());
}

TEST_F(ColorPickerWindowTest, AStatusTextBlocksPressesUntilItClears) {
    PresentQuick();
    // While a status text is set the graphics report blocked and a press starts no edit. An empty
    // text clears the block.
    picker.SetColorSynchronizationStatus(0, "Photoshop did not answer the color read.");
    EXPECT_TRUE(picker.Graphics().IsBlocked());
    const POINT centre = WindowCentre(picker.GetHwnd());
    picker.HandlePointerEvent(WM_LBUTTONDOWN, centre);
    EXPECT_FALSE(picker.IsPointerEditActive());
    EXPECT_FALSE(rig.session.IsEditActive());
    picker.SetColorSynchronizationStatus(0, "");
    EXPECT_FALSE(picker.Graphics().IsBlocked());
    picker.HandlePointerEvent(WM_LBUTTONDOWN, centre);
    EXPECT_TRUE(picker.IsPointerEditActive());
}

TEST_F(ColorPickerWindowTest, KeyboardStepsCommitAndKeepAnOpenPointerEdit) {
    // Steps of 5 lightness points and 10 hue degrees. AdjustHue(2) therefore moves the hue 20°,
    // compared through the wrap so that crossing 360 still passes.
    profiles.lightnessStepPercentagePoints = 5;
    profiles.hueStepDegrees = 10;
    ASSERT_EQ(picker.UpdateLayout(layout, profiles), S_OK);
    PresentQuick();
    const double hue = rig.session.Current().oklchH;
    EXPECT_TRUE(picker.AdjustHue(2));
    ASSERT_EQ(rig.sink.Commits().size(), 1u);
    EXPECT_NEAR(BriselWrapHueDegrees(rig.sink.Commits()[0].oklchH - hue), 20.0, 1e-6);
    EXPECT_FALSE(rig.session.IsEditActive());

    // A step while the left button is held commits and leaves the pointer's edit open.
    const POINT centre = WindowCentre(picker.GetHwnd());
    picker.HandlePointerEvent(WM_LBUTTONDOWN, {centre.x + 50, centre.y});
    ASSERT_TRUE(picker.IsPointerEditActive());
    // A step while the left button is held commits at once but leaves the session's edit open for
    // the drag.
    EXPECT_TRUE(picker.AdjustLightness(1));
    EXPECT_EQ(rig.sink.Commits().size(), 2u);
    EXPECT_TRUE(rig.session.IsEditActive());
    picker.HandlePointerEvent(WM_CANCELMODE, centre);

    // At full lightness a further step changes nothing and commits nothing.
    ConnectedSession white({255, 255, 255});
    picker.SetColorEditSession(&white.session);
    picker.SyncColorFromSession();
    EXPECT_FALSE(picker.AdjustLightness(1));
    EXPECT_TRUE(white.sink.Commits().empty());
    EXPECT_FALSE(white.session.IsEditActive());
    picker.SetColorEditSession(&rig.session);
}

// A commit the session refuses (here a full command queue) ends the edit that asked for it, shows the
// session's colour again and reports the session's reason. A step refused during a drag leaves the
// drag's own edit open, so its release can still commit. Nothing of the refused colour stays behind:
// once the queue has room, the same gesture asks for the same colour again.
TEST_F(ColorPickerWindowTest, ACommitTheSessionRefusesFallsBackToTheSessionColourWithItsReason) {
    struct RefusalCase {
        const char* name;
        bool pointerEditStays;
        // room: whether the sink takes the commit, which a keyboard step answers
        std::function<void(BriselColorPickerWindow&, POINT, bool room)> commit;
    };
    // Each case makes one commit; the lambdas return nothing, and the keyboard cases check their
    // return against room.
    const RefusalCase cases[] = {
        {"release of a drag", false,
         [](BriselColorPickerWindow& p, POINT centre, bool) {
             p.HandlePointerEvent(WM_LBUTTONDOWN, {centre.x + 60, centre.y});
             p.HandlePointerEvent(WM_MOUSEMOVE, {centre.x + 110, centre.y - 80});
             p.HandlePointerEvent(WM_LBUTTONUP, {centre.x + 110, centre.y - 80});
         }},
        {"hue step", false, [](BriselColorPickerWindow& p, POINT, bool room) { EXPECT_EQ(p.AdjustHue(2), room); }},
        {"lightness step during a drag", true,
         [](BriselColorPickerWindow& p, POINT centre, bool room) {
             p.HandlePointerEvent(WM_LBUTTONDOWN, {centre.x - 70, centre.y + 30});
             EXPECT_EQ(p.AdjustLightness(-1), room);
         }},
    };
    // Compares requests by their OKLCH values only.
    const auto colourOf = [](const BriselPluginRequest& request) {
        return std::tuple(request.oklchL, request.oklchC, request.oklchH);
    };
    PresentQuick();
    const POINT centre = WindowCentre(picker.GetHwnd());
    for (const RefusalCase& test : cases) {
        SCOPED_TRACE(test.name);
        const BriselPickerColor before = rig.session.Current();
        const std::size_t accepted = rig.sink.sent.size();
        errors.clear();
        rig.sink.refused.clear();
        // The sink refuses every request with the no-room code until refuseWith is reset to 0.
        rig.sink.refuseWith = kBriselEnqueueNoRoom;
        test.commit(picker, centre, false);
        // The expected error is the text the session gives for a full command queue.
        EXPECT_EQ(errors, std::vector<std::string>{"Photoshop 待处理命令已满，请稍候重试。"});
        ASSERT_EQ(rig.sink.refused.size(), 1u) << "one commit asked for";
        EXPECT_EQ(rig.sink.refused[0].type, kBriselRequestColorCommit);
        // The refused request carried the new colour, not the colour the session had before.
        EXPECT_NE(colourOf(rig.sink.refused[0]), std::tuple(before.oklchL, before.oklchC, before.oklchH));
        EXPECT_EQ(picker.IsPointerEditActive(), test.pointerEditStays);
        EXPECT_EQ(rig.session.IsEditActive(), test.pointerEditStays);
        if (!test.pointerEditStays) {
            EXPECT_EQ(rig.session.Current(), before);
            EXPECT_EQ(picker.Graphics().GetColor(), before);
        }
        picker.HandlePointerEvent(WM_CANCELMODE, centre);

        // The same gesture, now with room, must send exactly one request whose colour equals the
        // one that was refused.
        rig.sink.refuseWith = 0;
        test.commit(picker, centre, true);
        ASSERT_EQ(rig.sink.sent.size(), accepted + 1);
        EXPECT_EQ(colourOf(rig.sink.sent.back()), colourOf(rig.sink.refused[0])) << "the gesture again, with room";
        picker.HandlePointerEvent(WM_CANCELMODE, centre);
    }
}

TEST_F(ColorPickerWindowTest, ARightClickCyclesThePickersProfile) {
    std::vector<std::vector<std::string>> saved;
    // The handler receives the quick presentation and the new visible list. Returning true accepts
    // the list.
    picker.SetProfileCommitHandler([&](BriselPickerPresentation presentation, std::vector<std::string> visible) {
        EXPECT_EQ(presentation, kBriselPickerQuick);
        saved.push_back(visible);
        return true;
    });
    PresentQuick();
    RECT client{};
    ::GetClientRect(picker.GetHwnd(), &client);
    const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
    ::SendMessageW(picker.GetHwnd(), WM_RBUTTONDOWN, 0, middle);
    ::SendMessageW(picker.GetHwnd(), WM_RBUTTONDOWN, 0, middle);
    // Two right-clicks cycle through the available profiles, oklch → hsvSquare → oklch, and save
    // each step.
    EXPECT_EQ(saved, (std::vector<std::vector<std::string>>{{"hsvSquare"}, {"oklch"}}));
    EXPECT_EQ(picker.ProfileSettings().visiblePickerProfiles, std::vector<std::string>{"oklch"});
    EXPECT_EQ(picker.Graphics().Profiles(), std::vector<std::int32_t>{kBriselPickerProfileOklch});

    // With only one profile available there is nothing to cycle to, so a right-click saves
    // nothing.
    profiles.pickerProfiles = {"oklch"};
    ASSERT_EQ(picker.UpdateLayout(layout, profiles), S_OK);
    ::SendMessageW(picker.GetHwnd(), WM_RBUTTONDOWN, 0, middle);
    EXPECT_EQ(saved.size(), 2u);
}

TEST_F(ColorPickerWindowTest, AMiddleDragThatCannotBeSavedPutsTheWindowBack) {
    int presentation_changes = 0;
    picker.SetPresentationChangeHandler([&] { ++presentation_changes; });
    bool accept = false;
    std::vector<POINT> saved;
    // Records each position the window asks to save and accepts it only when accept is set.
    picker.positionCommitHandler = [&](BriselPickerPresentation, int x, int y) {
        saved.push_back({x, y});
        return accept;
    };
    PresentQuick();
    const POINT start = WindowCentre(picker.GetHwnd());
    picker.HandlePointerEvent(WM_MBUTTONDOWN, start);
    ASSERT_TRUE(picker.IsWindowDragActive());
    // A middle drag moves the window itself and defers presentation changes. The display change
    // therefore waits for the release.
    EXPECT_TRUE(picker.DeferPresentationChange());
    ::SendMessageW(picker.GetHwnd(), WM_DISPLAYCHANGE, 32, 0);
    EXPECT_EQ(presentation_changes, 0);
    picker.HandlePointerEvent(WM_MOUSEMOVE, {start.x + 40, start.y + 30});
    EXPECT_EQ(WindowCentre(picker.GetHwnd()).x, start.x + 40);
    picker.HandlePointerEvent(WM_MBUTTONUP, {start.x + 40, start.y + 30});
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(presentation_changes, 1);  // the deferred display change, once
    // The refused save puts the window back at its starting centre, and the deferred display
    // change runs once.
    EXPECT_EQ(WindowCentre(picker.GetHwnd()).x, start.x);
    EXPECT_EQ(WindowCentre(picker.GetHwnd()).y, start.y);

    // Saved: the quick offset is the new centre minus the invocation point.
    accept = true;
    picker.HandlePointerEvent(WM_MBUTTONDOWN, start);
    picker.HandlePointerEvent(WM_MBUTTONUP, {start.x - 30, start.y + 10});
    ASSERT_EQ(saved.size(), 2u);
    // The accepted offset is stored in the layout settings and the window stays where it was
    // dropped.
    EXPECT_EQ(picker.LayoutSettings().quickPositionX, saved[1].x);
    EXPECT_NEAR(saved[1].x, start.x - 30 - WorkCentre().x, 1);
    EXPECT_NEAR(WindowCentre(picker.GetHwnd()).x, start.x - 30, 1);
    EXPECT_EQ(presentation_changes, 1);
}

TEST_F(ColorPickerWindowTest, StaleColourStateClearsTheShownColourUntilItIsCurrentAgain) {
    PresentQuick();
    EXPECT_TRUE(picker.Graphics().IsColorShown());
    picker.MarkColorStateStale();
    EXPECT_FALSE(picker.Graphics().IsColorShown());
    picker.SyncColorFromSession();
    // While the colour state is stale, even a session sync does not show a colour; only clearing
    // the stale mark shows the session's colour again.
    EXPECT_FALSE(picker.Graphics().IsColorShown());
    picker.ClearColorStateStale();
    EXPECT_TRUE(picker.Graphics().IsColorShown());
    EXPECT_EQ(picker.Graphics().GetColor(), rig.session.Current());
}

}  // namespace
}  // namespace brisel
