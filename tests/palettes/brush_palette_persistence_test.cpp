/*
 * Tests load and save a brush-palette store against a settings file in a scratch APPDATA, and
 * check thumbnail-key validation and orphaned-thumbnail cleanup in a scratch folder. Loading
 * clamps the active group, normalises token JSON, drops duplicate or malformed binding ids, and
 * rejects the whole store when one slot is faulty. Saving writes seven keys per slot and never
 * writes pending ids. Validation and cleanup take replaceable probes for file information and
 * drive type, so tests can report reparse tags, network drives and shares without creating them.
 */
#include "native/palettes/brush_palette_persistence.h"

#include "native/app/text_conversion.h"
#include "native/settings/settings_transaction.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

namespace brisel {
namespace {

// Lower-case binding ids of the accepted form; kIdB and kIdD both contain "5555", which the save
// test searches for in the file.
constexpr char kIdA[] = "0123abcd-4567-89ab-cdef-0123456789ab";
constexpr char kIdB[] = "11111111-2222-3333-4444-555555555555";
constexpr char kIdC[] = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
constexpr char kIdD[] = "99999999-8888-7777-6666-555555555555";
// Already sorted and compact, so parsing and dumping it gives back the same text.
constexpr char kToken[] = R"({"kind":"photoshop.brush.name.select","name":"Soft","version":1})";

class BrushPalettePersistenceTest : public testing::Test {
protected:
    // APPDATA points at the scratch folder for the fixture's life, so the code under test uses
    // Brisel\settings-v2.ini inside it.
    void SetUp() override {
        const std::wstring appdata = scratch_.Path();
        appdata_ = std::make_unique<test::ScopedEnvironmentVariable>(L"APPDATA", &appdata);
        std::filesystem::create_directories(scratch_.Join(L"Brisel"));
        settings_ = scratch_.Join(L"Brisel\\settings-v2.ini");
    }

    void WriteSettings(const std::string& ini) { ASSERT_TRUE(test::WriteFileBytes(settings_, ini)); }

    // The "<absent>" default tells a missing key from an empty value.
    std::wstring Profile(const wchar_t* section, const wchar_t* key) const {
        wchar_t value[512] = {};
        ::GetPrivateProfileStringW(section, key, L"<absent>", value, 512, settings_.c_str());
        return value;
    }

    test::ScratchFolder scratch_{L"brisel-brush-palette"};
    std::unique_ptr<test::ScopedEnvironmentVariable> appdata_;
    std::wstring settings_;
};

TEST_F(BrushPalettePersistenceTest, MissingFileLoadsAnEmptyStore) {
    // Starts non-empty to show that a successful load clears the error.
    std::string error = "stale";
    const BriselBrushPaletteStore store = BriselLoadBrushPaletteStore(&error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(store, BriselBrushPaletteStore{});
}

TEST_F(BrushPalettePersistenceTest, ActiveGroupIsClamped) {
    // Above 6 clamps to 6, negative or non-numeric text to 0; a leading space or trailing letters
    // still read the number, so " 2" is 2 and "4abc" is 4, and none of these is an error.
    const std::pair<const char*, int> cases[] = {{"9", 6}, {"-3", 0}, {"x1", 0}, {" 2", 2}, {"4abc", 4}};
    for (const auto& [text, context] : cases) {
        WriteSettings(std::string("[BrushPalette]\r\nactiveGroup=") + text + "\r\n");
        std::string error;
        EXPECT_EQ(BriselLoadBrushPaletteStore(&error).context, context) << text;
        EXPECT_EQ(error, "");
    }
}

TEST_F(BrushPalettePersistenceTest, FaultySlotsStopTheLoad) {
    // Each case breaks one slot, and the whole load gives an empty store with an error counted
    // from 1: EraserPalette slot19 is "group 6 slot 20" and SmudgePalette slot0 is "group 7 slot
    // 1", so those sections are group indices 5 and 6.
    const struct {
        const char* ini;
        const char* error;
    } cases[] = {
        {"[BrushPaletteGroup1]\r\nslot0BindingId=0123abcd-4567-89ab-cdef-0123456789ab\r\n",
         "Brush palette group 1 slot 1 contains an invalid brush identity or asset"},
        {"[BrushPaletteGroup3]\r\nslot4TokenName=Soft\r\nslot4TokenJson={\"kind\":\"photoshop.brush.name.select\",\"name\":\"Soft\",\"version\":1}\r\nslot4AssetKind=Placeholder\r\n",
         "Brush palette group 3 slot 5 contains an invalid asset"},
        {"[EraserPalette]\r\nslot19AssetKey=C:\\x.png\r\n", "Brush palette group 6 slot 20 contains an invalid asset"},
        {"[SmudgePalette]\r\nslot0TokenName=Soft\r\nslot0TokenJson={\"kind\":\"photoshop.brush.name.select\",\"name\":\"Hard\",\"version\":1}\r\n",
         "Brush palette group 7 slot 1 contains an invalid brush identity or asset"},
    };
    for (const auto& c : cases) {
        WriteSettings(c.ini);
        std::string error;
        // Cases: a binding with no token, a Placeholder kind with no key, a key with no kind, and
        // a token name disagreeing with its JSON name.
        EXPECT_EQ(BriselLoadBrushPaletteStore(&error), BriselBrushPaletteStore{}) << c.ini;
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(BrushPalettePersistenceTest, LoadNormalisesTokensAndKeepsOnlyUniqueBindings) {
    // The section for group 2 loads into store.groups[1].
    std::string ini = "[BrushPalette]\r\nactiveGroup=1\r\n[BrushPaletteGroup2]\r\n";
    // Members out of order and spaced: stored as the sorted compact dump.
    ini += "slot0TokenName=Soft\r\nslot0TokenJson={ \"version\": 1, \"name\": \"Soft\", \"kind\": \"photoshop.brush.name.select\" }\r\n";
    // Slot 0 has reordered, spaced members and binding A.
    ini += std::string("slot0BindingId=") + kIdA + "\r\n";
    // Slots 1 and 2 share kIdB, so the binding is dropped from both rather than kept on the first.
    for (int slot : {1, 2}) {
        ini += "slot" + std::to_string(slot) + "TokenName=Soft\r\nslot" + std::to_string(slot) + "TokenJson=" + kToken +
               "\r\nslot" + std::to_string(slot) + "BindingId=" + kIdB + "\r\n";
    }
    // An upper-case id is not in the accepted form: the binding is dropped without failing the
    // load, and the token keeps the slot occupied.
    ini += "slot3TokenName=Soft\r\nslot3TokenJson=" + std::string(kToken) +
           "\r\nslot3BindingId=0123ABCD-4567-89ab-cdef-0123456789ab\r\n";
    WriteSettings(ini);
    std::string error;
    const BriselBrushPaletteStore store = BriselLoadBrushPaletteStore(&error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(store.context, 1);
    const auto& group = store.groups[1];
    EXPECT_EQ(group[0].token.tokenJson, nlohmann::json::parse(kToken).dump());
    // The normalised dump is kToken itself.
    EXPECT_EQ(group[0].token.tokenJson, kToken);
    EXPECT_EQ(group[0].bindingId, kIdA);
    EXPECT_EQ(group[1].bindingId, "");
    EXPECT_EQ(group[2].bindingId, "");
    EXPECT_EQ(group[3].bindingId, "");
    EXPECT_TRUE(group[3].Occupied());
}

TEST_F(BrushPalettePersistenceTest, SavedSlotsReadBackAsSevenKeys) {
    // Token and cached-thumbnail asset go to group 5 slot 12; the binding is set directly.
    BriselBrushPaletteStore store;
    const BriselBrushSlotAsset asset{kBriselBrushSlotAssetCachedThumbnail, "C:\\thumbs\\brush-slot-thumbnails\\x.png"};
    ASSERT_TRUE(BriselSetBrushPaletteSlot(&store, 5, 12, BriselBrushToken{kToken, "Soft", "柔边", ""}, &asset));
    store.groups[5][12].bindingId = kIdA;
    // Slot 3 holds only a pending id.
    store.groups[5][3].pendingBindingId = kIdB;
    std::string error;
    // One call writes both slots of group 5, which lives in the EraserPalette section.
    ASSERT_TRUE(BriselSaveBrushPaletteSlotPair(store, 5, 12, 3, &error)) << error;
    EXPECT_EQ(Profile(L"EraserPalette", L"slot12TokenName"), L"Soft");
    EXPECT_EQ(Profile(L"EraserPalette", L"slot12TokenJson"), BriselUtf8ToWide(kToken).value());
    EXPECT_EQ(Profile(L"EraserPalette", L"slot12DisplayName"), L"柔边");
    EXPECT_EQ(Profile(L"EraserPalette", L"slot12Source"), L"photoshop.brush.select");
    EXPECT_EQ(Profile(L"EraserPalette", L"slot12AssetKind"), L"cached-thumbnail");
    EXPECT_EQ(Profile(L"EraserPalette", L"slot12AssetKey"), L"C:\\thumbs\\brush-slot-thumbnails\\x.png");
    EXPECT_EQ(Profile(L"EraserPalette", L"slot12BindingId"), BriselUtf8ToWide(kIdA).value());
    // The waiting slot is written empty: its pending id never reaches the file.
    for (const wchar_t* key : {L"slot3TokenName", L"slot3TokenJson", L"slot3DisplayName", L"slot3Source",
                               L"slot3AssetKind", L"slot3AssetKey", L"slot3BindingId"}) {
        EXPECT_EQ(Profile(L"EraserPalette", key), L"") << key;
    }
    std::string bytes;
    ASSERT_TRUE(test::ReadFileBytes(settings_, &bytes));
    // No id containing "5555", and so not kIdB, is anywhere in the raw bytes.
    EXPECT_EQ(bytes.find("5555"), std::string::npos);

    // The loader reads back what was saved.
    const BriselBrushPaletteStore loaded = BriselLoadBrushPaletteStore(&error);
    ASSERT_EQ(error, "");
    // The loaded slot equals the saved one, and the slot with only a pending id loads empty.
    EXPECT_EQ(loaded.groups[5][12], store.groups[5][12]);
    EXPECT_FALSE(loaded.groups[5][3].Occupied());

    // Group indices run 0 to 6 and slots 0 to 19; an index out of range fails with the message
    // shown.
    ASSERT_TRUE(BriselSaveBrushPaletteActiveGroup(3, &error));
    EXPECT_EQ(Profile(L"BrushPalette", L"activeGroup"), L"3");
    EXPECT_FALSE(BriselSaveBrushPaletteActiveGroup(7, &error));
    EXPECT_EQ(error, "Brush palette group index is invalid");
    EXPECT_FALSE(BriselSaveBrushPaletteSlot(store, 0, 20, &error));
    EXPECT_EQ(error, "Brush palette group or slot index is invalid");
}

// Four binding thumbnails, one per id, and a notes.png that does not follow the binding-name form.
class BrushThumbnailTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = scratch_.Join(L"brush-slot-thumbnails");
        std::filesystem::create_directories(folder_);
        for (const char* id : {kIdA, kIdB, kIdC, kIdD}) ASSERT_TRUE(test::WriteFileBytes(File(id), "png"));
        ASSERT_TRUE(test::WriteFileBytes(folder_ + L"\\notes.png", "notes"));
    }
    // The file is binding-<id>.png in the folder; Key is the same path in UTF-8, as settings store
    // it.
    std::wstring File(const char* id) const { return folder_ + L"\\binding-" + BriselUtf8ToWide(id).value() + L".png"; }
    std::string Key(const char* id) const { return BriselWideToUtf8(File(id)).value(); }

    // The real file system, with some entries given reparse tags as Windows would report them.
    BriselThumbnailFileProbe TaggedProbe() const {
        // The real probe, plus the reparse attribute and tag for paths listed in tags_, matched
        // after normalisation and only for entries that exist.
        return [this](const std::wstring& path, BriselThumbnailFileInfo* info) {
            const bool real = BriselProbeThumbnailFile(path, info);
            const auto tagged = tags_.find(BriselNormalizeThumbnailPath(path));
            if (real && tagged != tags_.end()) {
                info->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
                info->reparseTag = tagged->second;
            }
            return real;
        };
    }

    test::ScratchFolder scratch_{L"brisel-brush-thumbnails"};
    std::wstring folder_;
    std::map<std::wstring, DWORD> tags_;
};

TEST_F(BrushThumbnailTest, ThumbnailCheck) {
    // A valid key is an absolute local path to binding-<id>.png for the same lower-case id, in a
    // folder named brush-slot-thumbnails, and the file exists.
    EXPECT_TRUE(BriselIsValidBrushThumbnail(Key(kIdA), kIdA));
    const std::string key = Key(kIdA);
    const std::string upperExtension = key.substr(0, key.size() - 4) + ".PNG";
    std::filesystem::create_directories(scratch_.Join(L"Brush-Slot-Thumbnails-x"));
    struct Case {
        const char* what;
        std::string key;
        std::string id;
    };
    // In "missing file" the key loses "b.png", the id's last character and extension, and gains
    // "0.png", while the id becomes its first 35 characters plus "0": key and id agree but no such
    // file exists.
    const Case cases[] = {
        {"another binding's file", key, kIdB},
        {"invalid id", key, "0123ABCD-4567-89ab-cdef-0123456789ab"},
        {"upper-case extension", upperExtension, kIdA},
        {"folder of another name",
         BriselWideToUtf8(scratch_.Join(L"Brush-Slot-Thumbnails-x\\binding-")).value() + kIdA + ".png", kIdA},
        {"missing file", Key(kIdA).substr(0, key.size() - 5) + "0.png", std::string(kIdA).substr(0, 35) + "0"},
        {"relative path", std::string("brush-slot-thumbnails\\binding-") + kIdA + ".png", kIdA},
        {"UNC share", std::string("\\\\server\\share\\brush-slot-thumbnails\\binding-") + kIdA + ".png", kIdA},
        {"device form", "\\\\?\\" + key, kIdA},
        {"local device form", "\\\\.\\" + key, kIdA},
    };
    // Each key fails for the one reason its label gives.
    for (const Case& c : cases) EXPECT_FALSE(BriselIsValidBrushThumbnail(c.key, c.id)) << c.what;
}

TEST_F(BrushThumbnailTest, MappedNetworkDrivesAreNotLocal) {
    const struct {
        UINT driveType;
        bool valid;
    } cases[] = {
        {DRIVE_FIXED, true}, {DRIVE_REMOVABLE, true}, {DRIVE_REMOTE, false},
    };
    // The first three characters of the absolute path, such as "C:\".
    const std::wstring root = File(kIdA).substr(0, 3);
    for (const auto& c : cases) {
        std::vector<std::wstring> asked;
        const BriselDriveTypeProbe driveType = [&](const std::wstring& drive) {
            asked.push_back(drive);
            return c.driveType;
        };
        EXPECT_EQ(BriselIsValidBrushThumbnail(Key(kIdA), kIdA, BriselProbeThumbnailFile, driveType), c.valid)
            << c.driveType;
        EXPECT_EQ(BriselIsAbsoluteLocalPath(File(kIdA), driveType), c.valid) << c.driveType;
        // The two calls together ask the probe twice, each time for the drive root.
        EXPECT_EQ(asked, std::vector<std::wstring>(2, root)) << "the drive root is asked about";
    }
}

TEST_F(BrushThumbnailTest, LinksAreRefusedByTheirReparseTags) {
    struct Case {
        const char* what;
        bool onFolder;
        DWORD tag;
        bool valid;
    };
    const Case cases[] = {
        {"symbolic link file", false, IO_REPARSE_TAG_SYMLINK, false},
        {"junction folder", true, IO_REPARSE_TAG_MOUNT_POINT, false},
        {"symbolic link folder", true, IO_REPARSE_TAG_SYMLINK, false},
        {"cloud placeholder file", false, 0x9000601Au, true},
        {"deduplicated file", false, 0x80000013u, true},
    };
    for (const Case& c : cases) {
        tags_.clear();
        // Per case one entry is tagged, either the folder or A's file.
        tags_[BriselNormalizeThumbnailPath(c.onFolder ? folder_ : File(kIdA))] = c.tag;
        EXPECT_EQ(BriselIsValidBrushThumbnail(Key(kIdA), kIdA, TaggedProbe()), c.valid) << c.what;
        // Only the symlink and mount-point tags count as links; the other two tags leave the key
        // valid.
        EXPECT_EQ(BriselIsLinkReparsePoint(FILE_ATTRIBUTE_REPARSE_POINT, c.tag), !c.valid) << c.what;
    }
    // Without the reparse-point attribute the tag is ignored.
    EXPECT_FALSE(BriselIsLinkReparsePoint(0, IO_REPARSE_TAG_SYMLINK));
}

TEST_F(BrushThumbnailTest, CleanupDeletesOnlyOrphans) {
    // Group 0 slots 0 to 2 hold A, B and C as cached thumbnails, each bound to its own id.
    BriselBrushPaletteStore previous;
    const BriselBrushToken token{kToken, "Soft", "", ""};
    for (const char* id : {kIdA, kIdB, kIdC}) {
        const BriselBrushSlotAsset asset{kBriselBrushSlotAssetCachedThumbnail, Key(id)};
        const int slot = id == kIdA ? 0 : (id == kIdB ? 1 : 2);
        ASSERT_TRUE(BriselSetBrushPaletteSlot(&previous, 0, slot, BriselBrushToken(token), &asset));
        previous.groups[0][slot].bindingId = id;
    }
    BriselBrushPaletteStore live = previous;
    ASSERT_TRUE(BriselClearBrushPaletteSlot(&live, 0, 1));  // B dropped: its file goes
    ASSERT_TRUE(BriselClearBrushPaletteSlot(&live, 0, 2));  // C dropped, but a backup names it
    live.groups[3][4].pendingBindingId = kIdD;               // D is waiting for its answer
    // Upper-casing the backup key still protects C, so keys are compared without regard to case.
    std::string backupKey = Key(kIdC);
    for (char& c : backupKey) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // B is deleted; A is live, C named by a backup, D pending; notes.png is not a binding file.
    EXPECT_TRUE(BriselDeleteOrphanedBrushThumbnails(previous, live, "", {backupKey}).empty());
    EXPECT_TRUE(test::FileExists(File(kIdA)));
    EXPECT_FALSE(test::FileExists(File(kIdB)));
    EXPECT_TRUE(test::FileExists(File(kIdC)));
    EXPECT_TRUE(test::FileExists(File(kIdD)));
    EXPECT_TRUE(test::FileExists(folder_ + L"\\notes.png"));

    // A link entry and a linked folder are never touched.
    live.groups[3][4].pendingBindingId.clear();
    // D is no longer pending but is tagged as a symlink.
    tags_[BriselNormalizeThumbnailPath(File(kIdD))] = IO_REPARSE_TAG_SYMLINK;
    // As a link, D stays.
    EXPECT_TRUE(BriselDeleteOrphanedBrushThumbnails(previous, live, Key(kIdD), {backupKey}, TaggedProbe()).empty());
    EXPECT_TRUE(test::FileExists(File(kIdD)));
    tags_.clear();
    // With the folder as a junction nothing is deleted, not even C with no backup given.
    tags_[BriselNormalizeThumbnailPath(folder_)] = IO_REPARSE_TAG_MOUNT_POINT;
    // With the folder tagged as a junction, D stays even when its key is passed.
    EXPECT_TRUE(BriselDeleteOrphanedBrushThumbnails(previous, live, Key(kIdD), {}, TaggedProbe()).empty());
    EXPECT_TRUE(test::FileExists(File(kIdC)));
    EXPECT_TRUE(test::FileExists(File(kIdD)));
    // The kept key's folder is looked at too: without the backup, C and D go.
    EXPECT_TRUE(BriselDeleteOrphanedBrushThumbnails(live, live, Key(kIdD), {}).empty());
    EXPECT_FALSE(test::FileExists(File(kIdC)));
    EXPECT_FALSE(test::FileExists(File(kIdD)));
    EXPECT_TRUE(test::FileExists(File(kIdA)));
    EXPECT_TRUE(test::FileExists(folder_ + L"\\notes.png"));
}

// Keys that reach a thumbnail folder other than by a local drive path (a hand-edited settings file,
// a plug-in on a share) never make the cleanup list or delete there: the folder is not even probed.
TEST_F(BrushThumbnailTest, CleanupLeavesRelativeAndNetworkFoldersUntouched) {
    // Relative form of B's real file, the base of each case's key.
    const std::string file = "brush-slot-thumbnails\\binding-" + std::string(kIdB) + ".png";
    struct Case {
        const char* what;
        std::string key;
    };
    const Case cases[] = {
        {"relative to the current folder", file},
        {"UNC share", "\\\\server\\share\\" + file},
        {"device form of the real folder", "\\\\?\\" + Key(kIdB)},
        {"local device form of the real folder", "\\\\.\\" + Key(kIdB)},
    };
    wchar_t previousFolder[MAX_PATH] = {};
    ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, previousFolder), 0u);
    // The relative key then names the real file.
    ASSERT_TRUE(::SetCurrentDirectoryW(scratch_.Path().c_str()));  // the relative key names the real file
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BriselBrushPaletteStore previous;
        previous.groups[0][1].token = BriselBrushToken{kToken, "Soft", "", ""};
        previous.groups[0][1].assetKind = kBriselBrushSlotAssetCachedThumbnail;
        previous.groups[0][1].assetKey = c.key;
        previous.groups[0][1].bindingId = kIdB;
        // An empty live store, so the previous slot's file is an orphan.
        const BriselBrushPaletteStore live;  // the slot was cleared: its file is an orphan
        std::vector<std::wstring> asked;
        // A share answers as an existing folder, so only the location rule keeps the cleanup away.
        const BriselThumbnailFileProbe probe = [&](const std::wstring& path, BriselThumbnailFileInfo* info) {
            asked.push_back(path);
            // A share path is reported as an existing folder.
            if (path.rfind(L"\\\\server\\", 0) == 0) {
                info->exists = true;
                info->attributes = FILE_ATTRIBUTE_DIRECTORY;
                return true;
            }
            return BriselProbeThumbnailFile(path, info);
        };
        EXPECT_TRUE(BriselDeleteOrphanedBrushThumbnails(previous, live, c.key, {}, probe).empty());
        // The key's folder is never probed; the streamed message is built only on failure, so
        // front() is read only when asked has an entry.
        EXPECT_TRUE(asked.empty()) << std::string(asked.front().begin(), asked.front().end());
        EXPECT_TRUE(test::FileExists(File(kIdB)));
    }
    ::SetCurrentDirectoryW(previousFolder);
    // The same orphan under its drive path goes.
    BriselBrushPaletteStore previous;
    previous.groups[0][1].token = BriselBrushToken{kToken, "Soft", "", ""};
    previous.groups[0][1].assetKind = kBriselBrushSlotAssetCachedThumbnail;
    previous.groups[0][1].assetKey = Key(kIdB);
    BriselBrushPaletteStore live;
    // Pending ids keep A, C and D; only B, named by previous alone, goes.
    live.groups[1][0].pendingBindingId = kIdA;
    live.groups[1][1].pendingBindingId = kIdC;
    live.groups[1][2].pendingBindingId = kIdD;
    EXPECT_TRUE(BriselDeleteOrphanedBrushThumbnails(previous, live, "", {}).empty());
    EXPECT_FALSE(test::FileExists(File(kIdB)));
    EXPECT_TRUE(test::FileExists(File(kIdA))) << "no other file is touched";
}

TEST_F(BrushPalettePersistenceTest, BackupKeysComeFromRetainedBackups) {
    // A file that is not UTF-16 keeps a backup of its bytes when a transaction rewrites it.
    WriteSettings("[SmudgePalette]\r\nslot7AssetKind=cached-thumbnail\r\nslot7AssetKey=C:\\t\\binding-x.png\r\n"
                  "slot8AssetKind=placeholder\r\nslot8AssetKey=C:\\t\\p.png\r\n");
    {
        // The settings file was written as bytes that are not UTF-16, so committing this rewrite
        // keeps a backup of them.
        BriselSettingsTransaction transaction;
        ASSERT_TRUE(transaction.Open(settings_));
        ASSERT_TRUE(transaction.SetValue(L"BrushPalette", L"activeGroup", L"0"));
        ASSERT_TRUE(transaction.Commit()) << transaction.LastError();
    }
    std::vector<std::string> keys;
    std::string error;
    ASSERT_TRUE(BriselCollectBackupThumbnailKeys(&keys, &error)) << error;
    // Only the cached-thumbnail asset key is collected; the placeholder's key is not.
    EXPECT_EQ(keys, std::vector<std::string>{"C:\\t\\binding-x.png"});
    // A null output is refused with an error.
    EXPECT_FALSE(BriselCollectBackupThumbnailKeys(nullptr, &error));
    EXPECT_EQ(error, "Brush backup asset output must be present.");
}

}  // namespace
}  // namespace brisel
