/*
 * Drives the brush palette window end to end, using a real window and a scratch APPDATA folder.
 * Mouse messages are sent straight to the window handle, outgoing plug-in requests are caught by a
 * recording sink, and plug-in answers are fed back through ApplySlotAssignment. Each test checks
 * the stored slots, the settings file on disk, the rendered frame pixels and the reported error
 * texts together. The fixture helpers must run in order: Settings before Create, Create before
 * Show, and Show before any coordinate helper, because those helpers scale by the window rectangle
 * that Show records. StoreSlot bundles the shift-middle-click request, the thumbnail file and the
 * answer into a single step.
 */
#include "native/palettes/brush_palette_window.h"

#include "native/app/text_conversion.h"
#include "native/palettes/brush_palette_persistence.h"
#include "tests/palettes/palette_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brisel {
namespace {

using test::PumpPending;
using test::PumpUntil;

// Compact token JSON for two version 1 name tokens. Outgoing requests and stored slots are
// compared against exactly this text.
constexpr char kSoft[] = R"({"kind":"photoshop.brush.name.select","name":"Soft","version":1})";
constexpr char kHard[] = R"({"kind":"photoshop.brush.name.select","name":"Hard","version":1})";

// Records every queued request and hands out sequence numbers 1, 2, 3 and so on from the running
// count. Setting result makes every later enqueue report that outcome, for example no room, while
// the request is still recorded.
class BrushRecordingSink : public BriselCommandSink {
public:
    int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override {
        requests.push_back(request);
        if (seqOut != nullptr) *seqOut = requests.size();
        return result;
    }
    std::vector<BriselPluginRequest> requests;
    int result = kBriselEnqueueAccepted;
};

class BrushPaletteWindowTest : public testing::Test {
public:
    // COM is set up per test on this thread, and APPDATA is pointed at the scratch folder. The
    // palette therefore reads and writes settings-v2.ini under scratch\Brisel, which the tests
    // then inspect directly.
    void SetUp() override {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        const std::wstring appdata = scratch_.Path();
        appdata_ = std::make_unique<test::ScopedEnvironmentVariable>(L"APPDATA", &appdata);
        std::filesystem::create_directories(scratch_.Join(L"Brisel"));
        thumbnails_ = scratch_.Join(L"brush-slot-thumbnails");
        std::filesystem::create_directories(thumbnails_);
        settings_ = scratch_.Join(L"Brisel\\settings-v2.ini");
    }
    // The window is destroyed and its pending messages pumped before COM is released.
    void TearDown() override {
        palette_.reset();
        PumpPending();
        ::CoUninitialize();
    }

    // Writes the settings file; this must happen before Create, because the window reads the file
    // while it is being created.
    void Settings(const std::string& ini) { ASSERT_TRUE(test::WriteFileBytes(settings_, ini)); }

    // Connects the sink and the error collector, plus a pointer reader that always returns the
    // default state, then creates the window with the given group count. On failure the first
    // reported error is printed with the assertion.
    void Create(int groupCount = 1) {
        palette_ = std::make_unique<BriselBrushPaletteWindow>();
        palette_->SetCommandSink(&sink_);
        palette_->SetOperationErrorHandler([this](std::string_view text) { errors_.emplace_back(text); });
        palette_->SetPointerStateReader([] { return BriselPalettePointerState{}; });
        BriselBrushPaletteProductSettings part;
        part.groupCount = groupCount;
        palette_->SetProductSettings(part);
        ASSERT_EQ(palette_->Create(::GetModuleHandleW(nullptr)), S_OK) << (errors_.empty() ? "" : errors_[0]);
    }

    void Show() {
        palette_->ShowAt(POINT{600, 450});
        ASSERT_TRUE(palette_->IsShown());
        ASSERT_TRUE(::GetWindowRect(palette_->GetHwnd(), &rect_));
    }

    // Maps a point in the 550-unit layout space to client pixels by the window width, and uses the
    // same factor for y. At a width of 1100 pixels, (275, 280) becomes (550, 560).
    POINT Client(double x, double y) const {
        const double scale = (rect_.right - rect_.left) / 550.0;
        return POINT{static_cast<LONG>(std::lround(x * scale)), static_cast<LONG>(std::lround(y * scale))};
    }
    // Slot centres come from the shared palette layout, in the same 550-unit space.
    POINT SlotClient(int slot) const {
        const BriselPalettePoint& p = BriselPaletteSlotCenters()[slot];
        return Client(p.x, p.y);
    }
    POINT Screen(POINT client) const { return POINT{client.x + rect_.left, client.y + rect_.top}; }
    void Send(UINT message, WPARAM wparam, POINT client) {
        ::SendMessageW(palette_->GetHwnd(), message, wparam, MAKELPARAM(client.x, client.y));
    }

    // The folder and file name the tests use for a binding's thumbnail: binding-<id>.png inside
    // brush-slot-thumbnails.
    std::wstring ThumbnailFile(const std::string& id) const {
        return thumbnails_ + L"\\binding-" + BriselUtf8ToWide(id).value() + L".png";
    }

    // Builds the plug-in's answer for an id. The token name is read back out of its JSON, and the
    // token must pass validation. With withThumbnail set, the asset is a cached thumbnail at
    // ThumbnailFile(id).
    BriselBrushPresetSlotAssignment Answer(const std::string& id, const char* token, bool withThumbnail) {
        BriselBrushPresetSlotAssignment event;
        event.bindingId = id;
        event.token = BriselBrushToken{token, nlohmann::json::parse(token).value("name", ""), "", ""};
        EXPECT_TRUE(BriselIsValidBrushToken(&event.token));
        if (withThumbnail) {
            event.hasAsset = true;
            event.assetKind = kBriselBrushSlotAssetCachedThumbnail;
            event.assetKey = BriselWideToUtf8(ThumbnailFile(id)).value();
        }
        return event;
    }

    // Stores the current brush into a slot through the plug-in's round trip.
    std::string StoreSlot(int slot, const char* token, std::uint32_t colour) {
        const std::size_t before = sink_.requests.size();
        // A shift-middle press on a slot asks the plug-in to store the current brush. It must
        // produce exactly one type 19 request carrying the slot and a fresh binding id.
        Send(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, SlotClient(slot));
        EXPECT_EQ(sink_.requests.size(), before + 1);
        const BriselPluginRequest& request = sink_.requests.back();
        EXPECT_EQ(request.type, 19);
        EXPECT_EQ(request.slot, slot);
        const std::string id = request.bindingId;
        // The thumbnail is written before the answer is applied, so the palette can load the file
        // while it accepts the answer.
        EXPECT_TRUE(test::WriteSolidPng(ThumbnailFile(id), 8, 8, colour));
        std::string error;
        EXPECT_TRUE(palette_->ApplySlotAssignment(Answer(id, token, true), &error)) << error;
        return id;
    }

    // Pumps messages so the latest frame is drawn, then reads the pixel at the slot centre. The
    // buffer is row-major, with one row per window-width run of pixels.
    std::uint32_t PixelAtSlot(int slot) {
        PumpPending();
        std::vector<std::uint32_t> pixels;
        EXPECT_EQ(palette_->Renderer().Presenter()->ReadFramePixels(&pixels), S_OK);
        const POINT p = SlotClient(slot);
        const LONG width = rect_.right - rect_.left;
        return pixels[static_cast<std::size_t>(p.y) * width + p.x];
    }

    test::ScratchFolder scratch_{L"brisel-brush-palette-window"};
    std::unique_ptr<test::ScopedEnvironmentVariable> appdata_;
    std::wstring settings_;
    std::wstring thumbnails_;
    std::unique_ptr<BriselBrushPaletteWindow> palette_;
    BrushRecordingSink sink_;
    std::vector<std::string> errors_;
    RECT rect_{};
};

// Stored groups 4 and 6 are both beyond a two-group palette, and both end up at group 1, the last
// group in use. The store's context follows that group.
TEST_F(BrushPaletteWindowTest, StoredActiveGroupIsClampedToTheGroupsInUse) {
    for (const char* stored : {"4", "6"}) {
        Settings(std::string("[BrushPalette]\r\nactiveGroup=") + stored + "\r\n");
        Create(2);
        EXPECT_EQ(palette_->ActiveGroup(), 1) << stored;
        EXPECT_EQ(palette_->Store().context, 1) << stored;
        // The window is destroyed between rounds, so the next Create reads the settings again.
        palette_.reset();
        PumpPending();
    }
}

TEST_F(BrushPaletteWindowTest, FaultySettingsStopCreation) {
    // A binding id that is not in the valid form makes the whole load fail. The message counts
    // from 1, so section BrushPaletteGroup1 with key slot0 is reported as group 1, slot 1.
    Settings("[BrushPaletteGroup1]\r\nslot0BindingId=x\r\n");
    palette_ = std::make_unique<BriselBrushPaletteWindow>();
    palette_->SetOperationErrorHandler([this](std::string_view text) { errors_.emplace_back(text); });
    // Creation fails with this code, leaves no window handle, and reports exactly one error.
    EXPECT_EQ(palette_->Create(::GetModuleHandleW(nullptr)), static_cast<HRESULT>(0x8007001E));
    EXPECT_EQ(palette_->GetHwnd(), nullptr);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "Brush palette group 1 slot 1 contains an invalid brush identity or asset");
}

TEST_F(BrushPaletteWindowTest, StoreApplyAndSortRoundTrip) {
    Create();
    Show();
    // Red goes into slot 5 and blue into slot 6. Each is a full round trip of request plus answer.
    const std::string soft = StoreSlot(5, kSoft, 0xFFFF0000);
    const std::string hard = StoreSlot(6, kHard, 0xFF0000FF);
    ASSERT_TRUE(errors_.empty()) << errors_[0];
    const BriselBrushPaletteSlot& slot5 = palette_->Store().groups[0][5];
    EXPECT_EQ(slot5.bindingId, soft);
    EXPECT_EQ(slot5.token.tokenJson, kSoft);
    EXPECT_TRUE(slot5.pendingBindingId.empty());
    // On disk at once.
    wchar_t value[256] = {};
    ::GetPrivateProfileStringW(L"BrushPaletteGroup1", L"slot5BindingId", L"", value, 256, settings_.c_str());
    EXPECT_EQ(BriselWideToUtf8(value).value(), soft);
    // The rendered centre of slot 5 must be within 2 of the red thumbnail written for it.
    EXPECT_TRUE(test::PixelNear(PixelAtSlot(5), 0xFFFF0000, 2));

    // The palette was edited while open: releasing applies nothing.
    sink_.requests.clear();
    // The requests are cleared first, so any request sent by this release would be visible in the
    // check below.
    palette_->TrackPointer(Screen(SlotClient(5)));
    palette_->Close(true);
    EXPECT_TRUE(sink_.requests.empty());

    // A left click applies at once, the release does not repeat it; another slot applies as well.
    Show();
    palette_->TrackPointer(Screen(SlotClient(5)));
    // The press itself sends a type 18 selection carrying the slot's compact token JSON.
    palette_->HandlePointerEvent(WM_LBUTTONDOWN, Screen(SlotClient(5)));
    ASSERT_EQ(sink_.requests.size(), 1u);
    EXPECT_EQ(sink_.requests[0].type, 18);
    EXPECT_EQ(sink_.requests[0].token, kSoft);
    palette_->Close(true);
    EXPECT_EQ(sink_.requests.size(), 1u);
    Show();
    // Click on slot 5, then release over slot 6: both apply, giving requests two and three, and
    // the last one carries the Hard token.
    palette_->HandlePointerEvent(WM_LBUTTONDOWN, Screen(SlotClient(5)));
    palette_->TrackPointer(Screen(SlotClient(6)));
    palette_->Close(true);
    ASSERT_EQ(sink_.requests.size(), 3u);
    EXPECT_EQ(sink_.requests[2].token, kHard);

    // Release in the dead zone applies nothing.
    Show();
    palette_->TrackPointer(Screen(Client(275, 280)));
    palette_->Close(true);
    EXPECT_EQ(sink_.requests.size(), 3u);

    // A middle drag swaps the two slots and saves both.
    Show();
    // The press alone does not swap anything. Messages are pumped until Interaction() reports 2,
    // and only then are the move and release sent.
    Send(WM_MBUTTONDOWN, MK_MBUTTON, SlotClient(5));
    ASSERT_TRUE(PumpUntil([&] { return palette_->Interaction() == 2; }));
    Send(WM_MOUSEMOVE, MK_MBUTTON, SlotClient(6));
    Send(WM_MBUTTONUP, 0, SlotClient(6));
    EXPECT_EQ(palette_->Store().groups[0][6].bindingId, soft);
    EXPECT_EQ(palette_->Store().groups[0][5].bindingId, hard);
    ::GetPrivateProfileStringW(L"BrushPaletteGroup1", L"slot6BindingId", L"", value, 256, settings_.c_str());
    EXPECT_EQ(BriselWideToUtf8(value).value(), soft);
    EXPECT_TRUE(errors_.empty());
}

// Requests the queue refuses are reported, and a refused store leaves the slot as it was.
TEST_F(BrushPaletteWindowTest, RequestsThatCannotBeQueuedAreReported) {
    Create();
    Show();
    const std::string bound = StoreSlot(5, kSoft, 0xFFFF0000);
    ASSERT_TRUE(errors_.empty()) << errors_[0];
    struct RefusalCase {
        const char* what;
        int requestType;
        std::function<void()> request;
        const char* text;
    };
    // Each case pairs an action with the request type it must still send and the single error text
    // the queue refusal must produce.
    const RefusalCase cases[] = {
        {"selecting a preset by click", 18,
         [&] { palette_->HandlePointerEvent(WM_LBUTTONDOWN, Screen(SlotClient(5))); },
         "Could not queue the Photoshop brush preset selection."},
        {"storing the current brush", 19, [&] { Send(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, SlotClient(5)); },
         "Could not queue the Photoshop brush preset assignment."},
    };
    // From here on, every enqueue reports no room, although the sink still records each request.
    sink_.result = kBriselEnqueueNoRoom;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        errors_.clear();
        const std::size_t sent = sink_.requests.size();
        c.request();
        ASSERT_EQ(sink_.requests.size(), sent + 1);
        EXPECT_EQ(sink_.requests.back().type, c.requestType);
        EXPECT_EQ(errors_, std::vector<std::string>{c.text});
        // After either refusal, slot 5 keeps its earlier binding and has nothing pending, so a
        // refused store leaves no half-started binding behind.
        EXPECT_EQ(palette_->Store().groups[0][5].bindingId, bound);
        EXPECT_TRUE(palette_->Store().groups[0][5].pendingBindingId.empty());
    }
}

TEST_F(BrushPaletteWindowTest, ThumbnailEventReplacesThePicture) {
    Create();
    Show();
    const std::string id = StoreSlot(2, kSoft, 0xFFFF0000);
    EXPECT_TRUE(test::PixelNear(PixelAtSlot(2), 0xFFFF0000, 2));
    // The plug-in rewrites the same file and announces it: the palette reads it again.
    ASSERT_TRUE(test::WriteSolidPng(ThumbnailFile(id), 8, 8, 0xFF00FF00));
    // The same answer, flagged thumbnailOnly, makes the palette reload the file at the unchanged
    // key, so slot 2 turns green.
    BriselBrushPresetSlotAssignment event = Answer(id, kSoft, true);
    event.thumbnailOnly = true;
    std::string error;
    // The write time of the settings file is taken before applying, to show afterwards that
    // nothing was saved.
    const auto written = std::filesystem::last_write_time(settings_);
    ASSERT_TRUE(palette_->ApplySlotAssignment(event, &error)) << error;
    EXPECT_TRUE(test::PixelNear(PixelAtSlot(2), 0xFF00FF00, 2));
    EXPECT_EQ(std::filesystem::last_write_time(settings_), written);  // the same key needs no save
}

TEST_F(BrushPaletteWindowTest, AnswersThatAreRefused) {
    Create();
    Show();
    // Two stores on one slot: the first binding is dropped and its answer refused, its file deleted.
    Send(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, SlotClient(1));
    const std::string first = sink_.requests.back().bindingId;
    Send(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, SlotClient(1));
    const std::string second = sink_.requests.back().bindingId;
    ASSERT_NE(first, second);
    ASSERT_TRUE(test::WriteSolidPng(ThumbnailFile(first), 4, 4, 0xFFFFFFFF));
    std::string error;
    // The late answer for the first id is refused with this text and its thumbnail file is
    // removed. The failure comes back through the error output only; the error handler receives
    // nothing.
    EXPECT_FALSE(palette_->ApplySlotAssignment(Answer(first, kSoft, true), &error));
    EXPECT_EQ(error, "Brush binding was cleared or replaced before the response arrived.");
    EXPECT_FALSE(test::FileExists(ThumbnailFile(first)));
    EXPECT_TRUE(errors_.empty());

    // A thumbnail outside a "brush-slot-thumbnails" folder is refused; the slot keeps waiting.
    BriselBrushPresetSlotAssignment elsewhere = Answer(second, kSoft, true);
    // The file has the same binding-<id>.png name, but it sits directly in the scratch folder
    // rather than under brush-slot-thumbnails.
    elsewhere.assetKey = BriselWideToUtf8(scratch_.Join(L"binding-")).value() + second + ".png";
    ASSERT_TRUE(test::WriteSolidPng(BriselUtf8ToWide(elsewhere.assetKey).value(), 4, 4, 0xFFFFFFFF));
    EXPECT_FALSE(palette_->ApplySlotAssignment(elsewhere, &error));
    EXPECT_EQ(error, "Brush thumbnail is unavailable or does not match its native binding: " + elsewhere.assetKey);
    EXPECT_EQ(palette_->Store().groups[0][1].pendingBindingId, second);

    // A placeholder has no file.
    BriselBrushPresetSlotAssignment placeholder = Answer(second, kSoft, false);
    // The placeholder carries an empty key, which is why the expected message ends right after the
    // colon.
    placeholder.hasAsset = true;
    placeholder.assetKind = kBriselBrushSlotAssetPlaceholder;
    EXPECT_FALSE(palette_->ApplySlotAssignment(placeholder, &error));
    EXPECT_EQ(error, "Brush thumbnail is unavailable or does not match its native binding: ");

    // Without an asset the brush is stored with none.
    EXPECT_TRUE(palette_->ApplySlotAssignment(Answer(second, kSoft, false), &error)) << error;
    EXPECT_EQ(palette_->Store().groups[0][1].assetKind, kBriselBrushSlotAssetNone);
    EXPECT_EQ(palette_->Store().groups[0][1].bindingId, second);
}

TEST_F(BrushPaletteWindowTest, ClearingDeletesTheThumbnail) {
    Create();
    Show();
    const std::string id = StoreSlot(3, kSoft, 0xFFFF0000);
    ASSERT_TRUE(test::FileExists(ThumbnailFile(id)));
    // Alt is held by writing the keyboard state, which turns the shift-middle press into a clear
    // instead of a store. The state is reset straight after the press.
    BYTE keys[256] = {};
    ASSERT_TRUE(::GetKeyboardState(keys));
    keys[VK_MENU] = 0x80;
    ::SetKeyboardState(keys);
    Send(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, SlotClient(3));
    keys[VK_MENU] = 0;
    ::SetKeyboardState(keys);
    // The slot is emptied and its thumbnail file deleted, with no error reported.
    EXPECT_FALSE(palette_->Store().groups[0][3].Occupied());
    EXPECT_FALSE(test::FileExists(ThumbnailFile(id)));
    EXPECT_TRUE(errors_.empty());
}

TEST_F(BrushPaletteWindowTest, StoredThumbnailKeysPassTheThumbnailCheck) {
    // A hand-edited settings file: one binding's picture outside any thumbnail folder, one inside.
    const std::string outside = "0123abcd-4567-89ab-cdef-0123456789ab";
    const std::string inside = "11111111-2222-3333-4444-555555555555";
    const std::wstring outsideFile = scratch_.Join(L"binding-" + BriselUtf8ToWide(outside).value() + L".png");
    ASSERT_TRUE(test::WriteSolidPng(outsideFile, 8, 8, 0xFFFF0000));
    ASSERT_TRUE(test::WriteSolidPng(ThumbnailFile(inside), 8, 8, 0xFF0000FF));
    const std::string outsideKey = BriselWideToUtf8(outsideFile).value();
    const std::string insideKey = BriselWideToUtf8(ThumbnailFile(inside)).value();
    // The store accepts both keys, because its asset check only trims and requires a non-blank
    // key. Each slot is saved on its own, so both keys reach the file the window loads.
    BriselBrushPaletteStore store;
    const struct {
        int slot;
        std::string id;
        std::string key;
    } stored[] = {{1, outside, outsideKey}, {2, inside, insideKey}};
    for (const auto& s : stored) {
        const BriselBrushSlotAsset asset{kBriselBrushSlotAssetCachedThumbnail, s.key};
        ASSERT_TRUE(BriselSetBrushPaletteSlot(&store, 0, s.slot, BriselBrushToken{kSoft, "Soft", "", ""}, &asset));
        store.groups[0][s.slot].bindingId = s.id;
        std::string error;
        ASSERT_TRUE(BriselSaveBrushPaletteSlot(store, 0, s.slot, &error)) << error;
    }

    Create();
    Show();
    EXPECT_FALSE(palette_->Renderer().HasThumbnail(outsideKey)) << "never opened";
    EXPECT_TRUE(palette_->Renderer().HasThumbnail(insideKey));
    EXPECT_TRUE(test::PixelNear(PixelAtSlot(2), 0xFF0000FF, 2));
    // Slot 1 is still drawn, but its centre must differ from the red picture by more than 40.
    EXPECT_FALSE(test::PixelNear(PixelAtSlot(1), 0xFFFF0000, 40)) << "drawn without its picture";
    // Closing without applying and showing again must not report the outside key a second time.
    palette_->Close(false);
    Show();
    EXPECT_EQ(errors_, std::vector<std::string>{
                           "Brush thumbnail is unavailable or does not match its native binding: " + outsideKey})
        << "reported once";
}

TEST_F(BrushPaletteWindowTest, ContextsAndGroups) {
    // With three groups, index 3 is refused and index 2 is accepted.
    Create(3);
    EXPECT_FALSE(palette_->SwitchGroup(3));
    EXPECT_TRUE(palette_->SwitchGroup(2));
    EXPECT_EQ(palette_->ActiveGroup(), 2);
    wchar_t value[16] = {};
    ::GetPrivateProfileStringW(L"BrushPalette", L"activeGroup", L"", value, 16, settings_.c_str());
    EXPECT_STREQ(value, L"2");
    // Switching context changes the store's context value: 5 for context 1, 6 for context 2, and
    // back to the active group, 2, for context 0.
    palette_->SwitchContext(1);
    EXPECT_EQ(palette_->Store().context, 5);
    EXPECT_FALSE(palette_->SwitchGroup(0));  // not from the eraser palette
    // The eraser palette shows every slot; group 1 may have its outer ring off.
    const BriselPaletteFrame frame = palette_->BuildFrame();
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(frame.slots[i].visible) << i;
    Show();
    // Switching context while the palette is shown hides it and sends no request.
    palette_->SwitchContext(2);
    EXPECT_FALSE(palette_->IsShown());
    EXPECT_EQ(palette_->Store().context, 6);
    EXPECT_TRUE(sink_.requests.empty());
    palette_->SwitchContext(0);
    EXPECT_EQ(palette_->Store().context, 2);
}

}  // namespace
}  // namespace brisel
