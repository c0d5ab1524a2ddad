/*
 * Checks PhotoshopIconIndex against installations built byte by byte with the test helpers: an
 * index file plus four pack files, each beginning with "fdra". Loading validates the header, pack
 * records, entry names and every slot's range, and throws with a fixed text on any fault. Read
 * returns one slot's bytes and checks that they really are SVG or PNG. The field parser and format
 * sniffers are tested directly, and the last test resolves the Resources folder beside a process's
 * executable using a suspended copy of this program.
 */
#include "native/photoshop_icons/photoshop_icon_index.h"

#include "native/app/scoped_win.h"

#include "tests/photoshop_icons/icon_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

namespace brisel::photoshop_icons {
namespace {

using test::FakeIconEntry;
using test::FakeIconSlot;

constexpr char kSvg[] = "<svg width=\"24\" height=\"24\"></svg>";

// Returns the exception text, or an empty string when loading succeeds; with default payloads each
// pack is only its 4-byte signature.
std::string LoadError(const std::string& index, const std::array<std::string, 4>& payloads = {}) {
    brisel::test::ScratchFolder folder(L"icon-index");
    test::WriteIconInstallation(folder.Path(), index, payloads);
    try {
        PhotoshopIconIndex loaded(folder.Path());
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

TEST(PhotoshopIconIndex, RejectsMalformedIndexesWithTheirTexts) {
    // The empty index is 546 bytes: a 34-byte header line and four 128-byte pack records.
    const std::string good = test::MakeIconIndex({});
    std::string bad_header = good;
    // Byte 33 is the header's line feed.
    bad_header[33] = '\r';
    std::string bad_terminator = good;
    // Byte 34 + 127 is the line feed that ends the first pack record.
    bad_terminator[34 + 127] = ' ';
    std::string non_ascii_pack = good;
    non_ascii_pack[34 + 3] = static_cast<char>(0x80);
    std::string padded_pack = good;
    // Byte 120 of the first record lies in the zero padding after its 17-character name.
    padded_pack[34 + 120] = 'x';
    // Every pack file becomes 4 + 10 = 14 bytes, so a range may end at byte 14 at most.
    const std::string payload_10 = std::string(10, 'x');
    struct Case {
        const char* name;
        std::string index;
        std::string error;
    };
    // Slot 0 is pack 0, variant 0. A 48-character name has no terminating zero, so it is invalid
    // like an empty one. Offset 3 starts inside the signature, and offset 4 with size 11 ends at
    // 15, one past the file. 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which would pass a plain
    // end comparison, so overflow must be caught.
    const Case cases[] = {
        {"547 bytes", good + "x", "Unsupported Photoshop icon index header or alignment"},
        {"shorter than the packs", good.substr(0, 545), "Unsupported Photoshop icon index header or alignment"},
        {"header without its line feed", bad_header, "Unsupported Photoshop icon index header or alignment"},
        {"pack record terminator", bad_terminator, "Invalid Photoshop icon pack header terminator"},
        {"pack name not ASCII", non_ascii_pack, "Non-ASCII Photoshop icon index field"},
        {"pack name padding", padded_pack, "Nonzero Photoshop icon index field padding"},
        {"packs out of order",
         test::MakeIconIndex({}, {"PSIconsHighRes.dat", "PSIconsLowRes.dat", "PSIconsXLowRes.dat", "PSIconsXHighRes.dat"}),
         "Unexpected Photoshop icon pack order"},
        {"name of 48 characters", test::MakeIconIndex({{std::string(48, 'A'), {}}}), "Invalid Photoshop icon index field"},
        {"empty name", test::MakeIconIndex({{std::string(), {}}}), "Invalid Photoshop icon index field"},
        {"offset without size", test::MakeIconIndex({{"Tool", {{0, 4, 0}}}}), "Invalid Photoshop icon range for Tool"},
        {"size without offset", test::MakeIconIndex({{"Tool", {{0, 0, 4}}}}), "Invalid Photoshop icon range for Tool"},
        {"inside the signature", test::MakeIconIndex({{"Tool", {{0, 3, 10}}}}), "Invalid Photoshop icon range for Tool"},
        {"past the pack end", test::MakeIconIndex({{"Tool", {{0, 4, 11}}}}), "Invalid Photoshop icon range for Tool"},
        {"offset plus size overflows 32 bits",
         test::MakeIconIndex({{"Tool", {{0, 0xFFFFFFF0u, 0x20}}}}), "Invalid Photoshop icon range for Tool"},
        {"duplicate name", test::MakeIconIndex({{"Tool", {}}, {"Tool", {}}}), "Duplicate Photoshop icon name: Tool"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadError(c.index, {payload_10, payload_10, payload_10, payload_10}), c.error) << c.name;
    }
    // Offset 4 with size 10 ends exactly at byte 14, the pack's end, which is allowed; the other
    // packs may be empty because no slot points into them.
    EXPECT_EQ(LoadError(test::MakeIconIndex({{"Tool", {{0, 4, 10}}}}), {payload_10, "", "", ""}), "") << "reaching the end";
}

TEST(PhotoshopIconIndex, ChecksEveryPackFile) {
    brisel::test::ScratchFolder folder(L"icon-packs");
    test::WriteIconInstallation(folder.Path(), test::MakeIconIndex({}), {});
    const std::filesystem::path root(folder.Path());
    // XLowRes is the third pack, so truncation is checked beyond the first pack; three bytes is
    // shorter than the signature.
    std::ofstream(root / "PSIconsXLowRes.dat", std::ios::binary) << "fdr";
    // The inner catch checks the text and rethrows, so EXPECT_THROW still sees the exception type.
    EXPECT_THROW(
        {
            try {
                PhotoshopIconIndex index(root);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Truncated Photoshop icon pack");
                throw;
            }
        },
        std::runtime_error);
    // Four bytes with the wrong signature fail as well, with a different text.
    std::ofstream(root / "PSIconsXLowRes.dat", std::ios::binary) << "fdrb";
    EXPECT_THROW(PhotoshopIconIndex{root}, std::runtime_error);
    std::filesystem::remove(root / "PSIconsXLowRes.dat");
    // A missing pack surfaces as std::filesystem::filesystem_error, not as a fixed-text
    // runtime_error.
    EXPECT_THROW(PhotoshopIconIndex{root}, std::filesystem::filesystem_error);
    std::filesystem::remove(root / "IconResources.idx");
    // With the index gone too, the text starts with the fixed prefix followed by a path; rfind at
    // position 0 tests only that prefix.
    try {
        PhotoshopIconIndex index(root);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Cannot open Photoshop icon file: ", 0), 0u);
    }
}

TEST(PhotoshopIconIndex, ReadsSlotsAndChecksTheirFormat) {
    const std::string png = test::MakePng(2, 2, 200, 255);
    const std::string svg = kSvg;
    // Pack 2 holds a complete SVG followed by a bare "<svg", which serves as a second, incomplete
    // resource.
    std::string xlow = svg + "<svg";  // second resource: not a complete root test
    const std::string high = png + "not a png";
    brisel::test::ScratchFolder folder(L"icon-read");
    const std::uint32_t png_size = static_cast<std::uint32_t>(png.size());
    const std::uint32_t svg_size = static_cast<std::uint32_t>(svg.size());
    // Slot = pack * 8 + variant. Good has pack 1 variant 0 (PNG), pack 2 variant 0 and pack 3
    // variant 6 (SVG). Bad points at the bytes right after each good resource, "not a png" and
    // "<svg", while pack 0 holds only its signature.
    test::WriteIconInstallation(
        folder.Path(),
        test::MakeIconIndex({{"Good", {{8, 4, png_size}, {16, 4, svg_size}, {30, 4, svg_size}}},
                             {"Bad", {{8, 4 + png_size, 9}, {16, 4 + svg_size, 4}}}}),
        {"", high, xlow, svg});
    PhotoshopIconIndex index(folder.Path());
    EXPECT_EQ(index.EntryCount(), 2u);

    const HudIconSource source = index.Read("Good", 3, 6);
    EXPECT_TRUE(source.svg);
    EXPECT_EQ(source.pack, 3);
    EXPECT_EQ(source.variant, 6);
    EXPECT_EQ(std::string(source.bytes.begin(), source.bytes.end()), svg);
    EXPECT_FALSE(index.Read("Good", 1, 0).svg);

    struct Case {
        const char* name;
        unsigned pack, variant;
        std::string error;
    };
    // Pack must be below 4 and variant below 8. An unknown name, a slot whose offset and size are
    // both zero, and bytes that are neither a complete SVG root nor a valid PNG each have their
    // own text.
    const Case cases[] = {
        {"Good", 4, 0, "Icon pack or variant out of range"},
        {"Good", 0, 8, "Icon pack or variant out of range"},
        {"Missing", 1, 0, "Photoshop icon name absent: Missing"},
        {"Good", 0, 0, "Photoshop icon slot absent: Good"},
        {"Bad", 1, 0, "Photoshop icon format mismatch: Bad"},
        {"Bad", 2, 0, "Photoshop icon format mismatch: Bad"},
    };
    for (const Case& c : cases) {
        try {
            index.Read(c.name, c.pack, c.variant);
            ADD_FAILURE() << c.name;
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), c.error) << c.name << " " << c.pack << "/" << c.variant;
        }
    }
}

TEST(PhotoshopIconIndex, EmptyIndexLoadsWithoutEntries) {
    brisel::test::ScratchFolder folder(L"icon-empty");
    test::WriteIconInstallation(folder.Path(), test::MakeIconIndex({}), {});
    PhotoshopIconIndex index(folder.Path());
    EXPECT_EQ(index.EntryCount(), 0u);
    // Any name is absent from an empty index.
    EXPECT_THROW(index.Read("ToolBrush", 3, 0), std::runtime_error);
}

TEST(PhotoshopIconIndex, FieldRules) {
    struct Case {
        std::string field;
        std::string result;  // the text, or the error
    };
    // An 8-byte field is text up to the first zero, then only zeros. A leading zero gives empty
    // text and no zero at all is refused; a tab is refused with the non-ASCII text, and 7
    // characters plus one zero is the longest valid text.
    const Case cases[] = {
        {std::string("Tool\0\0\0\0", 8), "Tool"},
        {std::string("\0Tool\0\0\0", 8), "Invalid Photoshop icon index field"},
        {"ToolTool", "Invalid Photoshop icon index field"},
        {std::string("To\tl\0\0\0\0", 8), "Non-ASCII Photoshop icon index field"},
        {std::string("Tool\0\0x\0", 8), "Nonzero Photoshop icon index field padding"},
        {std::string("1234567\0", 8), "1234567"},
    };
    for (const Case& c : cases) {
        std::string result;
        try {
            result = ReadPhotoshopIconIndexField(reinterpret_cast<const std::uint8_t*>(c.field.data()), c.field.size());
        } catch (const std::exception& error) {
            result = error.what();
        }
        EXPECT_EQ(result, c.result);
    }
}

TEST(PhotoshopIconIndex, ResourceFormatTests) {
    struct Case {
        std::string data;
        bool svg;
    };
    // "<svg" must be followed by a space, tab, line feed or '>', and nothing may precede it except
    // an XML declaration closed by "?>" and whitespace; a carriage return right after "<svg"
    // fails.
    const Case svg_cases[] = {
        {"<svg width=\"1\">", true},
        {"<svg>", true},
        {"<svg\n", true},
        {"<svg\r", false},
        {"<svgx>", false},
        {"<svg", false},
        {"<?xml version=\"1.0\"?>\r\n<svg >", true},
        {"<?xml version=\"1.0\"\r\n<svg >", false},
        {"<?xml?>  \t<svg\t", true},
        {" <svg>", false},
    };
    for (const Case& c : svg_cases) {
        EXPECT_EQ(IsSvgResource(reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size()), c.svg) << c.data;
    }

    const std::string png = test::MakePng(3, 2, 10, 255);
    // IEND with no data is the last 12 bytes, so cutting here drops just that chunk.
    const std::size_t iend = png.size() - 12;
    std::string bad_crc = png;
    // Byte 20 lies inside the IHDR data, so the stored CRC no longer matches.
    bad_crc[20] ^= 1;
    std::string first_not_ihdr = png;
    // Bytes 12 to 15 are the first chunk's type.
    std::memcpy(first_not_ihdr.data() + 12, "IHDX", 4);
    // Replaces IEND with an IEND chunk of length 1 carrying one data byte.
    std::string iend_with_data = png.substr(0, iend) + std::string("\0\0\0\1IEND\0", 9) + "\0\0\0\0";
    // Trailing bytes after IEND, a missing last byte, a missing IEND and a cut inside IHDR are all
    // refused.
    const Case png_cases[] = {
        {png, true},
        {png + "x", false},
        {png.substr(0, png.size() - 1), false},
        {png.substr(0, iend), false},
        {bad_crc, false},
        {first_not_ihdr, false},
        {iend_with_data, false},
        {png.substr(0, 19), false},
    };
    for (std::size_t i = 0; i < std::size(png_cases); ++i) {
        const Case& c = png_cases[i];
        EXPECT_EQ(IsValidPngResource(reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size()), c.svg) << i;
    }
}

TEST(PhotoshopIconIndex, ResolvesTheResourcesFolderOfAPhotoshopProcess) {
    // Null and INVALID_HANDLE_VALUE are refused as invalid arguments.
    EXPECT_THROW(ResolvePhotoshopResourcesFolder(nullptr), std::invalid_argument);
    EXPECT_THROW(ResolvePhotoshopResourcesFolder(INVALID_HANDLE_VALUE), std::invalid_argument);
    // This test program's own executable has another name, so it is refused.
    brisel::ScopedHandle self(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ::GetCurrentProcessId()));
    try {
        ResolvePhotoshopResourcesFolder(self.Get());
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Process executable is not Photoshop.exe");
    }

    // A suspended copy of this program under the host's name, in another letter case.
    brisel::test::ScratchFolder folder(L"icon-host");
    const std::wstring copy = folder.Join(L"pHoToShOp.EXE");
    // The copy is this same test executable, and only its name and folder matter here; the
    // mixed-case name shows the name check ignores case.
    ASSERT_TRUE(::CopyFileW(brisel::test::SiblingPath(L"test_photoshop_icons.exe").c_str(), copy.c_str(), FALSE));
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION process{};
    std::wstring command = brisel::test::Quote(copy);
    // CREATE_SUSPENDED keeps the copy from running its own tests; it only needs to exist as a
    // process.
    ASSERT_TRUE(::CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                 nullptr, &startup, &process));
    brisel::ScopedHandle process_handle(process.hProcess);
    brisel::ScopedHandle thread_handle(process.hThread);
    std::filesystem::path resources;
    // The test never creates the Resources folder, so resolution must not require it to exist.
    EXPECT_NO_THROW(resources = ResolvePhotoshopResourcesFolder(process.hProcess));
    ::TerminateProcess(process.hProcess, 0);
    ::WaitForSingleObject(process.hProcess, 5000);
    // The result is the executable's folder plus "Resources"; equivalent needs the compared folder
    // to exist, which the scratch folder does.
    EXPECT_TRUE(std::filesystem::equivalent(resources.parent_path(), folder.Path()));
    EXPECT_EQ(resources.filename(), L"Resources");
}

}  // namespace
}  // namespace brisel::photoshop_icons
