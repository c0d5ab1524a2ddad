/*
 * Shades the picker's colour fields on the CPU, pixel by pixel, and blends them over a BGRA
 * buffer. BriselRenderColorField maps each pixel centre inside the bounds to a 300-unit design
 * square centred on the picker. FieldShader::Shade then picks a field from the rounded profile:
 * the OKLCH disc, or a hue ring around an HSV square, triangle, diamond or the OKLCH chroma slice.
 * Each field returns premultiplied colour whose edge coverage ramps over one pixel. The shader
 * holds the constants, the max-chroma samples and the ring texels by reference, so all three must
 * outlive the call.
 */
#include "native/color_picker/color_field_renderer.h"

#include <algorithm>
#include <cmath>

// Single precision throughout, as in the shader.
namespace brisel {
namespace {

constexpr float kPi = 3.14159265358979f;
// Disc radius in design units; the design square spans 300 units, so the disc covers 232 of them.
constexpr float kDiscRadius = 116.0f;
// Chroma at the right edge of the chroma slice: w = 1 maps to c = 0.4.
constexpr float kMaxSliceChroma = 0.4f;
constexpr float kWheelChromaExponent = 1.15f;
// Upper clamp on the interpolated table value in MaxChromaAtHue.
constexpr float kLutMaxChroma = 0.4f;

// Plain RGB triple; Float4 adds alpha and carries premultiplied colour.
struct Float3 {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};
struct Float4 {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

float Saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Degrees(float radians) { return radians * (180.0f / kPi); }
float Radians(float degrees) { return degrees * (kPi / 180.0f); }

// Maps any angle into [0, 360): -30 becomes 330, and a tiny negative such as -1e-7, whose sum with
// 360 rounds to 360 in float, is returned as 0.
float WrapHue(float degrees) {
    float r = std::fmod(degrees, 360.0f);
    if (r < 0.0f) r += 360.0f;
    if (r >= 360.0f) r = 0.0f;
    return r;
}

// ScreenAngle runs from +x toward +y, which is clockwise on screen with y down. ClockAngle is 0
// straight up and grows clockwise: (0, -1) gives 0 and (1, 0) gives 90.
float ScreenAngle(float x, float y) { return WrapHue(Degrees(std::atan2(y, x))); }
float ClockAngle(float x, float y) { return WrapHue(Degrees(std::atan2(x, -y))); }

// Goes from OKLab to linear sRGB through cubed LMS values. Out-of-gamut colours come out below 0
// or above 1, and EncodeComponent later clamps them.
Float3 OklabToLinearSrgb(float l, float a, float b) {
    const float lp = l + 0.3963377774f * a + 0.2158037573f * b;
    const float mp = l - 0.1055613458f * a - 0.0638541728f * b;
    const float sp = l - 0.0894841775f * a - 1.291485548f * b;
    const float lc = lp * lp * lp, mc = mp * mp * mp, sc = sp * sp * sp;
    return {4.0767416621f * lc - 3.3077115913f * mc + 0.2309699292f * sc,
            -1.2684380046f * lc + 2.6097574011f * mc - 0.3413193965f * sc,
            -0.0041960863f * lc - 0.7034186147f * mc + 1.707614701f * sc};
}

// Clamps before encoding, so out-of-gamut linear values encode to 0 or 1; the exponent 0.41666 is
// 1/2.4.
float EncodeComponent(float linear) {
    const float v = Saturate(linear);
    if (v <= 0.0031308f) return 12.92f * v;
    return 1.055f * std::pow(v, 0.4166666666666667f) - 0.055f;
}

Float3 EncodeSrgb(const Float3& c) { return {EncodeComponent(c.r), EncodeComponent(c.g), EncodeComponent(c.b)}; }

Float3 OklchToSrgb(float l, float c, float hue) {
    const float h = Radians(WrapHue(hue));
    return EncodeSrgb(OklabToLinearSrgb(l, c * std::cos(h), c * std::sin(h)));
}

// Uses the sector form: q is hue/60, k the chroma v*s, x the second component, and m the floor
// added to all three. Example hue 90, s 1, v 1: q 1.5, k 1, x 0.5, and sector 1 gives (0.5, 1, 0).
Float3 HsvToSrgb(float hue, float s, float v) {
    const float q = WrapHue(hue) / 60.0f;
    const float k = v * s;
    const float x = k * (1.0f - std::fabs(std::fmod(q, 2.0f) - 1.0f));
    const float m = v - k;
    const float sector = std::floor(q);
    Float3 rgb;
    if (sector < 1.0f) rgb = {k, x, 0.0f};
    else if (sector < 2.0f) rgb = {x, k, 0.0f};
    else if (sector < 3.0f) rgb = {0.0f, k, x};
    else if (sector < 4.0f) rgb = {0.0f, x, k};
    else if (sector < 5.0f) rgb = {x, 0.0f, k};
    else rgb = {k, 0.0f, x};
    return {Saturate(rgb.r + m), Saturate(rgb.g + m), Saturate(rgb.b + m)};
}

// The sampler's wrap mode at a texel centre: the texel itself.
float LutTexel(const std::vector<float>& samples, float index) {
    // Folds any integer index, negative included, into the table: with N samples, index -1 reads
    // sample N-1 and index N reads sample 0. The table must be non-empty, which the caller checks
    // for the disc profile.
    const auto count = static_cast<long long>(samples.size());
    const long long i = static_cast<long long>(index);
    return samples[static_cast<size_t>(((i % count) + count) % count)];
}

// Interpolates the max-chroma table at a hue with a Catmull-Rom curve. The hue maps to x = hue/360
// * count; p1 and p2 are the texels on either side of x, and p0 and p3 their outer neighbours.
float MaxChromaAtHue(const std::vector<float>& samples, float hue) {
    const float count = static_cast<float>(samples.size());
    const float x = WrapHue(hue) / 360.0f * count;
    const float i = std::floor(x);
    const float f = x - i;
    const float p0 = LutTexel(samples, i - 1.0f), p1 = LutTexel(samples, i);
    const float p2 = LutTexel(samples, i + 1.0f), p3 = LutTexel(samples, i + 2.0f);
    // The cubic reduces to p1 at f = 0 and to p2 at f = 1, so samples are hit exactly.
    float value = 0.5f * (2.0f * p1 + (p2 - p0) * f + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * f * f +
                          (3.0f * p1 - p0 - 3.0f * p2 + p3) * f * f * f);
    // Clamping between p1 and p2 stops the curve overshooting its two nearest samples; the result
    // is then held to [0, kLutMaxChroma].
    value = std::clamp(value, (std::min)(p1, p2), (std::max)(p1, p2));
    return (std::max)((std::min)(value, kLutMaxChroma), 0.0f);
}

// Linear filtering between the two texels around u (wrap), as the sampler does.
Float4 SampleRing(const std::vector<BriselHueRingTexel>& ring, float u) {
    const float count = static_cast<float>(ring.size());
    // Texel i's centre sits at u = (i + 0.5)/count, so the half-texel shift makes f the fraction
    // between two centres. The index i may be -1 or count, and the wrapping lookup folds it back.
    const float x = u * count - 0.5f;
    const float i = std::floor(x);
    const float f = x - i;
    const auto n = static_cast<long long>(ring.size());
    const auto at = [&](float index) -> const BriselHueRingTexel& {
        const long long k = static_cast<long long>(index);
        return ring[static_cast<size_t>(((k % n) + n) % n)];
    };
    const BriselHueRingTexel& a = at(i);
    const BriselHueRingTexel& b = at(i + 1.0f);
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

// Coverage is clamped to [0, 1] and scales all three channels: white at coverage 0.5 gives (0.5,
// 0.5, 0.5, 0.5).
Float4 Premultiply(const Float3& rgb, float coverage) {
    const float a = Saturate(coverage);
    return {rgb.r * a, rgb.g * a, rgb.b * a, a};
}

// d is a signed distance, positive inside. Coverage ramps linearly over one pixel centred on the
// edge: d = 0 gives 0.5, d = pixel_size/2 gives 1 and d = -pixel_size/2 gives 0.
float EdgeCoverage(float d, float pixel_size) { return Saturate(d / pixel_size + 0.5f); }

// Computes one pixel's premultiplied colour from design coordinates centred on the picker, with y
// growing downward. It reads the caller's constants and tables through references.
class FieldShader {
public:
    FieldShader(const BriselWheelPixelConstants& constants, const std::vector<float>& samples,
                const std::vector<BriselHueRingTexel>& ring)
        : k_(constants), samples_(samples), ring_(ring) {}

    Float4 Shade(float px, float py, float pixel_size) const {
        const float distance = std::sqrt(px * px + py * py);
        // The profile arrives as a float and is rounded: 0 is the OKLCH disc, 1 to 3 the HSV
        // square, triangle and diamond, and 4 the OKLCH ring with the chroma slice. Any other
        // value draws the HSV ring around the chroma slice.
        const int kind = static_cast<int>(k_.profile + 0.5f);
        if (kind == 0) return OklchDisc(px, py, pixel_size);
        // Everything from one pixel inside the inner ring radius outward is shaded as ring, so the
        // ring's antialiased inner edge is drawn whole and the inner field never reaches that
        // band.
        if (distance >= k_.hsvInnerRadius - pixel_size) {
            return kind == 4 ? OklchRing(px, py, pixel_size) : HsvRing(px, py, pixel_size);
        }
        if (kind == 1) return HsvSquare(px, py, pixel_size);
        if (kind == 2) return HsvTriangle(px, py, pixel_size);
        if (kind == 3) return HsvDiamond(px, py, pixel_size);
        return ChromaSlice(px, py);
    }

private:
    Float4 OklchDisc(float px, float py, float pixel_size) const {
        const float distance = std::sqrt(px * px + py * py);
        // Chroma is the table's largest in-gamut chroma at this hue times fraction^1.15. The rim
        // therefore holds the strongest colour the table allows, and the centre is grey at
        // displayL.
        const float coverage = EdgeCoverage(kDiscRadius - distance, pixel_size);
        if (coverage <= 0.0f) return {};
        // The fraction is held at 1 in the antialiased fringe past the radius, so the fringe keeps
        // the rim colour.
        const float fraction = (std::min)(distance, kDiscRadius) / kDiscRadius;
        const float hue = WrapHue(ScreenAngle(px, py) + k_.oklchScreenOffset);
        const float chroma = MaxChromaAtHue(samples_, hue) * std::pow(fraction, kWheelChromaExponent);
        return Premultiply(OklchToSrgb(k_.displayL, chroma, hue), coverage);
    }

    // Takes the smaller of the inner-edge and outer-edge coverages, so a pixel is fully covered
    // only between both radii.
    float RingCoverage(float distance, float pixel_size) const {
        return (std::min)(EdgeCoverage(distance - k_.hsvInnerRadius, pixel_size),
                          EdgeCoverage(k_.hsvOuterRadius - distance, pixel_size));
    }

    Float4 HsvRing(float px, float py, float pixel_size) const {
        // The top of the ring shows hueRingTopHue, and hue increases clockwise from there.
        const float hue = WrapHue(ClockAngle(px, py) + k_.hueRingTopHue);
        return Premultiply(HsvToSrgb(hue, 1.0f, 1.0f), RingCoverage(std::sqrt(px * px + py * py), pixel_size));
    }

    Float4 OklchRing(float px, float py, float pixel_size) const {
        const float hue = WrapHue(ScreenAngle(px, py) + k_.oklchScreenOffset);
        // The half-texel offset cancels SampleRing's shift, giving x = hue/360 * count. A hue at
        // an exact multiple of 360/count therefore reads that single texel unblended.
        const Float4 color = SampleRing(ring_, hue / 360.0f + 0.5f / static_cast<float>(ring_.size()));
        return Premultiply({color.r, color.g, color.b}, RingCoverage(std::sqrt(px * px + py * py), pixel_size));
    }

    // Saturation runs left to right and value bottom to top across the square of half extent e. At
    // px = -e, s is 0; at py = -e, the top edge, v is 1.
    Float4 HsvSquare(float px, float py, float pixel_size) const {
        const float e = k_.hsvSquareHalfExtent;
        const float coverage =
            (std::min)(EdgeCoverage(e - std::fabs(px), pixel_size), EdgeCoverage(e - std::fabs(py), pixel_size));
        const float s = Saturate((px + e) / (2.0f * e));
        const float v = Saturate((e - py) / (2.0f * e));
        return Premultiply(HsvToSrgb(k_.pickerHue, s, v), coverage);
    }

    // Returns the signed distance from p to the line through a and b, made positive on the side of
    // the third vertex c. Inside the triangle all three edge distances are positive. The edge must
    // have non-zero length.
    static float EdgeDistance(float px, float py, const float a[2], const float b[2], const float c[2]) {
        const float ex = b[0] - a[0], ey = b[1] - a[1];
        const float length = std::sqrt(ex * ex + ey * ey);
        const float nx = -ey / length, ny = ex / length;
        const float side = (c[0] - a[0]) * nx + (c[1] - a[1]) * ny;
        const float d = (px - a[0]) * nx + (py - a[1]) * ny;
        return side < 0.0f ? -d : d;
    }

    Float4 HsvTriangle(float px, float py, float pixel_size) const {
        const float* h = k_.triangleHue;
        const float* w = k_.triangleWhite;
        const float* k = k_.triangleBlack;
        const float coverage = (std::min)({EdgeCoverage(EdgeDistance(px, py, h, w, k), pixel_size),
                                           EdgeCoverage(EdgeDistance(px, py, w, k, h), pixel_size),
                                           EdgeCoverage(EdgeDistance(px, py, k, h, w), pixel_size)});
        // Barycentric weights of the hue and white vertices, with black's weight implicit. Value
        // is their sum and saturation is the hue share of it: the hue vertex gives (s 1, v 1),
        // white gives (0, 1) and black v 0.
        const float det = (w[1] - k[1]) * (h[0] - k[0]) + (k[0] - w[0]) * (h[1] - k[1]);
        float weight_hue = ((w[1] - k[1]) * (px - k[0]) + (k[0] - w[0]) * (py - k[1])) / det;
        float weight_white = ((k[1] - h[1]) * (px - k[0]) + (h[0] - k[0]) * (py - k[1])) / det;
        weight_hue = Saturate(weight_hue);
        weight_white = Saturate(weight_white);
        const float v = Saturate(weight_hue + weight_white);
        // At the black vertex v is 0, and saturation falls back to 0 instead of dividing by zero.
        const float s = v > 0.0f ? Saturate(weight_hue / v) : 0.0f;
        return Premultiply(HsvToSrgb(k_.pickerHue, s, v), coverage);
    }

    Float4 HsvDiamond(float px, float py, float pixel_size) const {
        // Scales coordinates so the diamond's vertices sit at unit L1 distance. The coverage then
        // multiplies the L1 margin by 1/sqrt2, turning it into a Euclidean distance to the slanted
        // edges.
        const float qx = px / kDiscRadius, qy = py / kDiscRadius;
        const float coverage =
            EdgeCoverage((1.0f - std::fabs(qx) - std::fabs(qy)) * kDiscRadius * 0.7071067811865476f, pixel_size);
        // k plays the part of HSV chroma v*s. The top vertex (0, -1) gives k 0, v 1 (white); the
        // right vertex (1, 0) gives k 1, v 1 (pure hue); the bottom vertex gives v 0; the left
        // vertex gives grey at v 0.5.
        const float k = Saturate((qx + 1.0f - std::fabs(qy)) * 0.5f);
        const float v = Saturate((1.0f - qy) * 0.5f + k * 0.5f);
        const float s = v > 0.0f ? Saturate(k / v) : 0.0f;
        return Premultiply(HsvToSrgb(k_.pickerHue, s, v), coverage);
    }

    // Maps the slice square to lightness down the side (1 at the top) and chroma across (0 to
    // 0.4). It evaluates linear sRGB with the cubic forms gamutR, gamutG and gamutB over the terms
    // l^3, l^2c, lc^2 and c^3. Inside points are opaque, with no edge coverage.
    Float4 ChromaSlice(float px, float py) const {
        const float v = (py - k_.chromaOrigin[1]) / k_.chromaSide;
        const float w = (px - k_.chromaOrigin[0]) / k_.chromaSide;
        if (v < 0.0f || v > 1.0f || w < 0.0f || w > 1.0f) return {};
        const float l = 1.0f - v;
        const float c = kMaxSliceChroma * w;
        const float terms[4] = {l * l * l, l * l * c, l * c * c, c * c * c};
        const auto form = [&](const float k[4]) { return k[0] * terms[0] + k[1] * terms[1] + k[2] * terms[2] + k[3] * terms[3]; };
        Float3 linear{form(k_.gamutR), form(k_.gamutG), form(k_.gamutB)};
        // Accepts channels within 1e-6 of [0, 1], so points exactly on the gamut surface are not
        // lost to rounding.
        const auto within = [](float x) { return x >= -0.000001f && x <= 1.000001f; };
        bool inside = within(linear.r) && within(linear.g) && within(linear.b);
        // A point outside the surface is tested against up to bridgeCount bridges by its direction
        // t = c/(l + c). Each bridge covers t in [geometry[0], geometry[1]] and fills points whose
        // s = geometry[2]*l + geometry[3]*c is at most 1. The colour there is linear in l and c,
        // scaled by s^2. The l + c > 0 test keeps the black corner out of the division, and the
        // first matching bridge wins.
        if (!inside && l + c > 0.0f) {
            const float t = c / (l + c);
            for (int i = 0; i < 4; ++i) {
                const float* geometry = k_.bridgeGeometry[i];
                if (static_cast<float>(i) < k_.bridgeCount && !inside && t >= geometry[0] && t <= geometry[1]) {
                    const float s = geometry[2] * l + geometry[3] * c;
                    if (s <= 1.000001f) {
                        const float* rl = k_.bridgeRgbL[i];
                        const float* rc = k_.bridgeRgbC[i];
                        linear = {(rl[0] * l + rc[0] * c) * s * s, (rl[1] * l + rc[1] * c) * s * s,
                                  (rl[2] * l + rc[2] * c) * s * s};
                        inside = true;
                    }
                }
            }
        }
        if (!inside) return {};
        const Float3 rgb = EncodeSrgb(linear);
        return {rgb.r, rgb.g, rgb.b, 1.0f};
    }

    // These are references, so the shader must not outlive the arguments it was built from.
    const BriselWheelPixelConstants& k_;
    const std::vector<float>& samples_;
    const std::vector<BriselHueRingTexel>& ring_;
};

// Clamps to [0, 1] and rounds to the nearest of 0..255: 0.5 gives 128.
std::uint32_t ToUnorm(float v) { return static_cast<std::uint32_t>(Saturate(v) * 255.0f + 0.5f); }

}  // namespace

void BriselRenderColorField(const BriselWheelPixelConstants& constants, const std::vector<float>& samples,
                            const std::vector<BriselHueRingTexel>& hueRing, double x0, double y0, double x1, double y1,
                            std::uint32_t* pixels, int width, int height) {
    // Only the disc needs the samples table, but an empty ring table stops every profile.
    const bool disc = constants.profile == static_cast<float>(kBriselPickerProfileOklch);
    // The negated comparisons also reject NaN bounds.
    if (pixels == nullptr || width <= 0 || height <= 0 || !(x1 > x0) || !(y1 > y0) || (disc && samples.empty()) ||
        hueRing.empty()) {
        return;
    }
    const FieldShader shader(constants, samples, hueRing);
    const double span_x = x1 - x0;
    const double span_y = y1 - y0;
    // Gives the size of one pixel in design units: the bounds span 300 units, so a 150-pixel
    // square gives pixel_size 2.
    const float pixel_size = static_cast<float>(300.0 / span_x);
    // A pixel is drawn when its centre x + 0.5 lies in [x0, x1), and ceil(x0 - 0.5) is the first
    // such pixel. For example, x0 = 10.2 gives 10 because 10.5 >= 10.2, and x1 = 20.5 stops before
    // 20. The ranges are clamped to the buffer.
    const int first_x = (std::max)(0, static_cast<int>(std::ceil(x0 - 0.5)));
    const int last_x = (std::min)(width, static_cast<int>(std::ceil(x1 - 0.5)));
    const int first_y = (std::max)(0, static_cast<int>(std::ceil(y0 - 0.5)));
    const int last_y = (std::min)(height, static_cast<int>(std::ceil(y1 - 0.5)));
    for (int y = first_y; y < last_y; ++y) {
        const float v = static_cast<float>((y + 0.5 - y0) / span_y);
        std::uint32_t* row = pixels + static_cast<size_t>(y) * width;
        for (int x = first_x; x < last_x; ++x) {
            const float u = static_cast<float>((x + 0.5 - x0) / span_x);
            // u and v are the pixel centre's fraction across the bounds; subtracting 0.5 and
            // scaling by 300 centres the design square on the picker.
            const Float4 color = shader.Shade((u - 0.5f) * 300.0f, (v - 0.5f) * 300.0f, pixel_size);
            // Fully transparent results leave the destination pixel untouched.
            if (color.a <= 0.0f) continue;
            // Premultiplied "over" the destination.
            const std::uint32_t under = row[x];
            const float keep = 1.0f - color.a;
            // Channels are unpacked with B in the low byte, then G, R and A in the high byte. Each
            // becomes src + dst * (1 - src alpha), and all four are repacked in the same layout.
            const float b = color.b + static_cast<float>(under & 0xFF) / 255.0f * keep;
            const float g = color.g + static_cast<float>((under >> 8) & 0xFF) / 255.0f * keep;
            const float r = color.r + static_cast<float>((under >> 16) & 0xFF) / 255.0f * keep;
            const float a = color.a + static_cast<float>(under >> 24) / 255.0f * keep;
            row[x] = (ToUnorm(a) << 24) | (ToUnorm(r) << 16) | (ToUnorm(g) << 8) | ToUnorm(b);
        }
    }
}

}  // namespace brisel
