#pragma once
// Turns one prepared SVG document into premultiplied pixels. Two backends: Direct2D's SVG
// documents (ID2D1DeviceContext5, Windows) and our own renderer that fills ordinary Direct2D
// path geometries (everywhere, the fallback where SVG documents are unavailable, as under Wine).
// The renderer that owns the devices picks one when it is created.

#include "native/photoshop_icons/icon_bitmap.h"

#include <d2d1_1.h>
#include <wincodec.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace brisel::photoshop_icons {

struct SvgRasterRequest {
    float document_width = 0;   // declared size, the document's viewport
    float document_height = 0;
    std::uint32_t pixel_width = 0;
    std::uint32_t pixel_height = 0;
    unsigned badge = 0;  // 0 none, 1 plus sign, 2 to 4 eyedropper layer badge
    // The palettes' centre icons: every painted part in one colour (0xRRGGBB), see RecolorDocument.
    bool recolor = false;
    std::uint32_t recolor_rgb = 0;
    // The document area drawn into the pixels (document units); an empty one draws the viewport.
    D2D1_RECT_F source{0, 0, 0, 0};
};

// The source area of a request as (left, top, width, height): the viewport when none is given.
D2D1_RECT_F SvgRequestSource(const SvgRasterRequest& request) noexcept;

class SvgRasterizer {
public:
    virtual ~SvgRasterizer() = default;
    virtual const char* Name() const noexcept = 0;
    // Throws std::runtime_error with the failing step's text.
    virtual IconBitmap Render(const std::vector<std::uint8_t>& prepared_svg, const SvgRasterRequest& request) = 0;
};

// Null when the context has no SVG-document interface (E_NOINTERFACE); other failures throw.
std::unique_ptr<SvgRasterizer> CreateDirect2DSvgDocumentRasterizer(ID2D1DeviceContext* context,
                                                                   IWICImagingFactory* wic_factory);
std::unique_ptr<SvgRasterizer> CreateGeometrySvgRasterizer(ID2D1DeviceContext* context);

// Shared by both backends.
void ThrowIfStepFailed(HRESULT result, const char* step);
// A target bitmap (usable as render target) of the given pixel size, 96 dpi, premultiplied BGRA.
void CreateTargetBitmap(ID2D1DeviceContext* context, std::uint32_t width, std::uint32_t height, const char* step,
                        ID2D1Bitmap1** bitmap);
// Copies a target bitmap into memory through a CPU-readable bitmap.
IconBitmap ReadBackBitmap(ID2D1DeviceContext* context, ID2D1Bitmap1* target, std::uint32_t width,
                          std::uint32_t height);
void CreateReadbackBitmap(ID2D1DeviceContext* context, std::uint32_t width, std::uint32_t height,
                          ID2D1Bitmap1** bitmap);
IconBitmap ReadBackBitmap(ID2D1Bitmap1* readback, ID2D1Bitmap1* target, std::uint32_t width, std::uint32_t height);

}  // namespace brisel::photoshop_icons
