/*
 * Checks the HUD icon set end to end: the descriptor table, sets built from the generated
 * Resources folder or with no installation, their logging, and the cropping and fitting helpers.
 * It also checks drawing through the Direct2D bitmap cache and through GDI+. The renderer and both
 * sets are function-local statics, built by whichever test first asks for them and then shared by
 * every later test, so test order never changes what they hold. The drawing tests make their own
 * WARP device and a cleared 40 x 20 target, draw one icon, then read the pixels back.
 */
#include "native/photoshop_icons/hud_icons.h"

#include "native/app/runtime_diagnostics_log.h"
#include "native/photoshop_icons/hud_icon_renderer.h"
#include "native/photoshop_icons/svg_rasterizer.h"
#include "tests/photoshop_icons/icon_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <d3d11.h>

#include <set>
#include <stdexcept>

namespace brisel::photoshop_icons {
namespace {

// The Resources folder beside the test executable.
std::filesystem::path GeneratedResources() {
    return std::filesystem::path(brisel::test::ExecutableFolder()) / L"Resources";
}

// Renderers and sets are made once: each new renderer costs seconds of device set-up under Wine.
HudIconRenderer& SharedRenderer() {
    // Built on first call; the installation set and the missing-folder test both compose with this
    // one renderer.
    static HudIconRenderer renderer;
    return renderer;
}

const HudIcons& GeneratedSet() {
    // Built lazily, on the first test that needs it, from the generated folder through the shared
    // renderer.
    static const HudIcons icons(GeneratedResources(), SharedRenderer());
    return icons;
}

const HudIcons& StandaloneSet() {
    // A null process handle means no installation to resolve, so every row that is not built in
    // falls back.
    static const std::unique_ptr<HudIcons> icons = BriselCreateHudIcons(nullptr);
    return *icons;
}

// Rows are keyed by kind and id. A row is built in exactly when its icon name starts with
// ../../assets/, and then it carries SVG text. Every other row has no SVG text and names pack 1, 2
// or 3.
TEST(HudIcons, DescriptorTableHoldsUniqueRows) {
    const auto& rows = HudIconDescriptors();
    ASSERT_EQ(rows.size(), kHudIconCount);
    std::set<std::pair<std::string_view, std::string_view>> keys;
    std::size_t builtin = 0;
    for (const HudIconDescriptor& row : rows) {
        EXPECT_TRUE(keys.insert({row.kind, row.id}).second) << row.id;
        EXPECT_TRUE(row.kind == "tool" || row.kind == "command");
        if (row.icon_name.starts_with("../../assets/")) {
            ++builtin;
            EXPECT_FALSE(row.builtin_svg.empty()) << row.icon_name;
        } else {
            EXPECT_TRUE(row.builtin_svg.empty());
            EXPECT_TRUE(row.pack >= 1 && row.pack <= 3) << row.id;
        }
    }
    EXPECT_EQ(builtin, 8u);
}

TEST(HudIcons, MapsEveryRowFromTheInstallation) {
    const HudIcons& icons = GeneratedSet();
    ASSERT_EQ(icons.Entries().size(), kHudIconCount);
    for (const HudIcon& icon : icons.Entries()) {
        EXPECT_TRUE(icon.error.empty()) << icon.error;
        EXPECT_GT(icon.width, 0u);
        EXPECT_LE(std::max(icon.width, icon.height), kHudIconComposeSize);
        ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(icon.width) * icon.height * 4);
        // Cropped: the first and last rows both hold a visible pixel.
        bool first = false, last = false;
        for (std::uint32_t x = 0; x < icon.width; ++x) {
            // Byte 3 of each 4-byte pixel is alpha. The last row starts at (height - 1) * width
            // pixels.
            first = first || icon.pixels[x * 4 + 3] != 0;
            last = last || icon.pixels[((icon.height - 1) * icon.width + x) * 4 + 3] != 0;
        }
        EXPECT_TRUE(first && last) << icon.id;
    }
    // A tinted row is a light grey silhouette: every colour byte is 240/255 of its alpha.
    const HudIcon* brush = icons.Find("tool", "paintbrushTool");
    ASSERT_NE(brush, nullptr);
    EXPECT_TRUE(brush->tintable);
    for (std::size_t i = 0; i < brush->pixels.size(); i += 4) {
        // Rounded division: an alpha of 128 gives (240 * 128 + 127) / 255 = 120.
        ASSERT_EQ(brush->pixels[i], (240u * brush->pixels[i + 3] + 127) / 255);
    }
    // Find matches on kind as well as id, so a tool id looked up as a command gives null.
    EXPECT_EQ(icons.Find("command", "paintbrushTool"), nullptr);
    EXPECT_EQ(icons.Find("tool", "noSuchTool"), nullptr);
}

// The three sample commands must differ from each other and from the plain tool, so each badge
// must change the pixels.
TEST(HudIcons, EyedropperCommandsDifferOnlyInTheirBadge) {
    const HudIcons& icons = GeneratedSet();
    const HudIcon* current = icons.Find("command", "photoshop.eyedropper.sample.currentLayer");
    const HudIcon* all = icons.Find("command", "photoshop.eyedropper.sample.allLayers");
    const HudIcon* below = icons.Find("command", "photoshop.eyedropper.sample.currentAndBelow");
    const HudIcon* tool = icons.Find("tool", "eyedropperTool");
    ASSERT_TRUE(current && all && below && tool);
    EXPECT_NE(current->pixels, all->pixels);
    EXPECT_NE(current->pixels, below->pixels);
    EXPECT_NE(all->pixels, below->pixels);
    EXPECT_NE(current->pixels, tool->pixels);
}

// Both sets fail the same rows for different reasons. An empty folder has no icon file to open,
// and the standalone set has no process handle. The 8 built-in rows load in both.
TEST(HudIcons, MissingInstallationGivesFallbacksWithErrors) {
    brisel::test::ScratchFolder empty(L"icons-missing");
    const HudIcons missing_folder(std::filesystem::path(empty.Path()), SharedRenderer());
    const HudIcons* sets[] = {&missing_folder, &StandaloneSet()};
    const std::string reasons[] = {"Cannot open Photoshop icon file: ", "Photoshop process handle is required"};
    for (int which = 0; which < 2; ++which) {
        const HudIcons& icons = *sets[which];
        ASSERT_EQ(icons.Entries().size(), kHudIconCount);
        const HudIcon* fallback = nullptr;
        std::size_t good = 0;
        for (std::size_t row = 0; row < kHudIconCount; ++row) {
            const HudIcon& icon = icons.Entries()[row];
            const HudIconDescriptor& descriptor = HudIconDescriptors()[row];
            if (!descriptor.builtin_svg.empty()) {
                EXPECT_TRUE(icon.error.empty()) << icon.error;
                ++good;
                continue;
            }
            // The error is this prefix followed by the reason; rfind(..., 0) == 0 tests that it
            // starts with it.
            const std::string prefix = "HUD icon " + std::string(descriptor.id) + " / " + std::string(descriptor.icon_name) + ": ";
            EXPECT_EQ(icon.error.rfind(prefix + reasons[which], 0), 0u) << icon.error;
            EXPECT_FALSE(icon.tintable);
            if (fallback == nullptr) fallback = &icon;
            // Every failed row shares the same fallback pixels, compared with the first failed
            // row.
            EXPECT_EQ(icon.pixels, fallback->pixels);
        }
        EXPECT_EQ(good, 8u);
        // The warning triangle: an amber outline around a dark inside.
        ASSERT_NE(fallback, nullptr);
        bool amber = false, dark = false;
        for (std::size_t i = 0; i < fallback->pixels.size(); i += 4) {
            const std::uint8_t* p = &fallback->pixels[i];
            // Bytes are in B, G, R, A order. The test needs at least one fully opaque pixel of
            // each of the two colours.
            amber = amber || (p[0] == 0x59 && p[1] == 0xbd && p[2] == 0xff && p[3] == 255);
            dark = dark || (p[0] == 0x33 && p[1] == 0x33 && p[2] == 0x33 && p[3] == 255);
        }
        EXPECT_TRUE(amber && dark);
    }
}

TEST(HudIcons, FactoryResolvesTheHostInstallation) {
    // Not a Photoshop process: the folder cannot be resolved, and the set is built without an index.
    brisel::ScopedHandle self(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ::GetCurrentProcessId()));
    ASSERT_TRUE(self);
    const std::unique_ptr<HudIcons> icons = BriselCreateHudIcons(self.Get());
    ASSERT_EQ(icons->Entries().size(), kHudIconCount);
    EXPECT_NE(icons->Entries()[0].error.find("Process executable is not Photoshop.exe"), std::string::npos);
}

TEST(HudIcons, LogsErrorsAndTheMappedCount) {
    brisel::test::ScratchFolder folder(L"icons-log");
    const std::wstring path = folder.Join(L"runtime.log");
    {
        // Scoped so the log object is destroyed before the file is read back.
        BriselRuntimeDiagnosticsLog log(path);
        BriselLogHudIcons(StandaloneSet(), log);
    }
    std::string text;
    ASSERT_TRUE(brisel::test::ReadFileBytes(path, &text));
    std::size_t errors = 0, loaded = 0;
    for (const std::string& line : brisel::test::SplitLines(text)) {
        if (line.find("\"event\":\"photoshop.icon.error\"") != std::string::npos) ++errors;
        if (line.find("\"event\":\"photoshop.icons.loaded\"") != std::string::npos) {
            ++loaded;
            EXPECT_NE(line.find("\"detail\":\"mapped=97\""), std::string::npos) << line;
        }
    }
    // 97 rows less the 8 built in gives 89 errors.
    EXPECT_EQ(errors, kHudIconCount - 8);
    EXPECT_EQ(loaded, 1u);
}

TEST(HudIcons, CropKeepsTheVisibleRectangle) {
    // A 4 x 3 transparent bitmap with visible pixels at (1,1) (alpha 7) and (2,2) (blue and alpha
    // 9). The visible rectangle is x 1..2 and y 1..2, so 2 x 2. Byte 3 is alpha of the old (1,1),
    // and byte 12 is the blue of the old (2,2).
    IconBitmap bitmap{4, 3, std::vector<std::uint8_t>(4 * 3 * 4, 0)};
    bitmap.pixels[(1 * 4 + 1) * 4 + 3] = 7;
    bitmap.pixels[(2 * 4 + 2) * 4 + 0] = 9;
    bitmap.pixels[(2 * 4 + 2) * 4 + 3] = 9;
    const IconBitmap cropped = CropToVisiblePixels(bitmap);
    EXPECT_EQ(cropped.width, 2u);
    EXPECT_EQ(cropped.height, 2u);
    EXPECT_EQ(cropped.pixels[3], 7);
    EXPECT_EQ(cropped.pixels[12], 9);
    // An all-transparent bitmap and an empty one both throw instead of giving a zero-sized result.
    EXPECT_THROW(CropToVisiblePixels(IconBitmap{2, 2, std::vector<std::uint8_t>(16, 0)}), std::runtime_error);
    EXPECT_THROW(CropToVisiblePixels(IconBitmap{}), std::runtime_error);
}

TEST(HudIcons, FitKeepsTheAspectCentred) {
    // A 10 x 10 icon in a 40 x 20 box is height-limited to 20 x 20 and centred: left (40 - 20) / 2
    // = 10.
    const D2D1_RECT_F wide = FitHudIcon(10, 10, D2D1::RectF(0, 0, 40, 20));
    EXPECT_FLOAT_EQ(wide.left, 10);
    EXPECT_FLOAT_EQ(wide.right, 30);
    EXPECT_FLOAT_EQ(wide.top, 0);
    EXPECT_FLOAT_EQ(wide.bottom, 20);
    // A 20 x 10 icon in a 10 x 10 box is width-limited to scale 0.5, so 10 x 5, centred at top (10
    // - 5) / 2 = 2.5.
    const D2D1_RECT_F tall = FitHudIcon(20, 10, D2D1::RectF(0, 0, 10, 10));
    EXPECT_FLOAT_EQ(tall.top, 2.5f);
    EXPECT_FLOAT_EQ(tall.bottom, 7.5f);
}

class HudIconDrawingTest : public ::testing::Test {
protected:
    // The D3D device needs BGRA support to back a Direct2D device. An assertion failing here ends
    // the test before its body runs.
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(::D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                                                     reinterpret_cast<void**>(factory_.GetAddressOf())));
        ASSERT_HRESULT_SUCCEEDED(::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr,
                                                     D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, D3D11_SDK_VERSION,
                                                     &d3d_, nullptr, nullptr));
        ComPtr<IDXGIDevice> dxgi;
        ASSERT_HRESULT_SUCCEEDED(d3d_.As(&dxgi));
        ASSERT_HRESULT_SUCCEEDED(factory_->CreateDevice(dxgi.Get(), &device_));
        ASSERT_HRESULT_SUCCEEDED(device_->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &context_));
        CreateTargetBitmap(context_.Get(), 40, 20, "target", &target_);
    }

    // Draws one icon into a cleared 40 x 20 target and reads it back.
    IconBitmap DrawIcon(HudIconBitmapCache& cache, std::string_view kind, std::string_view id, float opacity,
                        ID2D1Brush* brush, HRESULT* result) {
        // The target is bound only for this draw and unbound afterwards, before it is read back.
        context_->SetTarget(target_.Get());
        context_->BeginDraw();
        context_->Clear(D2D1::ColorF(0, 0, 0, 0));
        *result = cache.Draw(context_.Get(), kind, id, D2D1::RectF(0, 0, 40, 20), opacity, brush);
        EXPECT_HRESULT_SUCCEEDED(context_->EndDraw());
        context_->SetTarget(nullptr);
        return ReadBackBitmap(context_.Get(), target_.Get(), 40, 20);
    }

    ComPtr<ID2D1Factory1> factory_;
    ComPtr<ID3D11Device> d3d_;
    ComPtr<ID2D1Device> device_;
    ComPtr<ID2D1DeviceContext> context_;
    ComPtr<ID2D1Bitmap1> target_;
};

// Scans columns [from_x, to_x) over every row for a non-zero alpha.
bool AnyVisible(const IconBitmap& bitmap, std::uint32_t from_x, std::uint32_t to_x) {
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
        for (std::uint32_t x = from_x; x < to_x; ++x) {
            if (test::PixelAt(bitmap, x, y)[3] != 0) return true;
        }
    }
    return false;
}

TEST_F(HudIconDrawingTest, CacheDrawsBoundIconsFittedAndTinted) {
    HudIconBitmapCache cache;
    HRESULT result = E_FAIL;
    DrawIcon(cache, "tool", "paintbrushTool", 1, nullptr, &result);
    // With no set bound, or no match for the kind and id, Draw returns S_FALSE. A null context
    // gives E_INVALIDARG.
    EXPECT_EQ(result, S_FALSE);  // nothing bound
    cache.Bind(&GeneratedSet());
    DrawIcon(cache, "command", "paintbrushTool", 1, nullptr, &result);
    EXPECT_EQ(result, S_FALSE);
    EXPECT_EQ(cache.Draw(nullptr, "tool", "paintbrushTool", D2D1::RectF(0, 0, 1, 1), 1, nullptr), E_INVALIDARG);

    // The square-ish proof-colours icon sits centred at full height: nothing left of x = 9.
    const IconBitmap plain = DrawIcon(cache, "command", "photoshop.proof.toggleColors", 1, nullptr, &result);
    EXPECT_EQ(result, S_OK);
    // Columns 9 and 30 are left unchecked so the fitted icon's antialiased edges may land there.
    EXPECT_FALSE(AnyVisible(plain, 0, 9));
    EXPECT_TRUE(AnyVisible(plain, 10, 30));
    EXPECT_FALSE(AnyVisible(plain, 31, 40));

    // With a brush a tintable icon takes the brush colour and the product of both opacities.
    ComPtr<ID2D1SolidColorBrush> red;
    ASSERT_HRESULT_SUCCEEDED(context_->CreateSolidColorBrush(D2D1::ColorF(1, 0, 0, 1), &red));
    // Brush opacity 0.5 times draw opacity 0.5 gives 255 * 0.25, about 64 at most. Afterwards the
    // brush must still read 0.5.
    red->SetOpacity(0.5f);
    const IconBitmap tinted = DrawIcon(cache, "command", "photoshop.proof.toggleColors", 0.5f, red.Get(), &result);
    EXPECT_EQ(result, S_OK);
    EXPECT_FLOAT_EQ(red->GetOpacity(), 0.5f);
    std::uint8_t strongest = 0;
    for (std::size_t i = 0; i < tinted.pixels.size(); i += 4) {
        // A pure red tint leaves blue and green at zero even in premultiplied pixels.
        EXPECT_EQ(tinted.pixels[i], 0);      // no blue
        EXPECT_EQ(tinted.pixels[i + 1], 0);  // no green
        strongest = std::max(strongest, tinted.pixels[i + 3]);
    }
    EXPECT_NEAR(strongest, 64, 2);  // 255 * 0.5 * 0.5

    // Unbinding returns the cache to the S_FALSE state.
    cache.Bind(nullptr);
    DrawIcon(cache, "command", "photoshop.proof.toggleColors", 1, nullptr, &result);
    EXPECT_EQ(result, S_FALSE);
}

TEST(HudIcons, DrawsWithGdiplus) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    {
        // The bitmap and graphics sit in their own scope so they are destroyed before
        // GdiplusShutdown.
        Gdiplus::Bitmap target(40, 20, PixelFormat32bppPARGB);
        Gdiplus::Graphics graphics(&target);
        graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
        EXPECT_EQ(GeneratedSet().DrawGdiplus(&graphics, "tool", "nothing", Gdiplus::Rect(0, 0, 40, 20)), S_FALSE);
        EXPECT_EQ(GeneratedSet().DrawGdiplus(&graphics, "command", "photoshop.proof.toggleColors", Gdiplus::Rect(0, 0, 40, 20)),
                  S_OK);
        Gdiplus::Color left, centre;
        // x = 5 lies left of the centred icon and x = 11 lies inside it.
        target.GetPixel(5, 10, &left);
        target.GetPixel(11, 10, &centre);
        EXPECT_EQ(left.GetA(), 0);
        EXPECT_GT(centre.GetA(), 200);
    }
    Gdiplus::GdiplusShutdown(token);
}

}  // namespace
}  // namespace brisel::photoshop_icons
