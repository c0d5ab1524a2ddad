#pragma once
// Numbered image names of a sequence folder ("frame_" or "step_" + digits), their storage pair,
// and the plain byte read used for evidence files found in such folders.

#include "recording_addon/frame_storage.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace inkreel {

struct SequenceFrame {
    std::uint32_t index = 0;
    std::string name;
    std::filesystem::path path;
    std::string filenamePrefix;
    std::size_t indexDigits = 0;
    std::string extension;
};

// Extension .png, .jpg or .jpeg (any case), the prefix, at least minDigits digits, index 1 or more.
bool TryParseSequenceFrame(const std::filesystem::path& path, const std::string& prefix, std::size_t minDigits,
                           SequenceFrame* out);
bool TryParseStepSequenceFrame(const std::filesystem::path& path, SequenceFrame* out);

// {"png", ".png"} for PNG, {"jpeg", the extension} otherwise.
FrameStorage SequenceFrameStorage(const SequenceFrame& frame);

std::string ReadEvidenceText(const std::filesystem::path& path);

}  // namespace inkreel
