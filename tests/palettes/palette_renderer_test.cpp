#include "native/palettes/palette_renderer.h"

#include "native/app/hud_presenter.h"
#include "native/app/text_conversion.h"
#include "tests/palettes/palette_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisel {
namespace {

using test::FramePixels;
using test::PixelNear;

// Where nothing is drawn the layered fallback keeps alpha 1, so the window region takes presses there.
constexpr std::uint32_t kTransparent = 0x01000000;
constexpr std::uint32_t kSlotGrey = 0xF2858585;  // #8C8C8C at 0.95, premultiplied
constexpr std::uint32_t kHighlight = 0xFFFFB219;

class PaletteRendererTest : public testing::Test {
protected:
    void SetUp() override {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        std::unique_ptr<BriselHudPresenter> presenter = BriselMakeLayeredHudPresenter();
        ASSERT_EQ(presenter->Create(nullptr, 550, 550), S_OK);
        ASSERT_EQ(renderer_.AttachWith(std::move(presenter)), S_OK);
        ASSERT_TRUE(renderer_.IsReady());
        for (int i = 0; i < kBriselPaletteSlotCount; ++i) frame_.slots[i].index = i;
    }
    void TearDown() override {
        renderer_.Shutdown();
        ::CoUninitialize();
    }

    FramePixels Draw(double dragX = std::numeric_limits<double>::quiet_NaN(),
                     double dragY = std::numeric_limits<double>::quiet_NaN()) {
        FramePixels frame;
        const HRESULT hr = renderer_.Render(frame_, BriselComputePaletteLayout(550, 550), dragX, dragY);
        EXPECT_EQ(hr, S_OK);
        frame.width = renderer_.Presenter()->Width();
        frame.height = renderer_.Presenter()->Height();
        EXPECT_EQ(renderer_.Presenter()->ReadFramePixels(&frame.pixels), S_OK);
        return frame;
    }

    static std::pair<int, int> Centre(int slot) {
        const BriselPalettePoint& p = BriselPaletteSlotCenters()[slot];
        return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
    }

    BriselPaletteRenderer renderer_;
    BriselPaletteFrame frame_;
};

TEST(PaletteRendererLifecycle, RenderBeforeAttachFails) {
    BriselPaletteRenderer renderer;
    EXPECT_FALSE(renderer.IsReady());
    EXPECT_EQ(renderer.Render(BriselPaletteFrame{}, BriselComputePaletteLayout(550, 550), 0, 0), E_FAIL);
    EXPECT_EQ(renderer.Resize(10, 10), E_FAIL);
    EXPECT_EQ(renderer.Attach(nullptr), E_INVALIDARG);
}

TEST_F(PaletteRendererTest, RingCentreAndBackground) {
    const FramePixels pixels = Draw();
    EXPECT_TRUE(PixelNear(pixels.At(5, 5), kTransparent, 0));
    EXPECT_TRUE(PixelNear(pixels.At(275, 146), 0xFF333333, 2));  // ring band, top
    EXPECT_TRUE(PixelNear(pixels.At(146, 275), 0xFF333333, 2));  // ring band, left
    EXPECT_TRUE(PixelNear(pixels.At(340, 340), kTransparent, 0));  // the open lower right quarter
    EXPECT_TRUE(PixelNear(pixels.At(275 + 36, 275), 0xFF545454, 2));  // centre disc, beside the icon area
    // The rim is the gradient: opaque and neither the band's grey nor transparent.
    const std::uint32_t rim = pixels.At(275, 146 - 41);
    EXPECT_EQ(test::Channel(rim, 3), 255);
    EXPECT_GT(test::Channel(rim, 2), 200);
    // No slot is visible in a default frame.
    const auto [x, y] = Centre(11);
    EXPECT_TRUE(PixelNear(pixels.At(x, y), kTransparent, 0));
}

TEST_F(PaletteRendererTest, SlotFillsAndOutlines) {
    struct Case {
        const char* what;
        int slot;
        bool hasContent, hovered, dropTarget, dragSource, current;
        std::uint32_t centre;
        std::uint32_t outline;  // at radius 32 to the left
    };
    // Inner slots other than 3 lie on the ring's #333333 band, so their translucent colours are
    // seen over it; slot 3 and the outer slots stand on transparent pixels.
    constexpr std::uint32_t kBand = 0xFF333333;
    constexpr std::uint32_t kGreyOnBand = 0xFF888888;
    constexpr std::uint32_t kInnerOutlineOnBand = 0xFFB2B2B2;
    const Case cases[] = {
        {"empty inner slot: outline only", 1, false, false, false, false, false, kBand, kInnerOutlineOnBand},
        {"empty hovered slot is filled", 2, false, true, false, false, false, kHighlight, kInnerOutlineOnBand},
        {"slot with content", 5, true, false, false, false, false, kGreyOnBand, kInnerOutlineOnBand},
        {"drop target", 6, true, false, true, false, true, kHighlight, kHighlight},
        {"drag source is drawn empty", 7, true, false, false, true, false, kBand, kInnerOutlineOnBand},
        {"outer slot outline", 9, true, false, false, false, false, kSlotGrey, 0xE0BEBEBE},
        {"inner slot 3 has the outer outline", 3, true, false, false, false, false, kSlotGrey, 0xE0BEBEBE},
        {"empty outer slot", 13, false, false, false, false, false, kTransparent, 0xE0BEBEBE},
    };
    for (const Case& c : cases) {
        BriselPaletteSlotView& view = frame_.slots[c.slot];
        view.visible = true;
        view.hasContent = c.hasContent;
        view.hovered = c.hovered;
        view.dropTarget = c.dropTarget;
        view.dragSource = c.dragSource;
        view.current = c.current;
    }
    const FramePixels pixels = Draw();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [x, y] = Centre(c.slot);
        EXPECT_TRUE(PixelNear(pixels.At(x, y), c.centre, 3)) << std::hex << pixels.At(x, y);
        const BriselPalettePoint& p = BriselPaletteSlotCenters()[c.slot];
        // The 2-unit outline covers radius 31 to 33; this pixel's middle lies beyond the fill (and
        // away from the ring's end caps, which Wine draws flat).
        const int ox = static_cast<int>(std::floor(p.x - 32.5));
        const int oy = static_cast<int>(std::floor(p.y));
        EXPECT_TRUE(PixelNear(pixels.At(ox, oy), c.outline, 12)) << std::hex << pixels.At(ox, oy);
    }
}

// A slot shows its HUD icon in white, or its label where no icon is drawn, both dimmed to 0.38 when
// the slot is disabled. The label is four wide letters, so it reaches past the icon's square.
TEST_F(PaletteRendererTest, SlotIconsAndLabelsAtTheirOpacity) {
    // Without an installation only the built-in icons are pictures; that is enough here.
    static const photoshop_icons::HudIcons icons(photoshop_icons::HudIcons::WithoutIndex{"no installation here"});
    renderer_.iconCache.Bind(&icons);
    // The brightest red of the premultiplied frame: nothing over the slot grey (133), white at 0.38 over
    // it (179), or white.
    enum Shown { kNothing, kDimmed, kWhite };
    struct Case {
        const char* what;
        int slot;
        const char* iconId;
        bool enabled;
        bool hasContent;
        Shown centre;  // within the icon's square
        Shown beside;  // left and right of it, where only the label reaches
    };
    const Case cases[] = {
        {"icon, no label over it", 9, "photoshop.proof.toggleColors", true, true, kWhite, kNothing},
        {"icon, disabled", 11, "photoshop.proof.toggleColors", false, true, kDimmed, kNothing},
        {"label", 13, "", true, true, kWhite, kWhite},
        {"label, disabled", 15, "", false, true, kDimmed, kDimmed},
        {"an icon the set does not have: the label", 17, "photoshop.no.such.command", true, true, kWhite, kWhite},
        {"no content: neither", 19, "photoshop.proof.toggleColors", true, false, kNothing, kNothing},
    };
    for (const Case& c : cases) {
        BriselPaletteSlotView& view = frame_.slots[c.slot];
        view.visible = true;
        view.hasContent = c.hasContent;
        view.enabled = c.enabled;
        view.iconKind = "command";
        view.iconId = c.iconId;
        view.label = "WWWW";
    }
    const FramePixels pixels = Draw();
    const auto brightest = [&](int slot, int fromX, int toX, int fromY, int toY) {
        const auto [x, y] = Centre(slot);
        int red = 0;
        for (int dy = fromY; dy <= toY; ++dy) {
            for (int dx = fromX; dx <= toX; ++dx) {
                red = (std::max)({red, test::Channel(pixels.At(x + dx, y + dy), 2), test::Channel(pixels.At(x - dx, y + dy), 2)});
            }
        }
        return red;
    };
    const auto shown = [](int red) { return red >= 215 ? kWhite : red >= 155 ? kDimmed : kNothing; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int centre = brightest(c.slot, 0, 12, -12, 12);
        const int beside = brightest(c.slot, 19, 27, -5, 5);
        EXPECT_EQ(shown(centre), c.centre) << centre;
        EXPECT_EQ(shown(beside), c.beside) << beside;
        if (c.centre == kDimmed) EXPECT_LE(centre, 195);
    }
}

TEST_F(PaletteRendererTest, ThumbnailsComeFromTheCache) {
    test::ScratchFolder folder(L"brisel-palette-renderer");
    const std::wstring red = folder.Join(L"binding-red.png");
    ASSERT_TRUE(test::WriteSolidPng(red, 16, 16, 0xFFFF0000));
    const std::string key = "C:\\thumbnails\\binding-red.png";
    BriselPaletteSlotView& inner = frame_.slots[0];
    inner.visible = inner.hasContent = true;
    inner.contentKind = kBriselPaletteContentThumbnail;
    inner.thumbnailKey = key;

    // Never loaded: the whole frame fails.
    EXPECT_EQ(renderer_.Render(frame_, BriselComputePaletteLayout(550, 550), 0, 0), E_UNEXPECTED);

    std::wstring error = L"stale";
    const std::string missing = "C:\\thumbnails\\missing.png";
    EXPECT_TRUE(FAILED(renderer_.LoadThumbnail({kBriselBrushSlotAssetCachedThumbnail, missing}, &error)));
    EXPECT_EQ(error, L"Cannot load brush thumbnail:\nC:\\thumbnails\\missing.png");
    EXPECT_FALSE(renderer_.HasThumbnail(missing));

    // Placeholders are not thumbnails: nothing to load.
    EXPECT_EQ(renderer_.LoadThumbnail({kBriselBrushSlotAssetPlaceholder, "x"}, &error), S_OK);
    EXPECT_TRUE(error.empty());

    const std::optional<std::string> redUtf8 = BriselWideToUtf8(red);
    ASSERT_TRUE(redUtf8);
    ASSERT_EQ(renderer_.LoadThumbnail({kBriselBrushSlotAssetCachedThumbnail, *redUtf8}, &error), S_OK);
    inner.thumbnailKey = *redUtf8;
    BriselPaletteSlotView& outer = frame_.slots[3];
    outer = inner;
    outer.index = 3;
    const FramePixels pixels = Draw();
    for (int slot : {0, 3}) {
        const auto [x, y] = Centre(slot);
        EXPECT_TRUE(PixelNear(pixels.At(x, y), 0xFFFF0000, 3)) << slot << " " << std::hex << pixels.At(x, y);
    }

    renderer_.PruneThumbnails({});
    EXPECT_FALSE(renderer_.HasThumbnail(*redUtf8));
}

TEST_F(PaletteRendererTest, OversizedThumbnailsAreRefusedBeforeDecoding) {
    test::ScratchFolder folder(L"brisel-palette-renderer");
    const struct {
        UINT width;
        UINT height;
        HRESULT result;
    } cases[] = {
        {kBriselMaxThumbnailSide, kBriselMaxThumbnailSide, S_OK},
        {kBriselMaxThumbnailSide + 1, 4, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
        {4, kBriselMaxThumbnailSide + 1, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
    };
    for (const auto& c : cases) {
        const std::wstring path =
            folder.Join(L"thumb-" + std::to_wstring(c.width) + L"x" + std::to_wstring(c.height) + L".png");
        ASSERT_TRUE(test::WriteSolidPng(path, c.width, c.height, 0xFF00FF00));
        const std::string key = BriselWideToUtf8(path).value();
        std::wstring error;
        EXPECT_EQ(renderer_.LoadThumbnail({kBriselBrushSlotAssetCachedThumbnail, key}, &error), c.result) << key;
        EXPECT_EQ(renderer_.HasThumbnail(key), SUCCEEDED(c.result)) << key;
        EXPECT_EQ(error, SUCCEEDED(c.result) ? L"" : L"Cannot load brush thumbnail:\n" + path) << key;
    }
}

TEST_F(PaletteRendererTest, DragCopyFollowsThePointer) {
    BriselPaletteSlotView& source = frame_.slots[2];
    source.visible = source.hasContent = source.dragSource = true;
    source.label = "Soft";
    // A point in the window's empty corner, far from every slot.
    const FramePixels moved = Draw(60, 500);
    EXPECT_TRUE(PixelNear(moved.At(60 + 20, 500), kSlotGrey, 3));  // inside the copy's 34.56 radius
    const auto [x, y] = Centre(2);
    EXPECT_TRUE(PixelNear(moved.At(x + 20, y), kTransparent, 0));  // the source is drawn empty

    const FramePixels nowhere = Draw(std::numeric_limits<double>::infinity(), 500);
    EXPECT_TRUE(PixelNear(nowhere.At(60 + 20, 500), kTransparent, 0));
}

TEST_F(PaletteRendererTest, WarningBadgeAndCentreIcon) {
    renderer_.warningBadge = true;
    ASSERT_EQ(renderer_.LoadCenterIcon("", 0x00FF00, 50, false), S_OK);
    const FramePixels pixels = Draw();
    EXPECT_EQ(test::Channel(pixels.At(297, 253), 3), 255);
    EXPECT_GT(test::Channel(pixels.At(297 - 5, 253 - 5), 2), 200);  // amber disc
    // The built-in icon in green at the centre.
    EXPECT_TRUE(PixelNear(pixels.At(275, 275), 0xFF00FF00, 8)) << std::hex << pixels.At(275, 275);
}

TEST_F(PaletteRendererTest, ResizeClampsAndKeepsTheSameSize) {
    EXPECT_EQ(renderer_.Resize(0, 0), S_OK);
    EXPECT_EQ(renderer_.Presenter()->Width(), 1u);
    EXPECT_EQ(renderer_.Presenter()->Height(), 1u);
    EXPECT_EQ(renderer_.Resize(600, 550), S_OK);
    EXPECT_EQ(renderer_.Resize(600, 550), S_OK);
    EXPECT_EQ(renderer_.Presenter()->Width(), 600u);
}

// On a window with the ring region, the fallback's invisible alpha stays under the region: outside it
// an X server without compositing would show the alpha as a black square.
TEST(PaletteRendererOnWindow, InvisibleAlphaOnlyUnderTheRegion) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"palette", WS_POPUP, 0, 0, 550,
                                    550, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const BriselPaletteLayout layout = BriselComputePaletteLayout(550, 550);
    ASSERT_EQ(BriselApplyPaletteWindowRegion(window, layout, false, false), S_OK);
    {
        BriselPaletteRenderer renderer;
        ASSERT_EQ(renderer.Attach(window), S_OK);
        BriselPaletteFrame frame;
        for (int i = 0; i < kBriselPaletteSlotCount; ++i) frame.slots[i].index = i;
        ASSERT_EQ(renderer.Render(frame, layout, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::quiet_NaN()),
                  S_OK);
        std::vector<std::uint32_t> pixels;
        if (renderer.Presenter()->ReadFramePixels(&pixels) == S_OK) {  // the layered fallback
            ASSERT_EQ(pixels.size(), 550u * 550u);
            EXPECT_EQ(pixels[5 * 550 + 5], 0u) << "a corner, outside the region";
            const BriselPalettePoint& slot3 = BriselPaletteSlotCenters()[3];
            const std::size_t at = static_cast<std::size_t>(std::lround(slot3.y)) * 550 + std::lround(slot3.x);
            EXPECT_EQ(pixels[at], kTransparent) << "slot 3 in the ring's open quarter, inside the region";
        }
        renderer.Shutdown();
    }
    ::DestroyWindow(window);
    ::CoUninitialize();
}

TEST(PaletteSlotLabel, FourIdeographsBreakIntoTwoLines) {
    EXPECT_EQ(BriselPaletteSlotLabelLines(L"正片叠底"), L"正片\n叠底");
    EXPECT_EQ(BriselPaletteSlotLabelLines(L"线性减淡（添加）"), L"线性减淡（添加）");
    EXPECT_EQ(BriselPaletteSlotLabelLines(L"滤色"), L"滤色");
    EXPECT_EQ(BriselPaletteSlotLabelLines(L"正常a"), L"正常a");
    EXPECT_EQ(BriselPaletteSlotLabelLines(L"Soft"), L"Soft");
}

}  // namespace
}  // namespace brisel
