/*
 * Builds the Direct3D 11 and Direct2D devices that the HUD presenters draw with, holds the frame
 * calls both backends share, and picks a backend. BriselCreateHudPresenter tries composition
 * first. Only on E_NOTIMPL does it hand the devices composition already made to a layered
 * presenter, whose Create then uses them instead of making new ones. BeginFrame and EndFrame
 * bracket drawing on the shared device context. BeginFrame rebinds the target bitmap every frame,
 * so a bitmap replaced by Resize is picked up.
 */
#include "native/app/hud_presenter.h"

#include <algorithm>

namespace brisel {

const char* BriselHudPresenterBackendName(BriselHudPresenterBackend backend) {
    return backend == BriselHudPresenterBackend::Composition ? "composition" : "layered-window";
}

HRESULT BriselCreateHudDevices(BriselHudDevices* devices) {
    // Everything is built in a local first, so *devices is left as it was when any step fails.
    BriselHudDevices made;
    D2D1_FACTORY_OPTIONS options{};
    HRESULT hr = ::D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                     reinterpret_cast<void**>(made.d2dFactory.GetAddressOf()));
    if (FAILED(hr)) return hr;
    static const D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0};
    // BGRA support is what lets Direct2D draw on this device's surfaces; the feature levels are
    // tried from 11.1 down.
    hr = ::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, kLevels,
                             ARRAYSIZE(kLevels), D3D11_SDK_VERSION, &made.d3dDevice, nullptr, &made.d3dContext);
    // Runtimes older than 11.1 refuse a list that names 11.1.
    if (hr == E_INVALIDARG) {
        hr = ::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                 kLevels + 1, ARRAYSIZE(kLevels) - 1, D3D11_SDK_VERSION, &made.d3dDevice, nullptr,
                                 &made.d3dContext);
    }
    if (FAILED(hr)) return hr;
    hr = made.d3dDevice.As(&made.dxgiDevice);
    if (FAILED(hr)) return hr;
    hr = made.d2dFactory->CreateDevice(made.dxgiDevice.Get(), &made.d2dDevice);
    if (FAILED(hr)) return hr;
    hr = made.d2dDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &made.context);
    if (FAILED(hr)) return hr;
    // At 96 DPI one Direct2D unit is one pixel, so callers draw in the bitmap's pixel coordinates.
    made.context->SetDpi(96.0f, 96.0f);
    *devices = std::move(made);
    return S_OK;
}

HRESULT BriselHudPresenterCommon::BeginFrame(ID2D1DeviceContext** context) {
    if (!ready_ || target_ == nullptr) return E_FAIL;
    // The target is set every frame because Resize may have replaced target_ since the last one.
    devices_.context->SetTarget(target_.Get());
    devices_.context->BeginDraw();
    *context = devices_.context.Get();
    return S_OK;
}

HRESULT BriselHudPresenterCommon::EndFrame() { return ready_ ? devices_.context->EndDraw() : E_FAIL; }

// Clamps in place: a request of 0 x 300 becomes 1 x 300 and is compared as such, and the caller
// goes on with the clamped values.
bool BriselHudPresenterCommon::SizeChanges(UINT* width, UINT* height) const {
    *width = (std::max)(*width, 1u);
    *height = (std::max)(*height, 1u);
    return *width != width_ || *height != height_;
}

void BriselHudPresenterCommon::ReleaseCommon() {
    ready_ = false;
    // Detaching first keeps the device context from holding the bitmap after target_ lets it go.
    if (devices_.context != nullptr) devices_.context->SetTarget(nullptr);
    target_.Reset();
}

HRESULT BriselCreateHudPresenter(HWND window, UINT width, UINT height, std::unique_ptr<BriselHudPresenter>* presenter) {
    presenter->reset();
    std::unique_ptr<BriselHudPresenter> made;
    BriselHudDevices devices;
    HRESULT hr = BriselCreateCompositionHudPresenter(window, width, height, &made, &devices);
    // If composition failed before any device existed, devices is empty and the layered Create
    // makes its own.
    if (hr == E_NOTIMPL) {
        // Creating the Direct3D device is most of a presenter's set-up: the fallback reuses it.
        made = BriselMakeLayeredHudPresenter(std::move(devices));
        hr = made->Create(window, width, height);
    }
    // Any other failure, including the layered Create failing, leaves *presenter empty as reset
    // above.
    if (FAILED(hr)) return hr;
    *presenter = std::move(made);
    return S_OK;
}

}  // namespace brisel
