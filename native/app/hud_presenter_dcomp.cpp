// The Windows path: a composition swap chain shown through a DirectComposition visual.
#include "native/app/hud_presenter.h"

#include <dcomp.h>
#include <dxgi1_2.h>

#include <algorithm>
#include <utility>

namespace brisel {
namespace {

// Draws into the back buffer of a premultiplied-alpha flip-model swap chain and shows it as the
// content of one DirectComposition visual rooted on the window. Create builds everything, and
// Release tears it down from any state, including a half-built one.
class CompositionHudPresenter final : public BriselHudPresenterCommon {
public:
    ~CompositionHudPresenter() override { Release(); }
    BriselHudPresenterBackend Backend() const override { return BriselHudPresenterBackend::Composition; }

    HRESULT Create(HWND window, UINT width, UINT height) override {
        // Release comes first so a second Create starts from nothing rather than keeping the old
        // chain.
        Release();
        if (window == nullptr) return E_INVALIDARG;
        // Zeroing the stored size makes SizeChanges only clamp here: its return value does not
        // matter, only the clamped width and height do.
        width_ = height_ = 0;
        SizeChanges(&width, &height);
        width_ = width;
        height_ = height;
        HRESULT hr = BriselCreateHudDevices(&devices_);
        if (SUCCEEDED(hr)) hr = CreateChain(window);
        if (FAILED(hr)) {
            // Only composition itself is missing: the devices still serve the layered fallback.
            BriselHudDevices devices = devices_;
            Release();
            if (hr == E_NOTIMPL && devices.context != nullptr) spareDevices_ = std::move(devices);
            return hr;
        }
        ready_ = true;
        return S_OK;
    }

    HRESULT Resize(UINT width, UINT height) override {
        if (!ready_) return E_FAIL;
        if (!SizeChanges(&width, &height)) return S_OK;
        // ResizeBuffers fails while any reference to a buffer is held, so the bitmap over buffer 0
        // is unbound and dropped first.
        devices_.context->SetTarget(nullptr);
        target_.Reset();
        // A count of zero and DXGI_FORMAT_UNKNOWN keep the two buffers and their format; on
        // failure width_ and height_ keep the old size.
        HRESULT hr = chain_->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0);
        if (FAILED(hr)) return hr;
        width_ = width;
        height_ = height;
        // The resized buffer needs a new bitmap; BeginFrame binds it.
        return CreateTargetBitmap();
    }

    HRESULT Present() override {
        if (!ready_) return E_FAIL;
        // Sync interval 0 means the call does not wait for a vertical blank; the Commit after it
        // is what WaitForCommit waits on.
        const HRESULT hr = chain_->Present(0, 0);
        if (FAILED(hr)) return hr;
        return composition_->Commit();
    }

    void Release() override {
        ReleaseCommon();
        visual_.Reset();
        compositionTarget_.Reset();
        composition_.Reset();
        chain_.Reset();
        devices_ = BriselHudDevices{};
    }

    HRESULT ReadFramePixels(std::vector<std::uint32_t>*) const override { return E_NOTIMPL; }
    // Hands the devices over once: the stored copy is emptied, so a second call gives empty
    // devices.
    BriselHudDevices TakeSpareDevices() { return std::exchange(spareDevices_, BriselHudDevices{}); }
    // composition_ is null after a failed Create or a Release, hence E_UNEXPECTED.
    HRESULT WaitForCommit() override { return composition_ != nullptr ? composition_->WaitForCommitCompletion() : E_UNEXPECTED; }

private:
    HRESULT CreateChain(HWND window) {
        ComPtr<IDXGIAdapter> adapter;
        HRESULT hr = devices_.dxgiDevice->GetAdapter(&adapter);
        if (FAILED(hr)) return hr;
        ComPtr<IDXGIFactory2> factory;
        hr = adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(factory.GetAddressOf()));
        if (FAILED(hr)) return hr;
        // The composition device is built on the same DXGI device as the swap chain, so the visual
        // can show the chain's buffers.
        hr = ::DCompositionCreateDevice(devices_.dxgiDevice.Get(), __uuidof(IDCompositionDevice),
                                        reinterpret_cast<void**>(composition_.GetAddressOf()));
        if (FAILED(hr)) return hr;
        // TRUE puts the visual tree above the window's own content.
        hr = composition_->CreateTargetForHwnd(window, TRUE, &compositionTarget_);
        if (FAILED(hr)) return hr;
        hr = composition_->CreateVisual(&visual_);
        if (FAILED(hr)) return hr;
        hr = compositionTarget_->SetRoot(visual_.Get());
        if (FAILED(hr)) return hr;
        DXGI_SWAP_CHAIN_DESC1 description{};
        description.Width = width_;
        description.Height = height_;
        description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        description.SampleDesc.Count = 1;
        description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        // Flip-model swap chains need at least two buffers, and composition swap chains need a
        // flip swap effect.
        description.BufferCount = 2;
        description.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
        description.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED;
        hr = factory->CreateSwapChainForComposition(devices_.d3dDevice.Get(), &description, nullptr, &chain_);
        if (FAILED(hr)) return hr;
        // The target bitmap exists before the chain becomes the visual's content;
        // DirectComposition changes take effect only at the final Commit.
        hr = CreateTargetBitmap();
        if (FAILED(hr)) return hr;
        hr = visual_->SetContent(chain_.Get());
        if (FAILED(hr)) return hr;
        return composition_->Commit();
    }

    HRESULT CreateTargetBitmap() {
        ComPtr<IDXGISurface> surface;
        HRESULT hr = chain_->GetBuffer(0, __uuidof(IDXGISurface), reinterpret_cast<void**>(surface.GetAddressOf()));
        if (FAILED(hr)) return hr;
        const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
        return devices_.context->CreateBitmapFromDxgiSurface(surface.Get(), &properties, &target_);
    }

    ComPtr<IDXGISwapChain1> chain_;
    ComPtr<IDCompositionDevice> composition_;
    ComPtr<IDCompositionTarget> compositionTarget_;
    ComPtr<IDCompositionVisual> visual_;
    // Filled only by a Create that ends in E_NOTIMPL with a built device context; emptied by
    // TakeSpareDevices.
    BriselHudDevices spareDevices_;
};

}  // namespace

std::unique_ptr<BriselHudPresenter> BriselMakeCompositionHudPresenter() {
    return std::make_unique<CompositionHudPresenter>();
}

// The presenter is handed out only on success. On failure the spare devices are moved out before
// the failed presenter is destroyed; they are empty unless composition answered E_NOTIMPL.
HRESULT BriselCreateCompositionHudPresenter(HWND window, UINT width, UINT height,
                                            std::unique_ptr<BriselHudPresenter>* presenter,
                                            BriselHudDevices* spareDevices) {
    presenter->reset();
    auto made = std::make_unique<CompositionHudPresenter>();
    const HRESULT hr = made->Create(window, width, height);
    if (FAILED(hr)) {
        *spareDevices = made->TakeSpareDevices();
        return hr;
    }
    *presenter = std::move(made);
    return S_OK;
}

}  // namespace brisel
