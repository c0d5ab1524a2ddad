#pragma once
// The value model behind every brush size, opacity, flow, hardness and angle control: clamping and
// rounding, slider positions, pointer travel and the placement of the gesture displays.

#include <windows.h>

#include <cstdint>
#include <utility>

namespace brisel {

// The size-HUD part of the product settings.
struct BriselSizeHudSettings {
    double maximumBrushSizePx = 3000.0;
    double gestureGain = 1.75;
    std::int32_t circleColorRgb = 0xFFB219;
    bool verticalSizeAdjustmentEnabled = false;
};

enum BriselBrushParameterKind : int {
    kBriselBrushSize = 1,
    kBriselBrushOpacity = 2,
    kBriselBrushFlow = 3,
    kBriselBrushHardness = 4,
    kBriselBrushAngle = 5,
};

double BriselClampBrushUnit(double value);
double BriselClampZoomPercent(double value);
double BriselWrapAngleDegrees(double value);

struct BriselBrushAvailability {
    bool size = false;
    bool opacity = false;
    bool flow = false;
    bool hardness = false;
    bool angle = false;
};

struct BriselBrushParameters {
    double size = 24.0;
    double opacity = 1.0;
    double flow = 1.0;
    double hardness = 1.0;
    double angle = 0.0;
    double zoomPercent = 100.0;
    bool sizeAvailable = false;
    bool opacityAvailable = false;
    bool flowAvailable = false;
    bool hardnessAvailable = false;
    bool angleAvailable = false;
    double maximumBrushSizePx = 3000.0;
    double gestureGain = 1.75;
    std::int32_t circleColorRgb = 0xFFB219;
    bool verticalSizeAdjustmentEnabled = false;

    // False, with nothing changed, when any value is not finite.
    bool Assign(double newSize, double newOpacity, double newFlow, double newHardness, double newAngle,
                double newZoomPercent, const BriselBrushAvailability& availability);
    void ApplySizeHudSettings(const BriselSizeHudSettings& settings);
    bool IsAvailable(int kind) const;
    double ClampSize(double value) const;
    double NormalizedValue(int kind) const;
    bool SetNormalizedValue(int kind, double position);
    double DisplayValue(int kind) const;
    double DisplaySize() const { return ClampSize(size); }
    double ScreenDiameter() const;
    bool ApplyPointerDelta(int kind, double startPosition, double pointerNow, double pointerStart);
    bool ApplySizeDelta(double* runningSize, double delta, double referenceWidth);

private:
    BriselBrushAvailability Availability() const;
};

struct BriselCirclePlacement {
    RECT rectangle{};
    double centerX = 0.0;  // relative to the rectangle's top-left corner
    double centerY = 0.0;
    double radius = 0.0;
    std::int32_t status = 0;  // 0 invalid input, 1 placed, 2 does not fit
};

// The opacity display: a 64 x scale square around the centre, pushed inside the bounds. second: valid.
std::pair<RECT, bool> BriselPlaceSquareInBounds(POINT center, const RECT& bounds, double scale);
// The size display: the circle with a margin, only where it fits whole.
BriselCirclePlacement BriselPlaceCircleInBounds(POINT center, double diameter, const RECT& bounds, int margin);

}  // namespace brisel
