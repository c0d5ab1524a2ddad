#pragma once
// Draws the colour picker HUD: the colour fields of the pickers (the wheel's pixel shader, or the
// CPU colour-field renderer where the shader cannot be compiled) into a field bitmap, and above it
// everything that follows the pointer (outlines, markers, colour dots, lightness arcs, the warning
// badge). A pointer move that only moves a marker redraws the overlay over the kept field. Frames
// reach the screen through the HUD presenter. Holds the picking state as well. UI thread only.

#include <windows.h>
#include <d2d1_1.h>
#include <d3d11.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "native/app/hud_presenter.h"
#include "native/app/scoped_win.h"
#include "native/color_picker/picker_interaction_state.h"
#include "native/color_picker/wheel_pipeline.h"

namespace brisel {

// One picker's colour field as a full frame draws it: its square (pixels) and the pixel constants.
struct BriselColorFieldDraw {
    BriselRectD square;
    BriselWheelPixelConstants constants;
};

// Brings the gamut cache (disc) and the slice (chroma slice) to the shown colour and gives the draw
// of every laid-out picker; the disc's lookup texture holds the cache's samples.
std::vector<BriselColorFieldDraw> BriselPrepareColorFieldDraws(BriselPickerInteractionState& state);

class BriselPickerGraphics {
public:
    BriselPickerGraphics();
    ~BriselPickerGraphics();
    BriselPickerGraphics(const BriselPickerGraphics&) = delete;
    BriselPickerGraphics& operator=(const BriselPickerGraphics&) = delete;

    // E_INVALIDARG for a null window.
    HRESULT Initialize(HWND window);
    // Tests and benchmarks draw into a presenter they made (offscreen); the window may be null.
    HRESULT InitializeWith(std::unique_ptr<BriselHudPresenter> presenter);
    HRESULT Resize(UINT width, UINT height);
    HRESULT RenderFrame();
    HRESULT RenderFeedback();
    bool NeedsFullRender() const;
    HRESULT WaitForCommit();
    void Release();

    void SetLayout(const BriselPickerLayoutInput& layout);
    const BriselPickerLayoutInput& Layout() const { return state_.Layout(); }
    // New ids reset the interaction and force a full frame.
    HRESULT SetProfiles(const std::vector<std::int32_t>& profiles);
    const std::vector<std::int32_t>& Profiles() const { return state_.Profiles(); }
    void SetColor(const BriselPickerColor& color) { state_.SetColor(color); }
    void ClearColor() { state_.ClearColor(); }
    const BriselPickerColor& GetColor() const { return state_.GetColor(); }
    bool IsColorShown() const { return state_.IsColorShown(); }
    HRESULT EnsureWheelState() { return state_.EnsureWheelState(); }
    bool IsReady() const { return ready_; }

    HRESULT PickAt(double x, double y, bool continuing, BriselOklchWheelState* state, BriselPickerColor* color) {
        return state_.PickAt(x, y, continuing, state, color);
    }
    bool HitTest(double x, double y) const { return ready_ && state_.HitTest(x, y); }
    HRESULT StepWheel(std::int32_t channel, double amount, BriselOklchWheelState* state, BriselPickerColor* color) {
        return state_.StepWheel(channel, amount, state, color);
    }

    void SetBlocked(bool blocked) { blocked_ = blocked; }
    void SetStatusTextShown(bool shown) { statusTextShown_ = shown; }
    void SetLightnessArcsEnabled(bool enabled) { state_.SetLightnessArcsEnabled(enabled); }
    bool LightnessArcsEnabled() const { return state_.LightnessArcsEnabled(); }
    bool IsBlocked() const { return blocked_; }

    BriselPickerInteractionState& State() { return state_; }
    const BriselPickerInteractionState& State() const { return state_; }
    BriselHudPresenter* Presenter() const { return presenter_.get(); }
    // True where the shader could not be compiled and the CPU renderer draws the fields.
    bool UsesCpuColorField() const { return cpuField_; }
    // The CPU path's last field, premultiplied BGRA, rows top-down (empty on the shader path).
    const std::vector<std::uint32_t>& ColorFieldPixels() const { return fieldPixels_; }
    // How many full frames and overlay-only frames were drawn (diagnostics and tests).
    std::uint64_t FullFrames() const { return fullFrames_; }
    std::uint64_t OverlayFrames() const { return overlayFrames_; }

private:
    HRESULT CreateFieldTarget();
    HRESULT DrawFields(const std::vector<BriselColorFieldDraw>& draws);
    HRESULT RenderOverlay();
    void DrawPickerOverlay(ID2D1DeviceContext* context, const BriselPickerLayout::Picker& picker, BriselPickerProfile profile);
    void DrawLightnessArcs(ID2D1DeviceContext* context, const BriselPickerLayout::Picker& picker);
    void DrawRingMarker(ID2D1DeviceContext* context, BriselPointD centre, double diameter);
    void DrawColorDot(ID2D1DeviceContext* context, BriselPointD centre, double unit);
    void DrawCircle(ID2D1DeviceContext* context, BriselPointD centre, double radius, const D2D1_COLOR_F& color,
                    double stroke);
    void FillCircle(ID2D1DeviceContext* context, BriselPointD centre, double radius, const D2D1_COLOR_F& color);
    bool AnyProfile(BriselPickerProfile profile) const;
    bool AnyHsvProfile() const;

    bool ready_ = false;
    std::unique_ptr<BriselHudPresenter> presenter_;
    ComPtr<ID2D1SolidColorBrush> brush_;
    ComPtr<ID2D1StrokeStyle> arcStroke_;
    BriselWheelPipeline pipeline_;
    bool cpuField_ = false;
    ComPtr<ID3D11Texture2D> fieldTexture_;
    ComPtr<ID2D1Bitmap1> fieldBitmap_;
    std::vector<std::uint32_t> fieldPixels_;
    std::vector<BriselHueRingTexel> hueRing_;
    BriselPickerInteractionState state_;
    double drawnHsvHue_ = -1.0;
    double drawnSliceHue_ = -1.0;
    std::int64_t drawnLightnessKey_ = -1;
    bool blocked_ = false;
    bool statusTextShown_ = false;
    std::uint64_t fullFrames_ = 0;
    std::uint64_t overlayFrames_ = 0;
};

}  // namespace brisel
