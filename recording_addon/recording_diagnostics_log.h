#pragma once
// The latest recording failure, kept in %LOCALAPPDATA%\Brisel\diagnostics\recording.log.

#include <cstddef>
#include <string>
#include <string_view>

#include <windows.h>

namespace inkreel {

// Replaces the log's content with one record for the message. Never throws.
void WriteRecordingDiagnostic(std::string_view message) noexcept;

// The record text: "recording.error utc=Y-M-DTh:m:sZ " + message (at most 4096 bytes, cut on a
// UTF-8 character boundary) + "\n".
std::string FormatRecordingDiagnostic(const SYSTEMTIME& utc, std::string_view message);

// The longest prefix of at most max_bytes that does not end inside a UTF-8 sequence.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t max_bytes) noexcept;

}  // namespace inkreel
