// Versions, digests, feed parsing, the offer decision, host tests and argument quoting.

#include "native/update/update_checker.h"
#include "native/update/update_file_helpers.h"
#include "native/update/update_host_url.h"
#include "native/update/update_hosts.h"
#include "native/update/update_manifest.h"
#include "native/update/update_version.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace brisel {
namespace {

std::string Narrow(std::wstring_view text) { return std::string(text.begin(), text.end()); }

// "{web}" and "{dl}" stand for the build's web and download hosts.
std::string WithHosts(std::string text) {
    for (const auto& [tag, host] : {std::pair<std::string, std::string>{"{web}", Narrow(BriselUpdateWebHost())},
                                    std::pair<std::string, std::string>{"{dl}", Narrow(BriselUpdateDownloadHost())}}) {
        for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag)) text.replace(at, tag.size(), host);
    }
    return text;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Each case must get the same verdict from the parser and the text check. Its comparison with
// kBriselCurrentVersion is also checked, so the table takes the current version to compare equal
// to "2.1.3".
TEST(UpdateVersion, GrammarAndComparisonAgainstCurrent) {
    struct Case {
        std::string text;
        bool valid;
        // Expected sign of the comparison with the current version; invalid text is expected to
        // compare as 0 whatever it says.
        int versus_current;  // only when valid
    };
    const std::vector<Case> cases = {
        {"v2.1.4", true, 1},       {"V2.1.4", true, 1},      {"2.1.3.0", true, 0},     {"2.1.3", true, 0},
        {"2.01.3", true, 0},       {"2.1", true, -1},        {" 2.2 ", true, 1},       {"\t2.2\v\f", true, 1},
        {"999999", true, 1},       {"2.1.3.", false, 0},     {"2..2", false, 0},       {"1000000", false, 0},
        {"", false, 0},            {"   ", false, 0},        {"v", false, 0},          {".2", false, 0},
        {"2.1.3-beta", false, 0},  {"vv2", false, 0},        {"2 .1", false, 0},       {"+2", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BriselParseVersion(c.text, nullptr), c.valid);
        EXPECT_EQ(BriselIsValidVersionText(c.text), c.valid);
        EXPECT_EQ(BriselCompareVersions(c.text, kBriselCurrentVersion), c.valid ? c.versus_current : 0);
    }
    std::vector<int> parts;
    // Parts come out as numbers, so " v2.01.30 " yields {2, 1, 30} with the padding, prefix and
    // leading zero gone.
    ASSERT_TRUE(BriselParseVersion(" v2.01.30 ", &parts));
    EXPECT_EQ(parts, (std::vector<int>{2, 1, 30}));
    EXPECT_EQ(BriselCompareVersions("2.1", "2.1.0"), 0);
    // Parts compare as numbers, not as text: 10 is above 9, though "10" sorts before "9".
    EXPECT_EQ(BriselCompareVersions("2.10", "2.9"), 1);
    EXPECT_EQ(BriselCompareVersions("1.9.9", "2"), -1);
}

// 62 spaces plus "22" is 64 bytes and is accepted, while one more space is rejected. The stored
// text limit therefore sits at 64 bytes, counted before trimming.
TEST(UpdateVersion, TextCheckLimits) {
    EXPECT_TRUE(BriselIsValidVersionText(std::string(62, ' ') + "22"));
    EXPECT_FALSE(BriselIsValidVersionText(std::string(63, ' ') + "22"));  // 65 bytes
    // An embedded NUL is rejected even though "2.2" before it would parse.
    EXPECT_FALSE(BriselIsValidVersionText(std::string("2.2\0", 4)));
    // The grammar allows line breaks as white space; a stored version text may not hold them.
    EXPECT_TRUE(BriselParseVersion("2.2\r\n", nullptr));
    EXPECT_FALSE(BriselIsValidVersionText("2.2\r\n"));
}

// Exactly 64 hex digits are accepted, with upper case folded to lower. Any other length, any
// non-hex character or any padding gives an empty string rather than a partial digest.
TEST(UpdateVersion, Sha256Normalisation) {
    const std::string lower(64, 'a');
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {lower, lower},
        {std::string(32, 'A') + std::string(32, '0'), std::string(32, 'a') + std::string(32, '0')},
        {std::string(63, 'a'), ""},
        {std::string(65, 'a'), ""},
        {std::string(63, 'a') + "g", ""},
        {std::string(63, 'a') + " ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BriselNormalizeSha256(c.text), c.expected) << c.text;
}

// On rejection the output manifest must keep its previous contents, which the "untouched" product
// value checks. Tab, LF and CR are the only control characters allowed in the notes. Null is
// accepted for channel, version and the URLs but not for release_notes or sha256. Duplicate keys,
// a missing status, a non-object body and trailing text all fail.
TEST(UpdateFeed, ParsingIsAllOrNothing) {
    // An array nested 70 levels deep, which the table expects the parser to reject.
    const std::string deep = std::string(70, '[') + std::string(70, ']');
    const struct {
        std::string body;
        bool accepted;
    } cases[] = {
        {R"({"product":"brisel-hud","status":"published"})", true},
        {R"({"product":"brisel-hud","status":"published","channel":null,"version":null,"release_url":null,"download_url":null})", true},
        {R"({"product":"brisel-hud","status":"published","release_notes":"a\tb\nc\r\n"})", true},
        {R"({"product":"brisel-hud","status":"published","release_notes":"a\fb"})", false},
        {R"({"product":"brisel-hud","status":"published","release_notes":"a\u007fb"})", false},
        {R"({"product":"brisel-hud","status":"published","release_notes":null})", false},
        {R"({"product":"brisel-hud","status":"published","sha256":null})", false},
        {R"({"product":"brisel-hud","status":"published","channel":3})", false},
        {R"({"product":"brisel-hud","status":"published","version":2.2})", false},
        {R"({"product":"brisel-hud"})", false},
        {R"({"status":"published","product":null})", false},
        {R"({"product":"brisel-hud","status":"published","status":"published"})", false},
        {R"({"product":"brisel-hud","status":"published","x":)" + deep + "}", false},
        {R"(["product"])", false},
        {"", false},
        {R"({"product":"brisel-hud","status":"published"} trailing)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        BriselUpdateManifest manifest;
        manifest.product = "untouched";
        EXPECT_EQ(BriselParseUpdateManifest(c.body, &manifest), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(manifest.product, "untouched");
        }
    }
    // 2048 characters of notes are accepted; the 2049-character body below is rejected.
    const std::string notes_2048 = std::string(2048, 'n');
    BriselUpdateManifest manifest;
    EXPECT_TRUE(BriselParseUpdateManifest(
        R"({"product":"brisel-hud","status":"published","channel":"stable","release_notes":")" + notes_2048 + "\"}",
        &manifest));
    EXPECT_EQ(manifest.release_notes, notes_2048);
    EXPECT_EQ(manifest.channel, "stable");
    EXPECT_FALSE(BriselParseUpdateManifest(
        R"({"product":"brisel-hud","status":"published","release_notes":")" + notes_2048 + "n\"}", &manifest));
}

// An offer needs product "brisel-hud" and status "published" exactly, case included, plus a valid
// version above the current one. Without a release page on the web host, a download URL on the web
// host serves as the page; otherwise there is no offer. A download URL on anything but the exact
// download host is dropped while the offer stands.
TEST(UpdateFeed, DecisionRules) {
    const std::string digest(64, 'b');
    struct Case {
        const char* name;
        BriselUpdateManifest manifest;
        int available;
        std::string release_page;
        std::string download;
    };
    // Builds a complete published manifest; host tags in both URLs are expanded here, and the
    // expected URLs are expanded at comparison time.
    const auto feed = [&](std::string version, std::string release, std::string download, std::string sha) {
        BriselUpdateManifest m;
        m.product = "brisel-hud";
        m.status = "published";
        m.version = std::move(version);
        m.release_url = WithHosts(std::move(release));
        m.download_url = WithHosts(std::move(download));
        m.sha256 = std::move(sha);
        m.release_notes = "notes";
        return m;
    };
    const std::string page = "https://{web}/r";
    const std::string installer = "https://{dl}/setup.exe";
    std::vector<Case> cases = {
        {"full offer", feed("v2.1.4", page, installer, digest), 1, page, installer},
        {"www host", feed("2.2", "https://www.{web}/r", installer, digest), 1, "https://www.{web}/r", installer},
        {"same version", feed("2.1.3.0", page, installer, digest), 0, "", ""},
        {"older", feed("2.1", page, installer, digest), 0, "", ""},
        {"invalid version", feed("2.1.4.", page, installer, digest), 0, "", ""},
        {"no release page", feed("2.2", "https://other.example/r", installer, digest), 0, "", ""},
        {"download is the page", feed("2.2", "https://other.example/r", "https://{web}/get", digest), 1,
         "https://{web}/get", ""},
        {"short digest", feed("2.2", page, installer, std::string(63, 'b')), 1, page, ""},
        {"upper-case digest", feed("2.2", page, installer, std::string(64, 'B')), 1, page, installer},
        {"download on web host", feed("2.2", page, "https://{web}/setup.exe", digest), 1, page, ""},
        {"download with port", feed("2.2", page, "https://{dl}:8443/setup.exe", digest), 1, page, ""},
        {"download fragment trick", feed("2.2", page, "https://{dl}#@other.example/x", digest), 1, page, ""},
        {"download query trick", feed("2.2", page, "https://{dl}?@other.example:8443/x", digest), 1, page, ""},
        {"download over http", feed("2.2", page, "http://{dl}/setup.exe", digest), 1, page, ""},
    };
    BriselUpdateManifest wrong_product = feed("2.2", page, installer, digest);
    wrong_product.product = "brisel-hud2";
    cases.push_back({"wrong product", wrong_product, 0, "", ""});
    BriselUpdateManifest draft = feed("2.2", page, installer, digest);
    draft.status = "Published";
    cases.push_back({"not published", draft, 0, "", ""});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BriselUpdateState state = BriselEvaluateUpdateManifest(c.manifest, kBriselCurrentVersion);
        EXPECT_EQ(state.available, c.available);
        EXPECT_EQ(state.releasePageUrl, WithHosts(c.release_page));
        EXPECT_EQ(state.downloadUrl, WithHosts(c.download));
        // The download URL and digest are kept or dropped together, so a 63-character digest also
        // drops a good installer URL.
        EXPECT_EQ(state.sha256.empty(), state.downloadUrl.empty());
        if (!state.sha256.empty()) {
            // Upper-case input such as 64 'B' comes back lower-cased, equal to the 'b' digest.
            EXPECT_EQ(state.sha256, digest);
        }
        // The offered version is kept as written, so "v2.1.4" keeps its "v".
        EXPECT_EQ(state.version, c.available ? c.manifest.version : "");
        EXPECT_EQ(state.releaseNotes, c.available ? "notes" : "");
    }
}

TEST(UpdateHosts, WebAndDownloadHostTests) {
    struct Case {
        std::string url;
        bool web;
        bool download;
    };
    const std::vector<Case> cases = {
        {"https://{web}/release", true, false},
        {"HTTPS://{web}/release", true, false},
        {"https://WWW.{web}?x", true, false},
        {"https://{web}", true, false},
        {"https://{web}:443/release", false, false},
        {"https://user@{web}/release", false, false},
        {"https://{web}/release notes", false, false},
        {"https://{web}/a\"b", false, false},
        {"https://{web}/a\\b", false, false},
        {"https://{web}.evil.example/", false, false},
        {"https://evil.example/{web}", false, false},
        {"http://{web}/release", false, false},
        {"https://", false, false},
        {"https:///x", false, false},
        {"https://{dl}/setup.exe", false, true},
        {"https://{DL}/setup.exe", false, true},
        {"https://{dl}", false, true},
        {"https://{dl}:443/setup.exe", false, false},
        {"https://{dl}:8443/setup.exe", false, false},
        {"https://{dl}#@other.example/x", false, false},
        {"https://{dl}?@other.example:8443/x", false, false},
        {"https://{dl}/\xC3\xA9", false, false},
    };
    // Taken by copy so the "{DL}" substitution edits only this iteration's URL, not the const
    // table.
    for (Case c : cases) {
        // Upper-case host spelled "{DL}".
        if (size_t at = c.url.find("{DL}"); at != std::string::npos) {
            std::string host = Narrow(BriselUpdateDownloadHost());
            for (char& ch : host) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
            c.url.replace(at, 4, host);
        }
        const std::string url = WithHosts(c.url);
        SCOPED_TRACE(url);
        EXPECT_EQ(BriselIsWebHostUrl(url), c.web);
        EXPECT_EQ(BriselIsDownloadHostUrl(url), c.download);
        // The UTF-16 forms are checked only for ASCII URLs. Wide widens one byte at a time and
        // would turn the two UTF-8 bytes of "é" into two unrelated characters.
        if (url.find('\xC3') == std::string::npos) {
            EXPECT_EQ(BriselIsWebHostUrl(std::wstring_view(Wide(url))), c.web);
            EXPECT_EQ(BriselIsDownloadHostUrl(std::wstring_view(Wide(url))), c.download);
        }
    }
    // The updater's UTF-16 form accepts characters above 127; the companion's byte form does not.
    const std::wstring accented = L"https://" + std::wstring(BriselUpdateDownloadHost()) + L"/setup-\u00e9.exe";
    EXPECT_TRUE(BriselIsDownloadHostUrl(std::wstring_view(accented)));
    // DEL and C0 control characters are refused by the UTF-16 form even though it allows
    // characters above 127.
    EXPECT_FALSE(BriselIsHttpsUrlOnHost(std::wstring_view(L"https://host/\x7f"), std::wstring_view(L"host")));
    EXPECT_FALSE(BriselIsHttpsUrlOnHost(std::wstring_view(L"https://host/\x1f"), std::wstring_view(L"host")));
}

// Every argument is wrapped in quotes, and backslashes are doubled only where they precede a quote
// or the closing quote. So "C:\folder\" gets its final backslash doubled, and `a\\"b` becomes two
// times two backslashes, then an escaped quote. Each result is split back with CommandLineToArgvW
// to prove it round-trips.
TEST(UpdateHelpers, ArgumentQuotingRoundTrips) {
    const struct {
        std::wstring argument;
        std::wstring quoted;
    } cases[] = {
        {L"plain", L"\"plain\""},
        {L"", L"\"\""},
        {L"with space", L"\"with space\""},
        {L"C:\\folder\\", L"\"C:\\folder\\\\\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
        {L"a\\b", L"\"a\\b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BriselQuoteArgument(c.argument), c.quoted);
        // "program.exe" fills argv[0], so argc 2 proves the append added exactly one argument,
        // separated by a space.
        std::wstring line = L"program.exe";
        BriselAppendArgument(&line, c.argument);
        int argc = 0;
        wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &argc);
        ASSERT_NE(argv, nullptr);
        ASSERT_EQ(argc, 2);
        EXPECT_EQ(std::wstring(argv[1]), c.argument);
        ::LocalFree(argv);
    }
    // On an empty line no separating space is added.
    std::wstring empty_line;
    BriselAppendArgument(&empty_line, L"x");
    EXPECT_EQ(empty_line, L"\"x\"");
    // A null line only has to be tolerated; there is nothing to check afterwards.
    BriselAppendArgument(nullptr, L"x");
}

TEST(UpdateHelpers, PathsAndFolders) {
    // Either slash counts as a separator, and a bare file name has no parent. Joining adds a
    // backslash only when the base does not already end in a separator, and an empty base yields
    // just the name.
    EXPECT_EQ(BriselParentPath(L"C:\\a\\b.exe"), L"C:\\a");
    EXPECT_EQ(BriselParentPath(L"C:/a/b.exe"), L"C:/a");
    EXPECT_EQ(BriselParentPath(L"b.exe"), L"");
    EXPECT_EQ(BriselJoinPath(L"", L"n"), L"n");
    EXPECT_EQ(BriselJoinPath(L"C:\\a", L"n"), L"C:\\a\\n");
    EXPECT_EQ(BriselJoinPath(L"C:\\a\\", L"n"), L"C:\\a\\n");
    EXPECT_EQ(BriselJoinPath(L"C:/a/", L"n"), L"C:/a/n");
    EXPECT_EQ(BriselUtf8ToWideStrict("\xC3\xA9"), L"\u00e9");
    // A truncated UTF-8 sequence makes the whole strict conversion fail with an empty result.
    EXPECT_EQ(BriselUtf8ToWideStrict("\xC3"), L"");
    EXPECT_EQ(BriselUtf8ToWideStrict(""), L"");

    test::ScratchFolder scratch(L"brisel-update-paths");
    const std::wstring deep = scratch.Join(L"one\\two\\three");
    // All three missing levels are created. A second call on the existing folder still succeeds,
    // while a path through a file or an empty path fails.
    EXPECT_TRUE(BriselEnsureDirectory(deep));
    EXPECT_TRUE(BriselIsExistingDirectory(deep));
    EXPECT_TRUE(BriselEnsureDirectory(deep));
    ASSERT_TRUE(test::WriteFileBytes(scratch.Join(L"file"), "x"));
    EXPECT_FALSE(BriselEnsureDirectory(scratch.Join(L"file\\sub")));
    EXPECT_FALSE(BriselEnsureDirectory(L""));

    const std::wstring local = scratch.Path();
    {
        // The copy path is built under LOCALAPPDATA, and working it out also creates the
        // Brisel\Updater folder. Without the variable the result is empty.
        test::ScopedEnvironmentVariable variable(L"LOCALAPPDATA", &local);
        EXPECT_EQ(BriselUpdaterCopyPath(), scratch.Join(L"Brisel\\Updater\\Brisel Updater.exe"));
        EXPECT_TRUE(BriselIsExistingDirectory(scratch.Join(L"Brisel\\Updater")));
    }
    {
        test::ScopedEnvironmentVariable variable(L"LOCALAPPDATA", nullptr);
        EXPECT_EQ(BriselUpdaterCopyPath(), L"");
    }
    EXPECT_FALSE(BriselGetModulePath().empty());
}

// An override is used only when it is non-empty and at most 2046 characters long. 2047 characters
// or an empty value falls back to the built-in feed on the web host.
TEST(UpdateFeedAddress, EnvironmentOverride) {
    const std::wstring built_in(BriselBuiltInUpdateFeedUrl());
    EXPECT_EQ(built_in, L"https://" + std::wstring(BriselUpdateWebHost()) + L"/updates/brisel-hud-v2/latest.json");
    const struct {
        std::wstring value;
        bool used;
    } cases[] = {
        {L"https://127.0.0.1/feed.json", true},
        {L"", false},
        {std::wstring(2046, L'a'), true},
        {std::wstring(2047, L'a'), false},
    };
    for (const auto& c : cases) {
        test::ScopedEnvironmentVariable variable(L"BRISEL_UPDATE_MANIFEST_URL", &c.value);
        EXPECT_EQ(BriselResolveUpdateManifestUrl(), c.used ? c.value : built_in) << c.value.size();
    }
}

}  // namespace
}  // namespace brisel
