#pragma once
// Frame records and the small rules every store and export path shares: storage pairs and
// source byte lengths.

#include <cstdint>
#include <string>

namespace inkreel {

struct FrameStorage {
    std::string storageFormat;
    std::string frameExtension;

    bool IsJpeg() const { return storageFormat == "jpeg" || frameExtension == ".jpg" || frameExtension == ".jpeg"; }
    bool IsPng() const { return storageFormat == "png" || frameExtension == ".png"; }
    bool IsRawRgba() const { return storageFormat == "raw-rgba" || frameExtension == ".rgba"; }
};

// The metadata of one write_frame or write_step_frame call.
struct FrameWriteRequest {
    std::string outputDir;
    std::string sessionId;
    std::string requestId;
    std::string capturedAt;
    std::string sourceDocumentKey;
    bool explicitProjectJoin = false;
    std::string pixelFormat;
    std::string colorSpace;
    std::string colorProfile;
    std::string sourceDocumentPath;
    std::string boundsJson;
    std::string frameStorageFormat;
    std::string frameExtension;
    std::string frameQualityPreset;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;
    std::uint32_t componentSize = 0;
    std::uint32_t jpegQuality = 80;
    std::uint64_t byteLength = 0;
    bool hasAlpha = false;
};

// Exactly ".rgba", ".jpg", ".jpeg" or ".png".
bool IsFrameExtension(const std::string& extension);
// Lower-cases both halves, derives a missing one from the other and checks the pair.
FrameStorage NormalizeFrameStorage(const FrameStorage& storage);
// width × height × components × componentSize / 8, refusing empty, unaligned or overflowing input.
std::uint64_t ComputeSourceByteLength(std::uint32_t width, std::uint32_t height, std::uint32_t components,
                                      std::uint32_t componentSize);

}  // namespace inkreel
