// The fallback where DirectComposition is unavailable: frames are drawn into an offscreen Direct2D
// bitmap, read back, and handed to UpdateLayeredWindow with per-pixel alpha. The window keeps its
// own styles; WS_EX_LAYERED is added because UpdateLayeredWindow needs it.
#include <algorithm>
#include <cstring>
#include <utility>

#include "native/app/hud_presenter.h"

namespace brisel {
namespace {

// Draws into a GPU target bitmap, copies it through a CPU-readable bitmap into a 32-bit top-down
// DIB, and gives that DIB to UpdateLayeredWindow. All three buffers share one buffer size that may
// exceed the frame; only the top-left width_ x height_ is copied and shown.
class LayeredHudPresenter final : public BriselHudPresenterCommon {
public:
    LayeredHudPresenter() = default;
    // These devices serve only the first Create, which empties preparedDevices_; later calls make
    // fresh devices.
    explicit LayeredHudPresenter(BriselHudDevices devices) : preparedDevices_(std::move(devices)) {}
    ~LayeredHudPresenter() override { Release(); }
    BriselHudPresenterBackend Backend() const override { return BriselHudPresenterBackend::LayeredWindow; }

    HRESULT Create(HWND window, UINT width, UINT height) override {
        Release();
        HRESULT hr = S_OK;
        if (preparedDevices_.context != nullptr) {
            devices_ = std::exchange(preparedDevices_, BriselHudDevices{});
        } else {
            hr = BriselCreateHudDevices(&devices_);
            if (FAILED(hr)) return hr;
        }
        // UpdateLayeredWindow reads the frame from the bitmap selected into this DC.
        memoryDc_.Reset(::CreateCompatibleDC(nullptr));
        if (memoryDc_.Get() == nullptr) {
            Release();
            return E_FAIL;
        }
        if (window != nullptr) {
            const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
            // Only the extended style bit is added; the window's other styles are left as they
            // are.
            if ((style & WS_EX_LAYERED) == 0) ::SetWindowLongPtrW(window, GWL_EXSTYLE, style | WS_EX_LAYERED);
        }
        window_ = window;
        // Zeroing the size makes SizeChanges only clamp; the first buffers are exactly the frame
        // size, with no spare room.
        width_ = height_ = 0;
        SizeChanges(&width, &height);
        hr = CreateBuffers(width, height, width, height);
        if (FAILED(hr)) {
            Release();
            return hr;
        }
        ready_ = true;
        return S_OK;
    }

    HRESULT Resize(UINT width, UINT height) override {
        if (!ready_) return E_FAIL;
        if (!SizeChanges(&width, &height)) return S_OK;
        // A window that grows or shrinks a little every frame (the brush size circle) keeps its
        // buffers: three new ones a frame cost more than the drawing.
        const std::uint64_t area = std::uint64_t{width} * height;
        const std::uint64_t capacity = std::uint64_t{bufferWidth_} * bufferHeight_;
        // Buffers are reused when the frame fits and fills at least a quarter of them. With a 125
        // x 125 buffer, a 100 x 100 frame is kept (40000 >= 15625), while a 50 x 50 frame (10000 <
        // 15625) makes new 62 x 62 buffers.
        if (width <= bufferWidth_ && height <= bufferHeight_ && area * 4 >= capacity) {
            width_ = width;
            height_ = height;
            return S_OK;
        }
        // Unbinds the old target before CreateBuffers drops it; BeginFrame binds the new one.
        devices_.context->SetTarget(nullptr);
        // New buffers get a quarter extra in each direction: a 100 x 100 frame gets 125 x 125, so
        // small growth stays in place.
        const HRESULT hr = CreateBuffers(width, height, width + width / 4, height + height / 4);
        if (FAILED(hr)) {
            // Some buffers may be gone or of the new size: the presenter is failed until created again.
            ready_ = false;
            target_.Reset();
            readback_.Reset();
        }
        return hr;
    }

    HRESULT Present() override {
        if (!ready_ || target_ == nullptr || readback_ == nullptr) return E_FAIL;
        const D2D1_POINT_2U origin = D2D1::Point2U(0, 0);
        const D2D1_RECT_U whole = D2D1::RectU(0, 0, width_, height_);
        // The target is a render target only; copying into the CPU-readable readback_ is how its
        // pixels reach memory.
        HRESULT hr = readback_->CopyFromBitmap(&origin, target_.Get(), &whole);
        if (FAILED(hr)) return hr;
        D2D1_MAPPED_RECT mapped{};
        hr = readback_->Map(D2D1_MAP_OPTIONS_READ, &mapped);
        if (FAILED(hr)) return hr;
        // Mapped rows and DIB rows have different pitches, so the frame is copied row by row,
        // width_ * 4 bytes each, leaving the DIB's spare columns untouched.
        const UINT row_bytes = width_ * 4;
        for (UINT y = 0; y < height_; ++y) {
            std::memcpy(dibBits_ + static_cast<size_t>(y) * DibPitch(), mapped.bits + static_cast<size_t>(y) * mapped.pitch,
                        row_bytes);
        }
        readback_->Unmap();
        // Without a window the frame stays in the DIB, where ReadFramePixels finds it.
        if (window_ == nullptr) return S_OK;
        SIZE size{static_cast<LONG>(width_), static_cast<LONG>(height_)};
        POINT source{0, 0};
        // AC_SRC_ALPHA with constant alpha 255 blends by each pixel's own premultiplied alpha.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ScopedSelectObject selected(memoryDc_.Get(), dib_.Get());
        // The size and source point pick the top-left frame out of the larger DIB. Null
        // destination point and null screen DC keep the window where it is.
        if (!::UpdateLayeredWindow(window_, nullptr, nullptr, &size, memoryDc_.Get(), &source, 0, &blend, ULW_ALPHA)) {
            const DWORD error = ::GetLastError();
            // A failure without an error code still gives E_FAIL rather than success.
            return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
        }
        return S_OK;
    }

    void Release() override {
        ReleaseCommon();
        readback_.Reset();
        dib_.Reset();
        dibBits_ = nullptr;
        bufferWidth_ = bufferHeight_ = 0;
        memoryDc_.Reset();
        devices_ = BriselHudDevices{};
        window_ = nullptr;
    }

    // UpdateLayeredWindow has finished by the time Present returns, so there is nothing to wait
    // for.
    HRESULT WaitForCommit() override { return ready_ ? S_OK : E_UNEXPECTED; }

    HRESULT ReadFramePixels(std::vector<std::uint32_t>* pixels) const override {
        if (!ready_ || dibBits_ == nullptr) return E_FAIL;
        // The output is packed at width_ pixels a row, unlike the DIB's bufferWidth_ stride.
        pixels->resize(static_cast<size_t>(width_) * height_);
        for (UINT y = 0; y < height_; ++y) {
            std::memcpy(pixels->data() + static_cast<size_t>(y) * width_, dibBits_ + static_cast<size_t>(y) * DibPitch(),
                        static_cast<size_t>(width_) * 4);
        }
        return S_OK;
    }

private:
    // Bytes from one DIB row to the next: four per pixel of the buffer width, not of the frame
    // width.
    size_t DibPitch() const { return static_cast<size_t>(bufferWidth_) * 4; }

    // Buffers of the buffer size, of which the frame uses the top-left width x height.
    HRESULT CreateBuffers(UINT width, UINT height, UINT bufferWidth, UINT bufferHeight) {
        // Both bitmaps are dropped first and stay empty if a later step fails, while the old DIB
        // stays in place until a new one is made.
        target_.Reset();
        readback_.Reset();
        const D2D1_PIXEL_FORMAT format = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
        const D2D1_SIZE_U size = D2D1::SizeU(bufferWidth, bufferHeight);
        HRESULT hr = devices_.context->CreateBitmap(
            size, nullptr, 0, D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET, format, 96.0f, 96.0f), &target_);
        if (FAILED(hr)) return hr;
        hr = devices_.context->CreateBitmap(
            size, nullptr, 0,
            D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format, 96.0f, 96.0f),
            &readback_);
        if (FAILED(hr)) return hr;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = static_cast<LONG>(bufferWidth);
        info.bmiHeader.biHeight = -static_cast<LONG>(bufferHeight);  // top-down rows, as Direct2D maps them
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        ScopedGdiObject<HBITMAP> dib(::CreateDIBSection(memoryDc_.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!dib || bits == nullptr) return E_OUTOFMEMORY;
        // Clearing makes the rows and columns outside the frame transparent black.
        std::memset(bits, 0, static_cast<size_t>(bufferWidth) * bufferHeight * 4);
        dib_ = std::move(dib);
        dibBits_ = static_cast<std::uint8_t*>(bits);
        bufferWidth_ = bufferWidth;
        bufferHeight_ = bufferHeight;
        // Sizes are stored only once every buffer exists.
        width_ = width;
        height_ = height;
        return S_OK;
    }

    HWND window_ = nullptr;
    ComPtr<ID2D1Bitmap1> readback_;
    ScopedMemoryDC memoryDc_;
    ScopedGdiObject<HBITMAP> dib_;
    std::uint8_t* dibBits_ = nullptr;
    UINT bufferWidth_ = 0;
    UINT bufferHeight_ = 0;
    BriselHudDevices preparedDevices_;
};

}  // namespace

std::unique_ptr<BriselHudPresenter> BriselMakeLayeredHudPresenter() { return std::make_unique<LayeredHudPresenter>(); }

std::unique_ptr<BriselHudPresenter> BriselMakeLayeredHudPresenter(BriselHudDevices devices) {
    return std::make_unique<LayeredHudPresenter>(std::move(devices));
}

}  // namespace brisel
