/*
 * Lower-cases and completes a frame's storage format and extension, checks that the two agree, and
 * computes the byte length of an uncompressed frame from its dimensions with a guard against
 * overflow.
 */
#include "recording_addon/frame_storage.h"

#include <limits>
#include <stdexcept>

namespace inkreel {
namespace {

// Only A to Z change; every other byte, including UTF-8 sequences, passes through unchanged.
std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

bool IsFrameExtension(const std::string& extension) {
    return extension == ".rgba" || extension == ".jpg" || extension == ".jpeg" || extension == ".png";
}

FrameStorage NormalizeFrameStorage(const FrameStorage& storage) {
    FrameStorage result{AsciiLower(storage.storageFormat), AsciiLower(storage.frameExtension)};
    // The extension is derived from the format first, and any format other than raw-rgba or png,
    // empty included, gives .jpg. So {"",""} becomes {"jpeg",".jpg"} and {"PNG",""} becomes
    // {"png",".png"}.
    if (result.frameExtension.empty()) {
        result.frameExtension = result.storageFormat == "raw-rgba" ? ".rgba" : result.storageFormat == "png" ? ".png" : ".jpg";
    }
    if (result.storageFormat.empty()) {
        result.storageFormat = result.frameExtension == ".rgba" ? "raw-rgba" : result.frameExtension == ".png" ? "png" : "jpeg";
    }
    if (!IsFrameExtension(result.frameExtension)) {
        throw std::runtime_error("Unsupported frame extension: " + result.frameExtension);
    }
    const std::string& format = result.storageFormat;
    const std::string& extension = result.frameExtension;
    if (format == "raw-rgba") {
        if (extension != ".rgba") throw std::runtime_error("Raw frame storage must use .rgba extension");
    } else if (format == "jpeg") {
        if (extension != ".jpg" && extension != ".jpeg") {
            throw std::runtime_error("JPEG frame storage must use .jpg or .jpeg extension");
        }
    } else if (format == "png") {
        if (extension != ".png") throw std::runtime_error("PNG frame storage must use .png extension");
    } else {
        // An unknown format such as "webp" with no extension receives .jpg, passes the extension
        // check above and is refused only here.
        throw std::runtime_error("Unsupported frame storage format: " + format);
    }
    return result;
}

std::uint64_t ComputeSourceByteLength(std::uint32_t width, std::uint32_t height, std::uint32_t components,
                                      std::uint32_t componentSize) {
    if (width == 0 || height == 0 || components == 0 || componentSize == 0) {
        throw std::runtime_error("Frame metadata contains empty dimensions or component fields");
    }
    if (componentSize % 8 != 0) throw std::runtime_error("Frame metadata componentSize is not byte aligned");
    // componentSize is a non-zero multiple of 8 at this point, so bytes_per_pixel is at least 1
    // and the division below is defined. For 1920×1080 with four 8-bit components, that is 4 bytes
    // per pixel and 8294400 bytes in total.
    const std::uint64_t bytes_per_pixel = std::uint64_t{components} * (componentSize / 8);
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels > std::numeric_limits<std::uint64_t>::max() / bytes_per_pixel) {
        throw std::runtime_error("Frame dimensions overflow the source byte length");
    }
    return pixels * bytes_per_pixel;
}

}  // namespace inkreel
