#pragma once
// How a HUD window gets its pixels on screen. Windows composes HUD windows through
// DirectComposition; where composition reports itself unavailable (E_NOTIMPL), the same frames are
// drawn into an offscreen Direct2D bitmap and shown with UpdateLayeredWindow. Callers draw through
// the Direct2D device context either way and never learn which backend they hold.

#include <windows.h>
#include <d2d1_1.h>
#include <d3d11.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "native/app/scoped_win.h"

namespace brisel {

enum class BriselHudPresenterBackend { Composition, LayeredWindow };

const char* BriselHudPresenterBackendName(BriselHudPresenterBackend backend);

// The Direct3D 11 device and the Direct2D device context every backend draws with.
struct BriselHudDevices {
    ComPtr<ID2D1Factory1> d2dFactory;
    ComPtr<ID3D11Device> d3dDevice;
    ComPtr<ID3D11DeviceContext> d3dContext;
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<ID2D1Device> d2dDevice;
    ComPtr<ID2D1DeviceContext> context;
};
HRESULT BriselCreateHudDevices(BriselHudDevices* devices);

class BriselHudPresenter {
public:
    virtual ~BriselHudPresenter() = default;
    virtual BriselHudPresenterBackend Backend() const = 0;
    // Sizes are clamped to at least 1 x 1. The layered backend also accepts no window: frames then
    // stay offscreen (tests, benchmarks).
    virtual HRESULT Create(HWND window, UINT width, UINT height) = 0;
    // The same size does nothing.
    virtual HRESULT Resize(UINT width, UINT height) = 0;
    // Targets the frame buffer and begins drawing; the context stays owned by the presenter.
    virtual HRESULT BeginFrame(ID2D1DeviceContext** context) = 0;
    virtual HRESULT EndFrame() = 0;
    virtual HRESULT Present() = 0;
    virtual void Release() = 0;
    virtual bool IsReady() const = 0;
    virtual UINT Width() const = 0;
    virtual UINT Height() const = 0;
    // The last presented frame, premultiplied BGRA, rows top-down; E_NOTIMPL where frames never
    // reach the CPU (composition).
    virtual HRESULT ReadFramePixels(std::vector<std::uint32_t>* pixels) const = 0;
    // Returns once the last presented frame is on screen (composition commits asynchronously; the
    // layered window is updated synchronously).
    virtual HRESULT WaitForCommit() = 0;
    // The devices the frames are drawn with, for callers that render with Direct3D themselves.
    virtual const BriselHudDevices& Devices() const = 0;
};

// What both backends share: the devices, the target bitmap and the frame calls.
class BriselHudPresenterCommon : public BriselHudPresenter {
public:
    HRESULT BeginFrame(ID2D1DeviceContext** context) override;
    HRESULT EndFrame() override;
    bool IsReady() const override { return ready_; }
    UINT Width() const override { return width_; }
    UINT Height() const override { return height_; }
    const BriselHudDevices& Devices() const override { return devices_; }

protected:
    // Gives true when the size differs from the current one (both clamped to at least 1).
    bool SizeChanges(UINT* width, UINT* height) const;
    void ReleaseCommon();

    bool ready_ = false;
    UINT width_ = 1;
    UINT height_ = 1;
    BriselHudDevices devices_;
    ComPtr<ID2D1Bitmap1> target_;
};

std::unique_ptr<BriselHudPresenter> BriselMakeCompositionHudPresenter();
std::unique_ptr<BriselHudPresenter> BriselMakeLayeredHudPresenter();
// A layered presenter whose first Create draws with these devices instead of making its own.
std::unique_ptr<BriselHudPresenter> BriselMakeLayeredHudPresenter(BriselHudDevices devices);
// Creates a composition presenter. When composition itself answers E_NOTIMPL, the devices made for it
// are handed back in *spareDevices (other failures leave it empty).
HRESULT BriselCreateCompositionHudPresenter(HWND window, UINT width, UINT height,
                                            std::unique_ptr<BriselHudPresenter>* presenter,
                                            BriselHudDevices* spareDevices);

// Composition first; the layered window takes over only when composition answers E_NOTIMPL.
// Any other failure is returned as it is.
HRESULT BriselCreateHudPresenter(HWND window, UINT width, UINT height, std::unique_ptr<BriselHudPresenter>* presenter);

}  // namespace brisel
