// Direct2D's own SVG documents draw the icon; the badges are drawn over it with Direct2D.
#include "native/app/scoped_win.h"
#include "native/photoshop_icons/direct2d_svg_interfaces.h"
#include "native/photoshop_icons/photoshop_svg_preparation.h"
#include "native/photoshop_icons/svg_rasterizer.h"

#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisel::photoshop_icons {
namespace {

using d2d_svg::ID2D1DeviceContext5;
using d2d_svg::ID2D1SvgDocument;
using d2d_svg::ID2D1SvgElement;
using d2d_svg::ID2D1SvgPathData;

constexpr wchar_t kEyedropperBadgeElementIdW[] = L"pipette";

// whole is the complete eyedropper path and draws the white mark. silhouette is the same path cut
// after its first close-path command, so it holds only the first subpath, the outer shape that is
// erased together with a stroke band around it.
struct EyedropperGeometry {
    ComPtr<ID2D1PathGeometry1> whole;
    ComPtr<ID2D1PathGeometry1> silhouette;
};

// Finds the element by id, then follows first children until one has a d attribute (siblings are
// not searched), and throws when none does. Reads the path data and fill rule (winding when
// unspecified) and builds whole. It then removes every command after the first close-path from
// that same path-data object and builds silhouette from what is left.
EyedropperGeometry FindEyedropper(ID2D1SvgDocument* document) {
    ComPtr<ID2D1SvgElement> element;
    ThrowIfStepFailed(document->FindElementById(kEyedropperBadgeElementIdW, &element), "Find ToolEyedropper SVG");
    // A lookup can report success and still return no element, so a null result fails the same
    // way.
    if (!element) ThrowIfStepFailed(E_FAIL, "Find ToolEyedropper SVG");
    while (element && !element->IsAttributeSpecified(L"d", nullptr)) {
        ComPtr<ID2D1SvgElement> child;
        element->GetFirstChild(&child);
        element = child;
    }
    if (!element) throw std::runtime_error("Missing ToolEyedropper path");
    ComPtr<ID2D1SvgPathData> path;
    ThrowIfStepFailed(element->GetAttributeValueObject(L"d", __uuidof(ID2D1SvgPathData), &path),
                      "Read ToolEyedropper path");
    D2D1_FILL_MODE fill_mode = D2D1_FILL_MODE_WINDING;
    if (element->IsAttributeSpecified(L"fill-rule", nullptr)) {
        ThrowIfStepFailed(element->GetAttributeValuePod(L"fill-rule", d2d_svg::D2D1_SVG_ATTRIBUTE_POD_TYPE_FILL_MODE,
                                                        &fill_mode, sizeof(fill_mode)),
                          "Read ToolEyedropper fill rule");
    }
    EyedropperGeometry geometry;
    // Must come before RemoveCommandsAtEnd below, which trims this same path-data object; swapping
    // the order would make whole equal to the silhouette.
    ThrowIfStepFailed(path->CreatePathGeometry(fill_mode, &geometry.whole), "Create ToolEyedropper geometry");
    std::vector<UINT32> commands(path->GetCommandsCount());
    ThrowIfStepFailed(path->GetCommands(commands.data(), static_cast<UINT32>(commands.size()), 0),
                      "Read ToolEyedropper path commands");
    // commands.size() marks "no close-path found"; the check after the loop turns that case into
    // an error.
    std::size_t close = commands.size();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i] == d2d_svg::kSvgPathCommandClosePath) {
            close = i;
            break;
        }
    }
    if (close == commands.size()) throw std::runtime_error("Open ToolEyedropper silhouette");
    // Example: commands M L L Z M L Z (7 entries) give close = 3 and after = 3, so the second
    // subpath is removed and M L L Z remains.
    const UINT32 after = static_cast<UINT32>(commands.size() - close - 1);
    if (after > 0) ThrowIfStepFailed(path->RemoveCommandsAtEnd(after), "Isolate ToolEyedropper silhouette");
    ThrowIfStepFailed(path->CreatePathGeometry(fill_mode, &geometry.silhouette), "Create ToolEyedropper silhouette");
    return geometry;
}

// Any failure to read the attribute text returns false, so an unreadable value counts as a real
// paint and is recoloured. The compare ignores case, so "NONE" matches as well.
bool IsNonePaintAttribute(ID2D1SvgElement* element, const wchar_t* name) {
    UINT32 length = 0;
    if (FAILED(element->GetAttributeValueLength(name, d2d_svg::D2D1_SVG_ATTRIBUTE_STRING_TYPE_SVG, &length))) return false;
    // One extra character for the terminator the getter writes; the resize below drops it again.
    std::wstring value(length + 1, L'\0');
    if (FAILED(element->GetAttributeValueString(name, d2d_svg::D2D1_SVG_ATTRIBUTE_STRING_TYPE_SVG, value.data(),
                                                length + 1))) {
        return false;
    }
    value.resize(length);
    return ::CompareStringOrdinal(value.c_str(), -1, L"none", -1, TRUE) == CSTR_EQUAL;
}

// The same rule as svg::RecolorDocument, on Direct2D's element tree.
void RecolorSvgElement(ID2D1SvgElement* element, const wchar_t* color, bool root) {
    // The root's fill is always set, so shapes that inherit the default black fill take the
    // colour. A stroke on the root, and a fill or stroke on any other element, is replaced only
    // when it is specified and not "none", which keeps unpainted parts unpainted.
    for (const wchar_t* name : {L"fill", L"stroke"}) {
        // The first letter tells the two names apart: 'f' is fill, 's' is stroke.
        const bool always = root && name[0] == L'f';
        if (always || (element->IsAttributeSpecified(name, nullptr) && !IsNonePaintAttribute(element, name))) {
            ThrowIfStepFailed(element->SetAttributeValueString(name, d2d_svg::D2D1_SVG_ATTRIBUTE_STRING_TYPE_SVG, color),
                              "Recolor SVG icon");
        }
    }
    ComPtr<ID2D1SvgElement> child;
    element->GetFirstChild(&child);
    while (child) {
        RecolorSvgElement(child.Get(), color, false);
        ComPtr<ID2D1SvgElement> next;
        // A failing GetNextChild is treated as the end of the child list, so the walk stops
        // quietly there.
        if (FAILED(element->GetNextChild(child.Get(), &next))) break;
        child = next;
    }
}

// Each Render parses the SVG bytes into a fresh Direct2D document, recolours it if asked, draws it
// scaled into a new bitmap, draws the badge over it and reads the pixels back. The device context
// is shared and its target is set only during a render.
class Direct2DSvgDocumentRasterizer final : public SvgRasterizer {
public:
    Direct2DSvgDocumentRasterizer(ComPtr<ID2D1DeviceContext5> context, IWICImagingFactory* wic)
        : context_(std::move(context)), wic_(wic) {}

    const char* Name() const noexcept override { return "direct2d-svg-document"; }

    IconBitmap Render(const std::vector<std::uint8_t>& svg, const SvgRasterRequest& request) override {
        ComPtr<IWICStream> stream;
        ThrowIfStepFailed(wic_->CreateStream(&stream), "Create SVG stream");
        // The WIC memory stream reads the vector's bytes in place; the const_cast only satisfies
        // the stream's non-const parameter.
        ThrowIfStepFailed(stream->InitializeFromMemory(const_cast<BYTE*>(svg.data()), static_cast<DWORD>(svg.size())),
                          "Initialize SVG stream");
        ComPtr<ID2D1SvgDocument> document;
        ThrowIfStepFailed(context_->CreateSvgDocument(stream.Get(), D2D1::SizeF(request.document_width, request.document_height),
                                                      &document),
                          "Parse SVG icon");
        if (request.recolor) {
            wchar_t color[8];
            // "#RRGGBB" is 7 characters plus the terminator, hence 8. The mask drops bits above
            // 24, so 0x12FF8800 becomes "#FF8800".
            std::swprintf(color, 8, L"#%06X", static_cast<unsigned>(request.recolor_rgb & 0xFFFFFFu));
            ComPtr<ID2D1SvgElement> root;
            document->GetRoot(&root);
            if (root) RecolorSvgElement(root.Get(), color, true);
        }
        EyedropperGeometry eyedropper;
        ComPtr<ID2D1StrokeStyle1> cutout_style;
        // The eyedropper geometry and the cutout stroke style are made before BeginDraw, so a
        // missing or malformed mark throws before any drawing starts.
        if (request.badge >= 2) {
            eyedropper = FindEyedropper(document.Get());
            ComPtr<ID2D1Factory> factory;
            context_->GetFactory(&factory);
            ComPtr<ID2D1Factory1> factory1;
            ThrowIfStepFailed(factory.As(&factory1), "Create ToolEyedropper cutout stroke");
            // Round caps and joins give the cutout band around the silhouette an even width with
            // rounded corners; the miter limit of 10 has no effect with round joins.
            const D2D1_STROKE_STYLE_PROPERTIES1 properties = D2D1_STROKE_STYLE_PROPERTIES1{
                D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND, 10.0f,
                D2D1_DASH_STYLE_SOLID, 0.0f, D2D1_STROKE_TRANSFORM_TYPE_NORMAL};
            ThrowIfStepFailed(factory1->CreateStrokeStyle(properties, nullptr, 0, &cutout_style),
                              "Create ToolEyedropper cutout stroke");
        }
        ComPtr<ID2D1SolidColorBrush> brush;
        // The brush starts as transparent black. Under copy blending, filling with it sets the
        // covered pixels to zero alpha, and only then is it switched to white for the marks.
        if (request.badge != 0) {
            ThrowIfStepFailed(context_->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 0), &brush),
                              "Create HUD icon composition brush");
        }
        ComPtr<ID2D1Bitmap1> target;
        CreateTargetBitmap(context_.Get(), request.pixel_width, request.pixel_height, "Create SVG bitmap", &target);

        // right and bottom hold the source width and height, so the scale maps the source
        // rectangle onto the whole bitmap. Example: source 0, 0, 24, 24 and 48 by 48 pixels give a
        // translation of 0 and a scale of 2.
        const D2D1_RECT_F source = SvgRequestSource(request);  // left, top, width, height
        const D2D1_MATRIX_3X2_F scale =
            D2D1::Matrix3x2F::Translation(-source.left, -source.top) *
            D2D1::Matrix3x2F::Scale(static_cast<float>(request.pixel_width) / source.right,
                                    static_cast<float>(request.pixel_height) / source.bottom);
        context_->SetTarget(target.Get());
        context_->BeginDraw();
        context_->Clear(D2D1::ColorF(0, 0, 0, 0));
        context_->SetTransform(scale);
        context_->DrawSvgDocument(document.Get());
        if (request.badge >= 2) {
            // The badge is scaled and offset in document units first, then passed through the same
            // document-to-pixel transform as the icon.
            context_->SetTransform(D2D1::Matrix3x2F::Scale(kEyedropperBadgeScale, kEyedropperBadgeScale) *
                                   D2D1::Matrix3x2F::Translation(kEyedropperBadgeOffsetX, kEyedropperBadgeOffsetY) *
                                   scale);
            // Copy blending replaces destination pixels, alpha included, so the silhouette and the
            // stroke band around it become fully transparent, cutting a clear margin into the
            // icon.
            context_->SetPrimitiveBlend(D2D1_PRIMITIVE_BLEND_COPY);
            context_->FillGeometry(eyedropper.silhouette.Get(), brush.Get());
            context_->DrawGeometry(eyedropper.silhouette.Get(), brush.Get(), kEyedropperCutoutStrokeWidth,
                                   cutout_style.Get());
            // Source-over is restored before the white marks, so their antialiased edges blend
            // over what remains.
            context_->SetPrimitiveBlend(D2D1_PRIMITIVE_BLEND_SOURCE_OVER);
            brush->SetColor(D2D1::ColorF(1, 1, 1, 1));
            context_->FillGeometry(eyedropper.whole.Get(), brush.Get());
        } else if (request.badge == 1) {
            // The plus badge is drawn under the transform set above, so its rectangles are in
            // document units: the clear rectangle is erased first, then the vertical and
            // horizontal bars are filled white.
            const PlusBadgeGeometry plus = ComputePlusBadgeGeometry(request.document_width, request.document_height);
            context_->SetPrimitiveBlend(D2D1_PRIMITIVE_BLEND_COPY);
            context_->FillRectangle(D2D1::RectF(plus.clear_left, plus.clear_top, plus.clear_right, plus.clear_bottom),
                                    brush.Get());
            context_->SetPrimitiveBlend(D2D1_PRIMITIVE_BLEND_SOURCE_OVER);
            brush->SetColor(D2D1::ColorF(1, 1, 1, 1));
            context_->FillRectangle(D2D1::RectF(plus.vertical_left, plus.vertical_top, plus.vertical_right,
                                                plus.vertical_bottom),
                                    brush.Get());
            context_->FillRectangle(D2D1::RectF(plus.horizontal_left, plus.horizontal_top, plus.horizontal_right,
                                                plus.horizontal_bottom),
                                    brush.Get());
        }
        // The result is held while the transform and target are reset, so a failed draw still
        // leaves the shared context neutral for the next render before the throw.
        const HRESULT drawn = context_->EndDraw();
        context_->SetTransform(D2D1::Matrix3x2F::Identity());
        context_->SetTarget(nullptr);
        ThrowIfStepFailed(drawn, "Draw SVG icon");
        return ReadBackBitmap(context_.Get(), target.Get(), request.pixel_width, request.pixel_height);
    }

private:
    ComPtr<ID2D1DeviceContext5> context_;
    IWICImagingFactory* wic_;
};

}  // namespace

// Returns null only when the context lacks ID2D1DeviceContext5, so the caller can use a different
// rasteriser; any other query failure throws.
std::unique_ptr<SvgRasterizer> CreateDirect2DSvgDocumentRasterizer(ID2D1DeviceContext* context,
                                                                   IWICImagingFactory* wic_factory) {
    ComPtr<ID2D1DeviceContext5> svg_context;
    const HRESULT result = context->QueryInterface(__uuidof(ID2D1DeviceContext5), &svg_context);
    if (result == E_NOINTERFACE) return nullptr;
    ThrowIfStepFailed(result, "Get SVG Direct2D context");
    // At 96 DPI one device-independent unit is one target pixel, so only the scale transform in
    // Render sets the drawn size.
    svg_context->SetDpi(96.0f, 96.0f);
    return std::make_unique<Direct2DSvgDocumentRasterizer>(std::move(svg_context), wic_factory);
}

}  // namespace brisel::photoshop_icons
