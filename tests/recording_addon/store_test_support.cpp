/*
 * Builds the inputs the capture store tests share: golden text from the store_golden folder, valid
 * PNG and JPEG write requests, repeatable pixel buffers, and frames on disk. Fixture frames are
 * written by hand as filler image bytes plus a sidecar formatted from a request. WritePngImage and
 * WriteStepImage instead go through the store's own encoder and step writer, so their files are
 * real output. JpegRequest starts from PngRequest and overrides only the format fields, so shared
 * defaults live in one place, and ErrorOf turns a thrown exception into text a test can compare.
 */
#include "tests/recording_addon/store_test_support.h"

#include "recording_addon/frame_sidecar.h"
#include "recording_addon/recording_frame_encoder.h"
#include "recording_addon/step_frames.h"
#include "recording_addon/text_helpers.h"
#include "tests/support/test_support.h"

#include <stdexcept>

namespace inkreel::test {

std::string GoldenText(const std::wstring& name) {
    std::string text;
    // A missing golden file throws instead of returning empty text, so the test fails rather than
    // comparing against an empty string.
    if (!brisel::test::ReadFileBytes(brisel::test::SiblingPath(L"store_golden\\" + name), &text)) {
        throw std::runtime_error("missing golden file");
    }
    return text;
}

// Fixed ids, timestamp and profile mean the same arguments always produce an identical request.
FrameWriteRequest PngRequest(const std::string& outputDir, std::uint32_t width, std::uint32_t height) {
    FrameWriteRequest request;
    request.outputDir = outputDir;
    request.sessionId = "Timeline";
    request.requestId = "req-1";
    request.capturedAt = "2025-03-07T09:05:03Z";
    request.sourceDocumentKey = "doc-1";
    request.pixelFormat = "RGBA";
    request.colorSpace = "RGB";
    request.colorProfile = "Display P3";
    request.boundsJson = "{}";
    request.frameStorageFormat = "png";
    request.frameExtension = ".png";
    request.frameQualityPreset = "lossless";
    request.width = width;
    request.height = height;
    request.components = 4;
    request.componentSize = 8;
    request.jpegQuality = 0;
    // Widening width before multiplying keeps large sizes from wrapping in 32 bits; the default 2
    // x 2 request gives 2*2*4 = 16 bytes.
    request.byteLength = std::uint64_t{width} * height * 4;
    request.hasAlpha = true;
    return request;
}

FrameWriteRequest JpegRequest(const std::string& outputDir, std::uint32_t width, std::uint32_t height,
                              std::uint32_t components) {
    // Takes every PngRequest field and replaces only those that depend on the format. The default
    // 3 components give RGB without alpha and 2*2*3 = 12 bytes.
    FrameWriteRequest request = PngRequest(outputDir, width, height);
    // Any component count other than 4 is labelled RGB.
    request.pixelFormat = components == 4 ? "RGBA" : "RGB";
    request.components = components;
    request.byteLength = std::uint64_t{width} * height * components;
    request.frameStorageFormat = "jpeg";
    request.frameExtension = ".jpg";
    request.frameQualityPreset = "default";
    request.jpegQuality = 80;
    request.hasAlpha = components == 4;
    return request;
}

std::vector<std::uint8_t> Pixels(const FrameWriteRequest& request, std::uint8_t seed) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(request.byteLength));
    // Each byte is seed + i*31 truncated to 8 bits, so seed 7 gives 7, 38, 69, 100, and so on; the
    // same seed always yields the same buffer.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(seed + i * 31);
    return pixels;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // Parent folders are created first, so fixtures can target nested paths that do not exist yet;
    // a failed write throws and stops the test.
    std::filesystem::create_directories(path.parent_path());
    if (!brisel::test::WriteFileBytes(path.wstring(), bytes)) throw std::runtime_error("fixture write failed");
}

void WriteFixtureFrame(const std::filesystem::path& frames, const FixtureFrame& f) {
    // The "C:\x" output folder only fills the request, because files go under `frames`. Any
    // storage other than "png" takes the 3-component JPEG request.
    FrameWriteRequest request = f.storage == "png" ? PngRequest("C:\\x", f.width, f.height)
                                                   : JpegRequest("C:\\x", f.width, f.height);
    request.sessionId = f.sessionId;
    request.sourceDocumentKey = f.documentKey;
    // The name comes from the index alone; the tests expect index 2 to become frame_000002.
    const std::string name = MakeFrameName(f.index);
    const std::filesystem::path image = frames / Utf8ToWide(name + f.extension);
    const std::filesystem::path sidecar = frames / Utf8ToWide(name + ".json");
    // The image is imageBytes filler bytes, not a decodable picture. The sidecar records
    // imageBytes as the encoded size, so a test can later rewrite the image to a different length.
    WriteFile(image, std::string(static_cast<std::size_t>(f.imageBytes), 'x'));
    WriteFile(sidecar, FormatFrameSidecar(request, f.index, name, image, sidecar,
                                          NormalizeFrameStorage({f.storage, f.extension}), request.byteLength,
                                          f.imageBytes));
}

void WritePngImage(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
    const FrameWriteRequest request = PngRequest("C:\\x", width, height);
    const std::vector<std::uint8_t> pixels = Pixels(request);
    std::filesystem::create_directories(path.parent_path());
    // Converts the request to metadata the way the store does and encodes real pixels into a PNG
    // at `path`.
    EncodeRecordingFrame(path, pixels.data(), pixels.size(), FrameMetadataFromRequest(request), {"png", ".png"}, L"");
}

std::filesystem::path WriteStepImage(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height) {
    // The folder becomes the request's output folder, and the session id is switched to the step
    // session before the store's step writer runs.
    FrameWriteRequest request = PngRequest(Utf8(folder), width, height);
    request.sessionId = kStepSessionId;
    const std::vector<std::uint8_t> pixels = Pixels(request);
    return RunWriteStepFrame(request, {pixels.data(), pixels.size()}).framePath;
}

std::string Utf8(const std::filesystem::path& path) { return WideToUtf8(path); }

// A body that returns normally yields "<no error>". Exceptions not derived from std::exception are
// not caught here and reach the caller.
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "<no error>";
}

}  // namespace inkreel::test
