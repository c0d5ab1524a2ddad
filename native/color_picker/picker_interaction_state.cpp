/*
 * Holds everything a pick needs: client size, profile list, the shown colour, the OKLCH gamut
 * cache, the chroma slice geometry and the last wheel state. PickAt is called with continuing
 * false on press and true while dragging; the press chooses the target (a lightness arc, else the
 * picker under the pointer) and records drag data, and later calls reuse it. Each pick writes its
 * result only through the out-parameters; SetColor or SetWheelState must be called afterwards for
 * the stored colour to change. StepWheel moves lightness or hue from the current wheel state.
 */
#include "native/color_picker/picker_interaction_state.h"

#include <cmath>

namespace brisel {

namespace {

constexpr double kIdleLightness = 0.72;

BriselOklchGamutCacheConfig PickerGamutCacheConfig() {
    BriselOklchGamutCacheConfig config;
    config.maxChroma = 0.4;
    config.hueSamples = 1440;
    config.bisectionSteps = 12;
    // Six decimals match the 1e6 lightness key the graphics side uses, so the cache rebuilds
    // exactly when a full frame is needed for the disc.
    config.tolerance = 0.00035;
    config.smoothingPasses = 3;
    config.decimals = 6;
    return config;
}

BriselPickerColor IdleColor() {
    BriselPickerColor color;
    color.oklchL = kIdleLightness;
    return color;
}

// The pick's colour as a wheel state without touching the gamut cache (HSV and slice picks).
BriselOklchWheelState StateOfColor(const BriselPickerColor& color) {
    const BriselRgb8 rgb = BriselPickerColorToRgb8(color);
    return {color.oklchL, color.oklchC, color.oklchH, rgb.r, rgb.g, rgb.b,
            BriselWrapHueDegrees(color.oklchH - kBriselOklchScreenHueOffset), 0.0};
}

}  // namespace

BriselPickerInteractionState::BriselPickerInteractionState()
    : cache_(PickerGamutCacheConfig()), color_(IdleColor()), profiles_{kBriselPickerProfileOklch} {
    // Built at hue 0 so the slice geometry has content before any colour is set.
    sliceGeometry_.Rebuild(0.0);
}

void BriselPickerInteractionState::SetClientSize(double width, double height) {
    clientWidth_ = width;
    clientHeight_ = height;
    // Setting the size is what makes the state ready; PickAt refuses to run before it.
    ready_ = true;
}

void BriselPickerInteractionState::Clear() {
    ready_ = false;
    // Returns to the idle colour and hides it, so the next pick returns S_FALSE until a colour is
    // set.
    ResetInteraction();
    color_ = IdleColor();
    colorShown_ = false;
    wheelStateCurrent_ = false;
}

bool BriselPickerInteractionState::SetProfiles(const std::vector<std::int32_t>& profiles) {
    // An unchanged list keeps the drag in progress and tells the caller no redraw is needed.
    if (profiles == profiles_) {
        return false;
    }
    profiles_ = profiles;
    ResetInteraction();
    return true;
}

void BriselPickerInteractionState::SetColor(const BriselPickerColor& color) {
    // A new colour ends any slice hue override, so SliceHue follows the new colour's hue, and the
    // wheel state is marked stale for the next EnsureWheelState.
    hueOverride_ = false;
    color_ = color;
    colorShown_ = true;
    wheelStateCurrent_ = false;
}

void BriselPickerInteractionState::ClearColor() {
    ResetInteraction();
    colorShown_ = false;
}

HRESULT BriselPickerInteractionState::EnsureWheelState() {
    // On failure the state stays marked stale, so the next caller tries again.
    if (!BriselOklchWheelStateFromColor(color_, &cache_, &wheelState_)) {
        wheelStateCurrent_ = false;
        return E_FAIL;
    }
    wheelStateCurrent_ = true;
    return S_OK;
}

void BriselPickerInteractionState::SetWheelState(const BriselOklchWheelState& state) {
    wheelState_ = state;
    wheelStateCurrent_ = true;
}

void BriselPickerInteractionState::ResetInteraction() {
    activePicker_ = -1;
    activeArc_ = 0;
    activeRegion_ = kBriselPickerRegionNone;
    hueDrag_ = false;
    hueOverride_ = false;
    lastSlicePick_ = false;
}

// Only a plain slice pick sets the override; after a hue drag, lastSlicePick_ is false and this
// does nothing.
void BriselPickerInteractionState::SetHueOverrideFromLastSlicePick() {
    if (!lastSlicePick_) {
        return;
    }
    hueOverride_ = true;
    overrideL_ = lastSliceL_;
    overrideC_ = lastSliceC_;
    overrideHue_ = lastSliceHue_;
}

double BriselPickerInteractionState::SliceHue() const {
    return hueOverride_ ? overrideHue_ : color_.oklchH;
}

BriselPickerLayout BriselPickerInteractionState::ComputeLayout() const {
    return BriselComputePickerLayout(clientWidth_, clientHeight_, static_cast<int>(profiles_.size()), layout_);
}

// Out-of-range pickers are treated as OKLCH discs.
BriselPickerProfile BriselPickerInteractionState::ProfileOf(int picker) const {
    if (picker < 0 || picker >= static_cast<int>(profiles_.size())) {
        return kBriselPickerProfileOklch;
    }
    return static_cast<BriselPickerProfile>(profiles_[picker]);
}

// Only OKLCH disc pickers have arcs. Among all arcs whose projection succeeds, the one with the
// smallest squared distance to the pointer wins; a tie keeps the earlier arc.
bool BriselPickerInteractionState::HitArcs(double x, double y, BriselArcHit* hit) const {
    if (!arcsEnabled_) {
        return false;
    }
    const BriselPickerLayout layout = ComputeLayout();
    bool found = false;
    double best = 0.0;
    for (int i = 0; i < layout.count; ++i) {
        if (ProfileOf(i) != kBriselPickerProfileOklch) {
            continue;
        }
        for (int number = 1; number <= 2; ++number) {
            const BriselLightnessArc arc(layout.pickers[i].x, layout.pickers[i].y, layout.pickers[i].radius, number);
            BriselArcProjection projection;
            if (!arc.Project(x, y, false, &projection)) {
                continue;
            }
            const double d = std::pow(projection.point.x - x, 2) + std::pow(projection.point.y - y, 2);
            if (!found || d < best) {
                found = true;
                best = d;
                if (hit != nullptr) {
                    *hit = {i, arc, projection};
                }
            }
        }
    }
    return found;
}

bool BriselPickerInteractionState::HitTest(double x, double y) const {
    return HitArcs(x, y, nullptr) || ComputeLayout().PickerAt(x, y) >= 0;
}

HRESULT BriselPickerInteractionState::PickAt(double x, double y, bool continuing, BriselOklchWheelState* state,
                                             BriselPickerColor* color) {
    // E_FAIL before the client size is known, S_FALSE while no colour is shown.
    if (!ready_) {
        return E_FAIL;
    }
    if (!colorShown_) {
        return S_FALSE;
    }
    const BriselPickerLayout layout = ComputeLayout();
    if (!continuing) {
        ResetInteraction();
        BriselArcHit hit;
        // Arcs take priority over the picker under the pointer. A pressed arc snapshots the wheel
        // state so the whole drag keeps the angle and chroma fraction of the press.
        if (HitArcs(x, y, &hit)) {
            activeArc_ = hit.arc.arc;
            activePicker_ = hit.picker;
            if (!wheelStateCurrent_ && FAILED(EnsureWheelState())) {
                return E_FAIL;
            }
            arcPressState_ = wheelState_;
        } else {
            activePicker_ = layout.PickerAt(x, y);
        }
    }
    // A press outside every picker leaves activePicker_ at -1, so this press and its drag return
    // S_FALSE.
    if (activePicker_ < 0 || activePicker_ >= layout.count) {
        return S_FALSE;
    }
    const BriselPickerLayout::Picker& picker = layout.pickers[activePicker_];
    if (!(picker.radius > 0.0)) {
        return S_FALSE;  // a collapsed client area has no shapes to pick in
    }
    BriselOklchWheelState picked;
    BriselPickerColor result;
    HRESULT hr = S_FALSE;
    if (activeArc_ != 0) {
        hr = PickArc(x, y, continuing, &picked, &result);
    } else {
        const BriselPickerProfile profile = ProfileOf(activePicker_);
        if (profile == kBriselPickerProfileOklchChroma) {
            hr = PickSlice(picker, x, y, continuing, &result);
        } else if (profile == kBriselPickerProfileOklch) {
            if (BriselOklchWheelPick(picker.x, picker.y, picker.radius, x, y, color_.oklchL, continuing, &cache_,
                                     &picked)) {
                result = BriselPickerColorFromOklch({picked.l, picked.c, picked.hue}, color_);
                hr = S_OK;
            }
        } else {
            hr = PickHsv(picker, profile, x, y, continuing, &result);
        }
        // The disc already filled picked from its own lookup; other profiles derive it from the
        // resulting colour.
        if (hr == S_OK && profile != kBriselPickerProfileOklch) {
            picked = StateOfColor(result);
        }
    }
    // Out-parameters are written only on S_OK; S_FALSE and failures leave them untouched.
    if (hr != S_OK) {
        return hr;
    }
    if (state != nullptr) {
        *state = picked;
    }
    if (color != nullptr) {
        *color = result;
    }
    return S_OK;
}

HRESULT BriselPickerInteractionState::PickArc(double x, double y, bool continuing, BriselOklchWheelState* state,
                                              BriselPickerColor* color) {
    const BriselPickerLayout layout = ComputeLayout();
    const BriselPickerLayout::Picker& picker = layout.pickers[activePicker_];
    const BriselLightnessArc arc(picker.x, picker.y, picker.radius, activeArc_);
    BriselArcProjection projection;
    if (!arc.Project(x, y, continuing, &projection)) {
        return S_FALSE;
    }
    const double l = BriselLightnessFromArcParameter(projection.lightnessParameter);
    // The grey arc walks the grey axis; the chroma arc keeps the pressed relative chroma.
    const double fraction = activeArc_ == 1 ? 0.0 : arcPressState_.radiusFraction;
    if (!BriselComputeOklchWheelState(l, arcPressState_.angle, fraction, &cache_, state)) {
        return E_FAIL;
    }
    *color = BriselPickerColorFromOklch({state->l, state->c, state->hue}, color_);
    return S_OK;
}

HRESULT BriselPickerInteractionState::PickSlice(const BriselPickerLayout::Picker& picker, double x, double y,
                                               bool continuing, BriselPickerColor* color) {
    const BriselHsvRingGeometry ring(picker.x, picker.y, picker.radius);
    // A press on the ring starts a hue drag that keeps the current lightness and chroma; a press
    // in neither the ring nor its inner disc is rejected.
    if (!continuing) {
        if (ring.RegionAt(x, y) == kBriselPickerRegionRing) {
            hueDrag_ = true;
            hueDragL_ = color_.oklchL;
            hueDragC_ = color_.oklchC;
            hueDragHue_ = SliceHue();
        } else if (std::pow(x - picker.x, 2) + std::pow(y - picker.y, 2) >= ring.innerRadius * ring.innerRadius) {
            return S_FALSE;
        }
    }
    if (hueDrag_) {
        hueDragHue_ = BriselOklchRingHueAt(ring, x, y, hueDragHue_);
        // The slice is rebuilt for each new hue so the kept chroma can be clamped to what is in
        // gamut there.
        sliceGeometry_.Rebuild(hueDragHue_);
        const double c = BriselClampChromaToGamut(sliceGeometry_.Slice(), hueDragL_, hueDragC_);
        *color = BriselPickerColorFromOklch({hueDragL_, c, hueDragHue_}, color_);
        lastSlicePick_ = false;
        return S_OK;
    }
    // Plain slice picks use the current slice hue and record the pick for
    // SetHueOverrideFromLastSlicePick.
    sliceGeometry_.Rebuild(SliceHue());
    const BriselSlicePickResult pick =
        BriselSlicePick(sliceGeometry_, BriselSliceSquare(picker.x, picker.y, picker.radius), x, y);
    *color = BriselPickerColorFromOklch(pick.color, color_);
    lastSlicePick_ = true;
    lastSliceL_ = pick.l;
    lastSliceC_ = pick.c;
    lastSliceHue_ = sliceGeometry_.Hue();
    return S_OK;
}

HRESULT BriselPickerInteractionState::PickHsv(const BriselPickerLayout::Picker& picker, BriselPickerProfile profile,
                                             double x, double y, bool continuing, BriselPickerColor* color) {
    const BriselHsvRingGeometry ring(picker.x, picker.y, picker.radius);
    // The region is chosen on press and kept for the drag, so dragging outside the inner shape
    // still edits it; inside the ring, the triangle and diamond profiles map to their own region,
    // any other to the square.
    if (!continuing) {
        int region = ring.RegionAt(x, y);
        if (region != kBriselPickerRegionRing) {
            const bool inside_ring = std::pow(x - picker.x, 2) + std::pow(y - picker.y, 2) <
                                     ring.innerRadius * ring.innerRadius;
            region = kBriselPickerRegionNone;
            if (inside_ring) {
                region = profile == kBriselPickerProfileHsvTriangle  ? kBriselPickerRegionTriangle
                         : profile == kBriselPickerProfileHsvDiamond ? kBriselPickerRegionDiamond
                                                                     : kBriselPickerRegionSquare;
            }
        }
        activeRegion_ = region;
    }
    // The pointer updates only the channels its region controls, starting from the current colour.
    BriselHsv hsv = BriselPickerColorToHsv(color_);
    switch (activeRegion_) {
    case kBriselPickerRegionRing:
    case kBriselPickerRegionSquare:
        BriselHsvFromPointer(ring, activeRegion_, x, y, &hsv);
        break;
    case kBriselPickerRegionTriangle:
        BriselHsvFromTrianglePoint(BriselHsvTriangle(picker.x, picker.y, picker.radius), x, y, &hsv);
        break;
    case kBriselPickerRegionDiamond:
        BriselHsvFromDiamondPoint(picker.x, picker.y, picker.radius, x, y, &hsv);
        break;
    default:
        return S_FALSE;
    }
    *color = BriselPickerColorFromHsv(hsv, color_);
    return S_OK;
}

HRESULT BriselPickerInteractionState::StepWheel(std::int32_t channel, double amount, BriselOklchWheelState* state,
                                               BriselPickerColor* color) {
    // Only the lightness and hue channels with a finite amount and a shown colour are accepted.
    if (!colorShown_ || !std::isfinite(amount) ||
        (channel != kBriselWheelStepLightness && channel != kBriselWheelStepHue)) {
        return E_INVALIDARG;
    }
    if (!wheelStateCurrent_) {
        const HRESULT hr = EnsureWheelState();
        if (FAILED(hr)) {
            return hr;
        }
    }
    double l = color_.oklchL;
    double angle = wheelState_.angle;
    if (channel == kBriselWheelStepHue) {
        angle = BriselWrapHueDegrees(angle + amount);
    } else {
        // Lightness steps are in percent: an amount of 5 at L = 0.5 gives 0.55; at L = 1 a
        // positive step clamps back to 1 and returns S_FALSE below.
        l = BriselClampUnit(l + amount / 100.0);
    }
    if (l == color_.oklchL && angle == wheelState_.angle) {
        return S_FALSE;
    }
    BriselOklchWheelState stepped;
    // The radius fraction is kept, so the colour stays at the same relative chroma while lightness
    // or hue moves.
    if (!BriselComputeOklchWheelState(l, angle, wheelState_.radiusFraction, &cache_, &stepped)) {
        return E_FAIL;
    }
    if (state != nullptr) {
        *state = stepped;
    }
    if (color != nullptr) {
        *color = BriselPickerColorFromOklch({stepped.l, stepped.c, stepped.hue}, color_);
    }
    return S_OK;
}

}  // namespace brisel
