#pragma once
// The capture store's file operations, on Win32 directly: the standard library's filesystem does
// not see reparse points here, and renames must use MoveFileExW's replace semantics. Failures are
// std::filesystem::filesystem_error naming the operation, as the store's callers report them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace inkreel {

enum class EntryKind { Missing, RegularFile, Directory, Link, Other };

// An entry's own attribute bits and reparse tag, links not followed.
struct EntryAttributes {
    bool found = false;
    unsigned long error = 0;  // the system error when not found
    std::uint32_t attributes = 0;
    std::uint32_t reparse_tag = 0;  // valid when attributes carry FILE_ATTRIBUTE_REPARSE_POINT
};
using EntryAttributeReader = EntryAttributes (*)(const std::filesystem::path& path);
EntryAttributes ReadSystemEntryAttributes(const std::filesystem::path& path);
// Every classification below reads attributes through this reader (the system's by default); gives
// the one it replaces. Tests stand in for links where the system here makes none, and replace it
// only while no store operation runs.
EntryAttributeReader ReplaceEntryAttributeReader(EntryAttributeReader reader);

// What the attribute bits and reparse tag of an entry make it. A name surrogate (symbolic link,
// junction) is a link whatever else it says, so it is never read through or descended into. Other
// reparse points, such as a cloud-synced folder's placeholders, are the files and folders they are.
EntryKind ClassifyAttributes(std::uint32_t attributes, std::uint32_t reparse_tag);

// The entry itself, links not followed; a system error other than "not found" throws naming `operation`.
EntryKind QueryEntryKind(const std::filesystem::path& path, const char* operation = "status");
bool EntryExists(const std::filesystem::path& path, const char* operation = "exists");
// Whether the path is a directory, a link to one included: a folder the user picked may be a link,
// while the store's own entries are classified without following (QueryEntryKind).
bool IsDirectoryFollowingLinks(const std::filesystem::path& path, const char* operation = "status");
// The kind of a recordings root the user picked: a link there is followed to what it points at
// (entries below the root are still classified without following).
EntryKind QueryRootKind(const std::filesystem::path& path, const char* operation = "status");

struct DirectoryItem {
    std::filesystem::path path;
    std::uint32_t attributes = 0;
    std::uint32_t reparse_tag = 0;  // valid when attributes carry FILE_ATTRIBUTE_REPARSE_POINT
    std::uint64_t size = 0;
    EntryKind kind() const { return ClassifyAttributes(attributes, reparse_tag); }
};

// The folder's entries (not "." and ".."), in the order the system gives them.
std::vector<DirectoryItem> ListDirectory(const std::filesystem::path& folder);

// Creates `path`, which is `chosenRoot` or lies below it. The user picked the root, so a link at or
// above it is followed, as the scans do; a link below it is refused like any other non-directory.
void CreateDirectories(const std::filesystem::path& path, const std::filesystem::path& chosenRoot);
// Moves with replacement allowed; write_through flushes the move to disk before returning.
void MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to, bool write_through,
                   const char* operation = "rename");
std::uint64_t FileSizeOf(const std::filesystem::path& path);
// Missing is no error. Returns whether something was removed.
bool RemoveEntry(const std::filesystem::path& path, const char* operation = "remove");
// Removes a folder and everything in it; a link inside is removed itself, its target never touched.
void RemoveTree(const std::filesystem::path& path);

[[noreturn]] void ThrowFileSystemError(const char* operation, const std::filesystem::path& path, unsigned long error);

}  // namespace inkreel
