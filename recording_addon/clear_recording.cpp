/*
 * Clears a recording's timeline under a marker file in the recovery folder. ClearRecording writes
 * and flushes the marker, removes frames, temp and the manifest, recreates the standard folders,
 * and deletes the marker last. ThrowIfClearInterrupted lets a later scan refuse a root while the
 * marker or its .tmp sibling remains.
 */
#include "recording_addon/clear_recording.h"

#include "recording_addon/store_file_system.h"
#include "recording_addon/text_helpers.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>

namespace inkreel {
namespace {

std::filesystem::path MarkerPath(const std::filesystem::path& root) {
    return root / L"recovery" / L"clear-in-progress.txt";
}

std::filesystem::path StaleMarkerPath(const std::filesystem::path& root) {
    return root / L"recovery" / L"clear-in-progress.txt.tmp";
}

}  // namespace

void WriteClearMarker(const std::filesystem::path& markerPath) {
    const EntryKind kind = QueryEntryKind(markerPath, "status");
    if (kind != EntryKind::Missing) {
        if (kind != EntryKind::RegularFile) {
            throw std::runtime_error("Clear recording marker is not a regular file: " + WideToUtf8(markerPath));
        }
        return;  // the clear that follows completes the interrupted one
    }
    // CREATE_NEW fails if an entry appears between the check above and this call, which then
    // throws instead of overwriting it.
    HANDLE file = ::CreateFileW(markerPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("Unable to create clear recording marker: " + WideToUtf8(markerPath));
    }
    const DWORD length = static_cast<DWORD>(std::strlen(kClearMarkerText));
    DWORD written = 0;
    // Both a full write and a flush are required. The handle is closed before the result is
    // checked, so it is released on failure too.
    const bool ok = ::WriteFile(file, kClearMarkerText, length, &written, nullptr) && written == length &&
                    ::FlushFileBuffers(file);
    ::CloseHandle(file);
    if (!ok) throw std::runtime_error("Unable to commit clear recording marker: " + WideToUtf8(markerPath));
}

void ThrowIfClearInterrupted(const std::filesystem::path& root) {
    const std::filesystem::path marker = MarkerPath(root);
    if (EntryExists(marker, "exists") || EntryExists(StaleMarkerPath(root), "exists")) {
        throw std::runtime_error(
            "上次清空录制时发生中断。请在录制设置中选择新的保存目录，或从备份恢复完整工程。 Recording clear was "
            "interrupted. Choose a new recording output folder or restore the complete recording from backup: " +
            WideToUtf8(marker));
    }
}

void ClearRecording(const std::filesystem::path& root) {
    // The recovery folder must exist before the marker can be created inside it.
    CreateDirectories(root / L"recovery", root);
    const std::filesystem::path marker = MarkerPath(root);
    WriteClearMarker(marker);
    RemoveTree(root / L"frames");
    RemoveTree(root / L"temp");
    RemoveEntry(root / L"manifest.json");
    // exports and logs are only ensured to exist; their contents survive the clear.
    for (const wchar_t* folder : {L"frames", L"temp", L"exports", L"logs"}) CreateDirectories(root / folder, root);
    RemoveEntry(StaleMarkerPath(root));
    // The marker goes last, so an interruption at any earlier step leaves it for
    // ThrowIfClearInterrupted.
    RemoveEntry(marker);
}

}  // namespace inkreel
