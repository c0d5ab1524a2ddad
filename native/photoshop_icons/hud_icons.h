#pragma once
// The HUD's pictures of Photoshop tools and commands: one small premultiplied bitmap per row of
// a fixed table, built once at start-up from Photoshop's icon packs and shared read-only. A row
// whose picture cannot be made gets the warning triangle and an error text, so lookups of a
// known id never fail.

#include "native/app/runtime_diagnostics_log.h"
#include "native/app/scoped_win.h"
#include "native/photoshop_icons/icon_bitmap.h"

#include <d2d1_1.h>
// GDI+ needs min/max, which NOMINMAX hides.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brisel::photoshop_icons {

class HudIconRenderer;

inline constexpr std::size_t kHudIconCount = 97;
inline constexpr std::uint32_t kHudIconComposeSize = 64;

struct HudIconDescriptor {
    std::string_view kind;  // "tool" or "command"
    std::string_view id;
    std::string_view icon_name;  // the index entry, or the built-in asset's label
    std::uint32_t pack;
    std::uint32_t variant;
    bool tint;
    std::string_view builtin_svg;  // empty for rows read from Photoshop's packs
    std::uint32_t badge;
};

const std::vector<HudIconDescriptor>& HudIconDescriptors();

struct HudIcon {
    std::string_view kind;
    std::string_view id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // premultiplied BGRA, top-down, pitch width * 4
    bool tintable = false;
    std::string error;
};

class HudIcons {
public:
    explicit HudIcons(const std::filesystem::path& resources_folder);
    // With a renderer the caller already has; a new one costs seconds of device set-up under Wine.
    HudIcons(const std::filesystem::path& resources_folder, HudIconRenderer& renderer);
    // No installation to read (no host, or its folder is unknown): every pack row carries the reason.
    struct WithoutIndex {
        std::string reason;
    };
    explicit HudIcons(const WithoutIndex& without_index);
    HudIcons(const WithoutIndex& without_index, HudIconRenderer& renderer);
    HudIcons(const HudIcons&) = delete;
    HudIcons& operator=(const HudIcons&) = delete;

    const HudIcon* Find(std::string_view kind, std::string_view id) const noexcept;
    // S_FALSE when no entry matches, E_FAIL when GDI+ fails (its status left on the Graphics).
    HRESULT DrawGdiplus(Gdiplus::Graphics* graphics, std::string_view kind, std::string_view id,
                        const Gdiplus::Rect& rect) const;

    const std::vector<HudIcon>& Entries() const noexcept { return entries_; }
    // Which SVG rasteriser built the set ("direct2d-svg-document" or "geometry"), for the log.
    const std::string& SvgRasterizerName() const noexcept { return svg_rasterizer_; }
    // False where FillOpacityMask draws nothing (Wine): caches then tint on the CPU.
    bool OpacityMasksWork() const noexcept { return opacity_masks_work_; }

private:
    void Build(const std::filesystem::path* resources_folder, std::string index_error, HudIconRenderer* renderer);

    std::vector<HudIcon> entries_;
    std::string svg_rasterizer_;
    bool opacity_masks_work_ = true;
};

// The program entry's icon factory: the HUD icons of the Photoshop process behind the handle.
// A null handle (no host) or an unresolvable folder builds the set as without an index.
std::unique_ptr<HudIcons> BriselCreateHudIcons(void* photoshop_process);

// Writes "photoshop.icon.error" for every entry with an error, which SVG rasteriser drew the
// set, then "photoshop.icons.loaded" with the number of entries.
void BriselLogHudIcons(const HudIcons& icons, BriselRuntimeDiagnosticsLog& log);

// The smallest rectangle holding every pixel with non-zero alpha; throws when there is none.
IconBitmap CropToVisiblePixels(const IconBitmap& bitmap);

// Where a w x h icon lands when fitted, centred, into the destination.
D2D1_RECT_F FitHudIcon(std::uint32_t width, std::uint32_t height, const D2D1_RECT_F& destination) noexcept;

// Per-window Direct2D bitmaps of a bound icon set, made on first use.
class HudIconBitmapCache {
public:
    void Bind(const HudIcons* icons);
    HRESULT Draw(ID2D1DeviceContext* context, std::string_view kind, std::string_view id,
                 const D2D1_RECT_F& destination, float opacity, ID2D1Brush* tint_brush);
    void ReleaseBitmaps();

private:
    HRESULT DrawTintedCopy(ID2D1DeviceContext* context, std::size_t slot, const D2D1_RECT_F& drawn, float opacity,
                           ID2D1Brush* tint_brush);

    const HudIcons* icons_ = nullptr;
    std::vector<ComPtr<ID2D1Bitmap1>> bitmaps_;
    // Only where opacity masks do not draw: per slot, the icon recoloured with the last tint.
    std::vector<ComPtr<ID2D1Bitmap1>> tinted_;
    std::vector<D2D1_COLOR_F> tinted_colors_;
};

}  // namespace brisel::photoshop_icons
