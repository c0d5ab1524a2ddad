// The ICC transform done by us for matrix/TRC profiles: tone curve, 3 x 3 matrix through the
// D50 connection space, inverse tone curve of the target. Exact for the RGB profiles frames carry
// (sRGB, Display P3, DCI P3, Adobe RGB, Rec.709) and for grey TRC profiles; LUT-based and CMYK
// profiles are refused.

#include "recording_addon/video_color_transform.h"

#include "recording_addon/video_pixel_sources.h"
#include "recording_addon/wic_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace inkreel {
namespace {

using brisel::ComPtr;
using Matrix = std::array<std::array<double, 3>, 3>;

// The D50 white of the ICC connection space in XYZ. A grey profile maps its single channel onto
// this white.
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

// ICC profiles store integers big-endian, whatever the host byte order.
std::uint32_t ProfileBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Signed 16.16 fixed point: 0x00010000 reads as 1.0 and 0xFFFF0000 as -1.0.
double S15Fixed16(const std::uint8_t* p) { return static_cast<std::int32_t>(ProfileBe32(p)) / 65536.0; }

// A view into the profile's bytes, valid only while that IccBytes lives.
struct Tag {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

// Looks a signature up in the tag table: a count at byte 128, then 12-byte entries of signature,
// offset and size. Callers must already have checked that the profile holds at least 132 bytes.
// The first matching entry decides; if it points outside the profile, the result is empty and
// later entries are not tried.
std::optional<Tag> FindTag(const IccBytes& profile, const char* signature) {
    const std::uint32_t count = ProfileBe32(profile.data() + 128);
    // Dividing instead of computing 132 + 12 x count keeps a huge count from overflowing. A
    // 180-byte profile admits at most four entries.
    if ((profile.size() - 132) / 12 < count) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = profile.data() + 132 + 12 * std::size_t{i};
        if (std::memcmp(entry, signature, 4) != 0) continue;
        const std::uint32_t offset = ProfileBe32(entry + 4);
        const std::uint32_t size = ProfileBe32(entry + 8);
        // Written as a subtraction so that offset + size is never formed and cannot wrap around.
        if (offset > profile.size() || size > profile.size() - offset) return std::nullopt;
        return Tag{profile.data() + offset, size};
    }
    return std::nullopt;
}

std::optional<std::array<double, 3>> ReadXyz(const IccBytes& profile, const char* signature) {
    const auto tag = FindTag(profile, signature);
    // An XYZ tag holds the type signature and four reserved bytes, then X, Y and Z as s15Fixed16
    // at bytes 8, 12 and 16, so it needs at least 20 bytes.
    if (!tag || tag->size < 20 || std::memcmp(tag->data, "XYZ ", 4) != 0) return std::nullopt;
    return std::array<double, 3>{S15Fixed16(tag->data + 8), S15Fixed16(tag->data + 12), S15Fixed16(tag->data + 16)};
}

std::optional<ToneCurve> ReadCurve(const IccBytes& profile, const char* signature) {
    const auto tag = FindTag(profile, signature);
    // Both curve types start with 8 header bytes plus a 4-byte count or function type.
    if (!tag || tag->size < 12) return std::nullopt;
    ToneCurve curve;
    if (std::memcmp(tag->data, "curv", 4) == 0) {
        const std::uint32_t count = ProfileBe32(tag->data + 8);
        // Curve entries are two bytes each, starting at byte 12. Dividing the remaining size
        // avoids overflow for a large count.
        if ((tag->size - 12) / 2 < count) return std::nullopt;
        // No entries means identity, one entry a plain gamma, and more a sampled table. A Table
        // curve therefore always has at least two entries.
        if (count == 0) return curve;
        if (count == 1) {
            curve.kind = ToneCurve::Kind::Gamma;
            // The gamma is u8Fixed8: bytes 0x02 0x33 give 563 / 256, about 2.2.
            curve.gamma = ((tag->data[12] << 8) | tag->data[13]) / 256.0;
            return curve;
        }
        curve.kind = ToneCurve::Kind::Table;
        curve.table.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            curve.table[i] = static_cast<std::uint16_t>((tag->data[12 + 2 * i] << 8) | tag->data[13 + 2 * i]);
        }
        return curve;
    }
    if (std::memcmp(tag->data, "para", 4) == 0) {
        // Parameter counts for function types 0 to 4, in the order ToneCurve::Evaluate reads them:
        // g; then g, a, b; then g, a, b, c; then g, a, b, c, d; then all seven.
        static constexpr std::uint32_t kParameterCount[] = {1, 3, 4, 5, 7};
        const std::uint16_t type = static_cast<std::uint16_t>((tag->data[8] << 8) | tag->data[9]);
        // Function types above 4 and tags too short for their parameters are refused.
        if (type > 4 || tag->size < 12 + 4 * kParameterCount[type]) return std::nullopt;
        curve.kind = ToneCurve::Kind::Parametric;
        curve.parametricType = type;
        for (std::uint32_t i = 0; i < kParameterCount[type]; ++i) curve.parameters[i] = S15Fixed16(tag->data + 12 + 4 * i);
        return curve;
    }
    return std::nullopt;
}

// Inverts through the adjugate divided by the determinant. A near-singular matrix (determinant
// below 1e-9) gets no inverse, and the target profile is then unusable.
std::optional<Matrix> Invert(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::fabs(det) < 1e-9) return std::nullopt;
    Matrix r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Plain matrix product. Multiply(inverse, source) applies the source matrix first.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

// A 16-bit sample through a curve, as linear light.
std::vector<float> ForwardTable(const ToneCurve& curve) {
    // Indexed by the raw 16-bit sample, so converting a sample takes one lookup.
    std::vector<float> table(65536);
    for (std::size_t v = 0; v < table.size(); ++v) table[v] = static_cast<float>(curve.Evaluate(v / 65535.0));
    return table;
}

// Linear light in 1/65535 steps back to a 16-bit sample: the curve sampled densely and walked
// once, so any monotonic curve (tables included) inverts the same way.
std::vector<std::uint16_t> InverseTable(const ToneCurve& curve) {
    std::vector<double> forward(65536);
    // The curve sampled at every 16-bit input. The walk below relies on these values never
    // decreasing.
    for (std::size_t v = 0; v < forward.size(); ++v) forward[v] = curve.Evaluate(v / 65535.0);
    std::vector<std::uint16_t> inverse(65536);
    std::size_t k = 0;
    for (std::size_t i = 0; i < inverse.size(); ++i) {
        const double target = i / 65535.0;
        while (k + 1 < forward.size() && forward[k + 1] < target) ++k;
        double x = static_cast<double>(k);
        // Interpolates linearly between the two samples around the target. For a gamma 2.0 curve,
        // target 16384 / 65535 falls near sample 32767.8 and rounds to 32768.
        if (k + 1 < forward.size() && forward[k] < target && forward[k + 1] > forward[k]) {
            x += std::min(1.0, (target - forward[k]) / (forward[k + 1] - forward[k]));
        } else if (forward[k] < target) {
            x = static_cast<double>(k + 1 < forward.size() ? k + 1 : k);
        }
        inverse[i] = static_cast<std::uint16_t>(std::clamp(std::lround(x), 0L, 65535L));
    }
    return inverse;
}

// The tables of one source and target profile pair: six 65,536-entry tables are far more work
// than converting a frame, so they are built once per pair and shared by every frame's source.
struct MatrixTrcTables {
    // Copied from the source profile. A grey source reads one 16-bit sample per pixel.
    bool gray = false;
    bool invertible = false;  // the target's matrix; without it nothing else is filled
    // One table per source channel, mapping a 16-bit sample to linear light.
    std::array<std::vector<float>, 3> forward;
    // One table per output channel: the target's inverse curve, indexed by linear light x 65535.
    std::array<std::vector<std::uint16_t>, 3> inverse;
    // Target XYZ-to-RGB times source RGB-to-XYZ. Row c produces output channel c from linear red,
    // green and blue.
    float matrix[3][3] = {};
};

// Converts 48bppBGR or 16bppGray input to 48bppBGR through the shared tables, strip by strip.
// Holding a shared_ptr keeps the tables alive after the cache evicts them.
class MatrixTrcSource final : public VideoPixelSource {
public:
    MatrixTrcSource(IWICBitmapSource* input, UINT width, UINT height, std::shared_ptr<const MatrixTrcTables> tables,
                    const std::atomic<bool>* cancel)
        : VideoPixelSource(input, width, height, GUID_WICPixelFormat48bppBGR, 6, cancel), tables_(std::move(tables)) {}

protected:
    HRESULT CopyInside(const WICRect& rect, UINT stride, BYTE* buffer) override {
        const MatrixTrcTables& t = *tables_;
        const UINT channels = t.gray ? 1 : 3;
        const float* forward[3] = {t.forward[0].data(), t.forward[1].data(), t.forward[2].data()};
        const std::uint16_t* inverse[3] = {t.inverse[0].data(), t.inverse[1].data(), t.inverse[2].data()};
        // Input pixels take 2 bytes per channel: 6 for BGR, 2 for grey.
        return CopyRowsThrough(rect, 2 * channels, stride, buffer, [&](const BYTE* row_in, BYTE* row_out) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(row_in);
            auto* out = reinterpret_cast<std::uint16_t*>(row_out);
            for (INT x = 0; x < rect.Width; ++x, in += channels, out += 3) {
                // 48bppBGR holds blue first; the matrix works in red, green, blue order.
                float linear[3];
                if (t.gray) {
                    // A grey sample feeds all three inputs. Only matrix column 0 is non-zero for a
                    // grey source, so the result is the D50 white scaled by the linear grey.
                    linear[0] = linear[1] = linear[2] = forward[0][in[0]];
                } else {
                    linear[0] = forward[0][in[2]];
                    linear[1] = forward[1][in[1]];
                    linear[2] = forward[2][in[0]];
                }
                for (int c = 0; c < 3; ++c) {
                    const float value = t.matrix[c][0] * linear[0] + t.matrix[c][1] * linear[1] + t.matrix[c][2] * linear[2];
                    // Rounds halves away from zero like lround, without a library call per sample:
                    // the sum is exact in double for every float in [0, 65535].
                    const float scaled = std::clamp(value, 0.0f, 1.0f) * 65535.0f;
                    // Output channel c is written at 2 - c so that red lands last, as 48bppBGR
                    // requires. For value 0.5, scaled is 32767.5, and adding 0.5 before truncating
                    // gives index 32768. The clamp keeps the index within 0..65535.
                    out[2 - c] = inverse[c][static_cast<std::size_t>(static_cast<double>(scaled) + 0.5)];
                }
            }
        });
    }

private:
    // The private destructor stops callers from deleting the source or placing it on the stack.
    // Its lifetime follows the reference count.
    ~MatrixTrcSource() override = default;
    std::shared_ptr<const MatrixTrcTables> tables_;
};

// Does the conversion in this file. The table cache lives in the object, so the tables are reused
// only while the same object serves the frames.
class MatrixTrcColorTransform final : public VideoColorTransform {
public:
    const char* Name() const override { return "matrix/TRC"; }

    ComPtr<IWICBitmapSource> Apply(IWICImagingFactory*, IWICBitmapSource* source, const IccBytes& sourceProfile,
                                   const IccBytes& targetProfile, const std::atomic<bool>* cancel) override {
        WICPixelFormatGUID format{};
        // Tables are fetched first, so an unsupported profile throws its own text before the pixel
        // format is checked.
        const std::shared_ptr<const MatrixTrcTables> tables = TablesFor(sourceProfile, targetProfile);
        ThrowIfFailed(source->GetPixelFormat(&format), "Unable to convert the source ICC profile to sRGB");
        // The input format follows the source profile: 16bppGray for grey, 48bppBGR otherwise. Any
        // other format is refused.
        const WICPixelFormatGUID expected = tables->gray ? GUID_WICPixelFormat16bppGray : GUID_WICPixelFormat48bppBGR;
        if (format != expected) ThrowIfFailed(WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT, "Unable to convert the source ICC profile to sRGB");
        // A pair whose target matrix is singular is cached with empty tables and refused here on
        // every call.
        if (!tables->invertible) ThrowIfFailed(WINCODEC_ERR_BADIMAGE, "Unable to load ICC profile");
        UINT width = 0, height = 0;
        ThrowIfFailed(source->GetSize(&width, &height), "Unable to convert the source ICC profile to sRGB");
        ComPtr<IWICBitmapSource> result;
        // The new source holds the input and the tables. Pixels are converted only when the
        // result's CopyPixels runs.
        result.Attach(new MatrixTrcSource(source, width, height, tables, cancel));
        return result;
    }

private:
    struct CachedPair {
        IccBytes source;
        IccBytes target;
        std::shared_ptr<const MatrixTrcTables> tables;
    };

    // The lookup compares whole profile byte strings, so an identical profile held in a different
    // buffer still hits the cache.
    std::shared_ptr<const MatrixTrcTables> TablesFor(const IccBytes& sourceProfile, const IccBytes& targetProfile) {
        for (const CachedPair& pair : cache_) {
            if (pair.source == sourceProfile && pair.target == targetProfile) return pair.tables;
        }
        const auto from = ParseMatrixTrcProfile(sourceProfile);
        const auto to = ParseMatrixTrcProfile(targetProfile);
        // Only matrix/TRC profiles convert exactly here; anything else (CMYK, LUT-based) is refused
        // rather than converted approximately.
        if (!from || !to || to->gray) ThrowIfFailed(WINCODEC_ERR_UNSUPPORTEDOPERATION, "Unable to create video ICC transform");
        // Reached only when both profiles parsed and the target is RGB. A grey target's matrix has
        // two zero columns and could not be inverted anyway.
        auto tables = std::make_shared<MatrixTrcTables>();
        tables->gray = from->gray;
        const auto inverse = Invert(to->toXyz);
        tables->invertible = inverse.has_value();
        // Without an inverse the matrix stays zero and the loop below fills nothing.
        const Matrix matrix = inverse ? Multiply(*inverse, from->toXyz) : Matrix{};
        for (int c = 0; c < 3 && tables->invertible; ++c) {
            tables->forward[c] = ForwardTable(from->curves[c]);
            // The target is RGB here, so its three inverse curves may differ. A grey source
            // contributes the same curve three times.
            tables->inverse[c] = InverseTable(to->curves[c]);
            for (int k = 0; k < 3; ++k) tables->matrix[c][k] = static_cast<float>(matrix[c][k]);
        }
        // A converter sees a handful of profiles per export; the oldest pair goes past a few.
        if (cache_.size() == kCachedPairs) cache_.erase(cache_.begin());
        // Failed pairs are cached too, so a bad pair is not parsed again. Eviction drops the
        // oldest insertion, because a lookup does not move a pair to the back.
        cache_.push_back({sourceProfile, targetProfile, tables});
        return tables;
    }

    static constexpr std::size_t kCachedPairs = 4;
    std::vector<CachedPair> cache_;
};

}  // namespace

// Maps x in 0..1 through the curve. The result is clamped to 0..1, and any non-finite value
// becomes 0.
double ToneCurve::Evaluate(double x) const {
    double y = x;
    switch (kind) {
        case Kind::Identity: break;
        case Kind::Gamma: y = std::pow(x, gamma); break;
        case Kind::Table: {
            // Interpolates linearly in the table. With three entries, x = 0.75 gives position 1.5
            // and mixes entries 1 and 2 half and half. x = 1 clamps i to 1 with t = 1 and reads
            // the last entry exactly.
            const double position = x * static_cast<double>(table.size() - 1);
            const std::size_t i = std::min(static_cast<std::size_t>(position), table.size() - 2);
            const double t = position - static_cast<double>(i);
            y = (table[i] + (table[i + 1] - table[i]) * t) / 65535.0;
            break;
        }
        case Kind::Parametric: {
            const auto& [g, a, b, c, d, e, f] = parameters;
            switch (parametricType) {
                case 0: y = std::pow(x, g); break;
                // The ICC parametric function types. Below the break point (-b / a for types 1 and
                // 2, d for types 3 and 4), the curve is 0, c, c x, or c x + f.
                case 1: y = x >= -b / a ? std::pow(a * x + b, g) : 0.0; break;
                case 2: y = x >= -b / a ? std::pow(a * x + b, g) + c : c; break;
                case 3: y = x >= d ? std::pow(a * x + b, g) : c * x; break;
                default: y = x >= d ? std::pow(a * x + b, g) + e : c * x + f; break;
            }
            break;
        }
    }
    return std::isfinite(y) ? std::clamp(y, 0.0, 1.0) : 0.0;
}

// The header selects the kind: the profile signature at byte 36, the connection space at byte 20
// (only XYZ is accepted) and the colour space at byte 16.
std::optional<MatrixTrcProfile> ParseMatrixTrcProfile(const IccBytes& profile) {
    if (profile.size() < 132) return std::nullopt;
    const std::uint8_t* header = profile.data();
    if (std::memcmp(header + 36, "acsp", 4) != 0 || std::memcmp(header + 20, "XYZ ", 4) != 0) return std::nullopt;
    MatrixTrcProfile parsed;
    if (std::memcmp(header + 16, "GRAY", 4) == 0) {
        // A grey profile needs only its kTRC curve.
        const auto curve = ReadCurve(profile, "kTRC");
        if (!curve) return std::nullopt;
        parsed.gray = true;
        for (int c = 0; c < 3; ++c) {
            parsed.curves[c] = *curve;
            // Grey maps to the connection space's white; one column suffices, the others are unused.
            for (int row = 0; row < 3; ++row) parsed.toXyz[row][c] = c == 0 ? kD50[row] : 0.0;
        }
        return parsed;
    }
    if (std::memcmp(header + 16, "RGB ", 4) != 0) return std::nullopt;
    const char* colorants[] = {"rXYZ", "gXYZ", "bXYZ"};
    const char* curves[] = {"rTRC", "gTRC", "bTRC"};
    // Each colorant's XYZ becomes a column of toXyz: red in column 0, green in 1, blue in 2. A
    // missing or damaged tag refuses the whole profile.
    for (int c = 0; c < 3; ++c) {
        const auto xyz = ReadXyz(profile, colorants[c]);
        const auto curve = ReadCurve(profile, curves[c]);
        if (!xyz || !curve) return std::nullopt;
        for (int row = 0; row < 3; ++row) parsed.toXyz[row][c] = (*xyz)[row];
        parsed.curves[c] = *curve;
    }
    return parsed;
}

// Each call returns a fresh object with an empty table cache.
std::unique_ptr<VideoColorTransform> MakeMatrixTrcColorTransform() { return std::make_unique<MatrixTrcColorTransform>(); }

}  // namespace inkreel
