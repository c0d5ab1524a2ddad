#pragma once
// The icon on a ring palette's centre disc: the built-in icon (an SVG in the program's resources,
// RCDATA 103) recoloured to the group's centre colour, or the user's own SVG or PNG for the group.
// Any icon is fitted by its visible bounds, so artwork that fills only part of its viewBox is
// drawn as large as artwork that fills it. SVGs go through the icon module's SvgRasterizer
// (Direct2D SVG documents where available, our own rasteriser otherwise), so recolouring and
// measured bounds are the same on both. UI thread only.

#include <windows.h>
#include <d2d1_1.h>
#include <wincodec.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "native/app/scoped_win.h"
#include "native/photoshop_icons/svg_rasterizer.h"

namespace brisel {

inline constexpr int kBriselBuiltInCenterIconResource = 103;
inline constexpr float kBriselCenterIconViewport = 388.0f;
inline constexpr std::uint32_t kBriselCenterIconPreviewSide = 64;

// The smallest rectangle (left, top, right + 1, bottom + 1) of pixels whose alpha is not 0;
// false when every pixel is transparent.
bool BriselFindOpaqueBounds(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                            RECT* bounds);

class BriselPaletteCenterIcon {
public:
    BriselPaletteCenterIcon() = default;
    BriselPaletteCenterIcon(const BriselPaletteCenterIcon&) = delete;
    BriselPaletteCenterIcon& operator=(const BriselPaletteCenterIcon&) = delete;

    // The context the icon is drawn on; the SVG rasteriser is chosen here.
    HRESULT Bind(ID2D1DeviceContext* context, IWICImagingFactory* wic);
    // An empty path is the built-in icon. S_FALSE: a custom icon could not be used (no icon is
    // loaded, the error text is set). A failure: the built-in icon or the path text is unusable.
    HRESULT Load(const std::string& groupIconPath, std::int32_t colorRgb, double size, bool requireCustom);
    bool TakeError(std::wstring* error);
    // Rasterises an SVG for the device scale ahead of a frame (the rasteriser draws on the same
    // context, so this cannot happen inside one). Nothing to do for a PNG or no icon.
    HRESULT Prepare(float deviceScale);
    // Inside a frame: the visible content centred on the point, its longer side the icon size.
    HRESULT Draw(ID2D1DeviceContext* context, D2D1_POINT_2F point, float scale) const;
    void Release();

    D2D1_RECT_F Bounds() const { return bounds_; }
    float IconSize() const { return size_; }

private:
    HRESULT LoadBuiltIn();
    HRESULT LoadSvgFile(const std::wstring& path);
    HRESULT LoadPng(const std::wstring& path);
    HRESULT Rasterize(const D2D1_RECT_F& source, std::uint32_t width, std::uint32_t height,
                      photoshop_icons::IconBitmap* pixels);
    HRESULT MeasureSvg();
    void Unload();

    ComPtr<ID2D1DeviceContext> context_;
    ComPtr<IWICImagingFactory> wic_;
    std::unique_ptr<photoshop_icons::SvgRasterizer> rasterizer_;
    std::vector<std::uint8_t> svg_;
    std::uint32_t color_ = 0xFFFFFF;
    ComPtr<ID2D1Bitmap1> png_;
    ComPtr<ID2D1Bitmap1> svgBitmap_;
    float svgBitmapScale_ = 0;
    D2D1_RECT_F bounds_{0, 0, kBriselCenterIconViewport, kBriselCenterIconViewport};
    float size_ = 58.0f;
    std::wstring error_;
};

// The 64 x 64 preview of a group's icon (premultiplied BGRA, rows top-down, 16,384 bytes); an
// empty path previews the built-in icon.
bool BriselPreviewCenterIcon(const std::wstring& path, std::int32_t colorRgb, double size,
                             std::vector<std::uint8_t>* pixels, std::wstring* error);
// What the custom icon import checks before it accepts a file.
bool BriselValidateCenterIcon(const std::wstring& path, std::wstring* error);

}  // namespace brisel
