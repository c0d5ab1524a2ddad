#pragma once
// PNG and JPEG frames through WIC, with the document's ICC profile embedded. Where the encoder
// cannot embed a profile itself (Wine answers E_NOTIMPL), the profile is written into the file's
// own container structures afterwards, so the file matches what Windows writes.

#include "recording_addon/capture_store.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace inkreel {

struct EncoderLayout {
    std::uint64_t pixelCount = 0;
    std::uint32_t stride = 0;
    std::uint32_t bufferSize = 0;
};

// Most profile bytes a JPEG can carry: 255 APP2 segments of 65519 bytes.
inline constexpr std::size_t kMaxJpegIccBytes = 16707345;

FrameMetadata FrameMetadataFromRequest(const FrameWriteRequest& request);
EncoderLayout CheckEncoderInput(const FrameWriteRequest& request, std::uint64_t pixelByteCount);
EncoderLayout CheckEncoderLayout(const FrameMetadata& metadata, const FrameStorage& storage, std::uint64_t pixelByteCount);

// B, G, R composited on white (JPEG) or B, G, R, A unpremultiplied (PNG), from tightly packed
// RGB or RGBA rows.
std::vector<std::uint8_t> ConvertToJpegPixels(const std::uint8_t* pixels, std::uint64_t pixelCount, std::uint32_t components);
std::vector<std::uint8_t> ConvertToPngPixels(const std::uint8_t* pixels, std::uint64_t pixelCount, std::uint32_t components);

// The CRC-32 of PNG chunks.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

// Container edits for an encoder without colour contexts. Both throw on a file they cannot place
// the profile in.
std::vector<std::uint8_t> InsertPngIccProfile(const std::vector<std::uint8_t>& png, const std::vector<std::uint8_t>& profile);
std::vector<std::uint8_t> InsertJpegIccProfile(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>& profile);

void EncodeRecordingFrame(const std::filesystem::path& stagingPath, const std::uint8_t* pixels, std::uint64_t pixelByteCount,
                          const FrameMetadata& metadata, const FrameStorage& storage,
                          const std::wstring& sourceDocumentPath);

}  // namespace inkreel
