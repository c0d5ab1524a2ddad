// The toolbar window in this process against a stand-in Photoshop window with one 1000 x 800
// canvas: docking, following the canvas, the dials, the update button, the swatches, graphics
// failures and WM_SIZE. Frames are drawn by the layered presenter so their pixels can be read.

#include "native/app/photoshop_host_process.h"
#include "native/document_toolbar/document_toolbar_window.h"
#include "native/palettes/command_catalog.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brisel {
namespace {

// The layered presenter with a switch that makes Present fail.
class SwitchablePresenter final : public BriselHudPresenter {
public:
    SwitchablePresenter(HRESULT* presentFailure, int* presents)
        : inner_(BriselMakeLayeredHudPresenter()), failure_(presentFailure), presents_(presents) {}
    BriselHudPresenterBackend Backend() const override { return inner_->Backend(); }
    HRESULT Create(HWND window, UINT width, UINT height) override { return inner_->Create(window, width, height); }
    HRESULT Resize(UINT width, UINT height) override { return inner_->Resize(width, height); }
    HRESULT BeginFrame(ID2D1DeviceContext** context) override { return inner_->BeginFrame(context); }
    HRESULT EndFrame() override { return inner_->EndFrame(); }
    HRESULT Present() override {
        ++*presents_;
        return FAILED(*failure_) ? *failure_ : inner_->Present();
    }
    void Release() override { inner_->Release(); }
    bool IsReady() const override { return inner_->IsReady(); }
    UINT Width() const override { return inner_->Width(); }
    UINT Height() const override { return inner_->Height(); }
    HRESULT ReadFramePixels(std::vector<std::uint32_t>* pixels) const override { return inner_->ReadFramePixels(pixels); }
    HRESULT WaitForCommit() override { return inner_->WaitForCommit(); }
    const BriselHudDevices& Devices() const override { return inner_->Devices(); }

private:
    std::unique_ptr<BriselHudPresenter> inner_;
    HRESULT* failure_;
    int* presents_;
};

// WM_QUIT posted by a failure report, taken off this thread's queue; nothing when none is there.
std::optional<WPARAM> TakeQuit() {
    MSG message{};
    std::optional<WPARAM> quit;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) quit = message.wParam;
        else ::DispatchMessageW(&message);
    }
    return quit;
}

class ToolbarOnCanvas : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // As the companion does at start-up: the toolbar only presents on per-monitor aware windows.
        BriselEnablePerMonitorDpiAwareness();
        for (const wchar_t* name : {L"Photoshop", L"OWL.Document", L"PSViewC"}) {
            WNDCLASSEXW window_class{sizeof(window_class)};
            window_class.lpfnWndProc = ::DefWindowProcW;
            window_class.hInstance = ::GetModuleHandleW(nullptr);
            window_class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
            window_class.lpszClassName = name;
            ::RegisterClassExW(&window_class);
        }
    }

    void SetUp() override {
        root_ = ::CreateWindowExW(0, L"Photoshop", L"stand-in", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 1000, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
        document_ = Child(L"OWL.Document", root_, RECT{100, 100, 1100, 900});
        view_ = Child(L"PSViewC", document_, RECT{0, 0, 1000, 800});
        canvas_ = Child(L"Static", view_, RECT{0, 0, 1000, 800});
        ::SetForegroundWindow(root_);
        toolbar_.SetPresenterFactory([this](HWND window, UINT width, UINT height, std::unique_ptr<BriselHudPresenter>* out) {
            if (FAILED(createFailure_)) return createFailure_;
            auto presenter = std::make_unique<SwitchablePresenter>(&presentFailure_, &presents_);
            const HRESULT result = presenter->Create(window, width, height);
            *out = std::move(presenter);
            return result;
        });
        toolbar_.SetOperationErrorHandler([this](std::string_view text) { errors_.emplace_back(text); });
    }
    void TearDown() override {
        ::DestroyWindow(root_);
        TakeQuit();
    }

    static HWND Child(const wchar_t* class_name, HWND parent, RECT r) {
        return ::CreateWindowExW(0, class_name, L"", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }
    static RECT ScreenRect(HWND window) {
        RECT r{};
        ::GetClientRect(window, &r);
        ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    static RECT WindowRect(HWND window) {
        RECT r{};
        ::GetWindowRect(window, &r);
        return r;
    }
    void Tick() { toolbar_.Update(::GetCurrentProcessId(), true, false); }
    // The last frame's pixel at a screen point, 0xAARRGGBB.
    std::uint32_t FramePixel(POINT screen) const {
        std::vector<std::uint32_t> pixels;
        if (FAILED(toolbar_.Presenter()->ReadFramePixels(&pixels))) return 0;
        const RECT window = WindowRect(toolbar_.Window());
        const LONG x = screen.x - window.left;
        const LONG y = screen.y - window.top;
        const UINT width = toolbar_.Presenter()->Width();
        if (x < 0 || y < 0 || x >= static_cast<LONG>(width) || y >= static_cast<LONG>(toolbar_.Presenter()->Height())) return 0;
        return pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
    }

    std::optional<POINT> OpenFlyout(const BriselDocumentToolbarItemProductSettings& first,
                                    const BriselDocumentToolbarItemProductSettings& second);

    BriselDocumentToolbarWindow toolbar_;
    HRESULT createFailure_ = S_OK;
    HRESULT presentFailure_ = S_OK;
    int presents_ = 0;
    std::vector<std::string> errors_;
    HWND root_ = nullptr;
    HWND document_ = nullptr;
    HWND view_ = nullptr;
    HWND canvas_ = nullptr;
};

TEST_F(ToolbarOnCanvas, DocksUnderTheCanvasAndFollowsIt) {
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    EXPECT_FALSE(::IsWindowVisible(toolbar_.Window())) << "hidden until a tick shows it";
    Tick();
    ASSERT_TRUE(toolbar_.Shown()) << (errors_.empty() ? "" : errors_.front());
    EXPECT_TRUE(::IsWindowVisible(toolbar_.Window()));
    const RECT canvas = ScreenRect(canvas_);
    EXPECT_TRUE(::EqualRect(&toolbar_.ViewportRect(), &canvas));
    const RECT placed = WindowRect(toolbar_.Window());
    EXPECT_TRUE(::EqualRect(&placed, &toolbar_.Placement().window));
    EXPECT_EQ(toolbar_.Placement().body.bottom, canvas.bottom - 24);
    EXPECT_GE(placed.left, canvas.left);
    EXPECT_LE(placed.right, canvas.right);

    // The document moves inside Photoshop's window: the next query places the strip under it.
    ::MoveWindow(document_, 40, 20, 1000, 800, TRUE);
    ASSERT_TRUE(toolbar_.RefreshContextNow(::GetCurrentProcessId(), true));
    Tick();
    const RECT movedCanvas = ScreenRect(canvas_);
    const RECT moved = WindowRect(toolbar_.Window());
    EXPECT_EQ(moved.left - placed.left, movedCanvas.left - canvas.left);
    EXPECT_EQ(moved.bottom - placed.bottom, movedCanvas.bottom - canvas.bottom);
    EXPECT_TRUE(toolbar_.Shown());
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(ToolbarOnCanvas, HidesWithoutAPhotoshopForegroundOrWhenInactive) {
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    Tick();
    ASSERT_TRUE(toolbar_.Shown());
    toolbar_.Update(::GetCurrentProcessId(), false, false);
    EXPECT_FALSE(toolbar_.Shown()) << "commands not accepted";
    EXPECT_FALSE(::IsWindowVisible(toolbar_.Window()));
    Tick();
    ASSERT_TRUE(toolbar_.Shown());
    toolbar_.Update(::GetCurrentProcessId() + 1, true, false);
    EXPECT_FALSE(toolbar_.Shown()) << "the foreground belongs to another process than the host";
    ::ShowWindow(canvas_, SW_HIDE);
    Tick();
    EXPECT_FALSE(toolbar_.Shown()) << "no canvas, no viewport";
}

TEST_F(ToolbarOnCanvas, BrushToolShowsTheDialsAndTheUpdateActionTheNewButton) {
    // Four slots leave room for the dials on the 1000-pixel canvas.
    BriselDocumentToolbarProductSettings settings;
    settings.slots.resize(4);
    settings.dividerAfter.assign(4, false);
    toolbar_.SetProductSettings(settings);
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    Tick();
    ASSERT_TRUE(toolbar_.Shown());
    const LONG plainWidth = toolbar_.Placement().window.right - toolbar_.Placement().window.left;
    EXPECT_FALSE(::IsWindowVisible(toolbar_.IndicatorWindow()));

    BriselPhotoshopToolSnapshot tool;
    tool.toolRef = "paintbrushTool";
    tool.documentId = 7;
    toolbar_.ApplyPhotoshopState(tool);
    BriselBrushStateSnapshot brush;
    brush.toolRef = "paintbrushTool";
    brush.documentAvailable = true;
    brush.opacity = 0.5;
    brush.flow = 1.0;
    brush.hardness = 1.0;
    brush.opacityAvailable = brush.flowAvailable = brush.hardnessAvailable = brush.angleAvailable = true;
    brush.readVersion = 1;
    toolbar_.ApplyBrushStateSnapshot(brush);
    EXPECT_TRUE(toolbar_.WantsBrushState());
    Tick();
    Tick();
    EXPECT_EQ(toolbar_.Placement().brushControlCount, 4);
    EXPECT_TRUE(::IsWindowVisible(toolbar_.IndicatorWindow())) << "the dials beside the strip";
    const RECT dials = WindowRect(toolbar_.IndicatorWindow());
    EXPECT_TRUE(::EqualRect(&dials, &toolbar_.Placement().brushContext));

    bool updated = false;
    toolbar_.SetUpdateAction([&] { updated = true; });
    Tick();
    Tick();
    const RECT button = toolbar_.Placement().updateButton;
    ASSERT_FALSE(::IsRectEmpty(&button)) << "the update button joins the strip";
    EXPECT_TRUE(toolbar_.Shown());
    const std::uint32_t blue = FramePixel(POINT{button.left + 3, (button.top + button.bottom) / 2});
    EXPECT_EQ(blue & 0xFFFFFFu, 0x1976D2u) << std::hex << blue;
    toolbar_.SetUpdateAction(nullptr);
    Tick();
    Tick();
    EXPECT_TRUE(::IsRectEmpty(&toolbar_.Placement().updateButton));
    EXPECT_FALSE(updated);
    EXPECT_GT(plainWidth, 0);
}

TEST_F(ToolbarOnCanvas, SwatchesAreGreyUntilTheColoursAreKnown) {
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    Tick();
    ASSERT_TRUE(toolbar_.Shown());
    const BriselToolbarCircle front = toolbar_.Placement().circles[5];
    const BriselToolbarCircle back = toolbar_.Placement().circles[6];
    const POINT frontCentre{static_cast<LONG>(front.x), static_cast<LONG>(front.y)};
    // The background swatch's visible part lies below and right of the foreground swatch.
    const POINT backPart{static_cast<LONG>(back.x + back.r * 0.5f), static_cast<LONG>(back.y + back.r * 0.5f)};
    EXPECT_EQ(FramePixel(frontCentre) & 0xFFFFFFu, 0x606060u);
    EXPECT_EQ(FramePixel(backPart) & 0xFFFFFFu, 0x606060u);
    toolbar_.ApplyColorState({200, 30, 40}, {10, 220, 90}, true);
    EXPECT_EQ(FramePixel(frontCentre) & 0xFFFFFFu, 0xC81E28u);
    EXPECT_EQ(FramePixel(backPart) & 0xFFFFFFu, 0x0ADC5Au);
}

TEST_F(ToolbarOnCanvas, FailedGraphicsSetUpIsReportedOnceWithItsCodeAndEndsTheLoop) {
    createFailure_ = E_OUTOFMEMORY;
    EXPECT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), E_OUTOFMEMORY);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "initialize document toolbar graphics: HRESULT 0x8007000E");
    const auto quit = TakeQuit();
    ASSERT_TRUE(quit.has_value());
    EXPECT_EQ(static_cast<HRESULT>(*quit), E_OUTOFMEMORY);
}

TEST_F(ToolbarOnCanvas, OnlyTheFirstDrawingFailureIsReported) {
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    presentFailure_ = DXGI_ERROR_DEVICE_REMOVED;
    Tick();
    toolbar_.Render();
    toolbar_.ApplyColorState({1, 2, 3}, {4, 5, 6}, true);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "render document toolbar graphics: HRESULT 0x887A0005");
    const auto quit = TakeQuit();
    ASSERT_TRUE(quit.has_value());
    EXPECT_EQ(static_cast<HRESULT>(*quit), DXGI_ERROR_DEVICE_REMOVED);
    toolbar_.Render();
    EXPECT_FALSE(TakeQuit().has_value()) << "no second quit";
    EXPECT_EQ(errors_.size(), 1u);
    Tick();
    EXPECT_FALSE(toolbar_.Shown()) << "a failed toolbar does not show again";
}

TEST_F(ToolbarOnCanvas, SizeMessageWithAZeroSideLeavesTheSurface) {
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    const UINT width = toolbar_.Presenter()->Width();
    const UINT height = toolbar_.Presenter()->Height();
    ::SendMessageW(toolbar_.Window(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 40));
    ::SendMessageW(toolbar_.Window(), WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    ::SendMessageW(toolbar_.Window(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 0));
    EXPECT_EQ(toolbar_.Presenter()->Width(), width);
    EXPECT_EQ(toolbar_.Presenter()->Height(), height);
    ::SendMessageW(toolbar_.Window(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(121, 41));
    EXPECT_EQ(toolbar_.Presenter()->Width(), 121u);
    EXPECT_EQ(toolbar_.Presenter()->Height(), 41u);
    EXPECT_TRUE(errors_.empty());
}

BriselRecordingSnapshot TimerState(std::uint64_t revision, const char* mode, const char* status, double elapsed,
                                   double duration, bool active) {
    BriselRecordingSnapshot snapshot;
    snapshot.valid = true;
    snapshot.revision = revision;
    snapshot.timerMode = mode;
    snapshot.timerStatus = status;
    snapshot.elapsedSeconds = elapsed;
    snapshot.durationSeconds = duration;
    snapshot.timerActive = active;
    return snapshot;
}

// Whether a 0xAARRGGBB pixel is the timer's running blue rather than a grey of the face.
bool RunningBlue(std::uint32_t pixel) {
    const std::uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return b > 0xC0 && b > r + 0x40 && b > g + 0x40;
}

TEST_F(ToolbarOnCanvas, ACountdownFaceLightsItsArcAndNamesItsStateOnHover) {
    BriselDocumentToolbarProductSettings settings;
    settings.slots.resize(4);
    settings.dividerAfter.assign(4, false);
    toolbar_.SetProductSettings(settings);
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    toolbar_.ApplyRecordingSnapshot(TimerState(1, "countdown", "running", 30.0, 90.0, true));
    Tick();
    Tick();
    ASSERT_TRUE(toolbar_.Shown());
    const RECT timer = toolbar_.Placement().timer;
    ASSERT_FALSE(::IsRectEmpty(&timer));
    const double s = toolbar_.Scale();
    const double cx = (timer.left + timer.right) / 2.0;
    const double cy = (timer.top + timer.bottom) / 2.0;
    // A point on the ring's middle line, a fraction of a turn clockwise from the top.
    const auto ring = [&](double turns) {
        const double a = turns * 2.0 * 3.14159265358979323846;
        const double r = 23.0 * s;
        return POINT{static_cast<LONG>(std::floor(cx + r * std::sin(a))),
                     static_cast<LONG>(std::floor(cy - r * std::cos(a)))};
    };
    // A third of the countdown has gone: the arc runs from the top to a third of the way round.
    EXPECT_TRUE(RunningBlue(FramePixel(ring(0.25)))) << std::hex << FramePixel(ring(0.25));
    EXPECT_FALSE(RunningBlue(FramePixel(ring(0.5)))) << std::hex << FramePixel(ring(0.5));
    EXPECT_FALSE(RunningBlue(FramePixel(ring(0.75)))) << std::hex << FramePixel(ring(0.75));
    // Three quarters gone: the arc reaches past the bottom.
    toolbar_.ApplyRecordingSnapshot(TimerState(2, "countdown", "running", 70.0, 90.0, true));
    EXPECT_TRUE(RunningBlue(FramePixel(ring(0.5)))) << std::hex << FramePixel(ring(0.5));
    EXPECT_FALSE(RunningBlue(FramePixel(ring(0.875)))) << std::hex << FramePixel(ring(0.875));

    const POINT centre{static_cast<LONG>(cx), static_cast<LONG>(cy)};
    ASSERT_TRUE(::SetCursorPos(centre.x, centre.y));
    Tick();
    EXPECT_EQ(toolbar_.ItemTooltip().HoveredItem(), 10003);
    EXPECT_EQ(toolbar_.ItemTooltip().Text(), L"倒计时（计时中）");
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(ToolbarOnCanvas, AFrameCountThatDoesNotFitIsReportedOncePerChange) {
    // Docked right on a canvas that runs off the work area's right edge: the strip lies beyond the
    // edge, and the frame-count pill beside the recording control cannot be placed.
    BriselDocumentToolbarProductSettings settings;
    settings.side = "right";
    settings.slots.resize(4);
    settings.dividerAfter.assign(4, false);
    toolbar_.SetProductSettings(settings);
    RECT work{};
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    ::MoveWindow(root_, work.right - 1000, 0, 1200, 1000, TRUE);
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    BriselRecordingSnapshot recording = TimerState(1, "painting", "idle", 0.0, 0.0, false);
    recording.active = true;
    toolbar_.ApplyRecordingSnapshot(recording);
    Tick();
    Tick();
    ASSERT_TRUE(toolbar_.Shown()) << (errors_.empty() ? "" : errors_.front());
    const auto misfits = [&] {
        return std::count(errors_.begin(), errors_.end(), "Recording frame count does not fit the Toolbar display.");
    };
    for (std::uint64_t revision = 2; revision < 6; ++revision) {
        recording.revision = revision;
        recording.frameCount = revision * 10;
        toolbar_.ApplyRecordingSnapshot(recording);
        Tick();
    }
    EXPECT_EQ(misfits(), 1) << "every frame counted, the same misfit";

    // Back inside the work area the pill fits; out again, the misfit is news again.
    ::MoveWindow(root_, 0, 0, 1200, 1000, TRUE);
    ASSERT_TRUE(toolbar_.RefreshContextNow(::GetCurrentProcessId(), true));
    Tick();
    recording.revision = 6;
    toolbar_.ApplyRecordingSnapshot(recording);
    EXPECT_EQ(misfits(), 1);
    ::MoveWindow(root_, work.right - 1000, 0, 1200, 1000, TRUE);
    ASSERT_TRUE(toolbar_.RefreshContextNow(::GetCurrentProcessId(), true));
    Tick();
    recording.revision = 7;
    toolbar_.ApplyRecordingSnapshot(recording);
    EXPECT_EQ(misfits(), 2);
}

TEST_F(ToolbarOnCanvas, PhotoshopStateDrawsOnlyWhatChanged) {
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    Tick();
    ASSERT_TRUE(toolbar_.Shown());
    BriselPhotoshopToolSnapshot state{"moveTool", 7, false, true, 1};
    toolbar_.ApplyPhotoshopState(state);
    const int drawn = presents_;
    for (int repeat = 0; repeat < 3; ++repeat) toolbar_.ApplyPhotoshopState(state);
    EXPECT_EQ(presents_, drawn) << "Photoshop repeating its state draws nothing";
    state.quickMaskMode = true;
    toolbar_.ApplyPhotoshopState(state);
    EXPECT_GT(presents_, drawn) << "quick mask on marks its slot";
}

// A strip of a plain slot and a group slot with the two members, the flyout opened by hovering the
// group: the centre of the flyout's second row on the screen (nothing when it did not open).
std::optional<POINT> ToolbarOnCanvas::OpenFlyout(const BriselDocumentToolbarItemProductSettings& first,
                                                 const BriselDocumentToolbarItemProductSettings& second) {
    BriselDocumentToolbarProductSettings settings;
    settings.slots = {{"tool", "moveTool"}, {"tool", "lassoTool"}};
    settings.slots[1].members = {first, second};
    settings.dividerAfter.assign(2, false);
    toolbar_.SetProductSettings(settings);
    if (FAILED(toolbar_.Create(::GetModuleHandleW(nullptr)))) return std::nullopt;
    toolbar_.ApplyPhotoshopState({"moveTool", 7, false, true, 1});
    Tick();
    const BriselToolbarFloatRect group = toolbar_.Placement().slotRects[1];
    ::SetCursorPos(static_cast<int>((group.left + group.right) / 2), static_cast<int>((group.top + group.bottom) / 2));
    Tick();
    if (!::IsWindowVisible(toolbar_.MoreWindow())) return std::nullopt;
    const RECT flyout = WindowRect(toolbar_.MoreWindow());
    for (const BriselMenuCell& cell : BriselLayoutIconGrid(2, 2000, 2000, toolbar_.Scale()).cells) {
        if (cell.itemIndex == 1) {
            return POINT{flyout.left + (cell.rect.left + cell.rect.right) / 2,
                         flyout.top + (cell.rect.top + cell.rect.bottom) / 2};
        }
    }
    return std::nullopt;
}

TEST_F(ToolbarOnCanvas, GroupFlyoutRowsNameTheirItemsOnHover) {
    const std::optional<POINT> row = OpenFlyout({"tool", "lassoTool"}, {"command", "photoshop.document.toggleQuickMask"});
    ASSERT_TRUE(row.has_value()) << "hovering the group's slot opens its flyout";
    // Across the gap the corridor holds the flyout open.
    ASSERT_TRUE(::SetCursorPos(row->x, row->y));
    Tick();
    ASSERT_TRUE(::IsWindowVisible(toolbar_.MoreWindow()));
    EXPECT_EQ(toolbar_.ItemTooltip().HoveredItem(), 20001);
    const BriselCommandCatalogEntry* quickMask = BriselFindCommand("photoshop.document.toggleQuickMask");
    ASSERT_NE(quickMask, nullptr);
    EXPECT_EQ(toolbar_.ItemTooltip().Text(), std::wstring(quickMask->name));
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(ToolbarOnCanvas, AnOpenFlyoutMarksANewCurrentTool) {
    const std::optional<POINT> row = OpenFlyout({"tool", "lassoTool"}, {"tool", "polySelTool"});
    ASSERT_TRUE(row.has_value());
    // The selection ring's right side, 15 to 16 pixels right of the row's centre.
    const RECT ringSide{row->x + 13, row->y, row->x + 19, row->y + 1};
    const auto marked = [&] {
        test::ScreenCapture capture;
        if (!test::CaptureScreen(ringSide, &capture)) return false;
        return std::any_of(capture.pixels.begin(), capture.pixels.end(), [](std::uint32_t pixel) {
            const std::uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            return r > 0xC0 && g > 0x70 && g < 0xD0 && b < 0x90;
        });
    };
    EXPECT_FALSE(marked());
    toolbar_.ApplyPhotoshopState({"polySelTool", 7, false, true, 1});
    ASSERT_TRUE(::IsWindowVisible(toolbar_.MoreWindow())) << "the same document keeps the flyout open";
    EXPECT_TRUE(marked()) << "the flyout marks Photoshop's new tool";
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(ToolbarOnCanvas, HidingClosesOnlyTheSettingsWindowHandedToIt) {
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    Tick();
    ASSERT_TRUE(toolbar_.Shown());
    // Two stand-ins owned by Photoshop's window: the settings window opened beside the toolbar is
    // handed to it, one opened centred is not.
    const auto settingsWindow = [&] {
        return ::CreateWindowExW(WS_EX_TOOLWINDOW, L"Static", L"settings", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, root_,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
    };
    HWND anchored = settingsWindow();
    HWND centred = settingsWindow();
    toolbar_.SetSettingsWindow(anchored);
    ::SetForegroundWindow(root_);
    toolbar_.Update(::GetCurrentProcessId(), false, false);
    ASSERT_FALSE(toolbar_.Shown());
    TakeQuit();
    EXPECT_FALSE(::IsWindow(anchored)) << "closed with the toolbar";
    EXPECT_TRUE(::IsWindowVisible(centred)) << "a centred settings window outlives the hidden toolbar";
    ::DestroyWindow(centred);
}

}  // namespace
}  // namespace brisel
