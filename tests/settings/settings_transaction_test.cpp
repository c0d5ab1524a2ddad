/*
 * Drives the settings transaction on real files. Open reads and decodes the file and locks it,
 * GetValue and SetValue work on the text in memory, and Commit writes it back as UTF-16LE with a
 * mark, after which the transaction only returns defaults. The tests cover which encodings are
 * accepted or rejected and the hashed backup written once when a file that is not UTF-16LE is
 * first rewritten. They also cover failures that must leave the file byte for byte unchanged with
 * no temporary file, Reset, and a lock that refuses a second Open on the same thread and makes
 * another thread wait.
 */
#include "native/settings/settings_transaction.h"

#include "tests/settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

namespace brisel {
namespace {

using test::SettingsFileFixture;
using test::Utf16LeWithBom;

std::wstring BackupName(const std::string& bytes) {
    // Builds the name Commit is expected to give the backup: the fixed prefix, then the 64-bit
    // FNV-1a hash of the original bytes in decimal, then ".bak".
    return L"settings-v2.ini.pre-unicode-" + std::to_wstring(BriselSettingsFnv1a64(bytes)) + L".bak";
}

TEST(SettingsTransaction, MissingFileAndFolderOpenEmptyAndCommitCreatesThem) {
    SettingsFileFixture settings;
    BriselSettingsTransaction transaction;
    ASSERT_TRUE(transaction.Open(settings.Path())) << transaction.LastError();
    // A missing file and folder open as empty text instead of failing.
    EXPECT_EQ(transaction.Text(), L"");
    EXPECT_EQ(transaction.GetValue(L"S", L"k", L"fallback"), L"fallback");
    ASSERT_TRUE(transaction.SetValue(L"S", L"k", L"v"));
    EXPECT_EQ(transaction.GetValue(L"S", L"k", L"fallback"), L"v");
    ASSERT_TRUE(transaction.Commit()) << transaction.LastError();
    // Commit creates both the folder and the file. It writes the section header, then the key,
    // with CRLF line ends after the mark.
    EXPECT_EQ(settings.Bytes(), Utf16LeWithBom(L"[S]\r\nk=v\r\n"));
    // The folder holds no temporary file, and no backup, because there was no earlier file to
    // keep.
    EXPECT_EQ(settings.FolderEntries(), std::vector<std::wstring>{L"settings-v2.ini"});
    // A finished transaction answers with defaults and refuses further work.
    EXPECT_EQ(transaction.GetValue(L"S", L"k", L"d"), L"d");
    EXPECT_FALSE(transaction.SetValue(L"S", L"k", L"w"));
    EXPECT_FALSE(transaction.Commit());
}

TEST(SettingsTransaction, DecodesEverySupportedEncodingWithoutLoss) {
    const struct {
        const char* name;
        std::string bytes;
        bool opens;
        std::wstring text;
    } cases[] = {
        {"utf16le", Utf16LeWithBom(L"[S]\r\nk=\x4E2D"), true, L"[S]\r\nk=\x4E2D"},
        {"utf16be", std::string("\xFE\xFF\x00[\x00S\x00]\x4E\x2D", 10), true, L"[S]\x4E2D"},
        {"utf16le pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), true, L"\xD83D\xDE00"},
        {"utf8 bom", "\xEF\xBB\xBF[S]\nk=\xE4\xB8\xAD\xF0\x9F\x98\x80", true, L"[S]\nk=\x4E2D\xD83D\xDE00"},
        {"ansi", "abc", true, L"abc"},
        {"single byte", "a", true, L"a"},
        {"bom only", "\xEF\xBB\xBF", true, L""},
        {"utf16 odd length", std::string("\xFF\xFE\x41\x00\x42", 5), false, L""},
        {"utf16 lone high surrogate", std::string("\xFF\xFE\x3D\xD8\x41\x00", 6), false, L""},
        {"utf16 lone low surrogate", std::string("\xFF\xFE\x00\xDE", 4), false, L""},
        {"utf16 nul", std::string("\xFF\xFE\x41\x00\x00\x00", 6), false, L""},
        {"utf8 invalid byte", "\xEF\xBB\xBFk=\xFF", false, L""},
        {"utf8 overlong", "\xEF\xBB\xBF\xC0\x80", false, L""},
        {"utf8 overlong three", "\xEF\xBB\xBF\xE0\x80\xAF", false, L""},
        {"utf8 surrogate", "\xEF\xBB\xBF\xED\xA0\x80", false, L""},
        {"utf8 truncated", "\xEF\xBB\xBF\xE4\xB8", false, L""},
        {"utf8 nul", std::string("\xEF\xBB\xBF\x61\x00", 5), false, L""},
        {"utf8 above max", "\xEF\xBB\xBF\xF4\x90\x80\x80", false, L""},
        {"ansi nul", std::string("a\0b", 3), false, L""},
    };
    // Each case gets a fresh fixture, so earlier files and backups cannot affect it.
    for (const auto& c : cases) {
        SettingsFileFixture settings;
        settings.Write(c.bytes);
        BriselSettingsTransaction transaction;
        // Files without a mark are accepted as single-byte text. An embedded NUL, an odd UTF-16
        // length, an unpaired surrogate or an overlong, truncated or out-of-range UTF-8 form makes
        // Open fail.
        EXPECT_EQ(transaction.Open(settings.Path()), c.opens) << c.name;
        if (c.opens) {
            EXPECT_EQ(transaction.Text(), c.text) << c.name;
        } else {
            // Every decode failure reports this same message.
            EXPECT_EQ(transaction.LastError(), "Existing settings text could not be decoded without data loss")
                << c.name;
        }
    }
}

TEST(SettingsTransaction, NonUtf16LeFileIsBackedUpOnceUnderItsHash) {
    // Uses the same kinds of input as the ansi, utf16be and utf8 bom cases: each decodes, but none
    // is UTF-16LE.
    const std::string cases[] = {"abc", std::string("\xFE\xFF\x00k\x00=\x00\x31", 8), "\xEF\xBB\xBFk=1"};
    for (const std::string& original : cases) {
        SettingsFileFixture settings;
        settings.Write(original);
        {
            BriselSettingsTransaction transaction;
            ASSERT_TRUE(transaction.Open(settings.Path()));
            ASSERT_TRUE(transaction.SetValue(L"S", L"k", L"2"));
            ASSERT_TRUE(transaction.Commit()) << transaction.LastError();
        }
        const std::wstring backup = BackupName(original);
        EXPECT_EQ(settings.FolderEntries(), (std::vector<std::wstring>{L"settings-v2.ini", backup}));
        std::string kept;
        ASSERT_TRUE(test::ReadFileBytes(settings.Folder() + L"\\" + backup, &kept));
        // The backup keeps the raw original bytes, not the decoded text.
        EXPECT_EQ(kept, original);
        // The rewritten file is now UTF-16LE.
        EXPECT_EQ(settings.Bytes().substr(0, 2), "\xFF\xFE");
        {
            BriselSettingsTransaction transaction;
            ASSERT_TRUE(transaction.Open(settings.Path()));
            ASSERT_TRUE(transaction.Commit()) << transaction.LastError();
        }
        // Committing the file again, now UTF-16LE, adds no second backup.
        EXPECT_EQ(settings.FolderEntries().size(), 2u);
        std::vector<std::wstring> texts;
        // Starting from "stale" shows that a successful call clears the error.
        std::string error = "stale";
        ASSERT_TRUE(BriselReadSettingsEncodingBackups(settings.Path(), &texts, &error)) << error;
        EXPECT_EQ(error, "");
        ASSERT_EQ(texts.size(), 1u);
        BriselSettingsTransaction reader;
        settings.Write(original);
        ASSERT_TRUE(reader.Open(settings.Path()));
        // The original is written back and decoded through a fresh transaction, which shows that
        // the listing returns decoded text rather than raw bytes.
        EXPECT_EQ(texts[0], reader.Text());
    }
    // The published hash.
    EXPECT_EQ(BriselSettingsFnv1a64(""), 14695981039346656037ull);
    EXPECT_EQ(BriselSettingsFnv1a64("a"), 0xAF63DC4C8601EC8Cull);
}

TEST(SettingsTransaction, AnExistingBackupWithOtherBytesBlocksEveryCommit) {
    SettingsFileFixture settings;
    settings.Write("abc");
    // Puts different bytes under the exact name the hash of "abc" produces.
    test::WriteFileBytes(settings.Folder() + L"\\" + BackupName("abc"), "different");
    for (int attempt = 0; attempt < 2; ++attempt) {
        BriselSettingsTransaction transaction;
        ASSERT_TRUE(transaction.Open(settings.Path()));
        ASSERT_TRUE(transaction.SetValue(L"S", L"k", L"1"));
        // Commit refuses to overwrite the mismatched backup, and the second attempt fails the same
        // way, so the first failure did not clear the obstacle.
        EXPECT_FALSE(transaction.Commit());
        EXPECT_EQ(transaction.LastError(), "Existing settings encoding backup does not match the original bytes");
    }
    // The file keeps its single-byte form and the foreign backup stays in place.
    EXPECT_EQ(settings.Bytes(), "abc");
    EXPECT_EQ(settings.FolderEntries().size(), 2u);
}

// Every failing step leaves the settings file byte for byte as it was and no temporary file.
TEST(SettingsTransaction, FailedCommitsLeaveTheFileAndNoTemporaryFile) {
    const std::string original = Utf16LeWithBom(L"; keep me\r\n[S]\r\nk=1\r\n");
    {
        SettingsFileFixture settings;
        settings.Write(original);
        BriselSettingsTransaction transaction;
        ASSERT_TRUE(transaction.Open(settings.Path()));
        // SetValue accepts the unpaired surrogate; only the encoding step in Commit rejects it.
        ASSERT_TRUE(transaction.SetValue(L"S", L"k", L"\xD800"));
        EXPECT_FALSE(transaction.Commit());
        EXPECT_EQ(transaction.LastError(), "Settings contain invalid Unicode text");
        EXPECT_EQ(settings.Bytes(), original);
    }
    {
        SettingsFileFixture settings;
        settings.Write(original);
        ASSERT_TRUE(::SetFileAttributesW(settings.Path().c_str(), FILE_ATTRIBUTE_READONLY));
        BriselSettingsTransaction transaction;
        ASSERT_TRUE(transaction.Open(settings.Path()));
        ASSERT_TRUE(transaction.SetValue(L"S", L"k", L"2"));
        EXPECT_FALSE(transaction.Commit());
        EXPECT_EQ(transaction.LastError().rfind("Could not preserve settings file permissions or attributes: ", 0), 0u)
            << transaction.LastError();
        // Win32 error 5 is access denied, caused by the read-only attribute.
        EXPECT_NE(transaction.LastError().find("(Win32 error 5)"), std::string::npos);
        // The only entry is the settings file itself, so no temporary file is left behind.
        EXPECT_EQ(settings.FolderEntries(), std::vector<std::wstring>{L"settings-v2.ini"});
        ::SetFileAttributesW(settings.Path().c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(settings.Bytes(), original);
    }
    {
        // The settings path turned into a folder after Open: the replacing move fails.
        SettingsFileFixture settings;
        ::CreateDirectoryW(settings.Folder().c_str(), nullptr);
        BriselSettingsTransaction transaction;
        ASSERT_TRUE(transaction.Open(settings.Path()));
        ASSERT_TRUE(transaction.SetValue(L"S", L"k", L"2"));
        // The settings path becomes a directory only after Open, so Open still succeeds.
        ASSERT_TRUE(::CreateDirectoryW(settings.Path().c_str(), nullptr));
        EXPECT_FALSE(transaction.Commit());
        EXPECT_EQ(transaction.LastError().rfind("Could not replace the settings file", 0), 0u)
            << transaction.LastError();
        // The one entry is the directory now at the settings path, so no temporary file remains.
        EXPECT_EQ(settings.FolderEntries(), std::vector<std::wstring>{L"settings-v2.ini"});
    }
    {
        // The settings folder's place is taken by a file: the folder cannot be created.
        SettingsFileFixture settings;
        BriselSettingsTransaction transaction;
        ASSERT_TRUE(transaction.Open(settings.Path()));
        // A file now sits where Commit has to create the settings folder.
        ASSERT_TRUE(test::WriteFileBytes(settings.Folder(), "x"));
        EXPECT_FALSE(transaction.Commit());
        EXPECT_EQ(transaction.LastError().rfind("Could not create the settings directory", 0), 0u)
            << transaction.LastError();
    }
    {
        SettingsFileFixture settings;
        settings.Write(original);
        BriselSettingsTransaction transaction;
        ASSERT_TRUE(transaction.Open(settings.Path()));
        // An "=" inside a key would break the single-line key=value form, so SetValue rejects it.
        EXPECT_FALSE(transaction.SetValue(L"S", L"a=b", L"1"));
        EXPECT_EQ(transaction.LastError(), "Settings keys and values must fit the existing single-line INI format");
        // After the rejected SetValue, Commit fails too, although an unchanged open transaction
        // commits normally in the backup test.
        EXPECT_FALSE(transaction.Commit());
        EXPECT_FALSE(transaction.SetValue(nullptr, L"k", L"1"));
        EXPECT_EQ(transaction.LastError(), "Settings keys and values must fit the existing single-line INI format");
        // Reset reports the transaction as not open, so the failed Commit has ended it.
        EXPECT_FALSE(transaction.Reset());
        EXPECT_EQ(transaction.LastError(), "Settings transaction must be open before reset");
        EXPECT_EQ(settings.Bytes(), original);
    }
}

TEST(SettingsTransaction, ResetKeepsOnlyWhatIsSetAfterwards) {
    SettingsFileFixture settings;
    settings.WriteText(L"[Old]\r\na=1\r\n");
    BriselSettingsTransaction transaction;
    ASSERT_TRUE(transaction.Open(settings.Path()));
    ASSERT_TRUE(transaction.Reset());
    ASSERT_TRUE(transaction.SetValue(L"New", L"b", L"2"));
    ASSERT_TRUE(transaction.Commit());
    EXPECT_EQ(settings.Text(), L"[New]\r\nb=2\r\n");
}

TEST(SettingsTransaction, OpenRefusesBadPathsAndNestingOnOneThread) {
    SettingsFileFixture settings;
    BriselSettingsTransaction empty;
    // An empty path is refused with the same message as a second Open.
    EXPECT_FALSE(empty.Open(L""));
    EXPECT_EQ(empty.LastError(), "Settings path is unavailable or transaction was already opened");

    BriselSettingsTransaction outer;
    ASSERT_TRUE(outer.Open(settings.Path()));
    EXPECT_FALSE(outer.Open(settings.Path()));
    EXPECT_EQ(outer.LastError(), "Settings path is unavailable or transaction was already opened");
    BriselSettingsTransaction nested;
    // A second transaction on the same thread is refused while the outer one holds the lock,
    // instead of waiting for a release that thread could never make.
    EXPECT_FALSE(nested.Open(settings.Path()));
    EXPECT_EQ(nested.LastError(), "Could not prepare the settings transaction");
    std::vector<std::wstring> texts;
    std::string error;
    // Listing backups takes the same lock, so it fails too while the outer transaction is open.
    EXPECT_FALSE(BriselReadSettingsEncodingBackups(settings.Path(), &texts, &error));
    EXPECT_EQ(error.rfind("Could not inspect settings backups", 0), 0u);
}

TEST(SettingsTransaction, AnotherThreadWaitsUntilTheTransactionEnds) {
    SettingsFileFixture settings;
    std::wstring seen;
    std::thread other;
    {
        BriselSettingsTransaction first;
        ASSERT_TRUE(first.Open(settings.Path()));
        // first is already open when the thread starts, so the thread's Open has to wait until
        // first ends and then sees the committed value.
        other = std::thread([&] {
            BriselSettingsTransaction second;
            if (second.Open(settings.Path())) seen = second.GetValue(L"S", L"k", L"none");
        });
        ASSERT_TRUE(first.SetValue(L"S", L"k", L"committed"));
        ASSERT_TRUE(first.Commit());
    }
    // The join comes after first's scope; joining inside that scope would wait on a thread that is
    // itself waiting for the lock.
    other.join();
    EXPECT_EQ(seen, L"committed");
}

TEST(SettingsTransaction, BackupListingSkipsOtherNamesAndToleratesAMissingFolder) {
    SettingsFileFixture settings;
    std::vector<std::wstring> texts{L"old"};
    // Listing a folder that does not exist succeeds and clears the output, which held "old".
    ASSERT_TRUE(BriselReadSettingsEncodingBackups(settings.Path(), &texts, nullptr));
    EXPECT_TRUE(texts.empty());
    settings.WriteText(L"current");
    // Name matching ignores case. The hash part must be non-empty and all digits, and it is not
    // checked against the contents, so "12" is listed. Files for other settings names are skipped.
    test::WriteFileBytes(settings.Folder() + L"\\SETTINGS-V2.INI.PRE-UNICODE-12.BAK", "one");
    test::WriteFileBytes(settings.Folder() + L"\\settings-v2.ini.pre-unicode-.bak", "skipped");
    test::WriteFileBytes(settings.Folder() + L"\\settings-v2.ini.pre-unicode-1x.bak", "skipped");
    test::WriteFileBytes(settings.Folder() + L"\\other.ini.pre-unicode-1.bak", "skipped");
    ASSERT_TRUE(BriselReadSettingsEncodingBackups(settings.Path(), &texts, nullptr));
    EXPECT_EQ(texts, std::vector<std::wstring>{L"one"});

    test::WriteFileBytes(settings.Folder() + L"\\settings-v2.ini.pre-unicode-13.bak", "\xEF\xBB\xBF\xFF");
    std::string error;
    // One undecodable backup fails the whole call.
    EXPECT_FALSE(BriselReadSettingsEncodingBackups(settings.Path(), &texts, &error));
    EXPECT_EQ(error, "Settings encoding backup could not be decoded without data loss.");
    // On failure the output keeps its previous contents.
    EXPECT_EQ(texts, std::vector<std::wstring>{L"one"});
    EXPECT_FALSE(BriselReadSettingsEncodingBackups(L"", &texts, &error));
    EXPECT_EQ(error, "Settings backup path and output must be present.");
}

}  // namespace
}  // namespace brisel
