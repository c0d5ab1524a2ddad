// The picker's drawing: argument checks, the lookup textures, the field the CPU renderer draws
// against the colour a pick commits, and which frames redraw the field.
#include <gtest/gtest.h>

#include <d3dcompiler.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "native/color_picker/color_field_renderer.h"
#include "native/color_picker/picker_graphics.h"
#include "native/color_picker/wheel_pipeline.h"
#include "native/color_picker/wheel_shader_compiler.h"
#include "tests/support/test_support.h"

namespace brisel {
namespace {

// Creates a layered presenter with no window at the given size. A failed Create is recorded, but
// the presenter is still returned.
std::unique_ptr<BriselHudPresenter> Offscreen(UINT width, UINT height) {
    std::unique_ptr<BriselHudPresenter> presenter = BriselMakeLayeredHudPresenter();
    EXPECT_EQ(presenter->Create(nullptr, width, height), S_OK);
    return presenter;
}

// Pixels hold alpha in the top byte and premultiplied red, green and blue below it. Each channel
// is scaled back by 255 / alpha and rounded: alpha 128 with stored red 64 gives 64 x 255 / 128 =
// 127.5, which rounds to 128. A fully transparent pixel reads as black.
BriselRgb8 Unpremultiplied(std::uint32_t pixel) {
    const int a = static_cast<int>(pixel >> 24);
    const auto channel = [&](int shift) {
        return a == 0 ? 0 : static_cast<int>(std::lround(((pixel >> shift) & 0xFF) * 255.0 / a));
    };
    return {channel(16), channel(8), channel(0)};
}

// A hardware Direct3D 11 device on the default adapter, with its immediate context. A failure is
// only recorded, so later calls would see null pointers.
struct D3DDevice {
    D3DDevice() {
        const HRESULT hr = ::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                               D3D11_SDK_VERSION, &device, nullptr, &context);
        EXPECT_EQ(hr, S_OK);
    }
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
};

// Copies the texture into a staging twin of the same description, because only a staging resource
// with CPU read access can be mapped for reading. It then takes width floats from the mapped
// start.
std::vector<float> ReadTexture1D(const D3DDevice& d3d, ID3D11Texture1D* texture, UINT width) {
    D3D11_TEXTURE1D_DESC description{};
    texture->GetDesc(&description);
    description.Usage = D3D11_USAGE_STAGING;
    description.BindFlags = 0;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture1D> staging;
    EXPECT_EQ(d3d.device->CreateTexture1D(&description, nullptr, &staging), S_OK);
    d3d.context->CopyResource(staging.Get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(d3d.context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const auto* first = static_cast<const float*>(mapped.pData);
    // The floats are copied out before Unmap, after which pData may no longer be used.
    std::vector<float> values(first, first + width);
    d3d.context->Unmap(staging.Get(), 0);
    return values;
}

// Before initialisation every entry point fails, and a null device or context is refused with
// E_INVALIDARG.
TEST(PickerGraphics, RefusesWhatCannotBeDrawnWith) {
    BriselPickerGraphics graphics;
    EXPECT_EQ(graphics.Initialize(nullptr), E_INVALIDARG);
    EXPECT_EQ(graphics.InitializeWith(nullptr), E_INVALIDARG);
    EXPECT_FALSE(graphics.IsReady());
    EXPECT_EQ(graphics.RenderFrame(), E_FAIL);
    EXPECT_EQ(graphics.RenderFeedback(), E_FAIL);
    EXPECT_EQ(graphics.Resize(10, 10), E_FAIL);

    BriselWheelPipeline pipeline;
    D3DDevice d3d;
    EXPECT_EQ(pipeline.Initialize(nullptr, d3d.context.Get(), {}), E_INVALIDARG);
    EXPECT_EQ(pipeline.Initialize(d3d.device.Get(), nullptr, {}), E_INVALIDARG);
    // Not initialised: nothing is drawn whatever the square.
    EXPECT_EQ(pipeline.DrawPicker(nullptr, 10, 10, 0, 0, 10, 10, {}, {0.1f}), E_INVALIDARG);
    EXPECT_FALSE(pipeline.IsInitialized());
}

TEST(WheelLookupTextures, HueRingTexelsAreTheRingColoursOfTheirHue) {
    // 1440 texels make texel i the hue i / 4 degrees, so texel 360 is hue 90 and texel 1439 is
    // 359.75. Each texel is the sRGB colour at L 0.75, C 0.1275, with every channel clamped to [0,
    // 1] and alpha at 1.
    const std::vector<BriselHueRingTexel> texels = BriselBuildHueRingTexels();
    ASSERT_EQ(texels.size(), 1440u);
    for (const auto& [index, hue] : std::vector<std::pair<int, double>>{{0, 0.0}, {360, 90.0}, {720, 180.0}, {1439, 359.75}}) {
        const BriselSrgb expected = BriselOklchToSrgb({0.75, 0.1275, hue});
        SCOPED_TRACE(index);
        EXPECT_FLOAT_EQ(texels[index].r, static_cast<float>(BriselClampUnit(expected.r)));
        EXPECT_FLOAT_EQ(texels[index].g, static_cast<float>(BriselClampUnit(expected.g)));
        EXPECT_FLOAT_EQ(texels[index].b, static_cast<float>(BriselClampUnit(expected.b)));
        EXPECT_EQ(texels[index].a, 1.0f);
    }
}

TEST(WheelLookupTextures, MaxChromaLutIsRewrittenInPlaceAndRecreatedOnlyForANewWidth) {
    D3DDevice d3d;
    BriselWheelLookupTexture lookup;
    // Empty samples are refused and no texture is created.
    EXPECT_EQ(BriselUpdateMaxChromaLut(d3d.device.Get(), d3d.context.Get(), &lookup, {}), E_INVALIDARG);
    EXPECT_EQ(lookup.texture, nullptr);

    // Samples of i / 10000 make every texel distinct, so an upload that is shifted or partial
    // shows up in the comparison.
    std::vector<float> samples(1440);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) / 10000.0f;
    ASSERT_EQ(BriselUpdateMaxChromaLut(d3d.device.Get(), d3d.context.Get(), &lookup, samples), S_OK);
    EXPECT_EQ(lookup.count, 1440);
    ID3D11Texture1D* first = lookup.texture.Get();
    EXPECT_EQ(ReadTexture1D(d3d, first, 1440), samples);

    samples[3] = 0.25f;
    ASSERT_EQ(BriselUpdateMaxChromaLut(d3d.device.Get(), d3d.context.Get(), &lookup, samples), S_OK);
    // At the same width the existing texture is rewritten: its pointer is unchanged and texel 3
    // reads the new 0.25.
    EXPECT_EQ(lookup.texture.Get(), first);
    EXPECT_EQ(ReadTexture1D(d3d, first, 1440)[3], 0.25f);

    const std::vector<float> shorter(720, 0.125f);
    // A new width of 720 replaces the texture with one 720 texels wide holding the new values.
    ASSERT_EQ(BriselUpdateMaxChromaLut(d3d.device.Get(), d3d.context.Get(), &lookup, shorter), S_OK);
    EXPECT_EQ(lookup.count, 720);
    D3D11_TEXTURE1D_DESC description{};
    lookup.texture->GetDesc(&description);
    EXPECT_EQ(description.Width, 720u);
    EXPECT_EQ(ReadTexture1D(d3d, lookup.texture.Get(), 720), shorter);
}

// Shaders simple enough for any HLSL compiler stand in for the wheel's pixel shader, so the
// pipeline's own steps (quad placement, constant upload, resource binding) run here too.
BriselWheelShaderCode StandInShaders() {
    // The vertex shader maps pixel positions to clip space using the width w and height h from the
    // first constant buffer: x / w x 2 - 1 and, with y flipped, 1 - y / h x 2. For example, x 10
    // of 64 gives -0.6875. The pixel shader paints every covered pixel opaque red.
    const char vertex[] =
        "cbuffer C : register(b0) { float w; float h; float p0; float p1; };"
        "struct I { float2 p : POSITION; float2 t : TEXCOORD0; };"
        "struct O { float4 p : SV_POSITION; float2 t : TEXCOORD0; };"
        "O main(I i) { O o; o.p = float4(i.p.x / w * 2.0 - 1.0, 1.0 - i.p.y / h * 2.0, 0.0, 1.0); o.t = i.t; return o; }";
    const char pixel[] = "float4 main(float4 p : SV_POSITION, float2 t : TEXCOORD0) : SV_TARGET { return float4(1.0, 0.0, 0.0, 1.0); }";
    BriselWheelShaderCode code;
    // If either shader fails to compile, the function returns empty code, which makes the test
    // skip.
    for (const auto& [source, target, out] :
         {std::tuple{vertex, "vs_4_0", &code.vertexShader}, std::tuple{pixel, "ps_4_0", &code.pixelShader}}) {
        ComPtr<ID3DBlob> blob;
        if (FAILED(::D3DCompile(source, std::strlen(source), nullptr, nullptr, nullptr, "main", target, 0, 0, &blob,
                                nullptr))) {
            return {};
        }
        const auto* bytes = static_cast<const std::uint8_t*>(blob->GetBufferPointer());
        out->assign(bytes, bytes + blob->GetBufferSize());
    }
    return code;
}

TEST(WheelPipeline, DrawsTheSquareOnlyAndBindsTheLookupTextureOnlyForTheDisc) {
    const BriselWheelShaderCode code = StandInShaders();
    if (code.pixelShader.empty()) GTEST_SKIP() << "no HLSL compiler for the stand-in shaders";
    D3DDevice d3d;
    BriselWheelPipeline pipeline;
    ASSERT_EQ(pipeline.Initialize(d3d.device.Get(), d3d.context.Get(), code), S_OK);
    D3D11_TEXTURE2D_DESC description{};
    description.Width = 64;
    description.Height = 48;
    description.MipLevels = description.ArraySize = 1;
    description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    description.SampleDesc.Count = 1;
    description.BindFlags = D3D11_BIND_RENDER_TARGET;
    ComPtr<ID3D11Texture2D> target;
    ASSERT_EQ(d3d.device->CreateTexture2D(&description, nullptr, &target), S_OK);
    const std::vector<float> samples(1440, 0.1f);

    // Degenerate squares and a disc without samples draw nothing.
    EXPECT_EQ(pipeline.DrawPicker(target.Get(), 64, 48, 10, 10, 10, 30, {}, samples), E_INVALIDARG);
    // The arguments are the target, its width and height, then the square's left, top, right and
    // bottom. So 10, 10, 10, 30 has no width and 10, 30, 30, 30 has no height. A zero target
    // width, or a disc with no samples, is refused as well.
    EXPECT_EQ(pipeline.DrawPicker(target.Get(), 64, 48, 10, 30, 30, 30, {}, samples), E_INVALIDARG);
    EXPECT_EQ(pipeline.DrawPicker(target.Get(), 0, 48, 10, 10, 30, 30, {}, samples), E_INVALIDARG);
    EXPECT_EQ(pipeline.DrawPicker(target.Get(), 64, 48, 10, 10, 30, 30, {}, {}), E_INVALIDARG);

    // The OKLCH disc binds a lookup view built from the samples. The HSV square draws with no
    // samples and leaves no lookup bound.
    BriselWheelPixelConstants disc = BriselMakeWheelPixelConstants(kBriselPickerProfileOklch, 0.0, 0.5, nullptr);
    ASSERT_EQ(pipeline.DrawPicker(target.Get(), 64, 48, 10, 8, 30, 28, disc, samples), S_OK);
    EXPECT_NE(pipeline.BoundLookupView(), nullptr);
    BriselWheelPixelConstants hsv = BriselMakeWheelPixelConstants(kBriselPickerProfileHsvSquare, 0.0, 0.5, nullptr);
    ASSERT_EQ(pipeline.DrawPicker(target.Get(), 64, 48, 10, 8, 30, 28, hsv, {}), S_OK);
    EXPECT_EQ(pipeline.BoundLookupView(), nullptr);

    // The target is read back through a staging copy. Rows are stepped by RowPitch, which may
    // exceed 64 x 4 bytes.
    description.Usage = D3D11_USAGE_STAGING;
    description.BindFlags = 0;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    ASSERT_EQ(d3d.device->CreateTexture2D(&description, nullptr, &staging), S_OK);
    d3d.context->CopyResource(staging.Get(), target.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(d3d.context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    int drawn = 0;
    for (int y = 0; y < 48; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch);
        for (int x = 0; x < 64; ++x) {
            // Only the square's pixels, x 10 to 29 and y 8 to 27, may be non-zero, which gives 20
            // x 20 = 400.
            const bool inside = x >= 10 && x < 30 && y >= 8 && y < 28;
            EXPECT_EQ(row[x] != 0, inside) << x << "," << y;
            drawn += row[x] != 0;
        }
    }
    d3d.context->Unmap(staging.Get(), 0);
    EXPECT_EQ(drawn, 400);
}

TEST(WheelShaders, TheEmbeddedSourcesAreTheShaderFiles) {
    EXPECT_NE(BriselColorWheelVertexShaderSource().find("VertexOutput main"), std::string_view::npos);
    EXPECT_NE(BriselColorWheelPixelShaderSource().find("float4 main(PixelInput input) : SV_TARGET"),
              std::string_view::npos);
    // Windows compiles the shaders. Only under Wine, whose compiler lacks much of the language, the
    // CPU renderer takes over, and the compiler's own messages say why.
    const BriselWheelShaderCompilation& compiled = BriselWheelShaders();
    if (!test::RunsUnderWine()) {
        EXPECT_EQ(compiled.result, S_OK) << compiled.diagnostics;
    }
    // A failed compile carries no pixel shader and some diagnostics. A successful one carries both
    // shaders.
    if (FAILED(compiled.result)) {
        EXPECT_TRUE(compiled.code.pixelShader.empty());
        EXPECT_FALSE(compiled.diagnostics.empty());
    } else {
        EXPECT_FALSE(compiled.code.vertexShader.empty());
        EXPECT_FALSE(compiled.code.pixelShader.empty());
    }
}

TEST(WheelShaders, AFailedCompileIsDescribedByItsResultAndTheCompilersMessages) {
    BriselWheelShaderCompilation failed;
    failed.result = E_FAIL;
    failed.diagnostics = "color_wheel_ps.hlsl(12,5): error X3004: undeclared identifier 'x'";
    // E_FAIL is written as hr=0x80004005, followed by a space and the compiler messages when there
    // are any.
    EXPECT_EQ(BriselDescribeWheelShaderFailure(failed),
              "hr=0x80004005 color_wheel_ps.hlsl(12,5): error X3004: undeclared identifier 'x'");
    failed.diagnostics.clear();
    EXPECT_EQ(BriselDescribeWheelShaderFailure(failed), "hr=0x80004005");
}

// Each profile in the list gets its own picker, on a surface 300 pixels wide per profile and 300
// high.
struct FieldCase {
    const char* name;
    std::vector<std::int32_t> profiles;
    BriselPickerColor color;
    bool hueOverride = false;
};

// Both helpers build a committed colour, from OKLCH or HSV, with the second argument left at its
// default.
BriselPickerColor Oklch(double l, double c, double h) { return BriselPickerColorFromOklch({l, c, h}, {}); }
BriselPickerColor Hsv(double h, double s, double v) { return BriselPickerColorFromHsv({h, s, v}, {}); }

// Drawn equals picked: every opaque field pixel inside the ring shows the colour a press at its
// centre commits, to one 8-bit step.
TEST(PickerGraphics, TheFieldShowsTheColourAPickThereCommits) {
    const FieldCase cases[] = {
        {"disc mid lightness", {kBriselPickerProfileOklch}, Oklch(0.62, 0.1, 40.0)},
        {"disc light", {kBriselPickerProfileOklch}, Oklch(0.93, 0.02, 250.0)},
        {"hsv shapes", {kBriselPickerProfileHsvSquare, kBriselPickerProfileHsvTriangle, kBriselPickerProfileHsvDiamond},
         Hsv(205.0, 0.6, 0.7)},
        // Only hues of about 264.05 to 264.21 have a gap in the boundary that a bridge fills.
        {"slice blue, with a bridge", {kBriselPickerProfileOklchChroma}, Oklch(0.45, 0.15, 264.13)},
        {"slice yellow", {kBriselPickerProfileOklchChroma}, Oklch(0.85, 0.12, 100.0)},
        {"slice red", {kBriselPickerProfileOklchChroma}, Oklch(0.6, 0.2, 25.0)},
    };
    for (const FieldCase& test : cases) {
        SCOPED_TRACE(test.name);
        const UINT width = static_cast<UINT>(300 * test.profiles.size());
        BriselPickerGraphics graphics;
        ASSERT_EQ(graphics.InitializeWith(Offscreen(width, 300)), S_OK);
        // Only the CPU renderer keeps the field in memory. Where the GPU draws the field, the
        // whole test is skipped.
        if (!graphics.UsesCpuColorField()) GTEST_SKIP() << "the shader draws here; its pixels are on the GPU";
        graphics.SetLayout({false, 600.0});
        graphics.SetProfiles(test.profiles);
        graphics.SetColor(test.color);
        ASSERT_EQ(graphics.RenderFrame(), S_OK);
        const std::vector<std::uint32_t>& field = graphics.ColorFieldPixels();
        ASSERT_EQ(field.size(), static_cast<size_t>(width) * 300);
        const BriselPickerLayout layout = graphics.State().ComputeLayout();
        int compared = 0;
        int worst = 0;
        // Every fifth pixel from 2 is tested at its centre. Only fully opaque field pixels are
        // compared. Pixels within one pixel of the ring's inner edge, or beyond it, are left out.
        for (UINT y = 2; y < 300; y += 5) {
            for (UINT x = 2; x < width; x += 5) {
                const std::uint32_t pixel = field[static_cast<size_t>(y) * width + x];
                if ((pixel >> 24) != 255) continue;
                const int picker = layout.PickerAt(x + 0.5, y + 0.5);
                // Every opaque field pixel must fall inside some picker.
                ASSERT_GE(picker, 0);
                const BriselHsvRingGeometry ring(layout.pickers[picker].x, layout.pickers[picker].y,
                                                 layout.pickers[picker].radius);
                const double dx = x + 0.5 - ring.cx, dy = y + 0.5 - ring.cy;
                if (std::sqrt(dx * dx + dy * dy) >= ring.innerRadius - 1.0) continue;  // the rings pick a hue
                // The case colour is set again before each pick, so every pick starts from the
                // same colour.
                graphics.SetColor(test.color);
                BriselPickerColor picked;
                // A pick that does not return S_OK is not compared.
                if (graphics.PickAt(x + 0.5, y + 0.5, false, nullptr, &picked) != S_OK) continue;
                const BriselRgb8 committed = BriselPickerColorToRgb8(picked);
                const BriselRgb8 drawn = Unpremultiplied(pixel);
                // The largest channel difference, in 8-bit steps, must be at most 1. The worst one
                // per case is stored as a test property.
                const int difference = (std::max)({std::abs(committed.r - drawn.r), std::abs(committed.g - drawn.g),
                                                   std::abs(committed.b - drawn.b)});
                worst = (std::max)(worst, difference);
                EXPECT_LE(difference, 1) << "at " << x << "," << y << " drawn " << drawn.r << " " << drawn.g << " "
                                         << drawn.b << " committed " << committed.r << " " << committed.g << " "
                                         << committed.b;
                ++compared;
            }
        }
        // At least 150 points must be compared per picker, so the check cannot pass on an almost
        // empty field.
        EXPECT_GT(compared, 150 * static_cast<int>(test.profiles.size()));
        RecordProperty(test.name, worst);
    }
}

// Full frames redraw the field, while feedback frames redraw only the overlay. The two RenderFrame
// calls count as two full frames and the one RenderFeedback as one overlay frame, as the closing
// checks expect.
TEST(PickerGraphics, OnlyLightnessHueOrSliceChangesRedrawTheField) {
    BriselPickerGraphics graphics;
    ASSERT_EQ(graphics.InitializeWith(Offscreen(648, 648)), S_OK);
    graphics.SetProfiles({kBriselPickerProfileOklch});
    graphics.SetColor(Oklch(0.6, 0.1, 30.0));
    EXPECT_TRUE(graphics.NeedsFullRender());
    ASSERT_EQ(graphics.RenderFrame(), S_OK);
    EXPECT_FALSE(graphics.NeedsFullRender());
    // A drag across the disc keeps the lightness: the overlay alone follows it.
    BriselPickerColor picked;
    ASSERT_EQ(graphics.PickAt(400, 300, false, nullptr, &picked), S_OK);
    graphics.SetColor(picked);
    EXPECT_FALSE(graphics.NeedsFullRender());
    ASSERT_EQ(graphics.RenderFeedback(), S_OK);
    // A lightness step redraws the disc.
    BriselPickerColor stepped;
    ASSERT_EQ(graphics.StepWheel(kBriselWheelStepLightness, 5.0, nullptr, &stepped), S_OK);
    graphics.SetColor(stepped);
    EXPECT_TRUE(graphics.NeedsFullRender());

    // On the HSV square, a saturation change keeps the drawn field, but a hue change of 10 degrees
    // needs a full render.
    graphics.SetProfiles({kBriselPickerProfileHsvSquare});
    ASSERT_EQ(graphics.RenderFrame(), S_OK);
    BriselPickerColor moved = graphics.GetColor();
    moved.hsvS = 0.3;
    graphics.SetColor(moved);
    EXPECT_FALSE(graphics.NeedsFullRender());
    moved.hsvH += 10.0;
    graphics.SetColor(moved);
    EXPECT_TRUE(graphics.NeedsFullRender());
    EXPECT_EQ(graphics.FullFrames(), 2u);
    EXPECT_EQ(graphics.OverlayFrames(), 1u);
}

// A 0 x 0 presenter is made 1 x 1, and a resize to 0 x 1 keeps the width at 1. Frames still render
// at that size.
TEST(PickerGraphics, ACollapsedClientAreaStillGetsOnePixel) {
    BriselPickerGraphics graphics;
    ASSERT_EQ(graphics.InitializeWith(Offscreen(0, 0)), S_OK);
    EXPECT_EQ(graphics.Presenter()->Width(), 1u);
    EXPECT_EQ(graphics.Presenter()->Height(), 1u);
    graphics.SetColor(Oklch(0.5, 0.1, 0.0));
    EXPECT_EQ(graphics.RenderFrame(), S_OK);
    ASSERT_EQ(graphics.Resize(300, 300), S_OK);
    ASSERT_EQ(graphics.Resize(0, 1), S_OK);
    EXPECT_EQ(graphics.Presenter()->Width(), 1u);
    EXPECT_EQ(graphics.RenderFrame(), S_OK);
}

// Reads the whole presented frame and returns the pixel nearest (x, y), with the presenter width
// as the row stride.
std::uint32_t FramePixel(const BriselPickerGraphics& graphics, double x, double y) {
    std::vector<std::uint32_t> pixels;
    EXPECT_EQ(graphics.Presenter()->ReadFramePixels(&pixels), S_OK);
    return pixels[static_cast<size_t>(std::lround(y)) * graphics.Presenter()->Width() + static_cast<size_t>(std::lround(x))];
}

TEST(PickerGraphics, BlockedHidesTheColourRingAndMarkersAndAStatusShowsTheBadge) {
    BriselPickerGraphics graphics;
    ASSERT_EQ(graphics.InitializeWith(Offscreen(648, 648)), S_OK);
    graphics.SetLayout({false, 600.0});
    graphics.SetProfiles({kBriselPickerProfileOklch});
    const BriselPickerColor color = Oklch(0.6, 0.15, 140.0);
    graphics.SetColor(color);
    ASSERT_EQ(graphics.RenderFrame(), S_OK);
    const BriselPickerLayout layout = graphics.State().ComputeLayout();
    // Offsets are measured in units u of radius / 116. The pixel 127.333 u above the centre must
    // show the colour to within one step.
    const double u = layout.pickers[0].radius / 116.0;
    const double band_y = layout.pickers[0].y - 127.333 * u;  // the band straight above the centre
    const BriselRgb8 band = Unpremultiplied(FramePixel(graphics, layout.pickers[0].x, band_y));
    const BriselRgb8 expected = BriselPickerColorToRgb8(color);
    EXPECT_NEAR(band.r, expected.r, 1);
    EXPECT_NEAR(band.g, expected.g, 1);
    EXPECT_NEAR(band.b, expected.b, 1);
    // The badge point lies 0.55 radius to the right of the centre and 0.55 radius above it.
    const double badge_x = layout.pickers[0].x + 0.55 * layout.pickers[0].radius;
    const double badge_y = layout.pickers[0].y - 0.55 * layout.pickers[0].radius;

    graphics.SetBlocked(true);
    ASSERT_EQ(graphics.RenderFeedback(), S_OK);
    // When blocked, the band pixel becomes fully transparent.
    EXPECT_EQ(FramePixel(graphics, layout.pickers[0].x, band_y) >> 24, 0u);
    const std::uint32_t field_at_badge = FramePixel(graphics, badge_x, badge_y);
    // With no status text, the frame at the badge point equals the colour field there, indexed
    // with width 648. When the GPU draws the field, ColorFieldPixels is empty and the pixel is
    // compared with itself.
    EXPECT_EQ(FramePixel(graphics, badge_x, badge_y), graphics.ColorFieldPixels().empty()
                                                          ? field_at_badge
                                                          : graphics.ColorFieldPixels()[static_cast<size_t>(std::lround(badge_y)) * 648 +
                                                                                        static_cast<size_t>(std::lround(badge_x))]);

    graphics.SetStatusTextShown(true);
    ASSERT_EQ(graphics.RenderFeedback(), S_OK);
    // Beside the exclamation bar, inside the amber disc of radius 9 at scale 1.
    const BriselRgb8 badge = Unpremultiplied(FramePixel(graphics, badge_x + 5.0, badge_y));
    EXPECT_EQ(badge.r, 255);
    EXPECT_NEAR(badge.g, 181, 2);
    EXPECT_NEAR(badge.b, 77, 2);
}

// The overlay's markers sit where the colour puts them. Each colour is picked at a known point (the
// ring first, for a hue, then the shape), so a marker drawn anywhere but where that pick commits its
// colour is missed: a dot outline that is not there, a ring marker off its hue.
TEST(PickerGraphics, MarkersStandWhereTheColourIsPicked) {
    // The outline is either white, or it inverts a light colour and so reads dark.
    enum Outline { kWhiteOutline, kInvertedOutline };
    struct MarkerCase {
        const char* name;
        std::int32_t profile;
        BriselPickerColor start;
        double ringAngle;  // degrees clockwise from the top; NaN: no ring pick, no ring marker
        double dotX, dotY;  // in picker radii from the centre; NaN x: the slice's (L 0.5, C 0.04)
        Outline outline;
    };
    // NaN marks a case with no ring pick. In dotX, it places the dot in the chroma slice square
    // instead.
    const double none = std::numeric_limits<double>::quiet_NaN();
    const MarkerCase cases[] = {
        {"disc", kBriselPickerProfileOklch, Oklch(0.6, 0.05, 140.0), none, 0.25, -0.15, kWhiteOutline},
        {"disc, a very light colour", kBriselPickerProfileOklch, Oklch(0.95, 0.02, 100.0), none, 0.08, 0.06,
         kInvertedOutline},
        {"hsv square", kBriselPickerProfileHsvSquare, Hsv(40.0, 0.5, 0.6), 200.0, 0.15, 0.1, kWhiteOutline},
        {"hsv triangle", kBriselPickerProfileHsvTriangle, Hsv(40.0, 0.5, 0.6), 100.0, 0.05, 0.05, kWhiteOutline},
        {"hsv diamond", kBriselPickerProfileHsvDiamond, Hsv(40.0, 0.5, 0.6), 300.0, 0.1, -0.1, kWhiteOutline},
        {"chroma slice", kBriselPickerProfileOklchChroma, Oklch(0.6, 0.1, 140.0), 30.0, none, 0.0, kWhiteOutline},
    };
    for (const MarkerCase& test : cases) {
        SCOPED_TRACE(test.name);
        BriselPickerGraphics graphics;
        ASSERT_EQ(graphics.InitializeWith(Offscreen(648, 648)), S_OK);
        graphics.SetLayout({false, 600.0});
        graphics.SetProfiles({test.profile});
        graphics.SetColor(test.start);
        // Positions come from the layout for the start colour, before any pick.
        const BriselPickerLayout::Picker picker = graphics.State().ComputeLayout().pickers[0];
        const BriselHsvRingGeometry ring(picker.x, picker.y, picker.radius);
        const double u = picker.radius / 116.0;
        // An ASSERT inside the lambda only leaves the lambda, so each call is wrapped in
        // ASSERT_NO_FATAL_FAILURE to stop the case. Each pick is committed with SetColor, so the
        // shape pick sees the hue the ring pick set.
        const auto pick = [&graphics](BriselPointD at) {
            BriselPickerColor picked;
            ASSERT_EQ(graphics.PickAt(at.x, at.y, false, nullptr, &picked), S_OK) << at.x << "," << at.y;
            graphics.SetColor(picked);
        };
        const bool ringMarker = !std::isnan(test.ringAngle);
        BriselPointD ringPoint{};
        if (ringMarker) {
            const double a = test.ringAngle * kBriselPi / 180.0;
            // The angle is measured clockwise from the top: x grows with its sine and y shrinks
            // with its cosine. At 90 degrees the point lands one marker radius to the right of the
            // centre.
            ringPoint = {picker.x + std::sin(a) * ring.MarkerRadius(), picker.y - std::cos(a) * ring.MarkerRadius()};
            ASSERT_NO_FATAL_FAILURE(pick(ringPoint));
        }
        BriselPointD dot{picker.x + test.dotX * picker.radius, picker.y + test.dotY * picker.radius};
        if (std::isnan(test.dotX)) {
            // The slice case picks 10 percent across the square and halfway down it.
            const BriselSliceSquare square(picker.x, picker.y, picker.radius);
            dot = {square.left + 0.1 * square.side, square.top + 0.5 * square.side};
        }
        ASSERT_NO_FATAL_FAILURE(pick(dot));
        // The colour after both picks is the one the markers must show.
        const BriselPickerColor color = graphics.GetColor();
        ASSERT_EQ(graphics.RenderFrame(), S_OK);

        std::vector<std::uint32_t> pixels;
        ASSERT_EQ(graphics.Presenter()->ReadFramePixels(&pixels), S_OK);
        const auto at = [&](BriselPointD centre, double dx, double dy) {
            // Flooring picks the pixel that contains the point. The row stride is the surface
            // width, 648.
            const auto x = static_cast<size_t>(std::floor(centre.x + dx));
            const auto y = static_cast<size_t>(std::floor(centre.y + dy));
            return Unpremultiplied(pixels[y * 648 + x]);
        };
        // Over the radial steps from..to around a centre, in four directions: the lightest pixel's
        // darkest channel and the darkest pixel's lightest channel.
        const auto scan = [&](BriselPointD centre, double from, double to, int* lightest, int* darkest) {
            *lightest = 0;
            *darkest = 255;
            // Steps of 0.25 along +x, -x, +y and -y from the centre. A lightest value near 255
            // means some pixel is white, and a darkest value near 0 means some pixel is black.
            for (const auto& [ux, uy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                for (double r = from; r <= to; r += 0.25) {
                    const BriselRgb8 p = at(centre, ux * r, uy * r);
                    *lightest = (std::max)(*lightest, (std::min)({p.r, p.g, p.b}));
                    *darkest = (std::min)(*darkest, (std::max)({p.r, p.g, p.b}));
                }
            }
        };

        // The dot: the colour inside, its outline at 2.5 units (white, or the inverse of a light colour).
        const BriselRgb8 expected = BriselPickerColorToRgb8(color);
        // The pixel under the dot's centre must show the committed colour within 3 steps.
        const BriselRgb8 inside = at(dot, 0.0, 0.0);
        EXPECT_NEAR(inside.r, expected.r, 3);
        EXPECT_NEAR(inside.g, expected.g, 3);
        EXPECT_NEAR(inside.b, expected.b, 3);
        int lightest = 0;
        int darkest = 0;
        // The band from 2.2 u to 2.8 u brackets the outline at 2.5 u. A white outline needs a
        // pixel whose darkest channel is at least 225. An inverted one needs a pixel whose
        // brightest channel is at most 40.
        scan(dot, 2.2 * u, 2.8 * u, &lightest, &darkest);
        if (test.outline == kWhiteOutline) {
            EXPECT_GE(lightest, 225) << "no white dot outline";
        } else {
            EXPECT_LE(darkest, 40) << "no inverted dot outline";
        }
        if (!ringMarker) continue;
        // The ring marker, d = 16.5 units across: a black circle of radius d / 2 - 1 around a white one of d / 2 - 3.
        const double d = 16.5 * u;
        // Each band runs from half a pixel inside a circle to half a pixel outside it. At u = 1, d
        // / 2 is 8.25, so the black band is 6.75 to 7.75 and the white band is 4.75 to 5.75.
        scan(ringPoint, d / 2 - 1.5, d / 2 - 0.5, &lightest, &darkest);
        EXPECT_LE(darkest, 40) << "no black ring marker";
        scan(ringPoint, d / 2 - 3.5, d / 2 - 2.5, &lightest, &darkest);
        EXPECT_GE(lightest, 215) << "no white ring marker";
    }
}

}  // namespace
}  // namespace brisel
