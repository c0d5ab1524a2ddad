/*
 * Implements the store's shared helpers: zero-padded frame and step names, a strict reverse parse
 * of committed frame names, layout comparisons, JSON string escaping, and whole-file text reads
 * and writes. The comparisons test a stored frame's metadata against another frame or a new write
 * request. Storage settings must match exactly. Pixel layout may differ only between 8-bit RGB and
 * RGBA under JPEG or PNG storage.
 */
#include "recording_addon/capture_store.h"

#include "recording_addon/text_helpers.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace inkreel {
namespace {

std::string PaddedName(const char* prefix, std::uint32_t index, std::size_t digits) {
    std::string number = std::to_string(index);
    // Pads but never truncates: index 7 with six digits gives "frame_000007", while 1234567 gives
    // "frame_1234567".
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    return prefix + number;
}

}  // namespace

std::uint64_t FrameMetadata::SourceByteLength() const {
    return ComputeSourceByteLength(width, height, components, componentSize);
}

bool IsEightBitRgbOrRgbaLayout(const std::string& pixelFormat, std::uint32_t components, std::uint32_t componentSize) {
    // componentSize is compared with 8, so it counts bits per component here. RGB must pair with 3
    // components and RGBA with 4; any other pairing fails.
    return componentSize == 8 && ((pixelFormat == "RGB" && components == 3) || (pixelFormat == "RGBA" && components == 4));
}

bool FrameMetadata::IsEightBitRgbOrRgba() const { return IsEightBitRgbOrRgbaLayout(pixelFormat, components, componentSize); }

bool FrameMetadata::IsExportConsistentWith(const FrameMetadata& other) const {
    // The storage fields are compared exactly as stored, without normalisation.
    if (frameStorageFormat != other.frameStorageFormat || frameQualityPreset != other.frameQualityPreset ||
        jpegQuality != other.jpegQuality || frameExtension != other.frameExtension) {
        return false;
    }
    if (components == other.components && componentSize == other.componentSize && pixelFormat == other.pixelFormat) {
        return true;
    }
    // Differing layouts pass only under JPEG or PNG storage and only between 8-bit RGB and RGBA,
    // such as an RGB frame beside an RGBA frame. Any other layout must match exactly.
    const FrameStorage storage = GetFrameStorage(*this);
    return (storage.IsJpeg() || storage.IsPng()) && IsEightBitRgbOrRgba() && other.IsEightBitRgbOrRgba();
}

bool FrameMetadata::IsCompatibleWithRequest(const FrameWriteRequest& request) const {
    if (request.frameStorageFormat != frameStorageFormat || request.frameExtension != frameExtension ||
        request.frameQualityPreset != frameQualityPreset || request.jpegQuality != jpegQuality) {
        return false;
    }
    if (components == request.components && componentSize == request.componentSize &&
        pixelFormat == request.pixelFormat) {
        return true;
    }
    const FrameStorage storage = GetFrameStorage(*this);
    // Same rule as IsExportConsistentWith, with the request's layout in place of the other
    // frame's.
    return (storage.IsJpeg() || storage.IsPng()) && IsEightBitRgbOrRgba() &&
           IsEightBitRgbOrRgbaLayout(request.pixelFormat, request.components, request.componentSize);
}

std::filesystem::path RecordingsRootPath(const std::string& outputDir) {
    // A UTF-8 literal converted like every other text, so the name never depends on a code page.
    return std::filesystem::path(Utf8ToWide(outputDir)) / Utf8ToWide("延时录制_Recordings");
}

std::string MakeFrameName(std::uint32_t index) { return PaddedName("frame_", index, 6); }
std::string MakeStepName(std::uint32_t index) { return PaddedName("step_", index, 3); }

std::optional<std::uint32_t> TryParseFrameFileName(const std::filesystem::path& path) {
    if (!IsFrameExtension(LowercaseExtension(path))) return std::nullopt;
    const std::string stem = WideToUtf8(path.stem().native());
    // Twelve characters at least means "frame_" plus six or more digits.
    if (stem.size() < 12 || stem.compare(0, 6, "frame_") != 0) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 6; i < stem.size(); ++i) {
        const char c = stem[i];
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint32_t digit = static_cast<std::uint32_t>(c - '0');
        // Refuses a number beyond the uint32 range before multiplying, so the value never wraps.
        if (value > (std::numeric_limits<std::uint32_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // Rebuilding the name rejects extra leading zeros: "frame_0000001" parses to 1, but
    // MakeFrameName(1) is "frame_000001", so it is refused. Index 0 is refused as well.
    if (value == 0 || MakeFrameName(value) != stem) return std::nullopt;
    return value;
}

FrameStorage GetFrameStorage(const FrameMetadata& metadata) {
    return NormalizeFrameStorage({metadata.frameStorageFormat, metadata.frameExtension});
}

std::string EscapeJsonString(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0x0F];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

std::string ReadTextFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("Unable to open text file for read: " + WideToUtf8(path));
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reading to the end sets failbit together with eofbit, so only badbit, or a failure without
    // eof, counts as a short read.
    if (file.bad() || (file.fail() && !file.eof())) {
        throw std::runtime_error("Unable to read full text file: " + WideToUtf8(path));
    }
    return text;
}

void WriteStagingFile(const std::filesystem::path& path, std::string_view text, const std::string& open_error,
                      const std::string& write_error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error(open_error);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing before the check makes a buffered write error visible to good(); otherwise it could
    // surface only when the stream closes, unreported.
    file.flush();
    if (!file.good()) throw std::runtime_error(write_error);
}

void ThrowUnfinishedFilePreserved(const std::filesystem::path& path) {
    throw std::runtime_error(
        "未完成的录制文件已保留。请选择新的保存目录，或从备份恢复画面及其配套数据。 Unfinished recording file is "
        "preserved. Choose a new recording output folder or restore the frame and its sidecar from backup: " +
        WideToUtf8(path));
}

}  // namespace inkreel
