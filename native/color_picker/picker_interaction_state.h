#pragma once
// What the colour picker shows and what the pointer is doing to it: the shown colour, the wheel
// state, the gamut cache and slice, and the press/drag state behind PickAt, HitTest and StepWheel.
// The picker graphics own one and draw from it; nothing here touches a window or a device.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "native/color_picker/color_picker_geometry.h"

namespace brisel {

enum BriselPickerRegion : std::int32_t {
    kBriselPickerRegionNone = 0,
    kBriselPickerRegionRing = 1,
    kBriselPickerRegionSquare = 2,
    kBriselPickerRegionTriangle = 3,
    kBriselPickerRegionDiamond = 4,
};

enum BriselWheelStepChannel : std::int32_t {
    kBriselWheelStepLightness = 0,
    kBriselWheelStepHue = 1,
};

struct BriselArcHit {
    int picker = -1;
    BriselLightnessArc arc;
    BriselArcProjection projection;
};

class BriselPickerInteractionState {
public:
    BriselPickerInteractionState();

    // The pickers are laid out in this client area; picking fails until one is given.
    void SetClientSize(double width, double height);
    void Clear();
    void SetLayout(const BriselPickerLayoutInput& layout) { layout_ = layout; }
    const BriselPickerLayoutInput& Layout() const { return layout_; }
    // Returns whether the ids changed; a change resets the interaction.
    bool SetProfiles(const std::vector<std::int32_t>& profiles);
    const std::vector<std::int32_t>& Profiles() const { return profiles_; }
    void SetLightnessArcsEnabled(bool enabled) { arcsEnabled_ = enabled; }
    bool LightnessArcsEnabled() const { return arcsEnabled_; }

    void SetColor(const BriselPickerColor& color);
    void ClearColor();
    bool IsColorShown() const { return colorShown_; }
    const BriselPickerColor& GetColor() const { return color_; }
    HRESULT EnsureWheelState();
    const BriselOklchWheelState& WheelState() const { return wheelState_; }
    void SetWheelState(const BriselOklchWheelState& state);
    void MarkWheelStateStale() { wheelStateCurrent_ = false; }
    bool IsWheelStateCurrent() const { return wheelStateCurrent_; }

    // S_OK with a colour, S_FALSE when nothing is picked, E_FAIL before a client size is known.
    HRESULT PickAt(double x, double y, bool continuing, BriselOklchWheelState* state, BriselPickerColor* color);
    bool HitTest(double x, double y) const;
    bool HitArcs(double x, double y, BriselArcHit* hit) const;
    // S_FALSE when the step changes neither lightness nor angle.
    HRESULT StepWheel(std::int32_t channel, double amount, BriselOklchWheelState* state, BriselPickerColor* color);
    void ResetInteraction();

    // The slice keeps the hue it was picked on while the picked colour (from a bridge) has another.
    void SetHueOverrideFromLastSlicePick();
    bool HasHueOverride() const { return hueOverride_; }
    BriselOklch HueOverride() const { return {overrideL_, overrideC_, overrideHue_}; }
    double SliceHue() const;
    bool LastPickWasSlicePick() const { return lastSlicePick_; }
    BriselOklch LastSlicePick() const { return {lastSliceL_, lastSliceC_, lastSliceHue_}; }

    BriselPickerLayout ComputeLayout() const;
    BriselOklchGamutCache& GamutCache() { return cache_; }
    BriselOklchSliceGeometry& SliceGeometry() { return sliceGeometry_; }
    int ActivePicker() const { return activePicker_; }
    int ActiveArc() const { return activeArc_; }
    int ActiveRegion() const { return activeRegion_; }

private:
    HRESULT PickArc(double x, double y, bool continuing, BriselOklchWheelState* state, BriselPickerColor* color);
    HRESULT PickSlice(const BriselPickerLayout::Picker& picker, double x, double y, bool continuing,
                      BriselPickerColor* color);
    HRESULT PickHsv(const BriselPickerLayout::Picker& picker, BriselPickerProfile profile, double x, double y,
                    bool continuing, BriselPickerColor* color);
    BriselPickerProfile ProfileOf(int picker) const;

    bool ready_ = false;
    double clientWidth_ = 0.0;
    double clientHeight_ = 0.0;
    BriselOklchGamutCache cache_;
    BriselOklchSliceGeometry sliceGeometry_;
    BriselPickerColor color_;
    bool colorShown_ = false;
    BriselOklchWheelState wheelState_;
    bool wheelStateCurrent_ = false;
    BriselPickerLayoutInput layout_;
    std::vector<std::int32_t> profiles_;
    bool arcsEnabled_ = false;

    int activePicker_ = -1;
    int activeArc_ = 0;
    BriselOklchWheelState arcPressState_;
    int activeRegion_ = kBriselPickerRegionNone;
    bool hueDrag_ = false;
    double hueDragL_ = 0.0;
    double hueDragC_ = 0.0;
    double hueDragHue_ = 0.0;
    bool lastSlicePick_ = false;
    double lastSliceL_ = 0.0;
    double lastSliceC_ = 0.0;
    double lastSliceHue_ = 0.0;
    bool hueOverride_ = false;
    double overrideL_ = 0.0;
    double overrideC_ = 0.0;
    double overrideHue_ = 0.0;
};

}  // namespace brisel
