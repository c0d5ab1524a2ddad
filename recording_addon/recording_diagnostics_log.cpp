/*
 * Keeps a single-record diagnostics log. Each write truncates the file under a process-wide mutex
 * and stores one timestamped line, with the message cut to a bounded UTF-8 prefix. Write failures
 * go to the debugger output instead of propagating.
 */
#include "recording_addon/recording_diagnostics_log.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace inkreel {
namespace {

constexpr std::size_t kMaxMessageBytes = 4096;
constexpr const char* kWriteFailed = "Brisel recording diagnostic write failed.\n";

std::mutex& LogMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::size_t Utf8PrefixLength(std::string_view text, std::size_t max_bytes) noexcept {
    // text[length] is in range here because text is longer than max_bytes. Example: bytes 61 C3 A9
    // with max_bytes 2: text[2] is a continuation byte, so the prefix shrinks to 1.
    if (text.size() <= max_bytes) return text.size();
    std::size_t length = max_bytes;
    // Step back over continuation bytes so the cut lands before the character they belong to.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

std::string FormatRecordingDiagnostic(const SYSTEMTIME& utc, std::string_view message) {
    std::string record = "recording.error utc=";
    // Fields are not zero-padded, so a single-digit month prints as one digit.
    record += std::to_string(utc.wYear) + "-" + std::to_string(utc.wMonth) + "-" + std::to_string(utc.wDay) + "T" +
              std::to_string(utc.wHour) + ":" + std::to_string(utc.wMinute) + ":" + std::to_string(utc.wSecond) + "Z ";
    record.append(message.substr(0, Utf8PrefixLength(message, kMaxMessageBytes)));
    record += '\n';
    return record;
}

void WriteRecordingDiagnostic(std::string_view message) noexcept {
    try {
        std::lock_guard<std::mutex> lock(LogMutex());
        // 32768 wide characters is the largest environment value Windows allows; a result of 0
        // (unset) or one not below the buffer size writes nothing.
        std::wstring base(32768, L'\0');
        const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), static_cast<DWORD>(base.size()));
        if (length == 0 || length >= base.size()) return;
        base.resize(length);
        const std::filesystem::path folder = std::filesystem::path(base) / L"Brisel" / L"diagnostics";
        std::filesystem::create_directories(folder);
        // trunc discards the previous record, so the file only ever holds the latest failure.
        std::ofstream file(folder / L"recording.log", std::ios::binary | std::ios::trunc);
        SYSTEMTIME utc{};
        ::GetSystemTime(&utc);
        const std::string record = FormatRecordingDiagnostic(utc, message);
        file.write(record.data(), static_cast<std::streamsize>(record.size()));
        file.flush();
        if (file.fail() || file.bad()) ::OutputDebugStringA(kWriteFailed);
    } catch (...) {
        ::OutputDebugStringA(kWriteFailed);
    }
}

}  // namespace inkreel
