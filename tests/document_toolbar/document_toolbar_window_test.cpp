// The toolbar window in this process against a stand-in Photoshop window with one 1000 x 800
// canvas: docking, following the canvas, the dials and their requests, the update button, the
// swatches, the settings window on hiding, drag feedback and preview, the more menu's wait, rows,
// choices and wheel, group flyouts, the timer popup and face, hover texts, surfaces without room,
// graphics failures and WM_SIZE. Frames are drawn by the layered presenter so their pixels can be read.

#include "native/app/photoshop_host_process.h"
#include "native/document_toolbar/document_toolbar_window.h"
#include "native/document_toolbar/toolbar_presentation.h"
#include "native/palettes/command_catalog.h"
#include "native/photoshop_icons/hud_icon_renderer.h"
#include "tests/support/test_support.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <source_location>
#include <string>
#include <tuple>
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

// The factory's first four slots: room for the dials, the recording controls and the timer beside them.
BriselDocumentToolbarProductSettings FourSlots() {
    BriselDocumentToolbarProductSettings settings;
    settings.slots.resize(4);
    settings.dividerAfter.assign(4, false);
    return settings;
}

// Photoshop's brush state for the paintbrush with every dial's parameter available.
BriselBrushStateSnapshot AvailablePaintbrush(double opacity, double flow, double hardness, double angle) {
    BriselBrushStateSnapshot brush;
    brush.toolRef = "paintbrushTool";
    brush.documentAvailable = true;
    brush.opacity = opacity;
    brush.flow = flow;
    brush.hardness = hardness;
    brush.angle = angle;
    brush.opacityAvailable = brush.flowAvailable = brush.hardnessAvailable = brush.angleAvailable = true;
    brush.readVersion = 1;
    return brush;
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
        if (HasFailure()) {
            for (const std::string& error : errors_) std::cout << "reported: " << error << "\n";
        }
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

    // The screen's pixels in a rectangle once they show what the test waits for, or the last capture
    // after 3 s. Wine hands a layered window's new picture to the X server a moment later, and one
    // presented before the window was shown only once this thread's queue has run dry (the stand-in
    // windows' pending paints alone hold it back): the wait runs the queue as a message loop would.
    using Ready = std::function<bool(const test::ScreenCapture&)>;
    static test::ScreenCapture CaptureWhen(const std::function<RECT()>& where, const Ready& ready) {
        test::ScreenCapture capture;
        for (int attempt = 0; attempt < 60; ++attempt) {
            if (test::CaptureScreen(where(), &capture) && ready(capture)) break;
            MSG message{};
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
            ::Sleep(50);
        }
        return capture;
    }
    static test::ScreenCapture CaptureWhen(HWND window, const Ready& ready) {
        return CaptureWhen([window] { return WindowRect(window); }, ready);
    }

    static int Distance(std::uint32_t a, std::uint32_t b) {
        int distance = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            distance = std::max(distance, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
        }
        return distance;
    }

    // Pixels of the last frame in the slot's 20 DIP icon square that stand out from the strip's
    // grey: its icon, or the badge standing in for it.
    int SlotInk(int slot) const {
        std::vector<std::uint32_t> pixels;
        if (FAILED(toolbar_.Presenter()->ReadFramePixels(&pixels))) return -1;
        const RECT window = WindowRect(toolbar_.Window());
        const LONG width = static_cast<LONG>(toolbar_.Presenter()->Width());
        const LONG height = static_cast<LONG>(toolbar_.Presenter()->Height());
        const BriselToolbarFloatRect cell = toolbar_.Placement().slotRects[static_cast<std::size_t>(slot)];
        const float half = static_cast<float>(10.0 * toolbar_.Scale());
        const float cx = (cell.left + cell.right) / 2;
        const float cy = (cell.top + cell.bottom) / 2;
        int ink = 0;
        for (LONG y = std::lround(cy - half); y < std::lround(cy + half); ++y) {
            for (LONG x = std::lround(cx - half); x < std::lround(cx + half); ++x) {
                const LONG wx = x - window.left;
                const LONG wy = y - window.top;
                if (wx < 0 || wy < 0 || wx >= width || wy >= height) continue;
                ink += Distance(pixels[static_cast<std::size_t>(wy * width + wx)], 0x424242) > 24 ? 1 : 0;
            }
        }
        return ink;
    }

    std::optional<POINT> OpenFlyout(const BriselDocumentToolbarItemProductSettings& first,
                                    const BriselDocumentToolbarItemProductSettings& second);
    // The centre of a row of the open more surface (menu, flyout or timer popup) on the screen.
    std::optional<POINT> MenuRowCentre(int row) const {
        const BriselMenuLayout& layout = toolbar_.MenuLayout();
        const RECT menu = WindowRect(toolbar_.MoreWindow());
        for (const BriselMenuCell& cell : layout.cells) {
            if (cell.itemIndex != row) continue;
            return POINT{menu.left + (cell.rect.left + cell.rect.right) / 2,
                         menu.top + (cell.rect.top + cell.rect.bottom) / 2 - layout.scrollOffset};
        }
        return std::nullopt;
    }
    // The canvas, this tall, at the top of the work area: the strip docked under it leaves little
    // room above for the surfaces that open over it.
    void RaiseCanvasToTheWorkAreaTop(int height) {
        RECT work{};
        ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
        ::MoveWindow(document_, 100, 100, 1000, height, TRUE);
        ::MoveWindow(view_, 0, 0, 1000, height, TRUE);
        ::MoveWindow(canvas_, 0, 0, 1000, height, TRUE);
        ::MoveWindow(root_, 0, work.top - 100, 1200, 1000, TRUE);
        ASSERT_TRUE(toolbar_.RefreshContextNow(::GetCurrentProcessId(), true)) << (errors_.empty() ? "" : errors_.front());
        Tick();
        ASSERT_TRUE(toolbar_.Shown());
        ASSERT_EQ(ScreenRect(canvas_).top, work.top);
    }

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
    toolbar_.SetProductSettings(FourSlots());
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    Tick();
    ASSERT_TRUE(toolbar_.Shown());
    const LONG plainWidth = toolbar_.Placement().window.right - toolbar_.Placement().window.left;
    EXPECT_FALSE(::IsWindowVisible(toolbar_.IndicatorWindow()));

    BriselPhotoshopToolSnapshot tool;
    tool.toolRef = "paintbrushTool";
    tool.documentId = 7;
    toolbar_.ApplyPhotoshopState(tool);
    toolbar_.ApplyBrushStateSnapshot(AvailablePaintbrush(0.5, 1.0, 1.0, 0.0));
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

// The strip with four tool slots and the icon set, so drags, previews and the more menu have
// something to draw.
class ToolbarDragOnCanvas : public ToolbarOnCanvas {
protected:
    static const photoshop_icons::HudIcons& Icons() {
        static photoshop_icons::HudIconRenderer renderer;
        static const photoshop_icons::HudIcons icons(std::filesystem::path(test::ExecutableFolder()) / L"Resources",
                                                     renderer);
        return icons;
    }

    static BriselDocumentToolbarProductSettings FourTools() {
        BriselDocumentToolbarProductSettings settings;
        settings.slots.clear();
        for (const char* tool : {"moveTool", "cropTool", "lassoTool", "magicWandTool"}) {
            settings.slots.emplace_back("tool", tool);
        }
        settings.dividerAfter.assign(4, false);
        return settings;
    }

    void SetUp() override {
        ToolbarOnCanvas::SetUp();
        toolbar_.SetProductSettings(FourTools());
        toolbar_.SetPhotoshopIcons(&Icons());
        // Drops are not saved: the strip stays as it is between the steps of a test.
        toolbar_.SetSettingsCommitHandler([](const BriselDocumentToolbarProductSettings&) { return false; });
        ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
        Tick();
        ASSERT_TRUE(toolbar_.Shown()) << (errors_.empty() ? "" : errors_.front());
    }

    // Takes every request with the next sequence number, unless its type is refused.
    class Sink final : public BriselCommandSink {
    public:
        int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override {
            types.push_back(request.type);
            values.push_back(request.value);
            if (refused.count(request.type) != 0) return kBriselEnqueueNoRoom;
            if (seqOut != nullptr) *seqOut = ++seq;
            lastSeqOf[request.type] = seq;
            return 0;
        }
        std::vector<int> types;
        std::vector<double> values;
        std::set<int> refused;
        std::map<int, std::uint64_t> lastSeqOf;
        std::uint64_t seq = 40;
    };
    static constexpr std::uint64_t kConnection = 7;

    // Presses and releases the more button: the toolbar asks for Photoshop's tools and waits.
    void ClickMoreButton() {
        toolbar_.SetCommandSink(&sink_);
        toolbar_.SetToolbarToolsConnection(kConnection);
        const RECT& more = toolbar_.Placement().moreButton;
        const POINT centre{(more.left + more.right) / 2, (more.top + more.bottom) / 2};
        Pointer(WM_LBUTTONDOWN, centre);
        Pointer(WM_LBUTTONUP, centre);
    }
    void Acknowledge(std::uint64_t seq, std::uint64_t connection, bool ok) {
        BriselOperationResult result;
        result.seq = seq;
        result.kind = kBriselRequestToolbarTools;
        result.status = ok ? kBriselOperationSucceeded : kBriselOperationFailed;
        result.message = ok ? "" : "no tools";
        result.connectionId = connection;
        EXPECT_TRUE(toolbar_.HandleToolbarToolsResult(result));
    }
    // The failure the server posts for a request when its connection closes.
    void FailForClosedConnection(std::uint64_t seq, bool inFlight) {
        BriselOperationResult result;
        result.seq = seq;
        result.kind = kBriselRequestToolbarTools;
        result.status = inFlight ? kBriselOperationConnectionClosed : kBriselOperationFailed;
        result.message = inFlight ? "The connection closed before Photoshop confirmed the operation."
                                  : "The connection closed before the operation was sent.";
        result.connectionId = kConnection;
        result.connectionClosed = true;
        EXPECT_TRUE(toolbar_.HandleToolbarToolsResult(result));
    }
    void DeliverTools(std::uint64_t seq, std::uint64_t connection) {
        BriselToolbarToolsSnapshot snapshot;
        snapshot.requestSeq = seq;
        snapshot.connectionId = connection;
        snapshot.groups.push_back({std::string("blurTool"), {{"blurTool", "Blur"}, {"sharpenTool", "Sharpen"}}});
        toolbar_.ApplyToolbarToolsSnapshot(snapshot);
    }
    bool MenuShown() const { return ::IsWindowVisible(toolbar_.MoreWindow()) != FALSE; }
    // The more menu with what the strip does not show: Photoshop's blur group and the commands.
    void OpenMoreMenu() {
        ClickMoreButton();
        Acknowledge(sink_.seq, kConnection, true);
        DeliverTools(sink_.seq, kConnection);
    }
    // One pointer event; the strip repaints what it invalidated before the test looks.
    void Pointer(UINT message, POINT point, bool ctrl = false) {
        toolbar_.HandlePointerEvent(message, point, 0, false, false, ctrl, std::nullopt);
        ::UpdateWindow(toolbar_.Window());
    }
    // A middle press on the slot, held until the sorting timer fires.
    void StartDrag(int slot) {
        Pointer(WM_MBUTTONDOWN, SlotCentre(slot));
        ::SendMessageW(toolbar_.Window(), WM_TIMER, kBriselToolbarSortingTimer, 0);
        ::UpdateWindow(toolbar_.Window());
    }
    POINT SlotCentre(int slot) const {
        const BriselToolbarFloatRect r = toolbar_.Placement().slotRects[static_cast<std::size_t>(slot)];
        return POINT{static_cast<LONG>((r.left + r.right) / 2), static_cast<LONG>((r.top + r.bottom) / 2)};
    }
    Sink sink_;
};

TEST_F(ToolbarDragOnCanvas, MiddleDragShowsTheGapMarkerAndCtrlTheGroupOutline) {
    constexpr std::uint32_t kAccent = 0xFFB54D;
    constexpr std::uint32_t kDropTarget = 0x5AA9FF;
    // Right of slot 1's centre: the drop goes into the gap before slot 2.
    const BriselToolbarFloatRect slot1 = toolbar_.Placement().slotRects[1];
    const POINT gapSide{static_cast<LONG>(slot1.right) - 3, static_cast<LONG>((slot1.top + slot1.bottom) / 2)};
    const BriselToolbarFloatRect marker = BriselToolbarDropMarker(2, toolbar_.Placement(), kBriselToolbarSideBottom);
    ASSERT_FALSE(marker.IsEmpty());
    const POINT markerCentre{static_cast<LONG>(std::floor((marker.left + marker.right) / 2)),
                             static_cast<LONG>((marker.top + marker.bottom) / 2)};
    EXPECT_GT(Distance(FramePixel(markerCentre), kAccent), 40) << "no marker before the drag";

    StartDrag(0);
    Pointer(WM_MOUSEMOVE, gapSide);
    EXPECT_LE(Distance(FramePixel(markerCentre), kAccent), 8) << std::hex << FramePixel(markerCentre);

    // Ctrl over slot 2: the gap marker gives way to the outline of the group slot 0 would join.
    const BriselToolbarFloatRect slot2 = toolbar_.Placement().slotRects[2];
    const POINT outline{static_cast<LONG>(slot2.left) + 1, static_cast<LONG>((slot2.top + slot2.bottom) / 2)};
    Pointer(WM_MOUSEMOVE, SlotCentre(2), true);
    EXPECT_LE(Distance(FramePixel(outline), kDropTarget), 8) << std::hex << FramePixel(outline);
    EXPECT_GT(Distance(FramePixel(markerCentre), kAccent), 40) << "no gap marker with Ctrl";

    Pointer(WM_MBUTTONUP, SlotCentre(2), true);
    EXPECT_GT(Distance(FramePixel(outline), kDropTarget), 40) << "the outline goes with the drag";
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(ToolbarDragOnCanvas, DragPreviewShowsTheSlotsIconAndTheRemovalMark) {
    constexpr std::uint32_t kPreviewBackground = 0x4A4A4A;
    constexpr std::uint32_t kRemoval = 0xE85A5A;
    StartDrag(0);
    HWND preview = toolbar_.DragPreviewWindow();
    ASSERT_TRUE(::IsWindowVisible(preview));
    // The preview cell is 36 px scaled by 1.08 about the centre of the 66 px square: the icon's
    // 20 px square and, on a removal, a ring 1 px inside the cell.
    const auto at = [](const test::ScreenCapture& c, int x, int y) { return c.pixels[static_cast<std::size_t>(y * c.width + x)]; };
    const auto iconPixels = [&](const test::ScreenCapture& c) {
        int count = 0;
        for (int y = 23; y < 43; ++y) {
            for (int x = 23; x < 43; ++x) count += Distance(at(c, x, y), kPreviewBackground) > 24 ? 1 : 0;
        }
        return count;
    };
    const test::ScreenCapture held = CaptureWhen(preview, [&](const test::ScreenCapture& c) {
        return iconPixels(c) > 20 && Distance(at(c, 15, 33), kPreviewBackground) <= 8;
    });
    ASSERT_EQ(held.width, 66);
    EXPECT_GT(iconPixels(held), 20) << "the move tool's icon on the preview background";
    EXPECT_LE(Distance(at(held, 15, 33), kPreviewBackground), 8) << "no removal mark over the strip";

    // Off the toolbar the drop would remove the slot.
    const RECT canvas = ScreenRect(canvas_);
    Pointer(WM_MOUSEMOVE, POINT{(canvas.left + canvas.right) / 2, canvas.top + 100});
    const test::ScreenCapture removing =
        CaptureWhen(preview, [&](const test::ScreenCapture& c) { return Distance(at(c, 14, 33), kRemoval) <= 8; });
    ASSERT_EQ(removing.width, 66);
    EXPECT_LE(Distance(at(removing, 14, 33), kRemoval), 8) << std::hex << at(removing, 14, 33);
    Pointer(WM_MBUTTONUP, POINT{(canvas.left + canvas.right) / 2, canvas.top + 100});
    EXPECT_FALSE(::IsWindowVisible(preview));
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(ToolbarDragOnCanvas, DraggedSpecialControlShowsItsFaceAndTheBarWhereItWouldGo) {
    constexpr std::uint32_t kAccent = 0xFFB54D;
    // The picker and the settings control are on the strip (places 0 and 4 of the settings' order).
    const RECT picker = toolbar_.SpecialControlRect(kBriselToolbarPickerControl);
    const RECT settings = toolbar_.SpecialControlRect(kBriselToolbarSettingsControl);
    ASSERT_FALSE(::IsRectEmpty(&picker));
    ASSERT_FALSE(::IsRectEmpty(&settings));
    Pointer(WM_MBUTTONDOWN, POINT{(picker.left + picker.right) / 2, (picker.top + picker.bottom) / 2});
    ::SendMessageW(toolbar_.Window(), WM_TIMER, kBriselToolbarSortingTimer, 0);
    // Past the settings control's centre: after it, the last place.
    Pointer(WM_MOUSEMOVE, POINT{(settings.left + settings.right) / 2 + 6, (settings.top + settings.bottom) / 2});
    const BriselToolbarFloatRect bar =
        BriselToolbarSpecialDropMarker(5, {0, 4}, toolbar_.Placement(), kBriselToolbarSideBottom);
    ASSERT_FALSE(bar.IsEmpty());
    const POINT barCentre{static_cast<LONG>(std::floor((bar.left + bar.right) / 2)), static_cast<LONG>((bar.top + bar.bottom) / 2)};
    EXPECT_LE(Distance(FramePixel(barCentre), kAccent), 8) << std::hex << FramePixel(barCentre);

    // The preview shows the picker's hue ring, hue 60 (yellow) at the top.
    const auto topOfRing = [](const test::ScreenCapture& c) { return c.pixels.empty() ? 0u : c.pixels[static_cast<std::size_t>(22 * c.width + 33)]; };
    const test::ScreenCapture preview = CaptureWhen(
        toolbar_.DragPreviewWindow(), [&](const test::ScreenCapture& c) { return Distance(topOfRing(c), 0xFFFF00) <= 60; });
    const std::uint32_t top = topOfRing(preview);
    EXPECT_LE(Distance(top, 0xFFFF00), 60) << std::hex << top;
    Pointer(WM_MBUTTONUP, POINT{(settings.left + settings.right) / 2 + 6, (settings.top + settings.bottom) / 2});
    EXPECT_GT(Distance(FramePixel(barCentre), kAccent), 40) << "the bar goes with the drag";
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(ToolbarDragOnCanvas, MoreMenuOpensOnceTheAcknowledgementAndTheToolsOfItsRequestArrived) {
    enum Step {
        Ack, AckFailed, AckOtherSeq, AckOtherConnection, Tools, ToolsOtherSeq, ToolsOtherConnection,
        ClosedInFlight, ClosedQueued, Disconnect
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool opens;
        std::vector<std::string> errors;
    } cases[] = {
        {"acknowledgement, then tools", {Ack, Tools}, true, {}},
        {"tools, then acknowledgement", {Tools, Ack}, true, {}},
        {"acknowledgements of another request or connection", {AckOtherSeq, AckOtherConnection, Tools}, false, {}},
        {"tools of another request or connection", {ToolsOtherSeq, ToolsOtherConnection, Ack}, false, {}},
        {"a failed acknowledgement after the tools", {Tools, AckFailed}, false, {"toolbar.tools.request: no tools"}},
        {"a failed acknowledgement, tools after it", {AckFailed, Tools}, false, {"toolbar.tools.request: no tools"}},
        // The server fails the request before it publishes the closed connection; either order ends
        // the wait as the connection change does, without an error.
        {"cut off in flight by the closed connection", {ClosedInFlight, Disconnect}, false, {}},
        {"cut off in the queue by the closed connection", {ClosedQueued, Disconnect}, false, {}},
        {"the closed connection before the failure it caused", {Disconnect, ClosedQueued}, false, {}},
    };
    for (const auto& c : cases) {
        ClickMoreButton();
        ASSERT_EQ(sink_.types.back(), kBriselRequestToolbarTools) << c.name;
        const std::uint64_t seq = sink_.seq;
        EXPECT_FALSE(MenuShown()) << c.name << ": nothing arrived yet";
        for (const Step step : c.steps) {
            switch (step) {
                case Ack: Acknowledge(seq, kConnection, true); break;
                case AckFailed: Acknowledge(seq, kConnection, false); break;
                case AckOtherSeq: Acknowledge(seq + 1, kConnection, true); break;
                case AckOtherConnection: Acknowledge(seq, kConnection + 1, true); break;
                case Tools: DeliverTools(seq, kConnection); break;
                case ToolsOtherSeq: DeliverTools(seq - 1, kConnection); break;
                case ToolsOtherConnection: DeliverTools(seq, kConnection + 1); break;
                case ClosedInFlight: FailForClosedConnection(seq, true); break;
                case ClosedQueued: FailForClosedConnection(seq, false); break;
                case Disconnect: toolbar_.SetToolbarToolsConnection(0); break;
            }
        }
        EXPECT_EQ(MenuShown(), c.opens) << c.name;
        EXPECT_EQ(errors_, c.errors) << c.name;
        errors_.clear();
        toolbar_.CloseMenus(false, "");
        EXPECT_FALSE(MenuShown());
    }
}

// A row of the more menu names no item of the strip: while it is dragged over the strip, the slot
// whose index equals the row's keeps its icon.
TEST_F(ToolbarDragOnCanvas, ARowDraggedFromTheMoreMenuLeavesTheSlotOfItsIndexDrawn) {
    OpenMoreMenu();
    ASSERT_TRUE(MenuShown());
    const std::vector<BriselFunctionMenuItem>& rows = toolbar_.MenuItems();
    int row = -1;
    for (int i = 0; i < toolbar_.Placement().slotCount && i < static_cast<int>(rows.size()); ++i) {
        if (rows[static_cast<std::size_t>(i)].rowKind == kBriselMenuRowItem && rows[static_cast<std::size_t>(i)].slot.kind == "tool") {
            row = i;
            break;
        }
    }
    ASSERT_GE(row, 0) << "a tool row with a slot's index";
    const std::optional<POINT> centre = MenuRowCentre(row);
    ASSERT_TRUE(centre.has_value());
    EXPECT_GT(SlotInk(row), 20) << "slot " << row << " shows its icon";

    Pointer(WM_MBUTTONDOWN, *centre);
    ::SendMessageW(toolbar_.Window(), WM_TIMER, kBriselToolbarSortingTimer, 0);
    ASSERT_TRUE(::IsWindowVisible(toolbar_.DragPreviewWindow())) << "the row is dragged past its hold";
    EXPECT_FALSE(MenuShown());
    const POINT over = SlotCentre(row == 3 ? 0 : 3);
    Pointer(WM_MOUSEMOVE, over);
    EXPECT_GT(SlotInk(row), 20) << "slot " << row << " keeps its icon while row " << row << " is dragged";
    Pointer(WM_MBUTTONUP, over);
    EXPECT_FALSE(::IsWindowVisible(toolbar_.DragPreviewWindow()));
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A row pressed and let go with the middle button before the hold fires is added to the strip as if
// chosen, but only when let go on itself: on another row or off the menu the strip stays as it is.
TEST_F(ToolbarDragOnCanvas, AMenuRowMiddleClickedOnItselfIsAddedToTheStrip) {
    std::vector<std::string> added;
    toolbar_.SetSettingsCommitHandler([&](const BriselDocumentToolbarProductSettings& edited) {
        for (std::size_t i = FourTools().slots.size(); i < edited.slots.size(); ++i) {
            added.push_back(edited.slots[i].kind + " " + edited.slots[i].action);
        }
        return false;
    });
    enum Release { OnItself, OnAnotherRow, OffTheMenu };
    const struct {
        const char* name;
        Release release;
        std::vector<std::string> added;
    } cases[] = {
        {"released on itself", OnItself, {"tool blurTool"}},
        {"released on another row", OnAnotherRow, {}},
        {"released off the menu", OffTheMenu, {}},
    };
    for (const auto& c : cases) {
        OpenMoreMenu();
        ASSERT_TRUE(MenuShown()) << c.name;
        std::optional<POINT> blur;
        std::optional<POINT> quickMask;
        const std::vector<BriselFunctionMenuItem>& rows = toolbar_.MenuItems();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].rowKind != kBriselMenuRowItem) continue;
            const std::string row = rows[i].slot.kind + " " + rows[i].slot.action;
            if (row == "tool blurTool") blur = MenuRowCentre(static_cast<int>(i));
            if (row == "command photoshop.document.toggleQuickMask") quickMask = MenuRowCentre(static_cast<int>(i));
        }
        ASSERT_TRUE(blur.has_value() && quickMask.has_value()) << c.name;
        const RECT menu = WindowRect(toolbar_.MoreWindow());
        const RECT canvas = ScreenRect(canvas_);
        const POINT off{blur->x, menu.top - 20};
        ASSERT_TRUE(::PtInRect(&canvas, off)) << c.name << ": above the menu over the canvas";
        const POINT release = c.release == OnItself ? *blur : c.release == OnAnotherRow ? *quickMask : off;
        added.clear();
        Pointer(WM_MBUTTONDOWN, *blur);
        Pointer(WM_MBUTTONUP, release);
        EXPECT_EQ(added, c.added) << c.name;
        EXPECT_FALSE(::IsWindowVisible(toolbar_.DragPreviewWindow())) << c.name;
        EXPECT_TRUE(errors_.empty()) << c.name << ": " << errors_.front();
        toolbar_.CloseMenus(false, "");
    }
}

TEST_F(ToolbarDragOnCanvas, MoreMenuRowsOfSpecialControlsShowOnlyTheirOwnIcons) {
    // Without the picker and settings on the strip, their rows join Skewline's in the menu.
    BriselDocumentToolbarProductSettings settings = FourTools();
    settings.specialControlOrder = {"skewline", "recording", "sampling"};
    toolbar_.SetProductSettings(settings);
    Tick();
    OpenMoreMenu();
    ASSERT_TRUE(MenuShown());
    const BriselMenuLayout& layout = toolbar_.MenuLayout();
    Gdiplus::Bitmap bitmap(layout.width, layout.height, PixelFormat32bppPARGB);
    ASSERT_EQ(toolbar_.DrawMoreMenu(bitmap), S_OK);
    const auto pixel = [&](int x, int y) {
        Gdiplus::Color colour;
        bitmap.GetPixel(x, y, &colour);
        return static_cast<std::uint32_t>(colour.GetValue()) & 0xFFFFFFu;
    };

    const int icon = BriselRoundPixels(24.0 * layout.scale);
    std::map<std::string, std::vector<std::uint32_t>> iconPixels;
    for (const BriselMenuCell& cell : layout.cells) {
        const BriselFunctionMenuItem& row = toolbar_.MenuItems()[static_cast<std::size_t>(cell.itemIndex)];
        if (row.slot.kind != "integration") continue;
        // Where the painter puts a row's icon (or the badge standing in for it).
        const int left = cell.rect.left + BriselRoundPixels(2.0 * layout.scale) + (row.grouped ? BriselRoundPixels(10.0 * layout.scale) : 0);
        const int top = cell.rect.top - layout.scrollOffset + (cell.rect.Height() - icon) / 2;
        std::vector<std::uint32_t>& pixels = iconPixels[row.slot.action];
        for (int y = top; y < top + icon; ++y) {
            for (int x = left; x < left + icon; ++x) pixels.push_back(pixel(x, y));
        }
    }
    ASSERT_EQ(iconPixels.size(), 3u) << "the picker, settings and Skewline rows";
    // The painter's badge is a box outlined in grey along the icon square's top and left edges, with
    // the action's letters inside; a dotted action ("skewline.open") has none.
    const auto boxed = [&](const std::vector<std::uint32_t>& pixels) {
        for (int i = 0; i < icon; ++i) {
            const std::size_t top = static_cast<std::size_t>(i);
            const std::size_t left = static_cast<std::size_t>(i * icon);
            if (Distance(pixels[top], 0x757575) > 24 || Distance(pixels[left], 0x757575) > 24) return false;
        }
        return true;
    };
    for (const auto& [action, pixels] : iconPixels) {
        const bool hasIcon = action != "picker";
        const std::uint32_t corner = pixels.front();
        const auto differing = std::count_if(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return Distance(p, corner) > 24; });
        const auto accent = std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return Distance(p, 0xFFB54D) <= 40; });
        EXPECT_FALSE(boxed(pixels)) << action << ": no badge box";
        EXPECT_EQ(accent, 0) << action << ": no badge letters";
        if (hasIcon) {
            EXPECT_GT(differing, 20) << action << ": its SVG icon";
        } else {
            EXPECT_EQ(differing, 0) << action << ": neither icon nor badge box";
        }
    }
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

// Whether a 0xAARRGGBB pixel leans to the timer's running blue rather than a grey of the face, an
// edge blended with the grey included.
bool RunningBlue(std::uint32_t pixel) {
    const int r = static_cast<int>((pixel >> 16) & 0xFF), g = static_cast<int>((pixel >> 8) & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    return b > r + 0x30 && b > g + 0x30;
}

TEST_F(ToolbarOnCanvas, ACountdownFaceLightsItsArcAndNamesItsStateOnHover) {
    toolbar_.SetProductSettings(FourSlots());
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
    EXPECT_TRUE(RunningBlue(FramePixel(ring(0.25))))
        << std::hex << FramePixel(ring(0.25)) << std::dec << " timer " << timer.left << "," << timer.top
        << " window " << WindowRect(toolbar_.Window()).left << "," << WindowRect(toolbar_.Window()).top;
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

// "countdown.close" names the operation that closed the timer popup: the caller of a cancel while
// it runs, and afterwards the pointer machine's own operation, never that earlier caller; its stop
// button closes it as "timer-stop".
TEST_F(ToolbarOnCanvas, TheTimerPopupsCloseNamesTheOperationThatClosedIt) {
    toolbar_.SetProductSettings(FourSlots());
    std::vector<std::tuple<std::string, std::string, double>> sent;
    toolbar_.SetRecordingActionHandler([&sent](std::string action, std::string mode, double seconds) {
        sent.emplace_back(std::move(action), std::move(mode), seconds);
    });
    std::vector<std::string> closes;
    toolbar_.SetDiagnosticsHandler([&closes](std::string_view event, std::string_view detail) {
        if (event == "countdown.close") closes.emplace_back(detail);
    });
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    toolbar_.ApplyRecordingSnapshot(TimerState(1, "painting", "idle", 0.0, 0.0, false));
    Tick();
    Tick();
    ASSERT_TRUE(toolbar_.Shown());
    const RECT timer = toolbar_.Placement().timer;
    ASSERT_FALSE(::IsRectEmpty(&timer));
    const POINT centre{(timer.left + timer.right) / 2, (timer.top + timer.bottom) / 2};
    // The hold on the timer control opens the popup; the release of that press leaves it open.
    const auto openPopup = [&] {
        toolbar_.HandlePointerEvent(WM_LBUTTONDOWN, centre, 0, false, false, false, std::nullopt);
        ::SendMessageW(toolbar_.Window(), WM_TIMER, kBriselToolbarTimerHoldTimer, 0);
        toolbar_.HandlePointerEvent(WM_LBUTTONUP, centre, 0, false, false, false, std::nullopt);
        return ::IsWindowVisible(toolbar_.MoreWindow()) != FALSE;
    };
    const auto source = [](const std::source_location& at) {
        return std::string(" source=") + at.function_name() + ":" + std::to_string(at.line()) + " ";
    };

    ASSERT_TRUE(openPopup());
    const std::source_location cancelAt = std::source_location::current();
    toolbar_.CancelInteraction("test-cancel", cancelAt);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_NE(closes[0].find("test-cancel" + source(cancelAt)), std::string::npos) << closes[0];

    // The window's own machine reaches this only inside a cancel; one over the same host closes the
    // popup by itself when its wait for Photoshop's toolbar tools runs out.
    ASSERT_TRUE(openPopup());
    BriselDocumentToolbarPointerHost host(toolbar_);
    BriselToolbarPointerMachine machine(host);
    machine.awaitingToolbarTools = true;
    machine.toolbarToolsRequestTick = host.Now() - kBriselToolbarToolsTimeoutMs;
    machine.HandleTimer(kBriselToolbarToolsTimer);
    EXPECT_FALSE(::IsWindowVisible(toolbar_.MoreWindow()));
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[1].find(source(cancelAt)), std::string::npos) << "names the earlier canceller: " << closes[1];
    EXPECT_TRUE(std::regex_search(closes[1], std::regex(R"(^ source=.*::ToolsTimeout\(\w*\):[1-9]\d* )"))) << closes[1];
    EXPECT_EQ(errors_, std::vector<std::string>{"Photoshop toolbar tools did not arrive within 5 seconds."});

    // The stop button (row 3 with the countdown entry closed) stops the timer.
    ASSERT_TRUE(openPopup());
    ASSERT_GT(toolbar_.MenuItems().size(), 3u);
    ASSERT_EQ(toolbar_.MenuItems()[3].label, L"停止计时");
    const std::optional<POINT> stop = MenuRowCentre(3);
    ASSERT_TRUE(stop.has_value());
    toolbar_.HandlePointerEvent(WM_LBUTTONDOWN, *stop, 0, false, false, false, std::nullopt);
    toolbar_.HandlePointerEvent(WM_LBUTTONUP, *stop, 0, false, false, false, std::nullopt);
    EXPECT_FALSE(::IsWindowVisible(toolbar_.MoreWindow()));
    ASSERT_EQ(closes.size(), 3u);
    EXPECT_EQ(closes[2].rfind("timer-stop source=", 0), 0u) << closes[2];
    EXPECT_EQ(sent, (std::vector<std::tuple<std::string, std::string, double>>{{"timer.stop", "", 0.0}}));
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

    // Stopped, the pill hides; a recording started again at the same edge is news again.
    recording.active = false;
    recording.revision = 8;
    toolbar_.ApplyRecordingSnapshot(recording);
    recording.active = true;
    recording.revision = 9;
    toolbar_.ApplyRecordingSnapshot(recording);
    EXPECT_EQ(misfits(), 3);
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
    return MenuRowCentre(1);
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
    // The selection ring's right side, 15 to 16 pixels right of the row's centre, on the flyout's
    // grey until the row is marked.
    const auto ringSide = [&] { return RECT{row->x + 13, row->y, row->x + 19, row->y + 1}; };
    const auto accent = [](std::uint32_t pixel) {
        const std::uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        return r > 0xC0 && g > 0x70 && g < 0xD0 && b < 0x90;
    };
    const auto marked = [&](const test::ScreenCapture& c) { return std::any_of(c.pixels.begin(), c.pixels.end(), accent); };
    const auto onTheFlyout = [&](const test::ScreenCapture& c) {
        return !c.pixels.empty() && std::all_of(c.pixels.begin(), c.pixels.end(), [&](std::uint32_t pixel) {
                   return Distance(pixel, 0x424242) <= 8 || accent(pixel);
               });
    };
    const test::ScreenCapture before = CaptureWhen(ringSide, onTheFlyout);
    ASSERT_TRUE(onTheFlyout(before)) << "the flyout is on the screen";
    EXPECT_FALSE(marked(before)) << "the second row is not Photoshop's tool yet";

    toolbar_.ApplyPhotoshopState({"polySelTool", 7, false, true, 1});
    ASSERT_TRUE(::IsWindowVisible(toolbar_.MoreWindow())) << "the same document keeps the flyout open";
    EXPECT_TRUE(marked(CaptureWhen(ringSide, marked))) << "the flyout marks Photoshop's new tool";
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A member of a group names no slot of its own: while member 0 is dragged out of the flyout, slot 0
// keeps its face.
TEST_F(ToolbarOnCanvas, AMemberDraggedFromItsFlyoutLeavesTheSlotOfItsIndexDrawn) {
    ASSERT_TRUE(OpenFlyout({"tool", "lassoTool"}, {"tool", "polySelTool"}).has_value());
    const std::optional<POINT> member = MenuRowCentre(0);
    ASSERT_TRUE(member.has_value());
    EXPECT_GT(SlotInk(0), 20) << "slot 0 shows its badge";

    toolbar_.HandlePointerEvent(WM_MBUTTONDOWN, *member, 0, false, false, false, std::nullopt);
    ::SendMessageW(toolbar_.Window(), WM_TIMER, kBriselToolbarSortingTimer, 0);
    ASSERT_TRUE(::IsWindowVisible(toolbar_.DragPreviewWindow())) << "the member is dragged past its hold";
    const BriselToolbarFloatRect strip = toolbar_.Placement().slotRects[1];
    const POINT over{static_cast<LONG>(strip.right) - 2, static_cast<LONG>((strip.top + strip.bottom) / 2)};
    toolbar_.HandlePointerEvent(WM_MOUSEMOVE, over, 0, false, false, false, std::nullopt);
    ::UpdateWindow(toolbar_.Window());
    EXPECT_GT(SlotInk(0), 20) << "slot 0 keeps its badge while member 0 is dragged";
    toolbar_.HandlePointerEvent(WM_MBUTTONUP, over, 0, false, false, false, std::nullopt);
    EXPECT_FALSE(::IsWindowVisible(toolbar_.DragPreviewWindow()));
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

// Between two snapshots the tick keeps a running timer's face going: the countdown's arc grows, the
// stopwatch lights its marks second by second.
TEST_F(ToolbarOnCanvas, ARunningTimersFaceMovesOnBetweenSnapshots) {
    toolbar_.SetProductSettings(FourSlots());
    ASSERT_EQ(toolbar_.Create(::GetModuleHandleW(nullptr)), S_OK);
    const auto bluePixels = [&] {
        std::vector<std::uint32_t> pixels;
        if (FAILED(toolbar_.Presenter()->ReadFramePixels(&pixels))) return -1;
        const RECT window = WindowRect(toolbar_.Window());
        const RECT timer = toolbar_.Placement().timer;
        const LONG width = static_cast<LONG>(toolbar_.Presenter()->Width());
        int count = 0;
        for (LONG y = timer.top - window.top; y < timer.bottom - window.top; ++y) {
            for (LONG x = timer.left - window.left; x < timer.right - window.left; ++x) {
                count += RunningBlue(pixels[static_cast<std::size_t>(y * width + x)]) ? 1 : 0;
            }
        }
        return count;
    };
    const struct {
        const char* mode;
        double duration;
        int growth;  // more blue pixels than at the snapshot that show the face moved on
    } cases[] = {
        {"countdown", 20.0, 10},
        {"stopwatch", 0.0, 0},
    };
    std::uint64_t revision = 1;
    for (const auto& c : cases) {
        toolbar_.ApplyRecordingSnapshot(TimerState(revision++, c.mode, "running", 0.0, c.duration, true));
        Tick();
        Tick();
        ASSERT_TRUE(toolbar_.Shown()) << c.mode;
        ASSERT_FALSE(::IsRectEmpty(&toolbar_.Placement().timer)) << c.mode;
        const int start = bluePixels();
        // The run loop's ticks, no message in between: only the tick's own repaint can move the face.
        bool moved = false;
        for (const std::uint64_t deadline = ::GetTickCount64() + 5000; !moved && ::GetTickCount64() < deadline;) {
            Tick();
            moved = bluePixels() > start + c.growth;
            if (!moved) ::Sleep(20);
        }
        EXPECT_TRUE(moved) << c.mode << ": " << start << " blue pixels, then " << bluePixels();
    }
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Choosing a row: a tool or command runs through the quick action handler (a refusal is said), the
// footer closes the strip's last group with a divider, a special control's row acts as that
// control, and the row that opens Skewline runs only the Skewline handler. A flyout's row runs the
// same way and leaves the flyout open.
TEST_F(ToolbarDragOnCanvas, AChosenRowRunsItsActionOrSaysWhyNot) {
    constexpr const char* kNotQueued = "Could not queue the Photoshop document-toolbar action.";
    std::vector<std::string> calls;
    bool accept = true;
    toolbar_.SetQuickActionHandler([&](std::string_view kind, std::string_view action) {
        calls.push_back(std::string(kind) + " " + std::string(action));
        return accept;
    });
    toolbar_.SetRecordingActionHandler([&](std::string action, std::string, double) { calls.push_back(action); });
    toolbar_.SetSkewlineOpenHandler([&] { calls.emplace_back("Skewline panel"); });
    toolbar_.SetSettingsCommitHandler([&](const BriselDocumentToolbarProductSettings& edited) {
        std::string dividers = "dividers";
        for (const bool divider : edited.dividerAfter) dividers += divider ? " 1" : " 0";
        calls.push_back(dividers);
        return false;
    });

    const BriselDocumentToolbarProductSettings plain = FourTools();
    BriselDocumentToolbarProductSettings divided = plain;
    divided.dividerAfter.back() = true;
    // The picker and the settings control off the strip, so the menu offers their rows.
    BriselDocumentToolbarProductSettings specialsOff = plain;
    specialsOff.specialControlOrder = {"skewline", "recording", "sampling"};
    BriselDocumentToolbarProductSettings grouped = plain;
    grouped.slots[2].members = {{"tool", "lassoTool"}, {"tool", "polySelTool"}};
    const std::string quickMask = "command photoshop.document.toggleQuickMask";
    enum Surface { Menu, Flyout };
    const struct {
        const char* name;
        Surface surface;
        BriselDocumentToolbarProductSettings settings;
        std::string row;  // the row's kind and action, or "footer"
        bool accept;
        std::vector<std::string> calls;
        std::vector<std::string> errors;
        bool staysOpen;
    } cases[] = {
        {"a tool row", Menu, plain, "tool blurTool", true, {"tool blurTool"}, {}, false},
        {"a refused tool row", Menu, plain, "tool blurTool", false, {"tool blurTool"}, {kNotQueued}, false},
        {"a command row", Menu, plain, quickMask, true, {quickMask}, {}, false},
        {"a refused command row", Menu, plain, quickMask, false, {quickMask}, {kNotQueued}, false},
        {"the footer", Menu, plain, "footer", true, {"dividers 0 0 0 1"}, {}, false},
        {"the footer when the last slot has its divider", Menu, divided, "footer", true, {}, {}, true},
        {"Skewline's row while Skewline is not known", Menu, plain, "integration skewline.open", true, {"Skewline panel"}, {}, false},
        {"the settings control's row", Menu, specialsOff, "integration settings", true, {"recording.settings"}, {}, false},
        {"the picker control's row", Menu, specialsOff, "integration picker", true, {"colour picker"}, {}, false},
        {"a flyout row", Flyout, grouped, "tool polySelTool", true, {"tool polySelTool"}, {}, true},
        {"a refused flyout row", Flyout, grouped, "tool polySelTool", false, {"tool polySelTool"}, {kNotQueued}, true},
    };
    for (const auto& c : cases) {
        toolbar_.SetProductSettings(c.settings);
        Tick();
        if (c.surface == Menu) {
            OpenMoreMenu();
        } else {
            const POINT group = SlotCentre(2);
            ASSERT_TRUE(::SetCursorPos(group.x, group.y));
            Tick();
        }
        ASSERT_TRUE(MenuShown()) << c.name;
        std::optional<POINT> point;
        const BriselMenuLayout& layout = toolbar_.MenuLayout();
        const RECT menu = WindowRect(toolbar_.MoreWindow());
        if (c.row == "footer") {
            ASSERT_FALSE(layout.footer.Width() == 0) << c.name;
            point = POINT{menu.left + (layout.footer.left + layout.footer.right) / 2,
                          menu.top + (layout.footer.top + layout.footer.bottom) / 2};
        } else {
            const std::vector<BriselFunctionMenuItem>& rows = toolbar_.MenuItems();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].rowKind == kBriselMenuRowItem && rows[i].slot.kind + " " + rows[i].slot.action == c.row) {
                    point = MenuRowCentre(static_cast<int>(i));
                }
            }
            ASSERT_TRUE(point.has_value()) << c.name << ": no row " << c.row;
            if (c.surface == Menu) {
                ASSERT_GE(point->y, menu.top + layout.viewport.top) << c.name << ": the row is scrolled out of view";
                ASSERT_LT(point->y, menu.top + layout.viewport.bottom) << c.name << ": the row is scrolled out of view";
            }
        }
        calls.clear();
        errors_.clear();
        accept = c.accept;
        Pointer(WM_LBUTTONDOWN, *point);
        Pointer(WM_LBUTTONUP, *point);
        if (toolbar_.ConsumeColorPickerRequest()) calls.emplace_back("colour picker");
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(errors_, c.errors) << c.name;
        EXPECT_EQ(MenuShown(), c.staysOpen) << c.name;
        toolbar_.CloseMenus(false, "");
    }
}

// Without room above the strip (the canvas at the top of the work area) the more menu and the timer
// popup stay closed and say why; the hold that asked for the popup starts no timer.
TEST_F(ToolbarDragOnCanvas, SurfacesWithoutRoomAboveTheStripSaySo) {
    std::vector<std::string> sent;
    toolbar_.SetRecordingActionHandler([&](std::string action, std::string, double) { sent.push_back(action); });
    toolbar_.ApplyRecordingSnapshot(TimerState(1, "painting", "idle", 0.0, 0.0, false));
    ASSERT_NO_FATAL_FAILURE(RaiseCanvasToTheWorkAreaTop(140));
    const RECT timer = toolbar_.Placement().timer;
    ASSERT_FALSE(::IsRectEmpty(&timer));
    const POINT timerCentre{(timer.left + timer.right) / 2, (timer.top + timer.bottom) / 2};
    const struct {
        const char* name;
        std::function<void()> open;
        const char* error;
    } cases[] = {
        {"the more menu", [&] { OpenMoreMenu(); }, "Toolbar menu display cannot fit the tool and command areas."},
        {"the timer popup",
         [&] {
             Pointer(WM_LBUTTONDOWN, timerCentre);
             ::SendMessageW(toolbar_.Window(), WM_TIMER, kBriselToolbarTimerHoldTimer, 0);
             Pointer(WM_LBUTTONUP, timerCentre);
         },
         "Timer settings do not fit the Toolbar display."},
    };
    for (const auto& c : cases) {
        errors_.clear();
        c.open();
        EXPECT_FALSE(MenuShown()) << c.name;
        EXPECT_EQ(errors_, std::vector<std::string>{c.error}) << c.name;
    }
    EXPECT_TRUE(sent.empty()) << sent.front();
}

// The wheel over a more menu taller than its room scrolls its rows, and the toolbar claims it; over
// the strip, or over a menu that shows all its rows, the wheel is not the toolbar's.
TEST_F(ToolbarDragOnCanvas, TheWheelScrollsAMoreMenuTallerThanItsRoom) {
    std::vector<std::string> ran;
    toolbar_.SetQuickActionHandler([&](std::string_view kind, std::string_view action) {
        ran.push_back(std::string(kind) + " " + std::string(action));
        return true;
    });
    const auto viewportCentre = [&] {
        const BriselMenuLayout& layout = toolbar_.MenuLayout();
        const RECT menu = WindowRect(toolbar_.MoreWindow());
        return POINT{menu.left + (layout.viewport.left + layout.viewport.right) / 2,
                     menu.top + (layout.viewport.top + layout.viewport.bottom) / 2};
    };

    OpenMoreMenu();
    ASSERT_TRUE(MenuShown());
    ASSERT_LE(toolbar_.MenuLayout().contentHeight, toolbar_.MenuLayout().viewport.Height()) << "all rows in view";
    EXPECT_FALSE(toolbar_.HitTestMenuScroll(viewportCentre())) << "a menu that shows all its rows";
    toolbar_.CloseMenus(false, "");

    ASSERT_NO_FATAL_FAILURE(RaiseCanvasToTheWorkAreaTop(420));
    OpenMoreMenu();
    ASSERT_TRUE(MenuShown());
    const BriselMenuLayout& layout = toolbar_.MenuLayout();
    ASSERT_GT(layout.contentHeight, layout.viewport.Height()) << "more rows than room";
    EXPECT_TRUE(toolbar_.HitTestMenuScroll(viewportCentre()));
    EXPECT_FALSE(toolbar_.HitTestMenuScroll(SlotCentre(0))) << "over the strip the wheel goes to Photoshop";
    toolbar_.HandleMenuWheel(SlotCentre(0), -120);
    EXPECT_EQ(layout.scrollOffset, 0) << "a wheel over the strip leaves the menu where it is";

    const BriselMenuLayout before = layout;
    toolbar_.HandleMenuWheel(viewportCentre(), -120);
    ASSERT_GT(layout.scrollOffset, 0) << "scrolled down";
    // A row now under the pointer that was not there before the wheel, chosen where it shows.
    const RECT menu = WindowRect(toolbar_.MoreWindow());
    const std::vector<BriselFunctionMenuItem>& rows = toolbar_.MenuItems();
    std::optional<POINT> moved;
    int row = -1;
    for (int y = layout.viewport.top; y < layout.viewport.bottom && !moved; y += 4) {
        const int x = (layout.viewport.left + layout.viewport.right) / 2;
        row = BriselHitTestMenuLayout(layout, rows, x, y);
        if (row >= 0 && rows[static_cast<std::size_t>(row)].slot.kind != "integration" &&
            row != BriselHitTestMenuLayout(before, rows, x, y)) {
            moved = POINT{menu.left + x, menu.top + y};
        }
    }
    ASSERT_TRUE(moved.has_value()) << "the wheel moved no row";
    const BriselDocumentToolbarSlotProductSettings& slot = rows[static_cast<std::size_t>(row)].slot;
    const std::string expected = slot.kind + " " + slot.action;
    Pointer(WM_LBUTTONDOWN, *moved);
    Pointer(WM_LBUTTONUP, *moved);
    EXPECT_EQ(ran, std::vector<std::string>{expected});
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The dials beside the strip queue their brush changes: a click on opacity or flow sets it to 100 %,
// one on hardness or angle sends nothing; a drag previews and then commits its value (the angle in
// degrees, the others from 0 to 1). A refused commit is said, a refused preview is not; a failed
// write of the drag's own changes ends the drag, a failure of any other request does not.
TEST_F(ToolbarDragOnCanvas, BrushDialsQueueTheirChanges) {
    constexpr int kOpacity = 0, kFlow = 1, kHardness = 2, kAngle = 3;  // the dials, left to right
    constexpr int kOpacityCommit = 7, kFlowPreview = 8, kFlowCommit = 9, kAnglePreview = 12, kAngleCommit = 13;
    constexpr const char* kNotQueued = "Could not queue the Photoshop toolbar brush change.";
    toolbar_.SetCommandSink(&sink_);
    toolbar_.ApplyPhotoshopState({"paintbrushTool", 7, false, true, 1});
    BriselBrushStateSnapshot brush = AvailablePaintbrush(0.5, 0.4, 0.8, 30.0);
    toolbar_.ApplyBrushStateSnapshot(brush);
    Tick();
    Tick();
    ASSERT_EQ(toolbar_.Placement().brushControlCount, 4);
    ASSERT_TRUE(::IsWindowVisible(toolbar_.IndicatorWindow()));

    enum Failure { None, OwnWrite, OtherKind };
    using Requests = std::vector<std::pair<int, double>>;
    const struct {
        const char* name;
        int dial;
        std::vector<POINT> moves;  // pointer travel from the dial's centre, one move each
        std::set<int> refused;
        Failure failure;           // after the first move
        Requests requests;
        std::vector<std::string> errors;
    } cases[] = {
        {"a click on opacity", kOpacity, {}, {}, None, {{kOpacityCommit, 1.0}}, {}},
        {"a click on hardness", kHardness, {}, {}, None, {}, {}},
        {"a click on angle", kAngle, {}, {}, None, {}, {}},
        {"a flow drag 40 px right", kFlow, {{40, 0}}, {}, None, {{kFlowPreview, 0.6}, {kFlowCommit, 0.6}}, {}},
        {"an angle drag 20 px up", kAngle, {{0, -20}}, {}, None, {{kAnglePreview, 50.0}, {kAngleCommit, 50.0}}, {}},
        {"a refused click", kOpacity, {}, {kOpacityCommit}, None, {{kOpacityCommit, 1.0}}, {kNotQueued}},
        {"a drag whose previews are refused", kFlow, {{40, 0}}, {kFlowPreview}, None,
         {{kFlowPreview, 0.6}, {kFlowCommit, 0.6}}, {}},
        {"a drag whose commit is refused", kFlow, {{40, 0}}, {kFlowCommit}, None,
         {{kFlowPreview, 0.6}, {kFlowCommit, 0.6}}, {kNotQueued}},
        {"a failed preview ends the drag", kFlow, {{40, 0}, {60, 0}}, {}, OwnWrite, {{kFlowPreview, 0.6}}, {}},
        {"a failure of another kind does not", kFlow, {{40, 0}, {60, 0}}, {}, OtherKind,
         {{kFlowPreview, 0.6}, {kFlowPreview, 0.7}, {kFlowCommit, 0.7}}, {}},
    };
    for (const auto& c : cases) {
        // Photoshop's values again: each case starts from the same brush.
        brush.readVersion += 1;
        toolbar_.ApplyBrushStateSnapshot(brush);
        const BriselToolbarCircle dial = toolbar_.Placement().circles[static_cast<std::size_t>(c.dial)];
        const POINT centre{static_cast<LONG>(dial.x), static_cast<LONG>(dial.y)};
        sink_.types.clear();
        sink_.values.clear();
        sink_.refused = c.refused;
        errors_.clear();
        Pointer(WM_LBUTTONDOWN, centre);
        POINT at = centre;
        for (std::size_t i = 0; i < c.moves.size(); ++i) {
            at = POINT{centre.x + c.moves[i].x, centre.y + c.moves[i].y};
            Pointer(WM_MOUSEMOVE, at);
            if (i == 0 && c.failure != None) {
                BriselOperationResult result;
                result.seq = sink_.seq;
                result.kind = c.failure == OwnWrite ? sink_.types.back() : kFlowCommit;
                result.status = kBriselOperationFailed;
                result.message = "write failed";
                toolbar_.HandleBrushParameterResult(result);
            }
        }
        Pointer(WM_LBUTTONUP, at);
        Requests requests;
        for (std::size_t i = 0; i < sink_.types.size(); ++i) requests.emplace_back(sink_.types[i], sink_.values[i]);
        ASSERT_EQ(requests.size(), c.requests.size()) << c.name << ": " << ::testing::PrintToString(requests);
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].first, c.requests[i].first) << c.name << ", request " << i;
            EXPECT_NEAR(requests[i].second, c.requests[i].second, 1e-9) << c.name << ", request " << i;
        }
        EXPECT_EQ(errors_, c.errors) << c.name;
    }
    sink_.refused.clear();
}

// The hover texts over the strip's parts and its dials; none while a mouse button is held or a slot
// is dragged.
TEST_F(ToolbarDragOnCanvas, HoverNamesEachPartOfTheStrip) {
    // Two slots leave room for every control beside the dials.
    BriselDocumentToolbarProductSettings settings = FourTools();
    settings.slots.resize(2);
    settings.dividerAfter.resize(2);
    settings.slots[1] = BriselDocumentToolbarSlotProductSettings("command", "photoshop.document.toggleQuickMask");
    toolbar_.SetProductSettings(settings);
    toolbar_.SetCommandSink(&sink_);
    toolbar_.SetToolNamesConnection(kConnection);
    toolbar_.SetSkewlineState(true, true);
    toolbar_.SetUpdateAction([] {});
    toolbar_.ApplyRecordingSnapshot(TimerState(1, "painting", "idle", 0.0, 0.0, false));
    toolbar_.ApplyPhotoshopState({"paintbrushTool", 7, false, true, 1});
    toolbar_.ApplyBrushStateSnapshot(AvailablePaintbrush(1.0, 1.0, 1.0, 0.0));
    Tick();
    Tick();
    ASSERT_TRUE(toolbar_.Shown()) << (errors_.empty() ? "" : errors_.front());
    const BriselDocumentToolbarPlacement& placement = toolbar_.Placement();
    ASSERT_EQ(placement.slotCount, 2);
    ASSERT_EQ(placement.brushControlCount, 4);
    ASSERT_TRUE(::IsWindowVisible(toolbar_.IndicatorWindow()));
    ASSERT_FALSE(::IsRectEmpty(&placement.updateButton));

    const auto centreOf = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    const auto circleCentre = [&](int i) {
        const BriselToolbarCircle c = placement.circles[static_cast<std::size_t>(i)];
        return POINT{static_cast<LONG>(c.x), static_cast<LONG>(c.y)};
    };
    const BriselToolbarCircle back = placement.circles[6];
    const POINT backPart{static_cast<LONG>(back.x + back.r * 0.5f), static_cast<LONG>(back.y + back.r * 0.5f)};
    const BriselCommandCatalogEntry* quickMask = BriselFindCommand("photoshop.document.toggleQuickMask");
    ASSERT_NE(quickMask, nullptr);
    const RECT canvas = ScreenRect(canvas_);
    const auto hover = [&](POINT point) {
        toolbar_.HandlePointerEvent(WM_MOUSEMOVE, point, 0, false, false, false, std::nullopt);
        return std::make_pair(toolbar_.ItemTooltip().HoveredItem(), toolbar_.ItemTooltip().Text());
    };
    using Hover = std::pair<std::int32_t, std::wstring>;

    EXPECT_EQ(hover(SlotCentre(0)), (Hover{0, L"Loading tool name..."})) << "before Photoshop's names";
    BriselToolNamesSnapshot names;
    names.requestSeq = sink_.lastSeqOf[kBriselRequestToolNames];
    names.connectionId = kConnection;
    names.tools = {{"moveTool", "移动工具"}, {"paintbrushTool", "画笔工具"}};
    toolbar_.ApplyToolNamesSnapshot(names);

    const struct {
        const char* name;
        POINT point;
        Hover shown;
    } cases[] = {
        {"a tool slot", SlotCentre(0), {0, L"移动工具"}},
        {"a command slot", SlotCentre(1), {1, std::wstring(quickMask->name)}},
        {"the current-tool button", circleCentre(4), {10006, L"画笔工具"}},
        {"the foreground swatch", circleCentre(5), {10007, L"前景色（双击打开拾色器；Alt+左键重置，Shift+左键调换）"}},
        {"the background swatch", backPart, {10008, L"背景色（Alt+左键重置，Shift+左键调换）"}},
        {"the recording control", centreOf(toolbar_.SpecialControlRect(kBriselToolbarRecordingControl)), {10000, L"录制"}},
        {"the step-image control", centreOf(toolbar_.SpecialControlRect(kBriselToolbarSamplingControl)), {10001, L"保存步骤图"}},
        {"the settings control", centreOf(toolbar_.SpecialControlRect(kBriselToolbarSettingsControl)), {10002, L"设置"}},
        {"the Skewline control", centreOf(toolbar_.SpecialControlRect(kBriselToolbarSkewlineControl)), {10004, L"Skewline"}},
        {"the picker control", centreOf(toolbar_.SpecialControlRect(kBriselToolbarPickerControl)), {10005, L"QV-ColorPicker"}},
        {"the more button", centreOf(placement.moreButton), {10009, L"收纳菜单"}},
        {"the update button", centreOf(placement.updateButton), {10010, L"更新版本"}},
        {"the opacity dial", circleCentre(0), {10011, L"不透明度（单击设为 100%，拖动调整）"}},
        {"the flow dial", circleCentre(1), {10012, L"流量（单击设为 100%，拖动调整）"}},
        {"the hardness dial", circleCentre(2), {-1, L""}},
        {"the canvas", POINT{(canvas.left + canvas.right) / 2, canvas.top + 50}, {-1, L""}},
    };
    for (const auto& c : cases) EXPECT_EQ(hover(c.point), c.shown) << c.name;

    // A slot dragged: no text over the slots it passes.
    StartDrag(0);
    EXPECT_EQ(hover(SlotCentre(1)).first, -1) << "while a slot is dragged";
    Pointer(WM_MBUTTONUP, SlotCentre(1));
    ASSERT_EQ(hover(SlotCentre(1)).first, 1);

    // A button held anywhere, here on the canvas, keeps the texts away.
    ASSERT_TRUE(::SetCursorPos((canvas.left + canvas.right) / 2, canvas.top + 50));
    INPUT press{};
    press.type = INPUT_MOUSE;
    press.mi.dwFlags = MOUSEEVENTF_MIDDLEDOWN;
    ASSERT_EQ(::SendInput(1, &press, sizeof(press)), 1u);
    const bool held = test::PumpUntil([] { return (::GetAsyncKeyState(VK_MBUTTON) & 0x8000) != 0; });
    const Hover whileHeld = hover(SlotCentre(0));
    INPUT release{};
    release.type = INPUT_MOUSE;
    release.mi.dwFlags = MOUSEEVENTF_MIDDLEUP;
    ::SendInput(1, &release, sizeof(release));
    ASSERT_TRUE(test::PumpUntil([] { return (::GetAsyncKeyState(VK_MBUTTON) & 0x8000) == 0; }));
    ASSERT_TRUE(held) << "the middle button never went down";
    EXPECT_EQ(whileHeld.first, -1) << "while a button is held";
    EXPECT_EQ(hover(SlotCentre(0)), (Hover{0, L"移动工具"})) << "after the release";
}
}  // namespace
}  // namespace brisel
