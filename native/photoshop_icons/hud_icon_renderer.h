#pragma once
// Turns one icon source (PNG or SVG bytes) into a small premultiplied bitmap, off screen, with
// its own WARP device. SVG goes through Direct2D's SVG documents where the device context has
// them and through our own geometry renderer otherwise; RasterizerName() says which.

#include "native/app/scoped_win.h"
#include "native/photoshop_icons/icon_bitmap.h"
#include "native/photoshop_icons/photoshop_icon_index.h"
#include "native/photoshop_icons/svg_rasterizer.h"

#include <d2d1_1.h>
#include <d3d11.h>
#include <wincodec.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace brisel::photoshop_icons {

struct IconTint {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

class HudIconRenderer {
public:
    HudIconRenderer();
    ~HudIconRenderer();
    HudIconRenderer(const HudIconRenderer&) = delete;
    HudIconRenderer& operator=(const HudIconRenderer&) = delete;

    // The longer side is at most target_size (SVG fills it; PNG is never enlarged).
    IconBitmap Compose(const HudIconSource& source, std::uint32_t target_size, std::optional<IconTint> tint,
                       unsigned badge);

    const char* RasterizerName() const noexcept { return svg_->Name(); }

    // Whether FillOpacityMask draws at all here (Wine's draws nothing); probed on a 1x1 target.
    bool ProbeOpacityMasks();

private:
    IconBitmap RenderSvg(const HudIconSource& source, std::uint32_t target_size, unsigned badge);
    IconBitmap DecodePng(const HudIconSource& source, std::uint32_t target_size);

    ComPtr<IWICImagingFactory> wic_;
    ComPtr<ID3D11Device> d3d_;
    ComPtr<ID2D1Factory1> d2d_factory_;
    ComPtr<ID2D1Device> d2d_device_;
    ComPtr<ID2D1DeviceContext> context_;
    std::unique_ptr<SvgRasterizer> svg_;
};

// Each of blue, green and red becomes (tint * alpha + 127) / 255; alpha stays.
void ApplyIconTint(IconBitmap& bitmap, IconTint tint) noexcept;

}  // namespace brisel::photoshop_icons
