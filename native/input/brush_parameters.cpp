/*
 * Keeps a brush's size, opacity, flow, hardness and angle inside their ranges and converts them
 * between stored values, slider positions from 0 to 1, displayed whole percents, pixels and
 * degrees, and pointer or gesture travel. The free functions hold the ranges that the member
 * functions reuse. Assign checks all six inputs before writing anything, and the size-HUD settings
 * and size gestures write through it. Slider and pointer edits write one field after clamping and
 * report a change only when the displayed value moves. Two free functions fit the opacity square
 * and the size circle inside a screen rectangle.
 */
#include "native/input/brush_parameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisel {
namespace {

// Halves away from zero, as the values are shown to the user.
double RoundHalfAway(double value) { return std::round(value); }

}  // namespace

double BriselClampBrushUnit(double value) {
    if (!std::isfinite(value)) return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

double BriselClampZoomPercent(double value) {
    if (!std::isfinite(value)) return 100.0;
    return std::clamp(value, 1.0, 6400.0);
}

double BriselWrapAngleDegrees(double value) {
    if (!std::isfinite(value)) return 0.0;
    // std::fmod keeps the sign of its argument, so the result lies between -360 and 360 and the
    // two steps bring it into [-180, 180): 190 becomes -170, -190 becomes 170 and 180 itself
    // becomes -180.
    double wrapped = std::fmod(value, 360.0);
    if (wrapped < -180.0) wrapped += 360.0;
    if (wrapped >= 180.0) wrapped -= 360.0;
    return wrapped;
}

double BriselBrushParameters::ClampSize(double value) const {
    if (!std::isfinite(value)) return 1.0;
    // Rounds before clamping, so 24.4 gives 24. A maximum below 1 still yields the range [1, 1],
    // which keeps std::clamp from getting an upper bound below its lower one.
    const double upper = std::max(1.0, maximumBrushSizePx);
    return std::clamp(RoundHalfAway(value), 1.0, upper);
}

BriselBrushAvailability BriselBrushParameters::Availability() const {
    return BriselBrushAvailability{sizeAvailable, opacityAvailable, flowAvailable, hardnessAvailable, angleAvailable};
}

bool BriselBrushParameters::Assign(double newSize, double newOpacity, double newFlow, double newHardness,
                                   double newAngle, double newZoomPercent, const BriselBrushAvailability& availability) {
    // All six values are checked before any field is written, so a failed call leaves every field
    // as it was.
    for (double value : {newSize, newOpacity, newFlow, newHardness, newAngle, newZoomPercent}) {
        if (!std::isfinite(value)) return false;
    }
    size = ClampSize(newSize);
    opacity = BriselClampBrushUnit(newOpacity);
    flow = BriselClampBrushUnit(newFlow);
    hardness = BriselClampBrushUnit(newHardness);
    angle = BriselWrapAngleDegrees(newAngle);
    zoomPercent = BriselClampZoomPercent(newZoomPercent);
    sizeAvailable = availability.size;
    opacityAvailable = availability.opacity;
    flowAvailable = availability.flow;
    hardnessAvailable = availability.hardness;
    angleAvailable = availability.angle;
    return true;
}

void BriselBrushParameters::ApplySizeHudSettings(const BriselSizeHudSettings& settings) {
    maximumBrushSizePx = settings.maximumBrushSizePx;
    gestureGain = settings.gestureGain;
    circleColorRgb = settings.circleColorRgb;
    verticalSizeAdjustmentEnabled = settings.verticalSizeAdjustmentEnabled;
    // Runs the current values back through Assign so they are clamped against the new maximum: a
    // size of 2000 becomes 1000 when the maximum drops to 1000. The availability flags go back in
    // unchanged and the result is ignored.
    Assign(size, opacity, flow, hardness, angle, zoomPercent, Availability());
}

bool BriselBrushParameters::IsAvailable(int kind) const {
    switch (kind) {
    case kBriselBrushSize: return sizeAvailable;
    case kBriselBrushOpacity: return opacityAvailable;
    case kBriselBrushFlow: return flowAvailable;
    case kBriselBrushHardness: return hardnessAvailable;
    case kBriselBrushAngle: return angleAvailable;
    default: return false;
    }
}

double BriselBrushParameters::NormalizedValue(int kind) const {
    switch (kind) {
    case kBriselBrushSize: {
        // With a maximum of 1 or less, or NaN, every size maps to 0, since the divisor below would
        // be zero, negative or NaN.
        if (!(maximumBrushSizePx > 1.0)) return 0.0;
        // The square root spreads the small sizes over more of the slider.
        const double t = std::sqrt((ClampSize(size) - 1.0) / (maximumBrushSizePx - 1.0));
        return std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    }
    case kBriselBrushOpacity: return BriselClampBrushUnit(opacity);
    case kBriselBrushFlow: return BriselClampBrushUnit(flow);
    case kBriselBrushHardness: return BriselClampBrushUnit(hardness);
    case kBriselBrushAngle: {
        double wrapped = BriselWrapAngleDegrees(angle);
        // Negative angles are moved up so the position covers [0, 1): -90 gives 270 / 360 = 0.75.
        if (wrapped < 0.0) wrapped += 360.0;
        return wrapped / 360.0;
    }
    default: return 0.0;
    }
}

bool BriselBrushParameters::SetNormalizedValue(int kind, double position) {
    // Relies on the kinds being numbered 1 to 5 in order; unavailable kinds are refused with
    // nothing changed.
    if (kind < kBriselBrushSize || kind > kBriselBrushAngle || !std::isfinite(position) || !IsAvailable(kind)) {
        return false;
    }
    // The result compares displayed values, so a move within the same whole percent, pixel or
    // degree changes the field but returns false.
    const double before = DisplayValue(kind);
    if (kind == kBriselBrushAngle) {
        // Only the fractional part counts, so the angle wraps rather than clamps: 0.75 and -0.25
        // both give 270, stored as -90.
        angle = BriselWrapAngleDegrees(RoundHalfAway((position - std::floor(position)) * 360.0));
    } else {
        const double t = std::clamp(position, 0.0, 1.0);
        if (kind == kBriselBrushSize) {
            // The inverse of the square-root mapping in NormalizedValue: with a maximum of 101, t
            // = 0.5 gives 100 * 0.25 + 1 = 26.
            const double value = (maximumBrushSizePx - 1.0) * t * t + 1.0;
            size = std::isfinite(value) ? ClampSize(value) : 1.0;
        } else {
            // Stored to whole percents, so 0.456 is stored as 0.46.
            const double value = RoundHalfAway(t * 100.0) / 100.0;
            (kind == kBriselBrushOpacity ? opacity : (kind == kBriselBrushFlow ? flow : hardness)) = value;
        }
    }
    return DisplayValue(kind) != before;
}

double BriselBrushParameters::DisplayValue(int kind) const {
    switch (kind) {
    case kBriselBrushSize: return ClampSize(size);
    case kBriselBrushAngle: return RoundHalfAway(BriselWrapAngleDegrees(angle));
    case kBriselBrushOpacity:
    case kBriselBrushFlow:
    case kBriselBrushHardness: return RoundHalfAway(NormalizedValue(kind) * 100.0);
    default: return 0.0;
    }
}

double BriselBrushParameters::ScreenDiameter() const {
    // The document size scaled by the zoom, at least one pixel: 24 at 50 % gives 12, and 1 at 25 %
    // gives 1 instead of 0.25.
    return std::max(1.0, ClampSize(size) * BriselClampZoomPercent(zoomPercent) / 100.0);
}

bool BriselBrushParameters::ApplyPointerDelta(int kind, double startPosition, double pointerNow, double pointerStart) {
    // Size is refused here; ApplySizeDelta moves it.
    if (kind < kBriselBrushOpacity || kind > kBriselBrushAngle || !IsAvailable(kind)) return false;
    if (!std::isfinite(startPosition) || !std::isfinite(pointerNow) || !std::isfinite(pointerStart)) return false;
    // The position is clamped, or wrapped for the angle, in SetNormalizedValue. Opacity starting
    // at 0.5 with 20 units of travel gives (50 + 10) / 100 = 0.6.
    double position = 0.0;
    if (kind == kBriselBrushAngle) {
        position = startPosition + (pointerNow - pointerStart) / 360.0;  // one degree per unit of travel
    } else {
        // Half a percentage point per unit of travel.
        position = RoundHalfAway(BriselClampBrushUnit(startPosition) * 100.0 + (pointerNow - pointerStart) * 0.5) / 100.0;
    }
    return SetNormalizedValue(kind, position);
}

bool BriselBrushParameters::ApplySizeDelta(double* runningSize, double delta, double referenceWidth) {
    if (runningSize == nullptr || !sizeAvailable || !std::isfinite(*runningSize) || !std::isfinite(delta)) return false;
    double damping = 1.0;
    if (std::isfinite(referenceWidth) && referenceWidth > 0.0) {
        // Above 100 % zoom one screen pixel is less than one document pixel, so the size moves slower.
        const double half = std::max(referenceWidth / 2.0, 1.0);
        const double zoom = BriselClampZoomPercent(zoomPercent) / 100.0;
        // A reference width of 800 at 200 % gives half 400 and 400 / 2 = 200, so damping 0.5; at
        // 50 % the ratio is 2 and clamps to 1, so the damping only ever slows the size.
        damping = std::clamp(std::min(half / zoom, maximumBrushSizePx) / half, 0.0, 1.0);
    }
    // runningSize keeps the unrounded total across calls while Assign stores a rounded size, so
    // deltas under half a pixel add up instead of being lost; with gain 1.75 and damping 0.5, a
    // delta of 2 adds 1.75.
    double running = damping * delta * gestureGain + *runningSize;
    running = std::isfinite(running) ? std::clamp(running, 1.0, std::max(1.0, maximumBrushSizePx)) : 1.0;
    *runningSize = running;
    const double before = size;
    Assign(running, opacity, flow, hardness, angle, zoomPercent, Availability());
    return size != before;
}

std::pair<RECT, bool> BriselPlaceSquareInBounds(POINT center, const RECT& bounds, double scale) {
    const double product = 64.0 * scale;
    long side = 0;
    // Only a finite, non-negative product that fits an int is rounded; anything else leaves the
    // side at 0, which fails below.
    if (std::isfinite(product) && product >= 0.0 && product <= static_cast<double>(std::numeric_limits<int>::max())) {
        side = std::lround(product);
    }
    if (side <= 0 || bounds.right - bounds.left < side || bounds.bottom - bounds.top < side) {
        return {RECT{}, false};
    }
    // The square is pushed inside instead of refused: with scale 1.5 the side is 96, and a centre
    // x of 10 in bounds 0 to 500 gives 10 - 48 = -38, raised to 0.
    const long left = std::min(std::max(center.x - side / 2, bounds.left), bounds.right - side);
    const long top = std::min(std::max(center.y - side / 2, bounds.top), bounds.bottom - side);
    return {RECT{left, top, left + side, top + side}, true};
}

BriselCirclePlacement BriselPlaceCircleInBounds(POINT center, double diameter, const RECT& bounds, int margin) {
    BriselCirclePlacement placement;
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top || !std::isfinite(diameter) || diameter <= 0.0 ||
        margin < 0) {
        return placement;
    }
    const double radius = diameter / 2.0;
    const double reach = margin + radius;
    const double x = center.x;
    const double y = center.y;
    const double lowest = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    const double highest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    // Edges that would leave the 32-bit range count as invalid input, status 0, rather than as a
    // misfit.
    if (x - reach < lowest || y - reach < lowest || x + reach > highest || y + reach > highest) return placement;
    // Centre (100, 100), diameter 31 and margin 4 give reach 19.5 and the rectangle 80 to 120 on
    // both axes, with the centre at 20, 20 inside it.
    const RECT rectangle{static_cast<LONG>(std::floor(x - reach)), static_cast<LONG>(std::floor(y - reach)),
                         static_cast<LONG>(std::ceil(x + reach)), static_cast<LONG>(std::ceil(y + reach))};
    // The circle is never moved to fit: any edge past the bounds gives status 2 with an empty
    // rectangle.
    if (rectangle.left < bounds.left || rectangle.top < bounds.top || rectangle.right > bounds.right ||
        rectangle.bottom > bounds.bottom) {
        placement.status = 2;
        return placement;
    }
    placement.rectangle = rectangle;
    placement.centerX = x - rectangle.left;
    placement.centerY = y - rectangle.top;
    placement.radius = radius;
    placement.status = 1;
    return placement;
}

}  // namespace brisel
