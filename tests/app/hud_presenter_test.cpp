/*
 * Tests the HUD presenters by drawing frames with Direct2D and checking the results. An offscreen
 * layered presenter is drawn through BeginFrame, EndFrame and Present, and its frame is read back
 * as packed 32-bit pixels to check colours, sizes and failure states. A fixture wraps every test
 * in COM initialisation and owns the presenter made by BriselMakeLayeredHudPresenter. Separate
 * tests use a real popup window to check two things: that BriselCreateHudPresenter picks
 * composition or the layered window from what composition creation returns, and that a composition
 * attempt returning E_NOTIMPL hands its devices on to the layered fallback. The expected values
 * show that pixels are stored row by row, with alpha in the top byte.
 */
#include "native/app/hud_presenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "native/app/scoped_win.h"
#include "native/app/warning_badge.h"

namespace brisel {
namespace {

// Pixels are stored row by row, so pixel (x, y) sits at y * width + x; in an 8-wide frame, (3, 3)
// is index 27.
std::uint32_t At(const std::vector<std::uint32_t>& pixels, UINT width, UINT x, UINT y) { return pixels[y * width + x]; }

// The top byte is alpha; a fully opaque pixel gives 255.
std::uint32_t Alpha(std::uint32_t pixel) { return pixel >> 24; }

class OffscreenPresenter : public ::testing::Test {
protected:
    void SetUp() override {
        // The apartment is set up first, so the presenter is made while COM is initialised; a
        // failure stops the test before any presenter exists.
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        presenter_ = BriselMakeLayeredHudPresenter();
    }
    void TearDown() override {
        // The presenter is destroyed before CoUninitialize, so its objects are released while COM
        // is still initialised.
        presenter_.reset();
        ::CoUninitialize();
    }

    // Draws one frame with fill and presents it; gives its pixels.
    std::vector<std::uint32_t> Frame(void (*fill)(ID2D1DeviceContext*)) {
        ID2D1DeviceContext* context = nullptr;
        // The steps must run in this order: BeginFrame hands out the context, fill draws, EndFrame
        // and Present finish the frame, and ReadFramePixels copies it. EXPECT is used instead of
        // ASSERT because gtest's ASSERT macros only work in functions returning void; a failed
        // step is still recorded.
        EXPECT_EQ(presenter_->BeginFrame(&context), S_OK);
        fill(context);
        EXPECT_EQ(presenter_->EndFrame(), S_OK);
        EXPECT_EQ(presenter_->Present(), S_OK);
        std::vector<std::uint32_t> pixels;
        EXPECT_EQ(presenter_->ReadFramePixels(&pixels), S_OK);
        return pixels;
    }

    // Null until SetUp; each test must call Create before drawing.
    std::unique_ptr<BriselHudPresenter> presenter_;
};

TEST_F(OffscreenPresenter, FramesKeepPremultipliedAlphaAndExactColours) {
    // With a null window the layered presenter draws offscreen, and Backend reports LayeredWindow.
    ASSERT_EQ(presenter_->Create(nullptr, 8, 6), S_OK);
    EXPECT_EQ(presenter_->Backend(), BriselHudPresenterBackend::LayeredWindow);
    const auto pixels = Frame([](ID2D1DeviceContext* context) {
        context->Clear(D2D1::ColorF(0, 0.0f));
        ComPtr<ID2D1SolidColorBrush> brush;
        context->CreateSolidColorBrush(D2D1::ColorF(1.0f, 0.0f, 0.0f, 1.0f), &brush);
        context->FillRectangle(D2D1::RectF(2, 2, 4, 4), brush.Get());
        brush->SetColor(D2D1::ColorF(0.0f, 0.0f, 1.0f, 0.5f));
        context->FillRectangle(D2D1::RectF(6, 0, 8, 2), brush.Get());
    });
    ASSERT_EQ(pixels.size(), 48u);
    // The clear colour is transparent, so all four bytes are zero.
    EXPECT_EQ(At(pixels, 8, 0, 0), 0u);
    // The opaque red square covers 2 to 4, so (3, 3) is inside it: alpha is 255 and red is in the
    // third byte.
    EXPECT_EQ(At(pixels, 8, 3, 3), 0xFFFF0000u);
    const std::uint32_t half_blue = At(pixels, 8, 7, 1);
    // Alpha 0.5 is 127.5 of 255, so either 127 or 128 is accepted.
    EXPECT_NEAR(static_cast<int>(Alpha(half_blue)), 128, 1);
    // Premultiplied blue is 1.0 times alpha, so the low byte equals the alpha byte, and green and
    // red stay zero.
    EXPECT_EQ(half_blue & 0xFFu, Alpha(half_blue)) << "blue is premultiplied";
    EXPECT_EQ(half_blue & 0x00FFFF00u, 0u);
}

TEST_F(OffscreenPresenter, ResizeChangesTheFrameAndIgnoresTheSameSize) {
    // A zero size is raised to 1 x 1.
    ASSERT_EQ(presenter_->Create(nullptr, 0, 0), S_OK);
    EXPECT_EQ(presenter_->Width(), 1u);
    EXPECT_EQ(presenter_->Height(), 1u);
    ASSERT_EQ(presenter_->Resize(5, 3), S_OK);
    // Resizing to the current size still succeeds.
    EXPECT_EQ(presenter_->Resize(5, 3), S_OK);
    const auto pixels = Frame([](ID2D1DeviceContext* context) { context->Clear(D2D1::ColorF(0.0f, 1.0f, 0.0f, 1.0f)); });
    ASSERT_EQ(pixels.size(), 15u);
    // (4, 2) is the last pixel of a 5 x 3 frame, index 14 of 15, so the clear reached the end of
    // the buffer.
    EXPECT_EQ(At(pixels, 5, 4, 2), 0xFF00FF00u);
}

// Buffers outlive small size changes (a growing circle resizes every frame): each frame still has
// exactly its own size, row for row, and nothing drawn past its edge.
TEST_F(OffscreenPresenter, FramesOfChangingSizesHaveTheirOwnRows) {
    ASSERT_EQ(presenter_->Create(nullptr, 20, 10), S_OK);
    const struct {
        UINT width;
        UINT height;
    } sizes[] = {{16, 8}, {22, 12}, {24, 13}, {27, 15}, {4, 4}, {31, 3}, {20, 10}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        ASSERT_EQ(presenter_->Resize(size.width, size.height), S_OK);
        EXPECT_EQ(presenter_->Width(), size.width);
        EXPECT_EQ(presenter_->Height(), size.height);
        const auto pixels = Frame([](ID2D1DeviceContext* context) {
            context->Clear(D2D1::ColorF(0.0f, 0.0f, 1.0f, 1.0f));
            ComPtr<ID2D1SolidColorBrush> brush;
            context->CreateSolidColorBrush(D2D1::ColorF(1.0f, 0.0f, 0.0f, 1.0f), &brush);
            // The red bar is one pixel wide and 100 tall, taller than any frame here, so every row
            // must have exactly one red pixel, at x = 0. A frame read with another size's row
            // length would show red in other columns.
            context->FillRectangle(D2D1::RectF(0, 0, 1, 100), brush.Get());
        });
        // Converting to size_t first makes the product size_t arithmetic.
        ASSERT_EQ(pixels.size(), size_t{size.width} * size.height);
        for (UINT y = 0; y < size.height; ++y) {
            EXPECT_EQ(At(pixels, size.width, 0, y), 0xFFFF0000u) << "row " << y;
            for (UINT x = 1; x < size.width; ++x) EXPECT_EQ(At(pixels, size.width, x, y), 0xFF0000FFu) << x << ", " << y;
        }
    }
}

TEST_F(OffscreenPresenter, NothingWorksBeforeCreateOrAfterRelease) {
    ID2D1DeviceContext* context = nullptr;
    // Before Create, calls return E_FAIL.
    EXPECT_EQ(presenter_->BeginFrame(&context), E_FAIL);
    EXPECT_EQ(presenter_->Present(), E_FAIL);
    ASSERT_EQ(presenter_->Create(nullptr, 4, 4), S_OK);
    // After Release the presenter object still exists but reports that it is not ready.
    presenter_->Release();
    EXPECT_FALSE(presenter_->IsReady());
    EXPECT_EQ(presenter_->Resize(8, 8), E_FAIL);
    EXPECT_EQ(presenter_->BeginFrame(&context), E_FAIL);
}

// A size no bitmap can have fails the resize part way: the presenter then reports failure, and
// drawing or presenting never touches the missing buffers.
TEST_F(OffscreenPresenter, AFailedResizeLeavesThePresenterFailed) {
    ASSERT_EQ(presenter_->Create(nullptr, 4, 4), S_OK);
    // Only a failure code is required, not any particular one.
    EXPECT_TRUE(FAILED(presenter_->Resize(100000, 4)));
    EXPECT_FALSE(presenter_->IsReady());
    ID2D1DeviceContext* context = nullptr;
    EXPECT_EQ(presenter_->BeginFrame(&context), E_FAIL);
    EXPECT_EQ(presenter_->Present(), E_FAIL);
    std::vector<std::uint32_t> pixels;
    EXPECT_EQ(presenter_->ReadFramePixels(&pixels), E_FAIL);
    // Calling Create after the failure rebuilds the presenter at 4 x 4.
    ASSERT_EQ(presenter_->Create(nullptr, 4, 4), S_OK);  // made again, it works
    EXPECT_EQ(Frame([](ID2D1DeviceContext* c) { c->Clear(D2D1::ColorF(0, 0.0f)); }).size(), 16u);
}

TEST_F(OffscreenPresenter, WarningBadgeDrawsAmberDiscWithDarkMark) {
    ASSERT_EQ(presenter_->Create(nullptr, 40, 40), S_OK);
    // The variable is static because the lambda must capture nothing to convert to the plain
    // function pointer Frame takes; E_PENDING shows whether the drawing ran.
    static HRESULT badge = E_PENDING;
    const auto pixels = Frame([](ID2D1DeviceContext* context) {
        context->Clear(D2D1::ColorF(0, 0.0f));
        badge = BriselDrawWarningBadge(context, D2D1::Point2F(20.0f, 20.0f), 18.0f);
    });
    EXPECT_EQ(badge, S_OK);
    // The checked points are a corner, plus points right of, above, below and far right of the
    // centre at (20, 20); the expected colours are exact.
    EXPECT_EQ(At(pixels, 40, 1, 1), 0u) << "outside the disc";
    EXPECT_EQ(At(pixels, 40, 28, 20), 0xFFFFB54Du) << "disc";
    EXPECT_EQ(At(pixels, 40, 20, 14), 0xFF262626u) << "bar";
    EXPECT_EQ(At(pixels, 40, 20, 28), 0xFF262626u) << "dot";
    EXPECT_EQ(At(pixels, 40, 37, 20), 0xFF262626u) << "ring";
}

// Passes every message to the default window procedure.
LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Under Wine composition answers E_NOTIMPL and the layered window takes over; on Windows the
// composition path is chosen. Either way the window is drawn on screen.
TEST(HudPresenterChoice, CompositionOrLayeredWindowOnlyWhenCompositionIsMissing) {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // The first brace member sets cbSize.
    WNDCLASSEXW window_class{sizeof(window_class)};
    window_class.lpfnWndProc = PlainProc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"BriselHudPresenterTestWindow";
    ::RegisterClassExW(&window_class);
    // These styles must survive presenter creation; the check after creation masks them out of the
    // window's current extended style.
    const DWORD ex_style = WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    HWND window = ::CreateWindowExW(ex_style, window_class.lpszClassName, L"presenter", WS_POPUP, 40, 50, 32, 32,
                                    nullptr, nullptr, window_class.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    {
        // A separate composition presenter shows whether composition works here, and its result
        // decides which backend the chooser must report.
        const HRESULT composition = BriselMakeCompositionHudPresenter()->Create(window, 32, 32);
        std::unique_ptr<BriselHudPresenter> presenter;
        ASSERT_EQ(BriselCreateHudPresenter(window, 32, 32, &presenter), S_OK);
        EXPECT_EQ(presenter->Backend(), composition == E_NOTIMPL ? BriselHudPresenterBackend::LayeredWindow
                                                                 : BriselHudPresenterBackend::Composition);
        const LONG_PTR styles = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
        // The presenter may add styles, but it must keep these.
        EXPECT_EQ(styles & static_cast<LONG_PTR>(ex_style), static_cast<LONG_PTR>(ex_style)) << "own styles kept";

        ID2D1DeviceContext* context = nullptr;
        ASSERT_EQ(presenter->BeginFrame(&context), S_OK);
        context->Clear(D2D1::ColorF(0.0f, 0.0f, 1.0f, 1.0f));
        ASSERT_EQ(presenter->EndFrame(), S_OK);
        ASSERT_EQ(presenter->Present(), S_OK);
        ::ShowWindow(window, SW_SHOWNOACTIVATE);
        ::UpdateWindow(window);
        if (presenter->Backend() == BriselHudPresenterBackend::LayeredWindow) {
            // The layered backend must have set WS_EX_LAYERED on the window.
            EXPECT_NE(styles & WS_EX_LAYERED, 0);
            ScopedGetDC screen(nullptr);
            COLORREF seen = CLR_INVALID;
            // The X server shows the window a little later; messages are pumped meanwhile.
            for (int attempt = 0; attempt < 300 && seen != RGB(0, 0, 255); ++attempt) {
                MSG message;
                while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
                ::Sleep(10);
                // The window sits at (40, 50) and is 32 x 32, so screen point (56, 66) is 16
                // pixels in on each axis, its centre. Up to 300 tries of 10 ms each gives about
                // three seconds.
                seen = ::GetPixel(screen.Get(), 56, 66);
            }
            EXPECT_EQ(seen, RGB(0, 0, 255)) << "the frame reaches the screen";
        }
    }
    {
        // The fallback draws with the devices made for composition, not a second set.
        std::unique_ptr<BriselHudPresenter> composition;
        BriselHudDevices spare;
        // On E_NOTIMPL the devices made for the attempt are returned in spare.
        const HRESULT hr = BriselCreateCompositionHudPresenter(window, 32, 32, &composition, &spare);
        if (hr == E_NOTIMPL) {
            ASSERT_NE(spare.d3dDevice, nullptr);
            const ID3D11Device* made = spare.d3dDevice.Get();
            // spare is moved in, so the layered presenter takes over the same devices.
            std::unique_ptr<BriselHudPresenter> layered = BriselMakeLayeredHudPresenter(std::move(spare));
            ASSERT_EQ(layered->Create(window, 32, 32), S_OK);
            // The same device pointer shows that no second set was created.
            EXPECT_EQ(layered->Devices().d3dDevice.Get(), made);
            ID2D1DeviceContext* context = nullptr;
            ASSERT_EQ(layered->BeginFrame(&context), S_OK);
            context->Clear(D2D1::ColorF(0.0f, 1.0f, 0.0f, 1.0f));
            ASSERT_EQ(layered->EndFrame(), S_OK);
            ASSERT_EQ(layered->Present(), S_OK);
        } else {
            EXPECT_EQ(spare.d3dDevice, nullptr) << "devices are handed back only when composition is missing";
        }
    }
    ::DestroyWindow(window);
    ::UnregisterClassW(window_class.lpszClassName, window_class.hInstance);
    ::CoUninitialize();
}

}  // namespace
}  // namespace brisel
