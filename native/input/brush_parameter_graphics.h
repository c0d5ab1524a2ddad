#pragma once
// The gesture display's drawing: the size circle and the opacity dial, through the HUD presenter
// (composition on Windows, the layered window where composition is missing).

#include <windows.h>
#include <d2d1_1.h>
#include <dwrite.h>

#include <functional>
#include <memory>

#include "native/app/hud_presenter.h"
#include "native/app/scoped_win.h"
#include "native/input/brush_parameters.h"

namespace brisel {

class BriselBrushParameterGraphics {
public:
    // On the window's client size (at least 1 x 1).
    HRESULT Initialize(HWND window);
    // Tests and benchmarks draw into a presenter they made (offscreen).
    HRESULT InitializeWith(std::unique_ptr<BriselHudPresenter> presenter);
    // Replaces how Initialize makes its presenter; tests use it to fail a window's set-up.
    using PresenterFactory = std::function<HRESULT(HWND, UINT, UINT, std::unique_ptr<BriselHudPresenter>*)>;
    void SetPresenterFactory(PresenterFactory factory) { presenterFactory_ = std::move(factory); }
    HRESULT Resize(UINT width, UINT height);
    void Release();
    bool IsReady() const { return ready_; }
    BriselHudPresenter* Presenter() const { return presenter_.get(); }

    HRESULT DrawSizeCircle(const BriselCirclePlacement& placement, std::int32_t colorRgb);
    HRESULT DrawOpacityDial(double opacity, double scale, std::int32_t colorRgb);

private:
    HRESULT CreateTextFormat(double scale);
    HRESULT DrawOpacityArc(ID2D1DeviceContext* context, D2D1_POINT_2F center, float radius, double opacity, float width,
                           float dotRadius);

    bool ready_ = false;
    std::unique_ptr<BriselHudPresenter> presenter_;
    ComPtr<ID2D1SolidColorBrush> brush_;
    ComPtr<IDWriteFactory> writeFactory_;
    ComPtr<IDWriteTextFormat> textFormat_;
    double textScale_ = 0.0;
    PresenterFactory presenterFactory_;
};

}  // namespace brisel
