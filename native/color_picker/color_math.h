#pragma once
// Colour models of the HUD: OKLab/OKLCH, linear and encoded sRGB, 8-bit RGB and HSV, and the picker
// colour record that carries HSV hue and saturation through greys and black.
// Pure functions: no state, no allocation, no Windows headers.

#include <cstdint>

namespace brisel {

inline constexpr double kBriselPi = 3.141592653589793;

struct BriselOklab {
    double l = 0.0;
    double a = 0.0;
    double b = 0.0;
};

struct BriselOklch {
    double l = 0.0;
    double c = 0.0;
    double h = 0.0;  // degrees
};

struct BriselLinearSrgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

struct BriselSrgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

struct BriselRgb8 {
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
    friend bool operator==(const BriselRgb8&, const BriselRgb8&) = default;
};

struct BriselHsv {
    double h = 0.0;  // degrees
    double s = 0.0;
    double v = 0.0;
};

// The colour the picker, the sliders and the edit session pass around. The OKLCH triple defines the
// colour; hsvH and hsvS remember the user's HSV hue and saturation where RGB defines neither.
struct BriselPickerColor {
    double oklchL = 0.0;
    double oklchC = 0.0;
    double oklchH = 0.0;
    double hsvH = 0.0;
    double hsvS = 0.0;
    friend bool operator==(const BriselPickerColor&, const BriselPickerColor&) = default;
};

double BriselWrapHueDegrees(double degrees);
double BriselClampUnit(double value);
// Half away from zero, the rounding every 8-bit conversion and pixel mapping uses.
double BriselRoundHalfAwayFromZero(double value);

BriselLinearSrgb BriselOklabToLinearSrgb(double l, double a, double b);
BriselOklab BriselLinearSrgbToOklab(double r, double g, double b);
double BriselEncodeSrgbComponent(double linear);
double BriselDecodeSrgbComponent(double encoded);

BriselOklab BriselOklchToOklab(double l, double c, double hue_degrees);
BriselLinearSrgb BriselOklchToLinearSrgb(double l, double c, double hue_degrees);
bool BriselIsOklchInSrgbGamut(double l, double c, double hue_degrees);
BriselRgb8 BriselOklchToRgb8(double l, double c, double hue_degrees);
BriselSrgb BriselOklchToSrgb(const BriselOklch& color);
BriselOklch BriselSrgbToOklch(const BriselSrgb& color);
BriselRgb8 BriselSrgbToRgb8(const BriselSrgb& color);

BriselSrgb BriselHsvToSrgb(const BriselHsv& color);
BriselRgb8 BriselHsvToRgb8(const BriselHsv& color);
BriselHsv BriselSrgbToHsv(const BriselSrgb& color, double fallback_hue);

BriselPickerColor BriselPickerColorFromSrgb(const BriselSrgb& color, const BriselPickerColor& previous);
BriselPickerColor BriselPickerColorFromRgb8(const BriselRgb8& color, const BriselPickerColor& previous);
BriselPickerColor BriselPickerColorFromOklch(const BriselOklch& color, const BriselPickerColor& previous);
BriselPickerColor BriselPickerColorFromHsv(const BriselHsv& color, const BriselPickerColor& previous);
BriselHsv BriselPickerColorToHsv(const BriselPickerColor& color);
BriselRgb8 BriselPickerColorToRgb8(const BriselPickerColor& color);

}  // namespace brisel
