/*
 * Builds the HUD's icon set and draws it. HudIcons::Build walks the fixed descriptor table once
 * and turns each row into a cropped premultiplied bitmap through a HudIconRenderer, taking the
 * picture either from a built-in SVG or from Photoshop's icon index. Any row that fails gets a
 * shared fallback picture and an error text. HudIcons then serves lookups and GDI+ drawing
 * straight from those pixels. HudIconBitmapCache, once bound, makes Direct2D bitmaps on first draw
 * and tints them with an opacity mask, or with a CPU-recoloured copy where the renderer's probe
 * found masks draw nothing.
 */
#include "native/photoshop_icons/hud_icons.h"

#include "native/photoshop_icons/hud_icon_assets.h"
#include "native/photoshop_icons/hud_icon_renderer.h"
#include "native/photoshop_icons/photoshop_icon_index.h"

#include <exception>
#include <optional>
#include <stdexcept>

namespace brisel::photoshop_icons {
namespace {

// Resolves a built-in asset by the same label the row stores as icon_name, so a failing row's
// error text names the asset that was looked up.
std::string_view Asset(std::string_view label) { return FindHudIconAsset(label); }

// Fields follow HudIconDescriptor order: kind, id, icon_name, pack, variant, tint, builtin_svg,
// badge. Rows with an SVG asset carry it in builtin_svg with pack 0, so Build never consults the
// index for them. The three eyedropper sample commands share one icon name and differ only in
// badge. Lookups by kind and id return the first matching row's entry.
std::vector<HudIconDescriptor> MakeDescriptors() {
    return {
        {"tool", "paintbrushTool", "ToolBrush", 3u, 0u, true, {}, 0u},
        {"tool", "wetBrushTool", "ToolWetBrush", 3u, 6u, false, {}, 0u},
        {"tool", "smudgeTool", "ToolSmudge", 3u, 6u, false, {}, 0u},
        {"tool", "eraserTool", "ToolErase", 3u, 0u, true, {}, 0u},
        {"tool", "pencilTool", "ToolPencil", 3u, 0u, false, {}, 0u},
        {"tool", "cloneStampTool", "ToolStampClone", 3u, 0u, true, {}, 0u},
        {"tool", "spotHealingBrushTool", "ToolSpotHeal", 2u, 0u, true, {}, 0u},
        {"tool", "historyBrushTool", "ToolHistory", 3u, 0u, true, {}, 0u},
        {"tool", "blurTool", "ToolBlur", 3u, 6u, false, {}, 0u},
        {"tool", "sharpenTool", "ToolSharpen", 3u, 6u, false, {}, 0u},
        {"tool", "dodgeTool", "ToolDodge", 3u, 0u, true, {}, 0u},
        {"tool", "burnInTool", "ToolBurn", 3u, 6u, false, {}, 0u},
        {"tool", "gradientTool", "ToolGradient", 3u, 0u, false, {}, 0u},
        {"tool", "bucketTool", "ToolBucket", 3u, 0u, true, {}, 0u},
        {"tool", "moveTool", "ToolMove", 3u, 0u, true, {}, 0u},
        {"tool", "marqueeRectTool", "ToolMarqueeRect", 3u, 0u, true, {}, 0u},
        {"tool", "lassoTool", "ToolLasso", 3u, 0u, true, {}, 0u},
        {"tool", "quickSelectTool", "QuickSelect", 3u, 0u, true, {}, 0u},
        {"tool", "cropTool", "ToolCrop", 3u, 0u, true, {}, 0u},
        {"tool", "eyedropperTool", "ToolEyedropper", 3u, 0u, true, {}, 0u},
        {"tool", "penTool", "ToolPen", 3u, 0u, true, {}, 0u},
        {"tool", "handTool", "ToolHand", 3u, 6u, false, {}, 0u},
        {"tool", "zoomTool", "ToolZoom", 3u, 0u, true, {}, 0u},
        {"tool", "adjustmentBrushTool", "ToolAdjustmentBrush", 1u, 0u, true, {}, 0u},
        {"tool", "colorReplacementBrushTool", "ToolColorRepBrush", 3u, 0u, false, {}, 0u},
        {"tool", "backgroundEraserTool", "ToolEraseBack", 3u, 0u, true, {}, 0u},
        {"tool", "patternStampTool", "ToolStampPattern", 3u, 0u, true, {}, 0u},
        {"tool", "magicStampTool", "ToolStampMagic", 2u, 0u, true, {}, 0u},
        {"tool", "artBrushTool", "ToolHistoryArt", 3u, 0u, true, {}, 0u},
        {"tool", "saturationTool", "ToolSponge", 3u, 0u, true, {}, 0u},
        {"tool", "redEyeTool", "ToolRedEye", 2u, 0u, true, {}, 0u},
        {"tool", "marqueeEllipTool", "ToolMarqueeEllipse", 3u, 0u, true, {}, 0u},
        {"tool", "marqueeSingleRowTool", "ToolMarqueeRow", 3u, 0u, true, {}, 0u},
        {"tool", "marqueeSingleColumnTool", "ToolMarqueeCol", 3u, 0u, true, {}, 0u},
        {"tool", "artboardTool", "ToolArtboard", 3u, 0u, true, {}, 0u},
        {"tool", "selectionBrushTool", "ToolSelectionBrush", 2u, 0u, true, {}, 0u},
        {"tool", "magicLassoTool", "ToolMagicLasso", 3u, 0u, true, {}, 0u},
        {"tool", "polySelTool", "ToolLassoPoly", 3u, 0u, true, {}, 0u},
        {"tool", "magneticLassoTool", "ToolLassoMag", 3u, 0u, true, {}, 0u},
        {"tool", "magicWandTool", "ToolWand", 3u, 0u, true, {}, 0u},
        {"tool", "perspectiveCropTool", "ToolCropPerspective", 3u, 0u, false, {}, 0u},
        {"tool", "sliceTool", "ToolSlice", 3u, 6u, false, {}, 0u},
        {"tool", "sliceSelectTool", "ToolSliceSelect", 3u, 6u, false, {}, 0u},
        {"tool", "magicEraserTool", "ToolEraseMagic", 3u, 0u, true, {}, 0u},
        {"tool", "pathComponentSelectTool", "ToolPathSelect", 3u, 6u, false, {}, 0u},
        {"tool", "directSelectTool", "ToolDirectSelect", 3u, 6u, false, {}, 0u},
        {"tool", "freeformPenTool", "ToolPenFree", 3u, 0u, true, {}, 0u},
        {"tool", "curvaturePenTool", "ToolPenCurvature", 3u, 0u, true, {}, 0u},
        {"tool", "addKnotTool", "ToolAnchorAdd", 3u, 0u, true, {}, 0u},
        {"tool", "deleteKnotTool", "ToolAnchorDel", 3u, 0u, true, {}, 0u},
        {"tool", "convertKnotTool", "ToolConvert", 3u, 0u, true, {}, 0u},
        {"tool", "typeCreateOrEditTool", "ToolTypeHoriz", 3u, 0u, true, {}, 0u},
        {"tool", "typeVerticalCreateOrEditTool", "ToolTypeVert", 3u, 0u, true, {}, 0u},
        {"tool", "typeCreateMaskTool", "ToolTypeHorizMask", 3u, 0u, true, {}, 0u},
        {"tool", "typeVerticalCreateMaskTool", "ToolTypeVertMask", 3u, 0u, true, {}, 0u},
        {"tool", "rectangleTool", "ToolRect", 3u, 0u, false, {}, 0u},
        {"tool", "ellipseTool", "ToolEllipse", 3u, 0u, false, {}, 0u},
        {"tool", "triangleTool", "ToolTriangle", 3u, 0u, false, {}, 0u},
        {"tool", "polygonTool", "ToolPolygon", 3u, 0u, false, {}, 0u},
        {"tool", "lineTool", "ToolLine", 3u, 0u, true, {}, 0u},
        {"tool", "customShapeTool", "ToolCustomShape", 3u, 0u, false, {}, 0u},
        {"tool", "StarTool", "../../assets/tools/star.svg", 0u, 0u, true, Asset("../../assets/tools/star.svg"), 0u},
        {"tool", "framedGroupTool", "FrameTool", 3u, 0u, true, {}, 0u},
        {"tool", "colorSamplerTool", "ToolSampler", 3u, 0u, true, {}, 0u},
        {"tool", "rulerTool", "ToolMeasure", 3u, 6u, false, {}, 0u},
        {"tool", "textAnnotTool", "ToolNote", 3u, 0u, true, {}, 0u},
        {"tool", "rotateTool", "ToolRotateView", 3u, 6u, false, {}, 0u},
        {"tool", "patchSelection", "ToolPatch", 2u, 0u, false, {}, 0u},
        {"tool", "recomposeSelection", "ToolRecompose", 2u, 0u, true, {}, 0u},
        {"tool", "removeTool", "Remove", 2u, 0u, true, {}, 0u},
        {"tool", "countTool", "ToolCount", 3u, 0u, true, {}, 0u},
        {"tool", "CATracePenTool", "ToolCATracePen", 1u, 0u, true, {}, 0u},
        {"command", "photoshop.layer.newPixel", "New", 1u, 0u, true, {}, 0u},
        {"command", "photoshop.view.flipHorizontal", "../../assets/commands/flip-horizontal.svg", 0u, 0u, true, Asset("../../assets/commands/flip-horizontal.svg"), 0u},
        {"command", "photoshop.screen.toggleFullscreen", "StandardScreen", 3u, 0u, true, {}, 0u},
        {"command", "photoshop.panel.toggleLayers", "PL_Layers", 1u, 0u, true, {}, 0u},
        {"command", "photoshop.document.toggleQuickMask", "CxUI_QuickMaskMode", 1u, 0u, true, {}, 0u},
        {"command", "photoshop.workflow.toggleThresholdCheck", "P_AdjustThreshold_32x32", 1u, 0u, true, {}, 0u},
        {"command", "photoshop.adjustment.levels", "P_AdjustLevels_32x32", 1u, 0u, true, {}, 0u},
        {"command", "photoshop.adjustment.curves", "P_AdjustCurves_32x32", 1u, 0u, true, {}, 0u},
        {"command", "photoshop.adjustment.hueSaturation", "P_AdjustHueSat_32x32", 1u, 6u, false, {}, 0u},
        {"command", "photoshop.adjustment.vibrance", "VibranceAdj", 1u, 6u, false, {}, 0u},
        {"command", "photoshop.panel.toggleBrushSettings", "BrushPanel", 1u, 0u, true, {}, 0u},
        {"command", "photoshop.layer.bringToFront", "SliceBringToFront", 1u, 0u, true, {}, 0u},
        {"command", "photoshop.layer.bringForward", "BringForward", 1u, 0u, true, {}, 0u},
        {"command", "photoshop.layer.sendBackward", "SendBackward", 1u, 0u, true, {}, 0u},
        {"command", "photoshop.layer.sendToBack", "SliceSendToBack", 1u, 0u, true, {}, 0u},
        {"command", "photoshop.eyedropper.sample.currentLayer", "ToolEyedropper", 3u, 0u, true, {}, 2u},
        {"command", "photoshop.eyedropper.sample.allLayers", "ToolEyedropper", 3u, 0u, true, {}, 4u},
        {"command", "photoshop.eyedropper.sample.currentAndBelow", "ToolEyedropper", 3u, 0u, true, {}, 3u},
        {"command", "photoshop.workflow.toggleHueChromaCheck", "../../assets/commands/color-check.svg", 0u, 0u, false, Asset("../../assets/commands/color-check.svg"), 0u},
        {"command", "photoshop.proof.toggleColors", "../../assets/commands/proof-colors.svg", 0u, 0u, true, Asset("../../assets/commands/proof-colors.svg"), 0u},
        {"command", "photoshop.view.newWindow", "FullScreenMenu", 3u, 0u, true, {}, 1u},
        {"command", "photoshop.filter.median", "../../assets/commands/median.svg", 0u, 0u, true, Asset("../../assets/commands/median.svg"), 0u},
        {"command", "photoshop.edit.fade", "../../assets/commands/fade.svg", 0u, 0u, false, Asset("../../assets/commands/fade.svg"), 0u},
        {"command", "photoshop.adjustment.matchColor", "../../assets/commands/match-color.svg", 0u, 0u, true, Asset("../../assets/commands/match-color.svg"), 0u},
        {"command", "photoshop.adjustment.replaceColor", "../../assets/commands/replace-color.svg", 0u, 0u, true, Asset("../../assets/commands/replace-color.svg"), 0u},
    };
}

// The view's characters are copied into the source's byte vector, so the result does not depend on
// the view's storage once this returns.
HudIconSource SvgSource(std::string_view svg) {
    HudIconSource source;
    source.svg = true;
    source.bytes.assign(svg.begin(), svg.end());
    return source;
}

}  // namespace

// A function-local static, so the table is built once on first call, initialised once even with
// concurrent first calls, and the reference stays valid for the rest of the program.
const std::vector<HudIconDescriptor>& HudIconDescriptors() {
    static const std::vector<HudIconDescriptor> descriptors = MakeDescriptors();
    return descriptors;
}

// Reads every pixel's alpha byte (offset 3 of each BGRA quad) to find the bounding box, then
// copies each row's slice of it. Example: a 4x4 bitmap whose only non-zero alphas are at (1,1) and
// (2,3) gives left 1, right 2, top 1, bottom 3, and a 2x3 result.
IconBitmap CropToVisiblePixels(const IconBitmap& bitmap) {
    std::uint32_t left = bitmap.width, top = bitmap.height, right = 0, bottom = 0;
    bool any = false;
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
        for (std::uint32_t x = 0; x < bitmap.width; ++x) {
            if (bitmap.pixels[(static_cast<std::size_t>(y) * bitmap.width + x) * 4 + 3] == 0) continue;
            any = true;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // An empty or fully transparent bitmap has no box; the throw lets Build's catch give that row
    // the fallback picture.
    if (!any) throw std::runtime_error("Photoshop HUD icon has no visible pixels");
    // The bounds are inclusive, hence the + 1 on each side.
    IconBitmap cropped{right - left + 1, bottom - top + 1, {}};
    cropped.pixels.reserve(static_cast<std::size_t>(cropped.width) * cropped.height * 4);
    for (std::uint32_t y = top; y <= bottom; ++y) {
        // The row starts (y * width + left) * 4 bytes into the source; y is widened to size_t
        // before multiplying so the offset is computed in the wider type.
        const auto row = bitmap.pixels.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * bitmap.width + left) * 4);
        cropped.pixels.insert(cropped.pixels.end(), row, row + static_cast<std::ptrdiff_t>(cropped.width) * 4);
    }
    return cropped;
}

// Every constructor funnels into Build: a null folder means there is no index to open, and a null
// renderer makes Build create and discard its own.
HudIcons::HudIcons(const std::filesystem::path& resources_folder) { Build(&resources_folder, {}, nullptr); }

HudIcons::HudIcons(const std::filesystem::path& resources_folder, HudIconRenderer& renderer) {
    Build(&resources_folder, {}, &renderer);
}

HudIcons::HudIcons(const WithoutIndex& without_index) { Build(nullptr, without_index.reason, nullptr); }

HudIcons::HudIcons(const WithoutIndex& without_index, HudIconRenderer& renderer) {
    Build(nullptr, without_index.reason, &renderer);
}

// Order matters: the index is opened before any row, so its failure is recorded once in
// index_error and rethrown for each pack row. The renderer is chosen and probed before the loop
// because every row and the fallback go through it. index_error is taken by value so the catch
// below can overwrite it.
void HudIcons::Build(const std::filesystem::path* resources_folder, std::string index_error,
                     HudIconRenderer* given_renderer) {
    entries_.reserve(kHudIconCount);
    std::optional<PhotoshopIconIndex> index;
    if (resources_folder != nullptr) {
        try {
            // A constructor failure is kept as text rather than propagated, so rows with built-in
            // SVGs still render when the installation cannot be read.
            index.emplace(*resources_folder);
        } catch (const std::exception& error) {
            index_error = error.what();
        }
    }
    // The owned renderer lives only for this call; entries keep plain pixel vectors, not renderer
    // resources.
    std::optional<HudIconRenderer> own_renderer;
    if (given_renderer == nullptr) own_renderer.emplace();
    HudIconRenderer& renderer = given_renderer != nullptr ? *given_renderer : *own_renderer;
    // Both values are captured once here, so HudIconBitmapCache::Draw can choose the CPU tint path
    // without touching a renderer.
    svg_rasterizer_ = renderer.RasterizerName();
    opacity_masks_work_ = renderer.ProbeOpacityMasks();
    // Built lazily on the first failing row and then copied into every later failing row, so the
    // fallback SVG is composed at most once per Build.
    std::optional<IconBitmap> fallback;
    // Every row yields exactly one entry, whether it succeeds or fails, so entries_ matches the
    // table in order and length.
    for (const HudIconDescriptor& row : HudIconDescriptors()) {
        try {
            HudIconSource source;
            if (!row.builtin_svg.empty()) {
                source = SvgSource(row.builtin_svg);
            } else if (!index) {
                // With no index, each pack row fails with the recorded reason (from WithoutIndex
                // or from the index constructor), which ends up in that entry's error text.
                throw std::runtime_error(index_error);
            } else {
                source = index->Read(std::string(row.icon_name), row.pack, row.variant);
            }
            // Rows flagged tint are composed in the grey 240,240,240 and marked tintable;
            // opacity-mask tinting at draw time uses only their alpha. By ApplyIconTint's rule,
            // (240 * alpha + 127) / 255, an opaque pixel gets 240 and alpha 128 gets 30847 / 255 =
            // 120.
            const std::optional<IconTint> tint = row.tint ? std::optional<IconTint>(IconTint{240, 240, 240}) : std::nullopt;
            // Compose fits the longer side to kHudIconComposeSize (64), and the crop then trims
            // transparent margins, so stored sizes vary per icon and can be below 64.
            IconBitmap bitmap = CropToVisiblePixels(renderer.Compose(source, kHudIconComposeSize, tint, row.badge));
            // The pixel vector is moved rather than copied; kind and id are the table's own views,
            // and the error stays empty.
            entries_.push_back({row.kind, row.id, bitmap.width, bitmap.height, std::move(bitmap.pixels), row.tint, {}});
        } catch (const std::exception& error) {
            if (!fallback) {
                fallback = CropToVisiblePixels(
                    renderer.Compose(SvgSource(HudIconFallbackSvg()), kHudIconComposeSize, std::nullopt, 0));
            }
            // Fallback entries are never tintable, so Draw shows the warning picture in its own
            // colours. The error text joins id, icon name and exception message, e.g. "HUD icon
            // moveTool / ToolMove: " followed by the reason.
            entries_.push_back({row.kind, row.id, fallback->width, fallback->height, fallback->pixels, false,
                                "HUD icon " + std::string(row.id) + " / " + std::string(row.icon_name) + ": " +
                                    error.what()});
        }
    }
}

// Linear search that returns the first match. The pointer stays valid while the object lives
// because nothing modifies entries_ after Build.
const HudIcon* HudIcons::Find(std::string_view kind, std::string_view id) const noexcept {
    for (const HudIcon& icon : entries_) {
        if (icon.kind == kind && icon.id == id) return &icon;
    }
    return nullptr;
}

D2D1_RECT_F FitHudIcon(std::uint32_t width, std::uint32_t height, const D2D1_RECT_F& destination) noexcept {
    const float dest_width = destination.right - destination.left;
    const float dest_height = destination.bottom - destination.top;
    const float scale = std::min(dest_height / static_cast<float>(height), dest_width / static_cast<float>(width));
    const float drawn_width = width * scale;
    const float drawn_height = height * scale;
    const float cx = (destination.left + destination.right) / 2;
    const float cy = (destination.top + destination.bottom) / 2;
    return D2D1::RectF(cx - drawn_width / 2, cy - drawn_height / 2, cx + drawn_width / 2, cy + drawn_height / 2);
}

HRESULT HudIcons::DrawGdiplus(Gdiplus::Graphics* graphics, std::string_view kind, std::string_view id,
                              const Gdiplus::Rect& rect) const {
    const HudIcon* icon = Find(kind, id);
    // An unknown icon gives S_FALSE, not an error code, so callers can treat it as nothing to
    // draw.
    if (icon == nullptr) return S_FALSE;
    // GDI+ only reads the pixels here; the bitmap does not outlive this call.
    Gdiplus::Bitmap bitmap(static_cast<INT>(icon->width), static_cast<INT>(icon->height),
                           static_cast<INT>(icon->width * 4), PixelFormat32bppPARGB,
                           const_cast<BYTE*>(icon->pixels.data()));
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return E_FAIL;
    // The integer GDI+ rectangle is converted to the float edges FitHudIcon works with, and the
    // result goes back to GDI+ as origin plus width and height.
    const D2D1_RECT_F fitted = FitHudIcon(icon->width, icon->height,
                                          D2D1::RectF(static_cast<float>(rect.X), static_cast<float>(rect.Y),
                                                      static_cast<float>(rect.X + rect.Width),
                                                      static_cast<float>(rect.Y + rect.Height)));
    const Gdiplus::Status status = graphics->DrawImage(&bitmap, Gdiplus::RectF(fitted.left, fitted.top,
                                                                                fitted.right - fitted.left,
                                                                                fitted.bottom - fitted.top));
    return status == Gdiplus::Ok ? S_OK : E_FAIL;
}

// Clearing before resizing drops every Direct2D bitmap of a previous set, so no slot keeps pixels
// from another entry. Slots follow Entries() order, which Draw's index lookup relies on. Binding
// null leaves every vector empty, and Draw then returns S_FALSE.
void HudIconBitmapCache::Bind(const HudIcons* icons) {
    bitmaps_.clear();
    tinted_.clear();
    icons_ = icons;
    bitmaps_.resize(icons == nullptr ? 0 : icons->Entries().size());
    tinted_.resize(bitmaps_.size());
    // Transparent black is only a placeholder; the null tinted_ slot is what forces the first
    // recolouring.
    tinted_colors_.assign(bitmaps_.size(), D2D1::ColorF(0, 0, 0, 0));
}

// Drops the GPU bitmaps but keeps the slot count and the binding, so the next Draw recreates each
// bitmap from the entry's pixels on the context it is given.
void HudIconBitmapCache::ReleaseBitmaps() {
    for (auto& bitmap : bitmaps_) bitmap.Reset();
    for (auto& bitmap : tinted_) bitmap.Reset();
}

// Stands in for FillOpacityMask: each pixel keeps only the icon's alpha and takes the brush
// colour, premultiplied by that alpha. Example: alpha 128 with colour r 1, g 0.5, b 0, a 1 gives
// alpha 0.502, so B 0, G 64, R 128, A 128 (0.502 * 255 + 0.5 = 128.5, truncated). The copy is
// rebuilt only when any channel differs from the colour cached for the slot.
HRESULT HudIconBitmapCache::DrawTintedCopy(ID2D1DeviceContext* context, std::size_t slot, const D2D1_RECT_F& drawn,
                                           float opacity, ID2D1Brush* tint_brush) {
    ComPtr<ID2D1SolidColorBrush> solid;
    if (FAILED(tint_brush->QueryInterface(IID_PPV_ARGS(&solid)))) {
        // Only solid tints can be baked into pixels; others show the icon in its own grey.
        context->DrawBitmap(bitmaps_[slot].Get(), &drawn, opacity, D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC,
                            nullptr, nullptr);
        return S_OK;
    }
    const D2D1_COLOR_F color = solid->GetColor();
    const D2D1_COLOR_F& cached = tinted_colors_[slot];
    if (!tinted_[slot] || cached.r != color.r || cached.g != color.g || cached.b != color.b || cached.a != color.a) {
        const HudIcon& icon = icons_->Entries()[slot];
        std::vector<std::uint8_t> pixels(icon.pixels.size());
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            const float alpha = icon.pixels[i + 3] / 255.0f * color.a;
            pixels[i] = static_cast<std::uint8_t>(color.b * alpha * 255 + 0.5f);
            pixels[i + 1] = static_cast<std::uint8_t>(color.g * alpha * 255 + 0.5f);
            pixels[i + 2] = static_cast<std::uint8_t>(color.r * alpha * 255 + 0.5f);
            pixels[i + 3] = static_cast<std::uint8_t>(alpha * 255 + 0.5f);
        }
        tinted_[slot].Reset();
        const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
            96.0f, 96.0f);
        // Direct2D initialises the bitmap from the local vector during CreateBitmap, so the vector
        // may go out of scope afterwards.
        const HRESULT created = context->CreateBitmap(D2D1::SizeU(icon.width, icon.height), pixels.data(),
                                                      icon.width * 4, &properties, &tinted_[slot]);
        // On failure the slot stays null and the old colour stays cached, so the next draw tries
        // again.
        if (FAILED(created)) return created;
        tinted_colors_[slot] = color;
    }
    // The colour's alpha is already baked into the pixels; the brush's own opacity is applied
    // here, multiplied by the caller's, matching the opacity-mask path.
    context->DrawBitmap(tinted_[slot].Get(), &drawn, opacity * tint_brush->GetOpacity(),
                        D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC, nullptr, nullptr);
    return S_OK;
}

HRESULT HudIconBitmapCache::Draw(ID2D1DeviceContext* context, std::string_view kind, std::string_view id,
                                 const D2D1_RECT_F& destination, float opacity, ID2D1Brush* tint_brush) {
    // An unbound cache has nothing to draw, and reports it the same way as an unknown icon.
    if (icons_ == nullptr) return S_FALSE;
    const std::vector<HudIcon>& entries = icons_->Entries();
    // slot == size marks "not found". The scan mirrors Find but needs the index into the parallel
    // bitmap vectors.
    std::size_t slot = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == kind && entries[i].id == id) {
            slot = i;
            break;
        }
    }
    if (slot == entries.size()) return S_FALSE;
    // Checked after the lookup, so an unknown icon returns S_FALSE even with a null context.
    if (context == nullptr) return E_INVALIDARG;
    const HudIcon& icon = entries[slot];
    // Made on first draw with this context and reused afterwards; Direct2D bitmaps belong to the
    // device of the context that created them.
    if (!bitmaps_[slot]) {
        const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
            96.0f, 96.0f);
        const HRESULT created = context->CreateBitmap(D2D1::SizeU(icon.width, icon.height), icon.pixels.data(),
                                                      icon.width * 4, &properties, &bitmaps_[slot]);
        if (FAILED(created)) return created;
    }
    const D2D1_RECT_F drawn = FitHudIcon(icon.width, icon.height, destination);
    // Where the renderer's probe found that opacity masks draw nothing, tintable icons take the
    // recoloured-copy path instead.
    if (tint_brush != nullptr && icon.tintable && !icons_->OpacityMasksWork()) {
        return DrawTintedCopy(context, slot, drawn, opacity, tint_brush);
    }
    if (tint_brush != nullptr && icon.tintable) {
        // The antialias mode and brush opacity are saved and restored around the fill, so the
        // caller's context and brush come back unchanged. The caller's opacity is folded into the
        // brush because FillOpacityMask takes no opacity argument.
        const D2D1_ANTIALIAS_MODE antialias = context->GetAntialiasMode();
        const float brush_opacity = tint_brush->GetOpacity();
        tint_brush->SetOpacity(brush_opacity * opacity);
        context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);  // FillOpacityMask requires it
        context->FillOpacityMask(bitmaps_[slot].Get(), tint_brush, &drawn, nullptr);
        context->SetAntialiasMode(antialias);
        tint_brush->SetOpacity(brush_opacity);
    } else {
        // With no brush, or an untintable icon, the bitmap is drawn in its own colours at the
        // caller's opacity.
        context->DrawBitmap(bitmaps_[slot].Get(), &drawn, opacity, D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC, nullptr,
                            nullptr);
    }
    return S_OK;
}

// Errors come first, one event per failing entry, then the rasteriser name and the entry count.
// The mapped count includes entries that hold the fallback picture.
void BriselLogHudIcons(const HudIcons& icons, BriselRuntimeDiagnosticsLog& log) {
    for (const HudIcon& icon : icons.Entries()) {
        if (!icon.error.empty()) log.WriteEvent("photoshop.icon.error", icon.error);
    }
    // Which SVG rasteriser drew the set: Direct2D's SVG documents, or ours where they are missing.
    log.WriteEvent("photoshop.icons.svg-rasterizer", "rasterizer=" + icons.SvgRasterizerName());
    log.WriteEvent("photoshop.icons.loaded", "mapped=" + std::to_string(icons.Entries().size()));
}

std::unique_ptr<HudIcons> BriselCreateHudIcons(void* photoshop_process) {
    // Without a host (standalone) or its folder there is no installation to read: the set is
    // built as for a missing index, so start-up goes on with built-in pictures and fallbacks.
    std::filesystem::path resources;
    try {
        resources = ResolvePhotoshopResourcesFolder(static_cast<HANDLE>(photoshop_process));
    } catch (const std::exception& error) {
        return std::make_unique<HudIcons>(HudIcons::WithoutIndex{error.what()});
    }
    // Failures to open the index inside a resolved folder are handled by Build, per row, not here.
    return std::make_unique<HudIcons>(resources);
}

}  // namespace brisel::photoshop_icons
