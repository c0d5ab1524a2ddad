#pragma once
// The steps of the frame conversion (video_color_converter.h), each usable on its own, and the
// plain decisions behind them.
//
//   ConvertFrame
//     raw: file -> WIC memory bitmap            encoded: OpenVideoSourceImage, InspectImageColour,
//                                                        EXIF orientation (flip rotator or ours)
//     ChooseSourceProfile                       profile and transfer mode, sRGB assumed or not
//     PrepareRgbVideoSource -> 48bppBGR         (64bppBGRA + WhiteMatteSource with alpha)
//     VideoColorTransform::Apply                WIC transformer or matrix/TRC, to standard sRGB
//     ComputeVideoFrameSize, Fant or box scaler
//     BuildVideoTransferTable, WriteVideoInputPng (24bppBGR, cHRM Rec.709)

#include "native/app/scoped_win.h"
#include "recording_addon/icc_profile.h"
#include "recording_addon/wic_support.h"

#include <windows.h>
#include <wincodec.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace inkreel {

struct CommittedFrame;

struct VideoSourceImage {
    brisel::ComPtr<IWICBitmapFrameDecode> frame;
    GUID container{};
};

VideoSourceImage OpenVideoSourceImage(IWICImagingFactory* factory, const std::filesystem::path& path);
brisel::ComPtr<IWICColorContext> CreateIccColorContext(IWICImagingFactory* factory, const IccBytes& profile);
// A 48bppBGR source; with alpha (or a palette) flattened on white. Where WIC has no 16-bit
// conversions (Wine) the samples are widened by us.
brisel::ComPtr<IWICBitmapSource> PrepareRgbVideoSource(IWICImagingFactory* factory, IWICBitmapSource* source,
                                                       const WICPixelFormatGUID& format, const std::atomic<bool>* cancel);
brisel::ComPtr<IWICBitmapSource> MakeWhiteMatteSource(IWICBitmapSource* wrapped, const std::atomic<bool>* cancel);
// Writes the 24bppBGR PNG with the Rec.709 cHRM chunk; `table` maps each 16-bit sample to a byte.
void WriteVideoInputPng(IWICImagingFactory* factory, IWICBitmapSource* source, const std::filesystem::path& output,
                        const std::vector<std::uint8_t>& table, const std::atomic<bool>* cancel);

// Transfer modes: 0 sRGB-encoded (the normal case), 1 BT.709, 8 linear, 13 sRGB (from cICP).
std::vector<std::uint8_t> BuildVideoTransferTable(std::uint8_t mode);

struct VideoFrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const VideoFrameSize&) const = default;
};
// The size after scaling; a frame within the target keeps its size (never scaled up).
VideoFrameSize ComputeVideoFrameSize(VideoFrameSize source, VideoFrameSize target, bool fit);

struct SourceProfileChoice {
    IccBytes profile;
    std::uint8_t transferMode = 0;
    bool assumedSrgb = false;
};
// The frame's source profile: cICP, then the sidecar's name (checked against an embedded
// profile), then the embedded profile, then the EXIF colour space.
SourceProfileChoice ChooseSourceProfile(const ImageColourInfo& info, const std::string& colorProfile,
                                        const IccBytes& standardSrgb,
                                        const std::function<IccBytes(const std::string&)>& lookup);

// What a JPEG frame header says; from WIC, or read from the file where WIC has no JPEG frame
// interface (Wine).
struct JpegFrameHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;
    bool bt601 = false;  // YCbCr with the BT.601 matrix (not RGB stored as is)
};
std::optional<JpegFrameHeader> ParseJpegFrameHeader(const std::vector<std::uint8_t>& file);

// The three conditions of staging a recorded JPEG by copying it that need no image: the sidecar,
// the frame header and the colours the file declares.
bool SidecarAllowsJpegCopy(const CommittedFrame& frame);
bool JpegHeaderAllowsCopy(const JpegFrameHeader& header, std::uint32_t width, std::uint32_t height);
bool ColourAllowsJpegCopy(const ImageColourInfo& info, const IccBytes& standardSrgb);

}  // namespace inkreel
