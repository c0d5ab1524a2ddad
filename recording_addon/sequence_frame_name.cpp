/*
 * Parses numbered sequence frame names and reads evidence files whole. TryParseSequenceFrame
 * checks the extension, the prefix and the digits, then fills a SequenceFrame. The step variant
 * fixes the prefix "step_" and a minimum of three digits. SequenceFrameStorage maps a parsed
 * frame's extension to its storage pair.
 */
#include "recording_addon/sequence_frame_name.h"

#include "recording_addon/text_helpers.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace inkreel {

bool TryParseSequenceFrame(const std::filesystem::path& path, const std::string& prefix, std::size_t minDigits,
                           SequenceFrame* out) {
    const std::string extension = LowercaseExtension(path);
    if (extension != ".jpg" && extension != ".jpeg" && extension != ".png") return false;
    const std::string stem = WideToUtf8(path.stem().native());
    if (stem.compare(0, prefix.size(), prefix) != 0) return false;
    // Everything after the prefix must be digits; for example, "frame_000012" with a six-digit
    // minimum gives index 12 and indexDigits 6.
    const std::string digits = stem.substr(prefix.size());
    if (digits.empty() || digits.size() < minDigits) return false;
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        const std::uint32_t digit = static_cast<std::uint32_t>(c - '0');
        // Overflow is tested before multiplying, so a number above 4294967295 rejects the name
        // instead of wrapping.
        if (value > (std::numeric_limits<std::uint32_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    // All-zero digits such as "step_000" are rejected because indices start at 1.
    if (value == 0) return false;
    if (out != nullptr) *out = SequenceFrame{value, stem, path, prefix, digits.size(), extension};
    return true;
}

bool TryParseStepSequenceFrame(const std::filesystem::path& path, SequenceFrame* out) {
    return TryParseSequenceFrame(path, "step_", 3, out);
}

FrameStorage SequenceFrameStorage(const SequenceFrame& frame) {
    if (frame.extension == ".png") return {"png", ".png"};
    return {"jpeg", frame.extension};
}

std::string ReadEvidenceText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("Unable to open recording evidence: " + WideToUtf8(path));
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only bad() is checked, since reaching the end of the file sets eof and fail, which is
    // expected here.
    if (file.bad()) throw std::runtime_error("Unable to read recording evidence: " + WideToUtf8(path));
    return text;
}

}  // namespace inkreel
