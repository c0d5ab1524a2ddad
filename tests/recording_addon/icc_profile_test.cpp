/*
 * Tests ICC profile handling against fixture files in colour_fixtures. The areas covered are:
 * exact matching of a profile's name, the two built-in profiles, searching profile folders by
 * name, reading embedded profiles from PSD and PSB documents, and how a recording resolves its
 * profile from a document, the standard sRGB profile or a name. Lookups are checked both for their
 * results and for the exact messages they throw.
 */
#include "recording_addon/icc_profile.h"
#include "recording_addon/image_container_reader.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace inkreel::test {
namespace {

std::wstring Fixture(const std::wstring& name) { return brisel::test::SiblingPath(L"colour_fixtures\\" + name); }
IccBytes FixtureBytes(const std::wstring& name) { return ReadWholeFile(Fixture(name)); }

const std::string kAdobe = "Adobe RGB (1998)";

// Matching is exact in case and spacing and refuses non-RGB and truncated data. For each row,
// reading the file through ReadIccProfileFile agrees with the in-memory check.
TEST(IccProfile, DescriptionsMatchOnlyTheirExactName) {
    struct Case {
        const wchar_t* file;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {L"adobe_rgb_v2.icc", "Adobe RGB (1998)", true},
        {L"adobe_rgb_v2.icc", "adobe rgb (1998)", false},
        {L"adobe_rgb_v2.icc", "", false},
        {L"unicode_only_v2.icc", "Unicode Only RGB", true},  // empty ASCII, Unicode equal
        {L"ascii_srgb_v2.icc", "sRGB", true},
        {L"ascii_srgb_v2.icc", "sRGB IEC61966-2.1", true},  // "sRGB" normalises
        {L"display_p3_installed_v4.icc", "Display P3", true},
        {L"display_p3_installed_v4.icc", "Display P3 ", false},
        {L"cmyk_named_adobe.icc", "Adobe RGB (1998)", false},  // not RGB data
        {L"truncated.icc", "Adobe RGB (1998)", false},
    };
    for (const Case& c : cases) {
        const IccBytes bytes = FixtureBytes(c.file);
        ASSERT_FALSE(bytes.empty()) << "missing fixture";
        EXPECT_EQ(IccProfileMatchesName(bytes, c.name), c.matches) << c.name;
        EXPECT_EQ(!ReadIccProfileFile(Fixture(c.file), c.name).empty(), c.matches) << c.name;
    }
    // A profile whose size field disagrees with its length is no candidate.
    IccBytes grown = FixtureBytes(L"adobe_rgb_v2.icc");
    // One extra byte makes the length differ from the size in the profile.
    grown.push_back(0);
    EXPECT_FALSE(IccProfileMatchesName(grown, kAdobe));
}

TEST(IccProfile, BuiltInProfilesAreValidAndNamed) {
    // Both calls for index 0 return the same object, so callers get a reference to one stored
    // profile.
    EXPECT_EQ(BuiltInIccProfile(0).size(), 492u);
    EXPECT_EQ(BuiltInIccProfile(1).size(), 476u);
    EXPECT_TRUE(IccProfileMatchesName(BuiltInIccProfile(0), "Display P3"));
    EXPECT_TRUE(IccProfileMatchesName(BuiltInIccProfile(1), "DCI P3 DCI"));
    EXPECT_EQ(&BuiltInIccProfile(0), &BuiltInIccProfile(0));
}

TEST(IccProfile, LookupSearchesEveryFolderAndRefusesConflicts) {
    brisel::test::ScratchFolder windows_colour(L"icc-windows");
    brisel::test::ScratchFolder adobe(L"icc-adobe");
    // The third folder does not exist, and the lookup still succeeds. Identical bytes found under
    // two names and extensions (.icc and .ICM) give one result rather than a conflict.
    const std::vector<std::filesystem::path> folders = {windows_colour.Path(), adobe.Path(), L"C:\\no\\such\\folder"};
    const std::string adobe_bytes(reinterpret_cast<const char*>(FixtureBytes(L"adobe_rgb_v2.icc").data()),
                                  FixtureBytes(L"adobe_rgb_v2.icc").size());
    ASSERT_TRUE(brisel::test::WriteFileBytes(windows_colour.Join(L"AdobeRGB1998.icc"), adobe_bytes));
    ASSERT_TRUE(brisel::test::WriteFileBytes(adobe.Join(L"AdobeRGB1998.ICM"), adobe_bytes));
    ASSERT_TRUE(brisel::test::WriteFileBytes(adobe.Join(L"cmyk.icc"), std::string(reinterpret_cast<const char*>(FixtureBytes(L"cmyk_named_adobe.icc").data()), 548)));
    ASSERT_TRUE(brisel::test::WriteFileBytes(adobe.Join(L"notes.txt"), adobe_bytes));
    EXPECT_EQ(LookupIccProfileByName(kAdobe, folders), FixtureBytes(L"adobe_rgb_v2.icc"));

    // With no installed copy, the built-in profiles answer their names. Once an installed Display
    // P3 profile is in a folder, the lookup returns it instead of the built-in one.
    EXPECT_EQ(LookupIccProfileByName("Display P3", folders), BuiltInIccProfile(0));
    EXPECT_EQ(LookupIccProfileByName("DCI P3 DCI", folders), BuiltInIccProfile(1));
    const IccBytes installed = FixtureBytes(L"display_p3_installed_v4.icc");
    ASSERT_TRUE(brisel::test::WriteFileBytes(adobe.Join(L"P3.icc"), std::string(installed.begin(), installed.end())));
    EXPECT_EQ(LookupIccProfileByName("Display P3", folders), installed);

    // A second file with the same name but different bytes makes the name ambiguous, so the lookup
    // throws instead of picking one.
    const IccBytes other = FixtureBytes(L"adobe_rgb_v2_other.icc");
    ASSERT_TRUE(brisel::test::WriteFileBytes(adobe.Join(L"Other.icc"), std::string(other.begin(), other.end())));
    try {
        LookupIccProfileByName(kAdobe, folders);
        ADD_FAILURE() << "two different profiles of one name were accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "找到了多个名称为“Adobe RGB (1998)”的颜色配置。请使用嵌入原始配置的图片导出。\n"
                     "Multiple different ICC profiles match 'Adobe RGB (1998)'. Export requires the image's original profile.");
    }
    const auto message = [&](const std::string& name) {
        try {
            LookupIccProfileByName(name, folders);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("<none>");
    };
    // An empty name and a name found nowhere throw different messages.
    EXPECT_EQ(message(""), "Photoshop did not identify the sampled RGB color profile.");
    EXPECT_EQ(message("Wide Gamut"),
              "找不到“Wide Gamut”的 RGB ICC 色彩配置文件。请安装原配置后重试。\nInstall the original RGB ICC profile for 'Wide Gamut' and retry.");
}

TEST(IccProfile, PhotoshopDocumentsYieldOnlyMatchingRgbProfiles) {
    // An embedded profile is returned only when it matches the requested name and the document
    // holds RGB data. A bare ICC file and a missing path give an empty result rather than an
    // exception.
    EXPECT_EQ(ReadPsdEmbeddedProfile(Fixture(L"rgb_p3.psd"), "Display P3"), BuiltInIccProfile(0));
    EXPECT_TRUE(ReadPsdEmbeddedProfile(Fixture(L"rgb_p3.psd"), kAdobe).empty());
    EXPECT_EQ(ReadPsdEmbeddedProfile(Fixture(L"rgb_adobe.psb"), kAdobe), FixtureBytes(L"adobe_rgb_v2.icc"));
    EXPECT_TRUE(ReadPsdEmbeddedProfile(Fixture(L"cmyk_p3.psd"), "Display P3").empty());
    EXPECT_TRUE(ReadPsdEmbeddedProfile(Fixture(L"adobe_rgb_v2.icc"), kAdobe).empty());
    EXPECT_TRUE(ReadPsdEmbeddedProfile(Fixture(L"missing.psd"), kAdobe).empty());
}

TEST(IccProfile, FramesResolveFromDocumentStandardProfileOrName) {
    const IccBytes standard = StandardSrgbProfile();
    EXPECT_TRUE(IccProfileMatchesName(standard, "sRGB IEC61966-2.1"));
    // Both sRGB spellings resolve to the standard profile without a document path. Display P3
    // resolves to built-in profile 0 with or without a document.
    EXPECT_EQ(ResolveRecordingIccProfile("sRGB", std::wstring()), standard);
    EXPECT_EQ(ResolveRecordingIccProfile("sRGB IEC61966-2.1", std::wstring()), standard);
    EXPECT_EQ(ResolveRecordingIccProfile("Display P3", Fixture(L"rgb_p3.psd")), BuiltInIccProfile(0));
    EXPECT_EQ(ResolveRecordingIccProfile("Display P3", std::wstring()), BuiltInIccProfile(0));
    try {
        ResolveRecordingIccProfile("Mystery RGB", std::wstring());
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "无法识别采样色彩配置“Mystery RGB”。请在保存 PSD 或 PSB 时嵌入色彩配置，再重试。\n"
                     "Save the PSD or PSB with its RGB profile embedded, then retry.");
    }
    // The folder of the standard sRGB profile comes first and the last folder is named Color. The
    // folder count must be one more than a multiple of three.
    const auto folders = ProfileSearchFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), StandardSrgbProfilePath().parent_path());
    EXPECT_EQ(folders.size() % 3, 1u);
    EXPECT_EQ(folders.back().filename(), L"Color");
}

}  // namespace
}  // namespace inkreel::test
