/*
 * Tests the pure helpers behind recording storage: the diagnostic line format and its UTF-8-aware
 * cut, the single-record log writer, the performance-counter conversion, frame storage
 * normalisation and source byte length. The writer tests redirect LOCALAPPDATA to scratch folders
 * and read the log back with ReadRecordingLog.
 */
#include "recording_addon/capture_requests.h"
#include "recording_addon/frame_storage.h"
#include "recording_addon/recording_diagnostics_log.h"
#include "tests/recording_addon/addon_test_support.h"

#include <gtest/gtest.h>

namespace inkreel::test {
namespace {

// The format is "recording.error utc=Y-M-DTh:m:sZ message\n" with unpadded fields. The message is
// cut to at most 4096 bytes, never inside a UTF-8 sequence. 4095 'a' plus the 3-byte "中" would end
// at byte 4098, so "中" is dropped whole. 4093 'a' plus "中" ends exactly at 4096 and is kept, while
// "b" is cut.
TEST(RecordingDiagnosticsLog, RecordFormatAndUtf8SafeCut) {
    SYSTEMTIME utc{};
    utc.wYear = 2025;
    utc.wMonth = 3;
    utc.wDay = 7;
    utc.wHour = 9;
    utc.wMinute = 5;
    utc.wSecond = 3;
    EXPECT_EQ(FormatRecordingDiagnostic(utc, "Disk is full"), "recording.error utc=2025-3-7T9:5:3Z Disk is full\n");

    const std::string prefix = "recording.error utc=2025-3-7T9:5:3Z ";
    EXPECT_EQ(FormatRecordingDiagnostic(utc, std::string(5000, 'x')), prefix + std::string(4096, 'x') + "\n");
    // "中" is three bytes; one straddling byte 4096 is dropped whole.
    std::string straddling(4095, 'a');
    straddling.append("中");
    EXPECT_EQ(FormatRecordingDiagnostic(utc, straddling), prefix + std::string(4095, 'a') + "\n");
    std::string fitting(4093, 'a');
    fitting.append("中b");
    EXPECT_EQ(FormatRecordingDiagnostic(utc, fitting), prefix + std::string(4093, 'a') + "中\n");
}

// Each write replaces the file, so only "second failure" remains. With LOCALAPPDATA unset, or a
// plain file where the log's folder should be, the write returns without throwing and nothing is
// written.
TEST(RecordingDiagnosticsLog, KeepsOnlyTheLatestRecordAndNeverFails) {
    brisel::test::ScratchFolder local(L"diag-local");
    {
        brisel::test::ScopedEnvironmentVariable variable(L"LOCALAPPDATA", &local.Path());
        WriteRecordingDiagnostic("first failure");
        WriteRecordingDiagnostic("second failure");
        const std::string text = ReadRecordingLog(local.Path());
        EXPECT_EQ(text.rfind("recording.error utc=", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.find("Z ") + 2), "second failure\n");
    }
    {
        brisel::test::ScopedEnvironmentVariable variable(L"LOCALAPPDATA", nullptr);
        WriteRecordingDiagnostic("nowhere to go");  // returns quietly
    }
    brisel::test::ScratchFolder blocked(L"diag-blocked");
    ASSERT_TRUE(brisel::test::WriteFileBytes(blocked.Join(L"Brisel"), "a file where the folder belongs"));
    brisel::test::ScopedEnvironmentVariable variable(L"LOCALAPPDATA", &blocked.Path());
    WriteRecordingDiagnostic("cannot be written");
    EXPECT_EQ(ReadRecordingLog(blocked.Path()), "");
}

TEST(MonotonicClock, CountsBecomeNanoseconds) {
    // 123456789 ticks at 10000000 per second is 12.3456789 s, or 12345678900 ns.
    EXPECT_EQ(PerformanceCountToNanoseconds(123456789, 10000000), 12345678900u);
    // Two whole seconds plus one tick: 10^9 / 3579545 ≈ 279.4 ns, truncated to 279.
    EXPECT_EQ(PerformanceCountToNanoseconds(3579545 * 2 + 1, 3579545), 2000000000u + 279u);
    // Large counts must not overflow the intermediate product.
    EXPECT_EQ(PerformanceCountToNanoseconds(3000000000000000ull, 3000000), 1000000000ull * 1000000000ull);
    const double first = MonotonicNowMilliseconds();
    EXPECT_LE(first, MonotonicNowMilliseconds());
}

// Empty format and extension default to jpeg/.jpg, and names compare case-insensitively. An
// unknown format is reported before the extension check, and a known but mismatched extension gets
// the format's own message. A case with a null want_format that does not throw fails the ASSERT;
// an unexpected throw fails through want_error.
TEST(FrameStorage, NormalisationAndByteLength) {
    struct Case {
        const char* format;
        const char* extension;
        const char* want_format;  // null: want_error
        const char* want_extension;
        const char* want_error;
    };
    const Case cases[] = {
        {"", "", "jpeg", ".jpg", nullptr},
        {"PNG", "", "png", ".png", nullptr},
        {"", ".JPEG", "jpeg", ".jpeg", nullptr},
        {"raw-rgba", "", "raw-rgba", ".rgba", nullptr},
        {"png", ".jpg", nullptr, nullptr, "PNG frame storage must use .png extension"},
        {"tiff", ".png", nullptr, nullptr, "Unsupported frame storage format: tiff"},
        {"png", ".bmp", nullptr, nullptr, "Unsupported frame extension: .bmp"},
        {"jpeg", ".png", nullptr, nullptr, "JPEG frame storage must use .jpg or .jpeg extension"},
        {"raw-rgba", ".png", nullptr, nullptr, "Raw frame storage must use .rgba extension"},
    };
    for (const Case& c : cases) {
        try {
            const FrameStorage storage = NormalizeFrameStorage({c.format, c.extension});
            ASSERT_NE(c.want_format, nullptr) << c.format << c.extension;
            EXPECT_EQ(storage.storageFormat, c.want_format);
            EXPECT_EQ(storage.frameExtension, c.want_extension);
        } catch (const std::runtime_error& error) {
            ASSERT_NE(c.want_error, nullptr) << error.what();
            EXPECT_STREQ(error.what(), c.want_error);
        }
    }
    // 1920 × 1080 × 4 = 8294400; the last argument does not enter this product.
    EXPECT_EQ(ComputeSourceByteLength(1920, 1080, 4, 8), 8294400u);
    // (2^32−1)² = 18446744065119617025 still fits in 64 bits. A third factor of 2^32−1 overflows
    // and throws, and a zero dimension throws too.
    EXPECT_EQ(ComputeSourceByteLength(4294967295u, 4294967295u, 1, 8), 18446744065119617025ull);
    EXPECT_THROW(ComputeSourceByteLength(4294967295u, 4294967295u, 4294967295u, 8), std::runtime_error);
    EXPECT_THROW(ComputeSourceByteLength(0, 1, 1, 8), std::runtime_error);
}

}  // namespace
}  // namespace inkreel::test
