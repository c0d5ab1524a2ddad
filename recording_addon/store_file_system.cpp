/*
 * Classifies, lists, creates, moves and removes store entries through Win32 calls, reporting
 * failures as filesystem_error with the system error code. Every classification goes through a
 * replaceable attribute reader. A reparse point that is a name surrogate counts as a link and is
 * never read through, except at the root the user picked, where QueryRootKind and
 * CreateDirectories follow it. Not-found codes mean Missing; any other failure throws.
 */
#include "recording_addon/store_file_system.h"

#include <windows.h>

#include <cwchar>
#include <system_error>

namespace inkreel {
namespace {

// Invalid names and unreachable network paths count as absent, not as failures.
bool IsNotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH;
}

// The tag is reported by a directory search of the entry itself. An entry that cannot be searched
// (a drive root) keeps an unknown tag, which counts as a link: it is never followed on a guess.
std::uint32_t ReparseTagOf(const std::filesystem::path& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return 0;
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    // A failed search gives the symbolic-link tag, so the entry is classified as a link.
    if (find == INVALID_HANDLE_VALUE) return IO_REPARSE_TAG_SYMLINK;
    ::FindClose(find);
    // dwReserved0 carries the reparse tag only when the searched entry shows the reparse bit;
    // otherwise the link tag is kept.
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : IO_REPARSE_TAG_SYMLINK;
}

// Every classification reads this without a lock, hence the replacement rule in the header.
EntryAttributeReader g_entryAttributeReader = &ReadSystemEntryAttributes;

// Whether `path` is `root` or one of its ancestors. Both name the same entries the same way (the
// store joins names onto the root), so a lexical, case-blind comparison of components suffices.
bool IsAtOrAboveRoot(const std::filesystem::path& path, const std::filesystem::path& root) {
    const std::filesystem::path above = path.lexically_normal();
    const std::filesystem::path below = root.lexically_normal();
    auto at = below.begin();
    // Returns true when every component of path, compared case-blind, matches root's in order. For
    // root C:\rec\out, C:\REC gives true and C:\rec\out\frames gives false.
    for (const std::filesystem::path& part : above) {
        if (part.empty()) continue;  // the trailing separator of "C:\folder\"
        if (at == below.end() || _wcsicmp(part.c_str(), at->c_str()) != 0) return false;
        ++at;
    }
    return true;
}

}  // namespace

EntryAttributes ReadSystemEntryAttributes(const std::filesystem::path& path) {
    EntryAttributes entry;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A failure is recorded, not thrown, so QueryEntryKind can tell not-found from other errors.
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        entry.error = ::GetLastError();
        return entry;
    }
    entry.found = true;
    entry.attributes = data.dwFileAttributes;
    entry.reparse_tag = ReparseTagOf(path, data.dwFileAttributes);
    return entry;
}

EntryAttributeReader ReplaceEntryAttributeReader(EntryAttributeReader reader) {
    const EntryAttributeReader previous = g_entryAttributeReader;
    // A null reader restores the system's.
    g_entryAttributeReader = reader != nullptr ? reader : &ReadSystemEntryAttributes;
    return previous;
}

void ThrowFileSystemError(const char* operation, const std::filesystem::path& path, unsigned long error) {
    throw std::filesystem::filesystem_error(operation, path,
                                            std::error_code(static_cast<int>(error), std::system_category()));
}

EntryKind ClassifyAttributes(std::uint32_t attributes, std::uint32_t reparse_tag) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::Missing;
    // The link test comes before the directory bit, so a junction to a folder is a Link, not a
    // Directory.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag)) {
        return EntryKind::Link;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Directory;
    // A device is Other, neither file nor folder.
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::Other;
    return EntryKind::RegularFile;
}

EntryKind QueryEntryKind(const std::filesystem::path& path, const char* operation) {
    const EntryAttributes entry = g_entryAttributeReader(path);
    if (!entry.found) {
        if (IsNotFound(entry.error)) return EntryKind::Missing;
        ThrowFileSystemError(operation, path, entry.error);
    }
    return ClassifyAttributes(entry.attributes, entry.reparse_tag);
}

bool EntryExists(const std::filesystem::path& path, const char* operation) {
    return QueryEntryKind(path, operation) != EntryKind::Missing;
}

bool IsDirectoryFollowingLinks(const std::filesystem::path& path, const char* operation) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = ::GetLastError();
        // A missing path gives false here, not an error.
        if (IsNotFound(error)) return false;
        ThrowFileSystemError(operation, path, error);
    }
    // A directory link carries the directory bit itself; a file link does not.
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

EntryKind QueryRootKind(const std::filesystem::path& path, const char* operation) {
    const EntryKind kind = QueryEntryKind(path, operation);
    if (kind != EntryKind::Link) return kind;
    // Never returns Link: a linked root is Directory when IsDirectoryFollowingLinks says so, else
    // Other.
    return IsDirectoryFollowingLinks(path, operation) ? EntryKind::Directory : EntryKind::Other;
}

std::vector<DirectoryItem> ListDirectory(const std::filesystem::path& folder) {
    std::vector<DirectoryItem> items;
    WIN32_FIND_DATAW data{};
    // FindExInfoBasic skips the short name, which the listing does not use.
    HANDLE find = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        ThrowFileSystemError("directory_iterator::directory_iterator", folder, ::GetLastError());
    }
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") {
            DirectoryItem item;
            item.path = folder / name;
            item.attributes = data.dwFileAttributes;
            // The tag comes from dwReserved0 as in ReparseTagOf, so DirectoryItem::kind classifies
            // without another system call.
            item.reparse_tag = data.dwReserved0;
            // The halves join into 64 bits: high 1 and low 5 give 4294967301.
            item.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
            items.push_back(std::move(item));
        }
        if (!::FindNextFileW(find, &data)) {
            error = ::GetLastError();
            break;
        }
    }
    ::FindClose(find);
    // The loop ends only when FindNextFileW fails. Only ERROR_NO_MORE_FILES is a normal end, so a
    // broken enumeration throws rather than returning a partial list.
    if (error != ERROR_NO_MORE_FILES) ThrowFileSystemError("directory_iterator::operator++", folder, error);
    return items;
}

void CreateDirectories(const std::filesystem::path& path, const std::filesystem::path& chosenRoot) {
    // Each recursion level decides for itself. At or above the root a link resolves through
    // QueryRootKind; below it a link stays Link and throws as already existing.
    const bool followLinks = IsAtOrAboveRoot(path, chosenRoot);
    const auto kindOf = [&] {
        return followLinks ? QueryRootKind(path, "create_directories") : QueryEntryKind(path, "create_directories");
    };
    const EntryKind kind = kindOf();
    if (kind == EntryKind::Directory) return;
    if (kind != EntryKind::Missing) {
        ThrowFileSystemError("create_directories", path, ERROR_ALREADY_EXISTS);
    }
    const std::filesystem::path parent = path.parent_path();
    // Parents are made first, stopping at an empty parent or a drive root such as C:\.
    if (!parent.empty() && parent != path && parent != path.root_path()) CreateDirectories(parent, chosenRoot);
    if (!::CreateDirectoryW(path.c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        // Another creator winning the race is accepted only if what now exists is a directory.
        if (error != ERROR_ALREADY_EXISTS || kindOf() != EntryKind::Directory) {
            ThrowFileSystemError("create_directories", path, error);
        }
    }
}

void MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to, bool write_through,
                   const char* operation) {
    DWORD flags = MOVEFILE_REPLACE_EXISTING;
    if (write_through) flags |= MOVEFILE_WRITE_THROUGH;
    if (!::MoveFileExW(from.c_str(), to.c_str(), flags)) ThrowFileSystemError(operation, from, ::GetLastError());
}

std::uint64_t FileSizeOf(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        ThrowFileSystemError("file_size", path, ::GetLastError());
    }
    // A folder has no file size here, so it fails with ERROR_DIRECTORY.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) ThrowFileSystemError("file_size", path, ERROR_DIRECTORY);
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

bool RemoveEntry(const std::filesystem::path& path, const char* operation) {
    const EntryKind kind = QueryEntryKind(path, operation);
    if (kind == EntryKind::Missing) return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    // DeleteFileW refuses a read-only file, so the bit is cleared first.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(path.c_str(), data.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
    // A directory link (junction) is removed as a directory; the folder it points to stays.
    const bool as_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const BOOL removed = as_directory ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
    if (!removed) {
        const DWORD error = ::GetLastError();
        // An entry gone between the query and the removal counts as not removed, not as an error.
        if (IsNotFound(error)) return false;
        ThrowFileSystemError(operation, path, error);
    }
    return true;
}

void RemoveTree(const std::filesystem::path& path) {
    // The kind is read without following, so a link to a folder is not Directory; it is removed
    // itself and never descended.
    const EntryKind kind = QueryEntryKind(path, "remove_all");
    if (kind == EntryKind::Missing) return;
    if (kind == EntryKind::Directory) {
        for (const DirectoryItem& item : ListDirectory(path)) {
            if (item.kind() == EntryKind::Directory) {
                RemoveTree(item.path);
            } else {
                RemoveEntry(item.path, "remove_all");
            }
        }
    }
    // This runs for the folder after its contents, and on its own for a file or link.
    RemoveEntry(path, "remove_all");
}

}  // namespace inkreel
