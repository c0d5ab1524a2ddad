// Our own SVG renderer: the document becomes a scene of paths (svg_scene), which are flattened
// and stroked here into polygons and filled as ordinary Direct2D path geometries. Everything is
// drawn aliased at a multiple of the pixel size and averaged down, which gives the same coverage
// whether or not the Direct2D implementation antialiases (Wine's does not); strokes and joins
// are our own polygons for the same reason. Erasing (the badges' clear margins) is done on the
// read-back pixels, since copy blending is not available everywhere.
#include "native/app/scoped_win.h"
#include "native/photoshop_icons/photoshop_svg_preparation.h"
#include "native/photoshop_icons/svg_document.h"
#include "native/photoshop_icons/svg_rasterizer.h"
#include "native/photoshop_icons/svg_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace brisel::photoshop_icons {
namespace {

using svg::Point;
using svg::Polyline;
using svg::Transform;

// The supersampling factor is the largest that keeps the longest side within this limit, clamped
// to 1 through 4. A 32-pixel icon draws at 4x (128), a 300-pixel one at 3x (900), and a 600-pixel
// one at 1x. Larger icons also stay at 1x, so their side can exceed the limit.
constexpr std::uint32_t kMaxSupersampledSide = 1024;
constexpr std::uint32_t kMaxSupersampling = 4;
// Stroking divides this by the device scale to express it in user units, so both fills and strokes
// flatten to about 0.2 supersampled pixels.
constexpr double kFlatteningTolerance = 0.2;  // in supersampled pixels

// Opacity scales only alpha; colour stays straight here, and the brush code premultiplies gradient
// stops itself when the probe calls for it.
D2D1_COLOR_F ToD2D(const svg::Color& color, double opacity) {
    return D2D1::ColorF(static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
                        static_cast<float>(color.a * opacity));
}

// a through f fill _11, _12, _21, _22, _31, _32 in order, the same order as SVG's matrix(a b c d e
// f) under Direct2D's row-vector convention.
D2D1_MATRIX_3X2_F ToD2D(const Transform& t) {
    return D2D1::Matrix3x2F(static_cast<float>(t.a), static_cast<float>(t.b), static_cast<float>(t.c),
                            static_cast<float>(t.d), static_cast<float>(t.e), static_cast<float>(t.f));
}

// 8 bytes hold "#RRGGBB" and the terminator; bits above 24 are masked off before formatting.
std::string RgbText(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof(text), "#%06X", static_cast<unsigned>(rgb & 0xFFFFFFu));
    return text;
}

// Turns point lists into Direct2D path geometries and SVG paints into brushes. It holds the
// context and factory without taking references, so both must outlive it.
class GeometryPainter {
public:
    GeometryPainter(ID2D1DeviceContext* context, ID2D1Factory* factory, bool premultiply_stops)
        : context_(context), factory_(factory), premultiply_stops_(premultiply_stops) {}

    // Each polygon becomes one closed, filled figure; lists of fewer than 3 points enclose no area
    // and are skipped. Even-odd maps to Direct2D's alternate fill mode.
    ComPtr<ID2D1PathGeometry> Polygons(const std::vector<std::vector<Point>>& polygons, bool even_odd) {
        ComPtr<ID2D1PathGeometry> geometry;
        ThrowIfStepFailed(factory_->CreatePathGeometry(&geometry), "Create SVG path geometry");
        ComPtr<ID2D1GeometrySink> sink;
        ThrowIfStepFailed(geometry->Open(&sink), "Open SVG path geometry");
        sink->SetFillMode(even_odd ? D2D1_FILL_MODE_ALTERNATE : D2D1_FILL_MODE_WINDING);
        for (const auto& polygon : polygons) {
            if (polygon.size() < 3) continue;
            sink->BeginFigure(D2D1::Point2F(static_cast<float>(polygon[0].x), static_cast<float>(polygon[0].y)),
                              D2D1_FIGURE_BEGIN_FILLED);
            for (std::size_t i = 1; i < polygon.size(); ++i) {
                sink->AddLine(D2D1::Point2F(static_cast<float>(polygon[i].x), static_cast<float>(polygon[i].y)));
            }
            sink->EndFigure(D2D1_FIGURE_END_CLOSED);
        }
        ThrowIfStepFailed(sink->Close(), "Close SVG path geometry");
        return geometry;
    }

    // Flattens straight into device space, so the tolerance is in supersampled pixels; the budget
    // counts points across the whole render.
    static std::vector<std::vector<Point>> FillPolygons(const svg::Path& path, const Transform& device,
                                                        svg::PointBudget* budget) {
        std::vector<std::vector<Point>> polygons;
        for (Polyline& line : svg::Flatten(path, device, kFlatteningTolerance, budget)) {
            polygons.push_back(std::move(line.points));
        }
        return polygons;
    }

    static std::vector<std::vector<Point>> StrokeOutline(const svg::Path& path, const svg::StrokeStyle& style,
                                                         const Transform& device, svg::PointBudget* budget) {
        // Stroked in user space, so a non-uniform transform shapes the pen as SVG requires.
        const double scale = std::max(device.ScaleFactor(), 1e-6);
        // Example: a device scale of 8 gives a tolerance of 0.025 user units, which is still 0.2
        // pixels after the transform. The 1e-6 floor keeps a degenerate transform from dividing by
        // zero.
        const double tolerance = kFlatteningTolerance / scale;
        std::vector<Polyline> lines = svg::Flatten(path, Transform{}, tolerance, budget);
        bool dashed = false;
        // A dash list with no positive entry draws as a solid line.
        for (double d : style.dashes) dashed = dashed || d > 0;
        // A dash period under the flattening tolerance is a fraction of a pixel: refused.
        if (dashed) lines = svg::ApplyDashes(lines, style.dashes, style.dash_offset, tolerance, budget);
        // Stroke polygons are built in user space and only then mapped to device space point by
        // point.
        std::vector<std::vector<Point>> polygons = svg::StrokePolygons(lines, style, tolerance, budget);
        for (auto& polygon : polygons) {
            for (Point& p : polygon) p = device.Apply(p);
        }
        return polygons;
    }

    // Solid colours become solid brushes. For gradients, the brush transform chains
    // gradient_to_user with user_to_device, so gradient coordinates given in the paint's own units
    // land correctly on device-space polygons.
    ComPtr<ID2D1Brush> Brush(const svg::Paint& paint, double opacity, const Transform& user_to_device) {
        if (paint.kind == svg::Paint::Kind::kColor) {
            ComPtr<ID2D1SolidColorBrush> brush;
            ThrowIfStepFailed(context_->CreateSolidColorBrush(ToD2D(paint.color, opacity), &brush),
                              "Create SVG brush");
            return brush;
        }
        std::vector<D2D1_GRADIENT_STOP> stops;
        for (const svg::GradientStop& stop : paint.stops) {
            D2D1_COLOR_F color = ToD2D(stop.color, opacity);
            // Premultiplied here only when the probe found this Direct2D implementation leaves
            // gradient colours straight, so both kinds produce the same pixels.
            if (premultiply_stops_) {
                color.r *= color.a;
                color.g *= color.a;
                color.b *= color.a;
            }
            stops.push_back({static_cast<float>(stop.offset), color});
        }
        ComPtr<ID2D1GradientStopCollection> collection;
        // reflect is checked before repeat; a paint with neither clamps, holding the end colours
        // past the gradient vector.
        const D2D1_EXTEND_MODE extend = paint.reflect  ? D2D1_EXTEND_MODE_MIRROR
                                        : paint.repeat ? D2D1_EXTEND_MODE_WRAP
                                                       : D2D1_EXTEND_MODE_CLAMP;
        ThrowIfStepFailed(context_->CreateGradientStopCollection(stops.data(), static_cast<UINT32>(stops.size()),
                                                                 D2D1_GAMMA_2_2, extend, &collection),
                          "Create SVG gradient");
        const D2D1_BRUSH_PROPERTIES properties =
            D2D1::BrushProperties(1.0f, ToD2D(paint.gradient_to_user.Then(user_to_device)));
        if (paint.kind == svg::Paint::Kind::kLinearGradient) {
            ComPtr<ID2D1LinearGradientBrush> brush;
            ThrowIfStepFailed(context_->CreateLinearGradientBrush(
                                  D2D1::LinearGradientBrushProperties(
                                      D2D1::Point2F(static_cast<float>(paint.x1), static_cast<float>(paint.y1)),
                                      D2D1::Point2F(static_cast<float>(paint.x2), static_cast<float>(paint.y2))),
                                  properties, collection.Get(), &brush),
                              "Create SVG gradient");
            return brush;
        }
        ComPtr<ID2D1RadialGradientBrush> brush;
        // Direct2D takes the gradient origin as an offset from the centre, hence focus minus
        // centre. Both radii are equal because any elliptical shape comes from the brush
        // transform.
        ThrowIfStepFailed(context_->CreateRadialGradientBrush(
                              D2D1::RadialGradientBrushProperties(
                                  D2D1::Point2F(static_cast<float>(paint.cx), static_cast<float>(paint.cy)),
                                  D2D1::Point2F(static_cast<float>(paint.fx - paint.cx), static_cast<float>(paint.fy - paint.cy)),
                                  static_cast<float>(paint.r), static_cast<float>(paint.r)),
                              properties, collection.Get(), &brush),
                          "Create SVG gradient");
        return brush;
    }

    // An empty list returns early, so no empty geometry is created or filled.
    void Fill(const std::vector<std::vector<Point>>& polygons, bool even_odd, ID2D1Brush* brush) {
        if (polygons.empty()) return;
        context_->FillGeometry(Polygons(polygons, even_odd).Get(), brush);
    }

private:
    ID2D1DeviceContext* context_;
    ID2D1Factory* factory_;
    bool premultiply_stops_;
};

// Box-filters a supersampled premultiplied image down by the factor.
IconBitmap Downsample(const IconBitmap& large, std::uint32_t factor, std::uint32_t width, std::uint32_t height) {
    // The input must be exactly width*factor by height*factor pixels; each output pixel averages
    // its factor-by-factor block, channel by channel.
    IconBitmap out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    const std::uint32_t area = factor * factor;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t sum[4] = {};
            for (std::uint32_t sy = 0; sy < factor; ++sy) {
                const std::uint8_t* row =
                    large.pixels.data() + ((static_cast<std::size_t>(y) * factor + sy) * large.width + x * factor) * 4;
                for (std::uint32_t sx = 0; sx < factor; ++sx) {
                    for (int c = 0; c < 4; ++c) sum[c] += row[sx * 4 + c];
                }
            }
            std::uint8_t* pixel = out.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            // Adding area/2 rounds to nearest. At factor 4 the sum of 16 samples is at most 4080,
            // well inside 32 bits.
            for (int c = 0; c < 4; ++c) pixel[c] = static_cast<std::uint8_t>((sum[c] + area / 2) / area);
        }
    }
    return out;
}

// Renders through its own SVG parser and scene builder rather than Direct2D's SVG support. It
// draws aliased at a supersampled size, composites badges on the CPU and box-filters the result
// down. The target and read-back bitmaps are cached between renders of the same size.
class GeometrySvgRasterizer final : public SvgRasterizer {
public:
    // The gradient probe draws through the context once here, so the context must be usable at
    // construction.
    explicit GeometrySvgRasterizer(ID2D1DeviceContext* context) : context_(context) {
        context_->GetFactory(&factory_);
        premultiply_stops_ = GradientsComeOutStraight();
    }

    const char* Name() const noexcept override { return "geometry"; }

    IconBitmap Render(const std::vector<std::uint8_t>& bytes, const SvgRasterRequest& request) override {
        try {
            return RenderWithinBounds(bytes, request);
        } catch (const svg::SvgLimitExceeded&) {
            // A file past the renderer's bounds is refused like one that does not parse.
            ThrowIfStepFailed(E_INVALIDARG, "Parse SVG icon");
            throw;
        }
    }

private:
    IconBitmap RenderWithinBounds(const std::vector<std::uint8_t>& bytes, const SvgRasterRequest& request) {
        std::string error;
        // The parser's error text is not used; any failure is reported as the one parse error.
        auto document = svg::ParseSvgDocument(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error);
        if (!document) ThrowIfStepFailed(E_INVALIDARG, "Parse SVG icon");
        if (request.recolor) svg::RecolorDocument(&*document, RgbText(request.recolor_rgb));
        // The scene is built after recolouring, so it picks up the new paints.
        const svg::Scene scene = svg::BuildScene(*document, request.document_width, request.document_height);

        std::optional<svg::Path> eyedropper;
        std::optional<svg::Path> silhouette;
        bool eyedropper_even_odd = false;
        // The eyedropper outline comes from the same, possibly recoloured, document; only its
        // geometry is used, since the marks are always white.
        if (request.badge >= 2) FindEyedropper(*document, &eyedropper, &silhouette, &eyedropper_even_odd);

        const std::uint32_t longest = std::max(request.pixel_width, request.pixel_height);
        const std::uint32_t factor = std::clamp<std::uint32_t>(kMaxSupersampledSide / std::max(longest, 1u), 1, kMaxSupersampling);
        const std::uint32_t width = request.pixel_width * factor;
        const std::uint32_t height = request.pixel_height * factor;
        const D2D1_RECT_F source = SvgRequestSource(request);  // left, top, width, height
        // right and bottom of source are width and height. Example: source 0, 0, 24, 24 at 32
        // pixels gives factor 4, a 128-pixel surface and sx = 128 / 24 ≈ 5.33.
        const double sx = width / static_cast<double>(source.right);
        const double sy = height / static_cast<double>(source.bottom);
        const Transform device{sx, 0, 0, sy, -source.left * sx, -source.top * sy};
        ID2D1Bitmap1* target = Surfaces(width, height);

        svg::PointBudget budget;
        // One budget covers the scene and the badge geometry, so the badge's points count against
        // the same limit.
        IconBitmap content = Draw(target, width, height, [&] { PaintScene(scene, device, width, height, budget); });
        if (request.badge == 0) return Downsample(content, factor, request.pixel_width, request.pixel_height);

        // Badges: a clear margin (erase) and white marks over it.
        GeometryPainter painter(context_, factory_.Get(), premultiply_stops_);
        ComPtr<ID2D1SolidColorBrush> white;
        ThrowIfStepFailed(context_->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &white),
                          "Create HUD icon composition brush");
        // Each erase piece is filled on its own: a silhouette and its stroke outline may wind
        // in opposite directions, and one non-zero fill of both would cancel their overlap.
        std::vector<std::pair<std::vector<std::vector<Point>>, bool>> erase;  // polygons, even-odd
        std::vector<std::vector<Point>> marks;
        bool marks_even_odd = false;
        if (request.badge >= 2) {
            // Badge shapes are scaled and offset in document units, then mapped by the same device
            // transform as the scene.
            const Transform badge = Transform{kEyedropperBadgeScale, 0, 0, kEyedropperBadgeScale,
                                              kEyedropperBadgeOffsetX, kEyedropperBadgeOffsetY}.Then(device);
            erase.emplace_back(GeometryPainter::FillPolygons(*silhouette, badge, &budget), eyedropper_even_odd);
            svg::StrokeStyle cutout;
            cutout.width = kEyedropperCutoutStrokeWidth;
            cutout.cap = svg::LineCap::kRound;
            cutout.join = svg::LineJoin::kRound;
            cutout.miter_limit = 10;
            // Filling the stroke outline of the silhouette widens the erased area by half the
            // cutout width on each side of its edge.
            erase.emplace_back(GeometryPainter::StrokeOutline(*silhouette, cutout, badge, &budget), false);
            marks = GeometryPainter::FillPolygons(*eyedropper, badge, &budget);
            marks_even_odd = eyedropper_even_odd;
        } else {
            const PlusBadgeGeometry plus = ComputePlusBadgeGeometry(request.document_width, request.document_height);
            // Corners are given in document units and mapped by the device transform into a
            // four-point device-space polygon.
            auto rect = [&](float l, float t, float r, float b) {
                return std::vector<Point>{device.Apply({l, t}), device.Apply({r, t}), device.Apply({r, b}), device.Apply({l, b})};
            };
            erase.emplace_back(std::vector<std::vector<Point>>{rect(plus.clear_left, plus.clear_top, plus.clear_right, plus.clear_bottom)}, false);
            marks.push_back(rect(plus.vertical_left, plus.vertical_top, plus.vertical_right, plus.vertical_bottom));
            marks.push_back(rect(plus.horizontal_left, plus.horizontal_top, plus.horizontal_right, plus.horizontal_bottom));
        }
        // Erase shapes and marks are drawn as white coverage in separate passes on the same cached
        // target; Draw reads each pass back before the next one clears it, so the scene pixels in
        // content are not overwritten.
        const IconBitmap mask = Draw(target, width, height, [&] {
            for (const auto& [polygons, even_odd] : erase) painter.Fill(polygons, even_odd, white.Get());
        });
        const IconBitmap overlay = Draw(target, width, height, [&] { painter.Fill(marks, marks_even_odd, white.Get()); });
        // For each premultiplied channel the result is overlay + content * (1 - maskα) * (1 -
        // overlayα). Example: content 200 under mask alpha 128 gives keep 127 and kept
        // (200*127+127)/255 = 100; with no overlay, 100 stays.
        for (std::size_t i = 0; i < content.pixels.size(); i += 4) {
            const unsigned keep = 255u - mask.pixels[i + 3];
            const unsigned under = 255u - overlay.pixels[i + 3];
            for (int c = 0; c < 4; ++c) {
                const unsigned kept = (content.pixels[i + c] * keep + 127) / 255;
                content.pixels[i + c] = static_cast<std::uint8_t>(overlay.pixels[i + c] + (kept * under + 127) / 255);
            }
        }
        return Downsample(content, factor, request.pixel_width, request.pixel_height);
    }

    // Binds the target, draws aliased on a cleared surface and reads the result back. If paint
    // throws, the draw is ended and the target unbound before the rethrow, leaving the shared
    // context reusable. The cached target reads back through the cached bitmap; any other target,
    // such as the probe's, gets its read-back from the context.
    template <typename Paint>
    IconBitmap Draw(ID2D1Bitmap1* target, std::uint32_t width, std::uint32_t height, Paint&& paint) {
        context_->SetTarget(target);
        context_->BeginDraw();
        context_->SetTransform(D2D1::Matrix3x2F::Identity());
        context_->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
        context_->Clear(D2D1::ColorF(0, 0, 0, 0));
        try {
            paint();
        } catch (...) {
            context_->EndDraw();
            context_->SetTarget(nullptr);
            throw;
        }
        const HRESULT drawn = context_->EndDraw();
        context_->SetTarget(nullptr);
        ThrowIfStepFailed(drawn, "Draw SVG icon");
        return target == target_.Get() ? ReadBackBitmap(readback_.Get(), target, width, height)
                                       : ReadBackBitmap(context_, target, width, height);
    }

    // Most icons share one size, and making bitmaps is the slow part under Wine: the target and
    // its read-back copy are kept while the size stays.
    ID2D1Bitmap1* Surfaces(std::uint32_t width, std::uint32_t height) {
        // Both bitmaps are recreated on any size change, so icons alternating between two sizes
        // recreate them on every render.
        if (!target_ || surface_width_ != width || surface_height_ != height) {
            target_.Reset();
            readback_.Reset();
            CreateTargetBitmap(context_, width, height, "Create SVG bitmap", &target_);
            CreateReadbackBitmap(context_, width, height, &readback_);
            surface_width_ = width;
            surface_height_ = height;
        }
        return target_.Get();
    }

    // Walks the scene's draw items in order. Groups redirect drawing into a layer bitmap and
    // composite it back when they end; a path item is filled and then stroked in device space, and
    // each fill or stroke brush is created fresh.
    void PaintScene(const svg::Scene& scene, const Transform& device, std::uint32_t width, std::uint32_t height,
                    svg::PointBudget& budget) {
        GeometryPainter painter(context_, factory_.Get(), premultiply_stops_);
        // Opacity groups draw into their own bitmap, composited when the group ends. One bitmap per
        // open nesting level (the scene bounds the depth), reused by the groups that follow.
        std::vector<ComPtr<ID2D1Image>> targets;
        std::vector<ComPtr<ID2D1Bitmap1>> layers;
        for (const svg::DrawItem& item : scene.items) {
            if (item.kind == svg::DrawItem::Kind::kBeginGroup) {
                ComPtr<ID2D1Image> previous;
                context_->GetTarget(&previous);
                // level is the number of groups open at this point; targets stacks the parent
                // target of each open group.
                const std::size_t level = targets.size();
                targets.push_back(previous);
                // Layer bitmaps are made on first use at each depth and kept for later groups at
                // the same depth.
                if (layers.size() <= level) {
                    ComPtr<ID2D1Bitmap1> layer;
                    CreateTargetBitmap(context_, width, height, "Create SVG group bitmap", &layer);
                    layers.push_back(layer);
                } else {
                    context_->Flush();  // an earlier group's composite still reads this bitmap
                }
                context_->SetTarget(layers[level].Get());
                context_->Clear(D2D1::ColorF(0, 0, 0, 0));
                continue;
            }
            if (item.kind == svg::DrawItem::Kind::kEndGroup) {
                // Restores the parent target and composites the group's layer at its opacity.
                // Nearest-neighbour sampling suffices because layer and target are the same size
                // under the identity transform. Begin and end items must be balanced.
                context_->SetTarget(targets.back().Get());
                context_->DrawBitmap(layers[targets.size() - 1].Get(), nullptr, static_cast<float>(item.group_opacity),
                                     D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr, nullptr);
                targets.pop_back();
                continue;
            }
            // The item's own transform is applied first, then the document-to-surface mapping.
            const Transform to_device = item.transform.Then(device);
            if (item.fill.kind != svg::Paint::Kind::kNone) {
                const ComPtr<ID2D1Brush> brush = painter.Brush(item.fill, item.fill_opacity, to_device);
                painter.Fill(GeometryPainter::FillPolygons(item.path, to_device, &budget), item.even_odd, brush.Get());
            }
            // A stroke of zero width is skipped even when it has a paint.
            if (item.stroke.kind != svg::Paint::Kind::kNone && item.stroke_style.width > 0) {
                const ComPtr<ID2D1Brush> brush = painter.Brush(item.stroke, item.stroke_opacity, to_device);
                // Filled non-zero, so overlapping pieces of the outline, such as joins and caps,
                // add up instead of cancelling.
                painter.Fill(GeometryPainter::StrokeOutline(item.path, item.stroke_style, to_device, &budget), false,
                             brush.Get());
            }
        }
    }

    // Direct2D premultiplies gradient colours; Wine's leaves them straight (colour above alpha),
    // which a one-pixel gradient of half-transparent white shows. Then the stops go in premultiplied.
    bool GradientsComeOutStraight() {
        try {
            ComPtr<ID2D1Bitmap1> target;
            CreateTargetBitmap(context_, 1, 1, "Create SVG gradient probe", &target);
            const D2D1_GRADIENT_STOP stops[] = {{0, D2D1::ColorF(1, 1, 1, 0.5f)}, {1, D2D1::ColorF(1, 1, 1, 0.5f)}};
            ComPtr<ID2D1GradientStopCollection> collection;
            ComPtr<ID2D1LinearGradientBrush> brush;
            // If the probe gradient cannot be created, stops are assumed to come out premultiplied
            // and are left as they are.
            if (FAILED(context_->CreateGradientStopCollection(stops, 2, &collection)) ||
                FAILED(context_->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties(D2D1::Point2F(0, 0), D2D1::Point2F(1, 0)),
                                                           collection.Get(), &brush))) {
                return false;
            }
            const IconBitmap probe = Draw(target.Get(), 1, 1, [&] { context_->FillRectangle(D2D1::RectF(0, 0, 1, 1), brush.Get()); });
            // Half-transparent white comes out near 128 in colour and alpha when premultiplied,
            // but near 255 colour over 128 alpha when straight; the margin of 8 absorbs rounding.
            // White makes the channel order irrelevant.
            return probe.pixels[0] > probe.pixels[3] + 8;
        } catch (const std::exception&) {
            // Any exception in the probe, including a failed draw, means no premultiplication.
            return false;
        }
    }

    // Follows the same first-child descent as the Direct2D rasteriser. fill-rule must be "evenodd"
    // or "nonzero"; when it is absent, *even_odd keeps the caller's value. The silhouette is the
    // path cut after its first close; a path with no close throws.
    static void FindEyedropper(const svg::Document& document, std::optional<svg::Path>* whole,
                               std::optional<svg::Path>* silhouette, bool* even_odd) {
        const svg::Element* element = document.FindById(kEyedropperBadgeElementId);
        if (element == nullptr) ThrowIfStepFailed(E_INVALIDARG, "Find ToolEyedropper SVG");
        while (element != nullptr && element->Attribute("d") == nullptr) {
            element = element->children.empty() ? nullptr : element->children.front().get();
        }
        if (element == nullptr) throw std::runtime_error("Missing ToolEyedropper path");
        bool complete = false;
        // complete is false when parsing stopped early; a partly parsed eyedropper path is
        // refused.
        svg::Path path = svg::ParsePathData(*element->Attribute("d"), &complete);
        if (!complete) ThrowIfStepFailed(E_INVALIDARG, "Read ToolEyedropper path");
        if (const std::string* rule = element->Attribute("fill-rule")) {
            if (*rule != "evenodd" && *rule != "nonzero") ThrowIfStepFailed(E_INVALIDARG, "Read ToolEyedropper fill rule");
            *even_odd = *rule == "evenodd";
        }
        auto cut = svg::CutAfterFirstClose(path);
        if (!cut) throw std::runtime_error("Open ToolEyedropper silhouette");
        *silhouette = std::move(*cut);
        *whole = std::move(path);
    }

    ID2D1DeviceContext* context_;
    ComPtr<ID2D1Factory> factory_;
    bool premultiply_stops_ = false;
    // target_ and readback_ belong together with surface_width_ and surface_height_; the zero
    // sizes and null target force creation on the first render.
    ComPtr<ID2D1Bitmap1> target_;
    ComPtr<ID2D1Bitmap1> readback_;
    std::uint32_t surface_width_ = 0;
    std::uint32_t surface_height_ = 0;
};

}  // namespace

// The rasteriser keeps the raw context pointer without adding a reference, so the context must
// outlive it. Unlike the Direct2D SVG variant, it never returns null.
std::unique_ptr<SvgRasterizer> CreateGeometrySvgRasterizer(ID2D1DeviceContext* context) {
    return std::make_unique<GeometrySvgRasterizer>(context);
}

}  // namespace brisel::photoshop_icons
