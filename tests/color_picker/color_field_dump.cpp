// Writes what the picker would hand the wheel shader for a set of fields, and the CPU renderer's
// pixels of the same fields, into the current folder: "manifest.json" (with, for a slice, how many
// pixels only a bridge draws), the hue ring texels, and per field its pixels and per picker the quad,
// the vertex and pixel constant buffers and the disc's lookup samples, as raw bytes.
// check_wheel_shader.py renders the shader from these and compares.
// Usage: color_field_dump (writes into the current folder).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/color_picker/color_field_renderer.h"
#include "native/color_picker/picker_graphics.h"
#include "native/color_picker/wheel_pipeline.h"

namespace {

using namespace brisel;

struct DumpCase {
    const char* name;
    std::vector<std::int32_t> profiles;
    BriselPickerColor color;
};

template <typename T>
bool WriteBytes(const std::string& path, const T* data, size_t count) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count * sizeof(T)));
    return static_cast<bool>(out);
}

// Opaque pixels of a slice outside the gamut: those only a bridge draws.
int CountBridgePixels(const std::vector<std::uint32_t>& pixels, int width, const BriselPickerLayout::Picker& picker,
                      const BriselOklchHueSlice& forms) {
    const BriselSliceSquare square(picker.x, picker.y, picker.radius);
    int count = 0;
    for (int y = static_cast<int>(square.top); y < static_cast<int>(square.top + square.side) + 1; ++y) {
        for (int x = static_cast<int>(square.left); x < static_cast<int>(square.left + square.side) + 1; ++x) {
            const double l = 1.0 - (y + 0.5 - square.top) / square.side;
            const double c = 0.4 * (x + 0.5 - square.left) / square.side;
            const bool opaque = (pixels[static_cast<size_t>(y) * width + x] >> 24) == 255;
            if (opaque && l >= 0.0 && l <= 1.0 && c >= 0.0 && !BriselOklchSliceContains(forms, l, c)) ++count;
        }
    }
    return count;
}

#define BRISEL_MEMBER(type, member) {#member, offsetof(type, member)}

// Where each constant lands in the bytes the program uploads; the checker holds these against the
// offsets the translated shader reads.
nlohmann::json PixelConstantLayout() {
    using K = BriselWheelPixelConstants;
    nlohmann::json offsets = nlohmann::json::object({
        BRISEL_MEMBER(K, displayL), BRISEL_MEMBER(K, profile), BRISEL_MEMBER(K, pickerHue),
        BRISEL_MEMBER(K, hsvInnerRadius), BRISEL_MEMBER(K, hsvSquareHalfExtent), BRISEL_MEMBER(K, hsvOuterRadius),
        BRISEL_MEMBER(K, hueRingTopHue), BRISEL_MEMBER(K, oklchScreenOffset), BRISEL_MEMBER(K, triangleHue),
        BRISEL_MEMBER(K, triangleWhite), BRISEL_MEMBER(K, triangleBlack), BRISEL_MEMBER(K, pixelPadding3),
        BRISEL_MEMBER(K, pixelPadding4), BRISEL_MEMBER(K, chromaOrigin), BRISEL_MEMBER(K, chromaSide),
        BRISEL_MEMBER(K, pixelPadding5), BRISEL_MEMBER(K, gamutR), BRISEL_MEMBER(K, gamutG), BRISEL_MEMBER(K, gamutB),
        BRISEL_MEMBER(K, bridgeCount), BRISEL_MEMBER(K, rayCount), BRISEL_MEMBER(K, bridgePadding),
        BRISEL_MEMBER(K, rayRanges), BRISEL_MEMBER(K, bridgeGeometry), BRISEL_MEMBER(K, bridgeRgbL),
        BRISEL_MEMBER(K, bridgeRgbC),
    });
    return {{"size", sizeof(K)}, {"offsets", offsets}};
}

nlohmann::json VertexConstantLayout() {
    using K = BriselWheelVertexConstants;
    nlohmann::json offsets = nlohmann::json::object({
        BRISEL_MEMBER(K, viewportWidth), BRISEL_MEMBER(K, viewportHeight), BRISEL_MEMBER(K, vertexPadding0),
        BRISEL_MEMBER(K, vertexPadding1),
    });
    return {{"size", sizeof(K)}, {"offsets", offsets}};
}

#undef BRISEL_MEMBER

BriselPickerColor Oklch(double l, double c, double h) { return BriselPickerColorFromOklch({l, c, h}, {}); }
BriselPickerColor Hsv(double h, double s, double v) { return BriselPickerColorFromHsv({h, s, v}, {}); }

}  // namespace

int main() {
    const std::vector<DumpCase> cases = {
        {"disc-mid", {kBriselPickerProfileOklch}, Oklch(0.62, 0.1, 40.0)},
        {"disc-light", {kBriselPickerProfileOklch}, Oklch(0.93, 0.02, 250.0)},
        // sRGB's boundary, seen from black, has a gap only for hues of about 264.05 to 264.21.
        {"slice-bridge-264.06", {kBriselPickerProfileOklchChroma}, Oklch(0.45, 0.15, 264.06)},
        {"slice-bridge-264.13", {kBriselPickerProfileOklchChroma}, Oklch(0.6, 0.1, 264.13)},
        {"slice-bridge-264.2", {kBriselPickerProfileOklchChroma}, Oklch(0.3, 0.05, 264.2)},
        {"hsv-shapes",
         {kBriselPickerProfileHsvSquare, kBriselPickerProfileHsvTriangle, kBriselPickerProfileHsvDiamond},
         Hsv(205.0, 0.6, 0.7)},
    };
    const std::vector<BriselHueRingTexel> ring = BriselBuildHueRingTexels();
    bool written = WriteBytes("hue_ring.bin", ring.data(), ring.size());
    nlohmann::json manifest = {{"pixelConstants", PixelConstantLayout()},
                               {"vertexConstants", VertexConstantLayout()},
                               {"vertexStride", sizeof(BriselWheelVertex)},
                               {"hueRing", "hue_ring.bin"},
                               {"cases", nlohmann::json::array()}};
    for (const DumpCase& test : cases) {
        // The window of a quick presentation at 100 %, as the picker lays it out.
        const BriselPickerLayoutInput layout{false, 600.0};
        const BriselSizeD size = BriselPickerWindowSize(static_cast<int>(test.profiles.size()), layout, 1.0);
        const int width = static_cast<int>(size.width);
        const int height = static_cast<int>(size.height);
        BriselPickerInteractionState state;
        state.SetClientSize(width, height);
        state.SetLayout(layout);
        state.SetProfiles(test.profiles);
        state.SetColor(test.color);
        const std::vector<BriselColorFieldDraw> draws = BriselPrepareColorFieldDraws(state);
        const std::vector<float>& samples = state.GamutCache().Samples();

        const std::string name = test.name;
        std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height, 0u);
        nlohmann::json entry = {{"name", name}, {"width", width}, {"height", height}, {"field", name + ".field.bin"},
                                {"draws", nlohmann::json::array()}};
        for (size_t i = 0; i < draws.size(); ++i) {
            const BriselColorFieldDraw& draw = draws[i];
            const BriselRectD& square = draw.square;
            BriselRenderColorField(draw.constants, samples, ring, square.left, square.top, square.right, square.bottom,
                                   pixels.data(), width, height);
            const std::string prefix = name + "." + std::to_string(i);
            const BriselWheelVertexConstants vertex_constants{static_cast<float>(width), static_cast<float>(height)};
            const auto quad = BriselMakeWheelQuad(square.left, square.top, square.right, square.bottom);
            written = WriteBytes(prefix + ".ps.bin", &draw.constants, 1) && written;
            written = WriteBytes(prefix + ".vs.bin", &vertex_constants, 1) && written;
            written = WriteBytes(prefix + ".quad.bin", quad.data(), quad.size()) && written;
            // The pipeline binds the lookup texture for the disc only.
            const bool disc = draw.constants.profile == static_cast<float>(kBriselPickerProfileOklch);
            if (disc) written = WriteBytes(prefix + ".lut.bin", samples.data(), samples.size()) && written;
            entry["draws"].push_back({{"pixelConstants", prefix + ".ps.bin"},
                                      {"vertexConstants", prefix + ".vs.bin"},
                                      {"quad", prefix + ".quad.bin"},
                                      {"lut", disc ? nlohmann::json(prefix + ".lut.bin") : nlohmann::json()}});
        }
        const BriselPickerLayout laid_out = state.ComputeLayout();
        for (int i = 0; i < laid_out.count; ++i) {
            if (test.profiles[i] != kBriselPickerProfileOklchChroma) continue;
            entry["bridgePixels"] = entry.value("bridgePixels", 0) +
                                    CountBridgePixels(pixels, width, laid_out.pickers[i], state.SliceGeometry().Slice());
        }
        written = WriteBytes(name + ".field.bin", pixels.data(), pixels.size()) && written;
        manifest["cases"].push_back(entry);
    }
    std::ofstream out("manifest.json", std::ios::trunc);
    out << manifest.dump(2) << "\n";
    if (!written || !out) {
        std::fprintf(stderr, "color_field_dump: could not write every file\n");
        return 1;
    }
    return 0;
}
