#pragma once
// Draws one ring palette window: the three-quarter ring, the centre disc with its icon, up to 20
// slot discs (thumbnail, HUD icon or label) and the copy of a slot that follows the pointer while
// slots are sorted. All drawing is in the 550 x 550 design square; one world transform maps it
// into the window. Frames reach the screen through the HUD presenter (composition, or the layered
// window where composition is unavailable). UI thread only.

#include <windows.h>
#include <d2d1_1.h>
#include <dwrite.h>
#include <wincodec.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "native/app/hud_presenter.h"
#include "native/app/scoped_win.h"
#include "native/palettes/brush_token.h"
#include "native/palettes/palette_center_icon.h"
#include "native/palettes/palette_geometry.h"
#include "native/photoshop_icons/hud_icons.h"

namespace brisel {

inline constexpr std::int32_t kBriselPaletteDefaultHighlight = 0xFFB219;
// A thumbnail fills one slot disc, at most 512 pixels across (64 units at 200 % on a 384-DPI
// monitor); a larger picture is refused before it is decoded into memory.
inline constexpr UINT kBriselMaxThumbnailSide = 512;

// Slot content kinds; only a cached thumbnail changes the drawing.
enum BriselPaletteContentKind : std::int32_t {
    kBriselPaletteContentUnset = 0,
    kBriselPaletteContentBrush = 1,
    kBriselPaletteContentPlaceholder = 2,
    kBriselPaletteContentThumbnail = 3,
};

struct BriselPaletteSlotView {
    std::int32_t index = -1;
    bool visible = false;
    bool hasContent = false;
    bool hovered = false;
    bool enabled = true;
    bool current = false;
    bool dragSource = false;
    bool dropTarget = false;
    std::int32_t contentKind = kBriselPaletteContentUnset;
    std::string thumbnailKey;  // the thumbnail file path, as the thumbnail cache knows it
    std::string label;
    std::string iconKind;  // "tool" or "command"
    std::string iconId;
};

struct BriselPaletteFrame {
    std::int32_t highlightColor = kBriselPaletteDefaultHighlight;
    std::array<BriselPaletteSlotView, kBriselPaletteSlotCount> slots;
};

// A four-character label of CJK ideographs is shown as two lines of two.
std::wstring BriselPaletteSlotLabelLines(const std::wstring& label);

class BriselPaletteRenderer {
public:
    BriselPaletteRenderer() = default;
    ~BriselPaletteRenderer() { Shutdown(); }
    BriselPaletteRenderer(const BriselPaletteRenderer&) = delete;
    BriselPaletteRenderer& operator=(const BriselPaletteRenderer&) = delete;

    HRESULT Attach(HWND window);
    // Tests and benchmarks draw into a presenter they made (offscreen).
    HRESULT AttachWith(std::unique_ptr<BriselHudPresenter> presenter);
    bool IsReady() const { return ready_; }
    HRESULT Render(const BriselPaletteFrame& frame, const BriselPaletteLayout& layout, double dragX, double dragY);
    HRESULT Resize(UINT width, UINT height);

    // The centre icon of the palette group: an empty path is the built-in icon. S_FALSE: a custom
    // icon could not be used; no icon is loaded and TakeCenterIconError holds the reason.
    HRESULT LoadCenterIcon(const std::string& groupIconPath, std::int32_t colorRgb, double size, bool requireCustom);
    bool TakeCenterIconError(std::wstring* error);

    HRESULT LoadThumbnail(const BriselBrushSlotAsset& asset, std::wstring* error);
    bool HasThumbnail(const std::string& key) const { return thumbnails_.count(key) != 0; }
    // Drops one cached thumbnail so the next load reads the file again.
    void EvictThumbnail(const std::string& key) { thumbnails_.erase(key); }
    // Keeps only the thumbnails whose keys are listed.
    void PruneThumbnails(const std::unordered_set<std::string>& referencedKeys);

    void ReleaseDevice();
    void Shutdown();

    bool warningBadge = false;
    photoshop_icons::HudIconBitmapCache iconCache;

    BriselHudPresenter* Presenter() const { return presenter_.get(); }

private:
    // The layered fallback's invisible alpha under the window's region (the whole frame without one).
    void FillUnderRegion(ID2D1DeviceContext* context);
    HRESULT CreateDeviceResources();
    HRESULT DrawSlot(const BriselPaletteSlotGeometry& geometry, const BriselPaletteSlotView& view, D2D1_POINT_2F center,
                     float radius, float windowScale, std::int32_t highlight);

    HWND window_ = nullptr;
    bool ready_ = false;
    std::unique_ptr<BriselHudPresenter> presenter_;
    ComPtr<ID2D1DeviceContext> context_;
    ComPtr<ID2D1Factory1> factory_;
    ComPtr<ID2D1PathGeometry> ringGeometry_;
    ComPtr<ID2D1LinearGradientBrush> ringBrush_;
    ComPtr<ID2D1SolidColorBrush> solidBrush_;
    ComPtr<ID2D1EllipseGeometry> unitCircle_;
    ComPtr<IDWriteTextFormat> slotTextFormat_;
    ComPtr<IDWriteTextFormat> dragTextFormat_;
    ComPtr<ID2D1StrokeStyle1> roundedStroke_;
    ComPtr<IDWriteFactory> writeFactory_;
    ComPtr<IWICImagingFactory> wicFactory_;
    BriselPaletteCenterIcon centerIcon_;
    std::unordered_map<std::string, ComPtr<ID2D1Bitmap1>> thumbnails_;
};

}  // namespace brisel
