/*
 * Exercises the palette icon files kept under APPDATA. The tests cover mapping a palette and group
 * to a folder and file path, and resolving the single custom icon a group uses. They cover the
 * two-step import, where BriselPreparePaletteIconImport fills a plan and Execute runs a validator
 * before touching the folder. They also cover the settings-window events that reload or restore a
 * group. The fixture points APPDATA at a fresh scratch folder for each test, so every path lands
 * there.
 */
#include "native/photoshop_icons/palette_icon_files.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace brisel {
namespace {

namespace fs = std::filesystem;

// A scratch roaming folder: the icons live under "<APPDATA>\Brisel\icons".
class PaletteIconFilesTest : public ::testing::Test {
protected:
    // appdata_ is declared before environment_, so it is constructed first and its Path() is valid
    // when APPDATA is set; swapping the two members would break that.
    PaletteIconFilesTest() : appdata_(L"palette-icons"), environment_(L"APPDATA", &appdata_.Path()) {}

    // Creates missing parent folders, so tests can write straight into group folders that do not
    // exist yet.
    static void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& path) {
        std::string text;
        brisel::test::ReadFileBytes(path.wstring(), &text);
        return text;
    }
    // Everything in the group folder, by name.
    std::vector<std::wstring> Files(bool command) const {
        std::vector<std::wstring> names;
        // directory_iterator throws when the group folder is missing, so call this only after
        // something has created it; sorting makes the result independent of listing order.
        for (const auto& entry : fs::directory_iterator(BriselGetPaletteIconFolder(command))) {
            names.push_back(entry.path().filename().wstring());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Sources sit in a "chosen" folder outside the icon folder, so an import always copies between
    // folders.
    fs::path Source(const std::wstring& name, const std::string& text) {
        const fs::path path = fs::path(appdata_.Path()) / L"chosen" / name;
        Write(path, text);
        return path;
    }
    // The default validator accepts any file; a failed preparation returns before Execute runs.
    static bool Import(bool command, int group, const fs::path& source, std::wstring* message,
                       const BriselIconValidation& validate = [](const fs::path&, std::wstring*) { return true; }) {
        BriselIconImportPlan plan;
        if (!BriselPreparePaletteIconImport(command, group, source, &plan, message)) return false;
        return plan.Execute(validate, message);
    }

    brisel::test::ScratchFolder appdata_;
    brisel::test::ScopedEnvironmentVariable environment_;
};

TEST_F(PaletteIconFilesTest, GroupPaths) {
    // false selects the brush palette, whose folder is brush-palette.
    const fs::path brush = fs::path(appdata_.Path()) / L"Brisel" / L"icons" / L"brush-palette";
    EXPECT_EQ(BriselGetPaletteIconFolder(false), brush);
    struct Case {
        bool command;
        int group;
        const wchar_t* extension;
        const wchar_t* file;  // empty: no path
    };
    // Group numbers are zero-based and file names one-based, so brush group 4 is group-5. Brush
    // allows groups 0 to 4 and command 0 to 2, only lower-case ".svg" and ".png" give a path, and
    // every refusal gives an empty path.
    const Case cases[] = {
        {false, 0, L".svg", L"group-1.svg"}, {false, 4, L".png", L"group-5.png"}, {false, 5, L".svg", L""},
        {true, 2, L".svg", L"group-3.svg"},  {true, 3, L".svg", L""},             {false, -1, L".svg", L""},
        {false, 0, L".SVG", L""},            {false, 0, L".jpg", L""},
    };
    for (const Case& c : cases) {
        const fs::path path = BriselGetPaletteIconPath(c.command, c.group, c.extension);
        EXPECT_EQ(path.filename().wstring(), c.file) << c.group << c.extension;
    }
    // With APPDATA unset there is no base folder, so both path forms come back empty.
    const std::wstring* unset = nullptr;
    brisel::test::ScopedEnvironmentVariable no_appdata(L"APPDATA", unset);
    EXPECT_TRUE(BriselGetPaletteIconPath(false, 0, L".svg").empty());
    EXPECT_TRUE(BriselGetPaletteIconSvgPathUtf8(false, 0).empty());
}

TEST_F(PaletteIconFilesTest, ResolvesTheOneFileAGroupUses) {
    const fs::path svg = BriselGetPaletteIconPath(false, 1, L".svg");
    const fs::path png = BriselGetPaletteIconPath(false, 1, L".png");
    fs::path icon;
    std::wstring error;
    // A group with neither file resolves successfully to an empty path, meaning no custom icon.
    EXPECT_TRUE(BriselResolveCustomPaletteIcon(svg, &icon, &error));
    EXPECT_TRUE(icon.empty());
    Write(png, "png");
    EXPECT_TRUE(BriselResolveCustomPaletteIcon(svg, &icon, &error));
    EXPECT_EQ(icon, png);
    // With both formats present, resolution fails and the text lists the SVG path, then the PNG
    // path, one per line.
    Write(svg, "svg");
    EXPECT_FALSE(BriselResolveCustomPaletteIcon(svg, &icon, &error));
    EXPECT_EQ(error, L"同一分组只能保留一个 SVG 或 PNG 图标，请移走其中一个文件。 / Keep only one SVG or PNG icon per group.\n" +
                         svg.wstring() + L"\n" + png.wstring());
    EXPECT_FALSE(BriselResolveCustomPaletteIcon(fs::path(svg).replace_extension(L".gif"), &icon, &error));
    // rfind at position 0 matches only at the start, so this checks the prefix and ignores the
    // path that follows.
    EXPECT_EQ(error.rfind(L"自定义图标只支持 SVG 或 PNG。 / Custom icons must be SVG or PNG.\n", 0), 0u);
    fs::remove(png);
    // A folder under the PNG's name is found but refused as not a regular file.
    fs::create_directory(png);
    EXPECT_FALSE(BriselResolveCustomPaletteIcon(svg, &icon, &error));
    EXPECT_EQ(error, L"图标路径必须是文件。 / The icon path must be a regular file.\n" + png.wstring());
    // A null output pointer is refused whatever the folder holds.
    EXPECT_FALSE(BriselResolveCustomPaletteIcon(svg, nullptr, &error));
    EXPECT_EQ(error, L"The icon output path is unavailable.");
}

TEST_F(PaletteIconFilesTest, ImportReplacesTheGroupsOtherFormat) {
    const fs::path png = BriselGetPaletteIconPath(true, 0, L".png");
    Write(png, "old png");
    // An upper-case ".SVG" source is accepted here, unlike the path lookup, which needs the
    // lower-case extension.
    const fs::path source = Source(L"Mine.SVG", "<svg/>");
    ::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY);
    std::wstring message;
    ASSERT_TRUE(Import(true, 0, source, &message)) << message;
    EXPECT_TRUE(message.empty());
    // Import removes the group's old PNG, so only one format remains, and it leaves no other file
    // behind.
    EXPECT_EQ(Files(true), std::vector<std::wstring>{L"group-1.svg"});  // no backup, no temporary copy left
    const fs::path svg = BriselGetPaletteIconPath(true, 0, L".svg");
    EXPECT_EQ(Read(svg), "<svg/>");
    EXPECT_EQ(::GetFileAttributesW(svg.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    ::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(PaletteIconFilesTest, FailedImportsLeaveTheFolderAsItWas) {
    // Brush group 2 is group-3.svg, the only file expected once every failure below has run.
    const fs::path svg = BriselGetPaletteIconPath(false, 2, L".svg");
    Write(svg, "old svg");
    const fs::path source = Source(L"new.png", "new png");
    std::wstring message;

    // The validator refuses, with and without its own text.
    EXPECT_FALSE(Import(false, 2, source, &message, [](const fs::path&, std::wstring* text) {
        *text = L"too big";
        return false;
    }));
    EXPECT_EQ(message, L"too big");
    EXPECT_FALSE(Import(false, 2, source, &message, [](const fs::path&, std::wstring*) { return false; }));
    EXPECT_EQ(message, L"所选图标无效 / Selected icon is invalid.");

    // The validator throws.
    EXPECT_FALSE(Import(false, 2, source, &message, [](const fs::path&, std::wstring*) -> bool {
        throw std::runtime_error("boom");
    }));
    EXPECT_EQ(message, L"图标导入失败 / Icon import failed.");

    // Another program replaces the picture between preparing and executing.
    BriselIconImportPlan plan;
    // Preparing and executing are separate steps, so the folder can change in between; Execute
    // refuses once the existing icon differs from what it was when the plan was prepared.
    ASSERT_TRUE(BriselPreparePaletteIconImport(false, 2, source, &plan, &message)) << message;
    Write(svg, "changed by someone else");
    EXPECT_FALSE(plan.Execute([](const fs::path&, std::wstring*) { return true; }, &message));
    EXPECT_EQ(message, L"原图标已改变，请重新选择并确认 / Existing icon changed; select and confirm again.");

    // None of the four failures wrote the PNG or removed the SVG, and the outside change survives.
    EXPECT_EQ(Files(false), std::vector<std::wstring>{L"group-3.svg"});
    EXPECT_EQ(Read(svg), "changed by someone else");
}

TEST_F(PaletteIconFilesTest, PreparationRefusals) {
    BriselIconImportPlan plan;
    std::wstring message;
    struct Case {
        int group;
        fs::path source;
        std::wstring message;
    };
    // A path in the scratch folder that is never written.
    const fs::path missing = fs::path(appdata_.Path()) / L"missing.svg";
    // A GIF is refused for its extension, group 5 is past the last brush group, and a missing
    // source is named in the message.
    const Case cases[] = {
        {0, Source(L"a.gif", "gif"), L"请选择 SVG 或 PNG 图标 / Select an SVG or PNG icon."},
        {5, Source(L"a.svg", "svg"), L"图标导入目标不可用 / Icon import destination unavailable."},
        {0, missing, L"找不到所选图标文件 / Selected icon file not found: " + missing.wstring()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(BriselPreparePaletteIconImport(false, c.group, c.source, &plan, &message));
        EXPECT_EQ(message, c.message);
    }
    // A default-constructed plan was never prepared, so Execute refuses it.
    EXPECT_FALSE(BriselIconImportPlan().Execute([](const fs::path&, std::wstring*) { return true; }, &message));
    EXPECT_EQ(message, L"图标导入计划无效 / Invalid icon import plan.");
}

TEST_F(PaletteIconFilesTest, SettingsWindowEvents) {
    // Builds an event the way the settings window sends it: "palette.centerIcon." plus the action,
    // then the palette name and the group.
    const auto event = [](const char* action, const char* palette, nlohmann::json group) {
        return nlohmann::json{{"event", std::string("palette.centerIcon.") + action}, {"palette", palette}, {"group", group}};
    };
    struct Case {
        nlohmann::json event;
        bool ok;
        std::string error;
    };
    // The group must be a JSON integer in range, so 1.0 is refused even though its value is whole.
    // An empty object fails on the action, consistent with the action being checked before palette
    // and group.
    const Case cases[] = {
        {event("reload", "brush", 4), true, ""},
        {event("reload", "brush", 5), false, "Invalid palette icon group."},
        {event("reload", "command", 3), false, "Invalid palette icon group."},
        {event("reload", "command", 1.0), false, "Invalid palette icon group."},
        {event("reload", "command", -1), false, "Invalid palette icon group."},
        {event("reload", "layers", 0), false, "Unknown palette icon target."},
        {event("explode", "brush", 0), false, "Unknown palette icon action."},
        {nlohmann::json::object(), false, "Unknown palette icon action."},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(BriselHandlePaletteIconEvent(c.event, &error), c.ok) << c.event.dump();
        EXPECT_EQ(error, c.error) << c.event.dump();
    }
    // Only reload succeeded above, so reload is what created the brush folder.
    EXPECT_TRUE(fs::is_directory(BriselGetPaletteIconFolder(false)));  // reload made the folder

    const fs::path svg = BriselGetPaletteIconPath(true, 1, L".svg");
    const fs::path png = BriselGetPaletteIconPath(true, 1, L".png");
    Write(svg, "svg");
    Write(png, "png");
    std::string error;
    // restoreDefault deletes both formats of the group at once.
    EXPECT_TRUE(BriselHandlePaletteIconEvent(event("restoreDefault", "command", 1), &error)) << error;
    EXPECT_FALSE(fs::exists(svg));
    EXPECT_FALSE(fs::exists(png));
    // A folder at the PNG path makes restoreDefault fail with an error instead of being removed.
    fs::create_directory(png);
    EXPECT_FALSE(BriselHandlePaletteIconEvent(event("restoreDefault", "command", 1), &error));
    EXPECT_EQ(error, "The palette icon path must be a regular file.");
}

}  // namespace
}  // namespace brisel
