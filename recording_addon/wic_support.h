#pragma once
// What every WIC user of the add-on shares: the per-operation COM scope, HRESULT failure texts,
// and what an image file says about its own colours and orientation.

#include "native/app/scoped_win.h"

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace inkreel {

class ComInitScope {
public:
    ComInitScope();
    ~ComInitScope();
    ComInitScope(const ComInitScope&) = delete;
    ComInitScope& operator=(const ComInitScope&) = delete;

private:
    bool initialized_ = false;
};

// "0x" and eight lower-case hexadecimal digits.
std::string FormatHresult(HRESULT hr);
// Throws message + " (HRESULT 0x........)" for a failure code.
void ThrowIfFailed(HRESULT hr, const char* message);

// The Rec.709 chromaticities in PNG cHRM units (value x 100000), in chunk order: checked in a
// frame's cHRM chunk and written into the video input PNG.
struct Chromaticity {
    const wchar_t* name;
    std::uint32_t value;
};
inline constexpr Chromaticity kRec709Chromaticities[] = {
    {L"/cHRM/WhitePointX", 31270}, {L"/cHRM/WhitePointY", 32900}, {L"/cHRM/RedX", 64000},
    {L"/cHRM/RedY", 33000},        {L"/cHRM/GreenX", 30000},      {L"/cHRM/GreenY", 60000},
    {L"/cHRM/BlueX", 15000},       {L"/cHRM/BlueY", 6000},
};

struct ImageColourInfo {
    std::vector<std::uint8_t> embeddedProfile;
    std::uint32_t exifColorSpace = 0;
    std::uint8_t cicpPrimaries = 0;
    std::uint8_t cicpTransfer = 0;
    bool profileDeclared = false;
    bool hasChromaticities = false;
};

// The WIC transform option for the frame's EXIF orientation (0 when none is declared). `source`
// is the file the frame was decoded from; it is read only where WIC cannot give the value.
std::uint32_t ReadJpegOrientation(IWICBitmapFrameDecode* frame, const std::filesystem::path& source = {});
std::uint32_t OrientationToTransform(std::uint32_t orientation);

ImageColourInfo InspectImageColour(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, bool isPng,
                                   const std::filesystem::path& source = {});

// Whether this system's JPEG decoder reports embedded profiles and EXIF orientation; probed once.
struct WicJpegCapabilities {
    bool colourContexts = false;
    bool exifOrientation = false;
};
const WicJpegCapabilities& ProbeWicJpegCapabilities(IWICImagingFactory* factory);

// Whether this system's PNG encoder writes the cHRM values itself; Wine's answers E_NOTIMPL, and
// our chunk then takes over. Probed once; a probe that fails for another reason counts as "writes
// it", so the encoder's own path runs and reports.
struct WicEncoderCapabilities {
    bool pngChromaticities = true;
};
const WicEncoderCapabilities& ProbeWicEncoderCapabilities(IWICImagingFactory* factory);

// Growable memory for an encoder whose output is edited before the one write to the file.
brisel::ComPtr<IStream> CreateEncodeMemoryStream(const char* failure);
std::vector<std::uint8_t> ReadEncodeMemoryStream(IStream* stream, const char* failure);
// Writes the whole of `bytes` to an open file; false when a write fails.
bool WriteAllToFile(HANDLE file, const std::vector<std::uint8_t>& bytes);

}  // namespace inkreel
