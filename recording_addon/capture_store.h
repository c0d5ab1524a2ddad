#pragma once
// The capture store's shared vocabulary: where a recording lives, how frames are named, the
// metadata read back from a sidecar, and the small helpers every store file uses.
//
//   <outputDir>/延时录制_Recordings/   frames/ temp/ exports/ logs/ recovery/ manifest.json

#include "recording_addon/frame_storage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace inkreel {

inline constexpr char kTimelineSessionId[] = "Timeline";
inline constexpr char kStepSessionId[] = "step_frames";
inline constexpr char kFrameSchema[] = "inkreel.frame.v1";

struct FrameMetadata {
    std::uint32_t frameIndex = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;
    std::uint32_t componentSize = 0;
    std::uint64_t byteLength = 0;
    std::uint64_t encodedByteLength = 0;
    std::string pixelFormat;
    std::string sessionId;
    std::string capturedAt;
    std::string sourceDocumentKey;
    std::string colorSpace;
    std::string colorProfile;
    std::string frameStorageFormat;
    std::string frameExtension;
    std::string frameQualityPreset;
    std::uint32_t jpegQuality = 0;

    std::uint64_t SourceByteLength() const;
    bool IsEightBitRgbOrRgba() const;
    bool IsExportConsistentWith(const FrameMetadata& other) const;
    bool IsCompatibleWithRequest(const FrameWriteRequest& request) const;
};

struct CommittedFrame {
    std::uint32_t index = 0;
    std::string frameName;
    std::filesystem::path framePath;
    std::filesystem::path metadataPath;
    std::string metadataText;
    FrameMetadata metadata;
};

std::filesystem::path RecordingsRootPath(const std::string& outputDir);
std::string MakeFrameName(std::uint32_t index);
std::string MakeStepName(std::uint32_t index);
// Only canonical committed names: frame_ + at least six digits, index 1 or more, a frame extension.
std::optional<std::uint32_t> TryParseFrameFileName(const std::filesystem::path& path);
FrameStorage GetFrameStorage(const FrameMetadata& metadata);
bool IsEightBitRgbOrRgbaLayout(const std::string& pixelFormat, std::uint32_t components, std::uint32_t componentSize);

// The body of a JSON string literal: quotes, backslashes and control bytes escaped, the rest as is.
std::string EscapeJsonString(std::string_view text);
std::string ReadTextFile(const std::filesystem::path& path);
// Writes `text` whole in binary mode (line feeds stay single bytes), throwing the caller's texts.
void WriteStagingFile(const std::filesystem::path& path, std::string_view text, const std::string& open_error,
                      const std::string& write_error);

[[noreturn]] void ThrowUnfinishedFilePreserved(const std::filesystem::path& path);

}  // namespace inkreel
