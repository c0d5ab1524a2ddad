/*
 * Tests the runtime diagnostics log by writing events through BriselRuntimeDiagnosticsLog and
 * reading the file back as raw bytes. As these tests expect, a log writes a "session.start" line
 * when it is constructed and a "session.end" line when it is destroyed. The cases cover the exact
 * JSON line format and its escaping, an empty path, the 4 MiB line limit with rotation to a
 * ".previous" file, whole lines under concurrent writers, and where the log sits beside the
 * settings file.
 */
#include "native/app/runtime_diagnostics_log.h"

#include "native/app/json_object_decoder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace brisel {
namespace {

using test::ReadFileBytes;
using test::ScratchFolder;
using test::SplitLines;

// Length of a log line whose event is "e" and whose detail has `detail_size` plain bytes.
size_t LineLength(BriselRuntimeDiagnosticsLog& probe_log, const std::wstring& probe_path, size_t detail_size) {
    // Measures the whole line by how much the file grows across one write, so a `detail_size` of 0
    // gives the fixed overhead (fields, quotes, newline) that the limit tests subtract to reach an
    // exact line length.
    std::string before;
    ReadFileBytes(probe_path, &before);
    probe_log.WriteEvent("e", std::string(detail_size, 'x'));
    std::string after;
    ReadFileBytes(probe_path, &after);
    return after.size() - before.size();
}

// Two writes give four lines: "session.start" from the constructor, the two events, then
// "session.end" from the destructor when the inner scope closes before the file is read.
TEST(RuntimeDiagnosticsLog, WritesSessionLinesInTheExactFormat) {
    ScratchFolder folder;
    // The product and diagnostics folders do not exist yet: both are created.
    const std::wstring path = folder.Join(L"Brisel\\diagnostics\\runtime.log");
    {
        BriselRuntimeDiagnosticsLog log(path);
        EXPECT_TRUE(log.WriteEvent("", ""));
        EXPECT_TRUE(log.WriteEvent("test.escape", "a\nb\tc\"d\\e/\x7f \xE4\xB8\xAD\x01"));
    }
    std::string text;
    ASSERT_TRUE(ReadFileBytes(path, &text));
    // Lines must end with a bare '\n'.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const auto lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 4u);
    // Capture groups: 1 utc, 2 pid, 3 sessionStart, 4 event, 5 detail; detail's greedy ".*" still
    // ends before the closing quote and brace because of the anchored tail.
    const std::regex shape(
        R"re(^\{"utc":"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)","tickMs":\d+,"pid":(\d+),"sessionStart":"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)","event":"([^"]*)","detail":"(.*)"\}$)re");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, shape)) << lines[0];
    // Captured from the first line so that a later line can be checked to carry the same
    // sessionStart for the whole session.
    const std::string session_start = match[3];
    EXPECT_EQ(match[2], std::to_string(::GetCurrentProcessId()));
    EXPECT_EQ(match[4], "session.start");
    EXPECT_EQ(match[5], "");
    ASSERT_TRUE(std::regex_match(lines[1], match, shape)) << lines[1];
    EXPECT_EQ(match[4], "");
    ASSERT_TRUE(std::regex_match(lines[2], match, shape)) << lines[2];
    EXPECT_EQ(match[3], session_start);
    EXPECT_EQ(match[5], "a\\u000ab\\u0009c\\\"d\\\\e/\x7f \xE4\xB8\xAD\\u0001");
    ASSERT_TRUE(std::regex_match(lines[3], match, shape)) << lines[3];
    EXPECT_EQ(match[4], "session.end");
    // Beyond matching the regex, every line must decode as a JSON object.
    for (const auto& line : lines) {
        nlohmann::json object;
        EXPECT_TRUE(BriselDecodeJsonObject(line, &object)) << line;
    }
}

TEST(RuntimeDiagnosticsLog, EmptyPathWritesNothing) {
    BriselRuntimeDiagnosticsLog log(L"");
    // With no path the log writes nothing, and every write reports failure.
    EXPECT_FALSE(log.WriteEvent("a", "b"));
}

TEST(RuntimeDiagnosticsLog, LineLimitIsExactlyFourMebibytes) {
    ScratchFolder folder;
    const std::wstring path = folder.Join(L"runtime.log");
    BriselRuntimeDiagnosticsLog log(path);
    // After this probe the file holds "session.start" plus the probe line, which becomes the
    // `before` snapshot that rotation must preserve.
    const size_t overhead = LineLength(log, path, 0);
    std::string before;
    ASSERT_TRUE(ReadFileBytes(path, &before));

    // One byte too long: dropped whole, file untouched.
    EXPECT_FALSE(log.WriteEvent("e", std::string(kBriselRuntimeLogMaxBytes - overhead + 1, 'x')));
    std::string after;
    ASSERT_TRUE(ReadFileBytes(path, &after));
    EXPECT_EQ(after, before);

    // Exactly 4 MiB: written, after rotating the small file away.
    EXPECT_TRUE(log.WriteEvent("e", std::string(kBriselRuntimeLogMaxBytes - overhead, 'x')));
    ASSERT_TRUE(ReadFileBytes(path, &after));
    // The new file holds only the one line, so a line exactly at the limit is accepted and the
    // size check allows equality.
    EXPECT_EQ(after.size(), kBriselRuntimeLogMaxBytes);
    std::string previous;
    ASSERT_TRUE(ReadFileBytes(path + L".previous", &previous));
    EXPECT_EQ(previous, before);
}

// Worked numbers: 4 MiB is 4194304 bytes, and 4194304 − 4194000 = 304, so a 304-byte line fills
// the file exactly and is appended; a 305-byte line would exceed it, so the old file replaces
// ".previous" and the new file holds only that line.
TEST(RuntimeDiagnosticsLog, RotatesWhenFileAndLineWouldExceedTheLimit) {
    ScratchFolder folder;
    const std::wstring path = folder.Join(L"runtime.log");
    const std::wstring previous_path = path + L".previous";
    BriselRuntimeDiagnosticsLog log(path);
    const size_t overhead = LineLength(log, path, 0);
    const std::string existing(4194000, 'o');
    const std::string old_previous = "old generation\n";

    // Both files are rewritten on each pass so that the two cases start from the same state.
    for (const size_t new_line : {size_t{304}, size_t{305}}) {
        ASSERT_TRUE(test::WriteFileBytes(path, existing));
        ASSERT_TRUE(test::WriteFileBytes(previous_path, old_previous));
        // A detail of `new_line - overhead` bytes makes the whole line exactly `new_line` bytes.
        ASSERT_TRUE(log.WriteEvent("e", std::string(new_line - overhead, 'y')));
        std::string current, previous;
        ASSERT_TRUE(ReadFileBytes(path, &current));
        ASSERT_TRUE(ReadFileBytes(previous_path, &previous));
        if (new_line == 304) {
            EXPECT_EQ(current.size(), existing.size() + 304);
            EXPECT_EQ(previous, old_previous);
        } else {
            EXPECT_EQ(current.size(), 305u);
            EXPECT_EQ(previous, existing);
        }
    }
}

// Four threads writing 50 lines each give 200 lines, plus start and end for 202; each line must
// decode whole, which fails if writes interleave.
TEST(RuntimeDiagnosticsLog, ThreadsWriteWholeLines) {
    ScratchFolder folder;
    const std::wstring path = folder.Join(L"runtime.log");
    {
        BriselRuntimeDiagnosticsLog log(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&log, t] {
                // Each thread uses its own letter and length, 200 + t, so a mixed line would not
                // decode.
                for (int i = 0; i < 50; ++i) log.WriteEvent("thread.write", std::string(200 + t, static_cast<char>('a' + t)));
            });
        }
        for (auto& thread : threads) thread.join();
    }
    std::string text;
    ASSERT_TRUE(ReadFileBytes(path, &text));
    const auto lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 202u);
    for (const auto& line : lines) {
        nlohmann::json object;
        ASSERT_TRUE(BriselDecodeJsonObject(line, &object)) << line.substr(0, 100);
    }
}

// The log path replaces the settings file name with "diagnostics\runtime.log" in the same folder,
// and an empty settings path gives an empty log path.
TEST(RuntimeDiagnosticsLog, PathBesideTheSettingsFile) {
    EXPECT_EQ(BriselRuntimeLogPathForSettings(L"C:\\Users\\a\\AppData\\Roaming\\Brisel\\settings-v2.ini"),
              L"C:\\Users\\a\\AppData\\Roaming\\Brisel\\diagnostics\\runtime.log");
    EXPECT_EQ(BriselRuntimeLogPathForSettings(L""), L"");
}

}  // namespace
}  // namespace brisel
