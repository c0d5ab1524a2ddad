#pragma once
// Shared by the capture store tests: golden files, fixture trees of frames and valid requests.

#include "recording_addon/capture_store.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace inkreel::test {

std::string GoldenText(const std::wstring& name);

// A valid lossless 2 x 2 RGBA timeline request under outputDir.
FrameWriteRequest PngRequest(const std::string& outputDir, std::uint32_t width = 2, std::uint32_t height = 2);
FrameWriteRequest JpegRequest(const std::string& outputDir, std::uint32_t width = 2, std::uint32_t height = 2,
                              std::uint32_t components = 3);
std::vector<std::uint8_t> Pixels(const FrameWriteRequest& request, std::uint8_t seed = 7);

// Writes a committed frame by hand: an image of `imageBytes` bytes and a sidecar that matches it.
struct FixtureFrame {
    std::uint32_t index = 1;
    std::string extension = ".png";
    std::string storage = "png";
    std::uint32_t width = 2;
    std::uint32_t height = 2;
    std::string sessionId = "Timeline";
    std::string documentKey = "doc-1";
    std::uint64_t imageBytes = 10;
};
void WriteFixtureFrame(const std::filesystem::path& frames, const FixtureFrame& frame);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// A real PNG of the given size, encoded as the store encodes a frame.
void WritePngImage(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);
// The next step_NNN.png with its sidecar in `folder`, written by the store's step writer.
std::filesystem::path WriteStepImage(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height);

std::string Utf8(const std::filesystem::path& path);

// The message the body throws, or "<no error>".
std::string ErrorOf(const std::function<void()>& body);

}  // namespace inkreel::test
