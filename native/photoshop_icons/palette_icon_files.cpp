/*
 * Manages user-supplied centre icons for palette groups, stored as group-N.svg or group-N.png in a
 * per-palette folder beside the settings file. Lookups resolve which of a group's two possible
 * files exists and refuse when both do. Importing takes two steps: BriselPreparePaletteIconImport
 * records the source and the identities of the group's current files.
 * BriselIconImportPlan::Execute later copies and validates the source, confirms nothing changed,
 * parks existing files as backups, renames the copy into place and rolls back on failure.
 * BriselHandlePaletteIconEvent serves JSON requests to open the folder, reload, or delete a
 * group's icon.
 */
#include "native/photoshop_icons/palette_icon_files.h"

#include "native/app/json_object_decoder.h"
#include "native/app/scoped_win.h"
#include "native/app/text_conversion.h"
#include "native/settings/settings_file_path.h"

#include <shellapi.h>

#include <exception>
#include <system_error>

namespace brisel {
namespace {

// Used whenever a file's identity no longer matches what was captured when the user confirmed the
// import.
const wchar_t kChangedText[] = L"原图标已改变，请重新选择并确认 / Existing icon changed; select and confirm again.";

std::wstring Number(DWORD value) { return std::to_wstring(value); }

// Takes the extension by value so it can lowercase it; ".SVG" and ".Png" both pass.
bool IsIconExtension(std::wstring extension) {
    for (wchar_t& c : extension) c = static_cast<wchar_t>(::towlower(c));
    return extension == L".svg" || extension == L".png";
}

// Turns a Windows error code into UTF-8 text. FormatMessageW allocates the buffer, which
// ScopedLocal frees, and a zero length falls back to "Windows error N". Trailing CR, LF and spaces
// are stripped because system messages end in a line break.
std::string SystemText(DWORD code) {
    ScopedLocal<wchar_t> buffer;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(buffer.Out()), 0, nullptr);
    std::wstring text = length == 0 ? L"Windows error " + Number(code) : std::wstring(buffer.Get(), length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return BriselWideToUtf8Replacing(text);
}

// False with a message when the file cannot be inspected; *exists false when it is not there.
bool CaptureIconFileIdentity(const std::filesystem::path& file, BriselIconFileIdentity* identity, bool* exists,
                             std::wstring* message) {
    *exists = false;
    // Attributes are queried first: a missing file or folder counts as success with *exists false,
    // so callers can tell absence from failure.
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        *message = L"无法检查图标文件 / Cannot inspect icon file (" + Number(error) + L"): " + file.wstring();
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        *message = L"图标路径必须是文件 / Icon path must be a file: " + file.wstring();
        return false;
    }
    // Opened only to read attributes and with every sharing mode, so inspecting the file does not
    // block other readers, writers or deleters.
    ScopedFile handle(::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    // The identity combines volume serial, file index, size and last write time. SameFile compares
    // exactly these fields, so a replaced or rewritten file at the same path no longer matches.
    BY_HANDLE_FILE_INFORMATION information{};
    if (!handle || !::GetFileInformationByHandle(handle.Get(), &information)) {
        *message = L"无法检查图标文件 / Cannot inspect icon file (" + Number(::GetLastError()) + L"): " + file.wstring();
        return false;
    }
    *identity = {file,
                 information.dwVolumeSerialNumber,
                 information.nFileIndexHigh,
                 information.nFileIndexLow,
                 information.nFileSizeHigh,
                 information.nFileSizeLow,
                 information.ftLastWriteTime.dwHighDateTime,
                 information.ftLastWriteTime.dwLowDateTime};
    *exists = true;
    return true;
}

// GetTempFileNameW with 0 creates an empty file under a unique name, reserving that name. A
// non-empty suffix is added by renaming, so the copy carries the target's extension. MoveFileExW
// without flags fails rather than overwrite an existing name, and the reserved file is then
// deleted.
bool CreateTemporaryIconFile(const std::filesystem::path& folder, const std::wstring& suffix,
                             std::filesystem::path* file, std::wstring* message) {
    wchar_t name[MAX_PATH] = {};
    if (::GetTempFileNameW(folder.c_str(), L"qvi", 0, name) == 0) {
        *message = L"无法创建临时图标文件 / Cannot create temporary icon file (" + Number(::GetLastError()) + L").";
        return false;
    }
    if (suffix.empty()) {
        *file = name;
        return true;
    }
    const std::wstring renamed = std::wstring(name) + suffix;
    if (!::MoveFileExW(name, renamed.c_str(), 0)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(name);
        *message = L"无法准备临时图标文件 / Cannot prepare temporary icon file (" + Number(error) + L").";
        return false;
    }
    *file = renamed;
    return true;
}

}  // namespace

// The path is not compared here; Execute compares paths separately.
bool BriselIconFileIdentity::SameFile(const BriselIconFileIdentity& other) const noexcept {
    return volume_serial == other.volume_serial && index_high == other.index_high && index_low == other.index_low &&
           size_high == other.size_high && size_low == other.size_low && write_high == other.write_high &&
           write_low == other.write_low;
}

// An empty result means there is no settings path and so no folder. Example: settings at
// <dir>\settings.json gives <dir>\icons\brush-palette for the brush palette.
std::filesystem::path BriselGetPaletteIconFolder(bool command_palette) {
    const std::wstring settings = BriselGetSettingsFilePath();
    if (settings.empty()) return {};
    return std::filesystem::path(settings).parent_path() / L"icons" /
           (command_palette ? L"command-palette" : L"brush-palette");
}

// Groups are zero-based but file names are one-based: group 0 with ".svg" gives group-1.svg. Only
// the exact lowercase extensions are accepted; an out-of-range group or a missing folder gives an
// empty path.
std::filesystem::path BriselGetPaletteIconPath(bool command_palette, int group, std::wstring_view extension) {
    const int groups = command_palette ? kBriselCommandPaletteIconGroups : kBriselBrushPaletteIconGroups;
    if (group < 0 || group >= groups || (extension != L".svg" && extension != L".png")) return {};
    const std::filesystem::path folder = BriselGetPaletteIconFolder(command_palette);
    if (folder.empty()) return {};
    return folder / (L"group-" + std::to_wstring(group + 1) + std::wstring(extension));
}

std::string BriselGetPaletteIconSvgPathUtf8(bool command_palette, int group) {
    const std::filesystem::path path = BriselGetPaletteIconPath(command_palette, group, L".svg");
    if (path.empty()) return {};
    // A path that cannot be converted to UTF-8 gives an empty string, the same as having no path.
    return BriselWideToUtf8(path.wstring()).value_or(std::string());
}

// Succeeds with an empty *icon both when no path is configured and when neither sibling file
// exists. The configured extension only has to be SVG or PNG; the file itself is looked for under
// both extensions, so a group set to group-1.svg still finds group-1.png.
bool BriselResolveCustomPaletteIcon(const std::filesystem::path& group_icon_path, std::filesystem::path* icon,
                                    std::wstring* error) {
    if (error != nullptr) error->clear();
    if (icon == nullptr) {
        if (error != nullptr) *error = L"The icon output path is unavailable.";
        return false;
    }
    icon->clear();
    if (group_icon_path.empty()) return true;
    std::wstring failure;
    if (!IsIconExtension(group_icon_path.extension().wstring())) {
        failure = L"自定义图标只支持 SVG 或 PNG。 / Custom icons must be SVG or PNG.\n" + group_icon_path.wstring();
    }
    std::filesystem::path found;
    for (const wchar_t* extension : {L".svg", L".png"}) {
        // Once a failure is recorded, the remaining candidates are not inspected.
        if (!failure.empty()) break;
        const std::filesystem::path candidate = std::filesystem::path(group_icon_path).replace_extension(extension);
        std::error_code code;
        const std::filesystem::file_status status = std::filesystem::status(candidate, code);
        // Missing files are skipped before the error code is consulted.
        if (status.type() == std::filesystem::file_type::not_found) continue;
        if (code) {
            failure = L"Cannot inspect the icon file (filesystem error " + std::to_wstring(code.value()) + L"):\n" +
                      candidate.wstring();
        } else if (status.type() != std::filesystem::file_type::regular) {
            failure = L"图标路径必须是文件。 / The icon path must be a regular file.\n" + candidate.wstring();
        } else if (!found.empty()) {
            failure = L"同一分组只能保留一个 SVG 或 PNG 图标，请移走其中一个文件。 / Keep only one SVG or PNG icon per group.\n" +
                      found.wstring() + L"\n" + candidate.wstring();
        } else {
            found = candidate;
        }
    }
    if (!failure.empty()) {
        if (error != nullptr) *error = failure;
        return false;
    }
    *icon = found;
    return true;
}

bool BriselPreparePaletteIconImport(bool command_palette, int group, const std::filesystem::path& source,
                                    BriselIconImportPlan* plan, std::wstring* message) {
    // With no message pointer there is nowhere to report, so the call just fails; a null plan, by
    // contrast, is reported.
    if (message == nullptr) return false;
    message->clear();
    const wchar_t kUnavailable[] = L"图标导入目标不可用 / Icon import destination unavailable.";
    if (plan == nullptr) {
        *message = kUnavailable;
        return false;
    }
    *plan = BriselIconImportPlan();
    try {
        // Lowercased so the target gets a canonical extension: "Logo.SVG" imports as group-N.svg.
        std::wstring extension = source.extension().wstring();
        for (wchar_t& c : extension) c = static_cast<wchar_t>(::towlower(c));
        if (extension != L".svg" && extension != L".png") {
            *message = L"请选择 SVG 或 PNG 图标 / Select an SVG or PNG icon.";
            return false;
        }
        const std::filesystem::path target = BriselGetPaletteIconPath(command_palette, group, extension);
        // other is the same group under the opposite extension. It is captured here and must be
        // gone before the new file lands, because a group keeps only one icon file, as
        // BriselResolveCustomPaletteIcon enforces.
        const std::filesystem::path other =
            BriselGetPaletteIconPath(command_palette, group, extension == L".svg" ? L".png" : L".svg");
        if (target.empty() || other.empty()) {
            *message = kUnavailable;
            return false;
        }
        BriselIconFileIdentity identity;
        bool exists = false;
        if (!CaptureIconFileIdentity(source, &identity, &exists, message)) return false;
        if (!exists) {
            *message = L"找不到所选图标文件 / Selected icon file not found: " + source.wstring();
            return false;
        }
        std::vector<BriselIconFileIdentity> existing;
        // The order is target, then other; Execute re-captures in the same order and compares
        // element by element. The reused identity variable is pushed only when the file exists.
        for (const std::filesystem::path& path : {target, other}) {
            if (!CaptureIconFileIdentity(path, &identity, &exists, message)) return false;
            if (exists) existing.push_back(identity);
        }
        plan->source = source;
        plan->target = target;
        plan->other = other;
        plan->existing = std::move(existing);
        return true;
    } catch (const std::exception&) {
        *message = L"无法检查图标导入 / Cannot inspect icon import.";
        return false;
    }
}

// Each stage undoes earlier stages when it fails: before any backup exists only the temporary copy
// is deleted, and afterwards roll_back also moves backups back. Returns true once the new file is
// at target, even if backup cleanup fails; leftover backups are then named in *message.
bool BriselIconImportPlan::Execute(const BriselIconValidation& validate, std::wstring* message) {
    if (message == nullptr) return false;
    message->clear();
    if (source.empty() || target.empty() || other.empty() || !validate) {
        *message = L"图标导入计划无效 / Invalid icon import plan.";
        return false;
    }
    std::filesystem::path temporary;
    struct Backup {
        std::filesystem::path original;
        std::filesystem::path backup;
        bool deleted = false;
    };
    std::vector<Backup> backups;
    bool in_place = false;
    const auto delete_temporary = [&] {
        if (!temporary.empty()) ::DeleteFileW(temporary.c_str());
    };
    // Restores in the reverse order of backing up. A backup that cannot be moved back stays where
    // it is, and its path is appended to the message already set.
    const auto roll_back = [&] {
        for (auto it = backups.rbegin(); it != backups.rend(); ++it) {
            if (!::MoveFileExW(it->backup.c_str(), it->original.c_str(), 0)) {
                *message += L"\n原图保存在 / Original icon retained at: " + it->backup.wstring();
            }
        }
        delete_temporary();
    };
    try {
        std::error_code code;
        std::filesystem::create_directories(target.parent_path(), code);
        if (code) {
            *message = L"无法创建图标文件夹 / Cannot create icon directory (" + std::to_wstring(code.value()) + L").";
            return false;
        }
        // The copy is made in the target's folder with the target's extension, so the final step
        // is a rename within that folder.
        if (!CreateTemporaryIconFile(target.parent_path(), target.extension().wstring(), &temporary, message)) {
            temporary.clear();
            return false;
        }
        // FALSE lets CopyFileW overwrite the empty file reserved under this name.
        if (!::CopyFileW(source.c_str(), temporary.c_str(), FALSE)) {
            *message = L"无法复制所选图标 / Cannot copy selected icon (" + Number(::GetLastError()) + L").";
            delete_temporary();
            return false;
        }
        // Clears read-only, which the copy may carry over from the source, so later deletes and
        // renames of the installed icon are not refused. If read-only was the only attribute,
        // FILE_ATTRIBUTE_NORMAL is set instead of zero.
        const DWORD attributes = ::GetFileAttributesW(temporary.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            ((attributes & FILE_ATTRIBUTE_READONLY) &&
             !::SetFileAttributesW(temporary.c_str(), (attributes & ~FILE_ATTRIBUTE_READONLY) == 0
                                                          ? FILE_ATTRIBUTE_NORMAL
                                                          : attributes & ~FILE_ATTRIBUTE_READONLY))) {
            *message = L"无法准备图标副本 / Cannot prepare icon copy (" + Number(::GetLastError()) + L").";
            if (!::DeleteFileW(temporary.c_str())) {
                *message += L"\n临时副本保存在 / Temporary copy retained at: " + temporary.wstring();
            }
            return false;
        }
        // Validation runs on the copy, so the file installed is exactly the one checked, even if
        // the source changes afterwards.
        if (!validate(temporary, message)) {
            if (message->empty()) *message = L"所选图标无效 / Selected icon is invalid.";
            delete_temporary();
            return false;
        }
        // Nothing may have changed since the user confirmed.
        std::vector<BriselIconFileIdentity> now;
        for (const std::filesystem::path& path : {target, other}) {
            BriselIconFileIdentity identity;
            bool exists = false;
            if (!CaptureIconFileIdentity(path, &identity, &exists, message)) {
                delete_temporary();
                return false;
            }
            if (exists) now.push_back(identity);
        }
        // Requires the same count, order, paths and identities. A file that appeared, vanished or
        // was rewritten since the plan was prepared stops the import before anything is moved.
        bool same = now.size() == existing.size();
        for (std::size_t i = 0; same && i < now.size(); ++i) {
            same = now[i].path == existing[i].path && now[i].SameFile(existing[i]);
        }
        if (!same) {
            *message = kChangedText;
            delete_temporary();
            return false;
        }
        for (const BriselIconFileIdentity& identity : existing) {
            std::filesystem::path backup;
            // A unique name is reserved and then deleted, so that MoveFileExW, which does not
            // overwrite without flags, can move the original there.
            if (!CreateTemporaryIconFile(target.parent_path(), L"", &backup, message)) {
                roll_back();
                return false;
            }
            if (!::DeleteFileW(backup.c_str()) || !::MoveFileExW(identity.path.c_str(), backup.c_str(), 0)) {
                *message = L"无法保留原图标 / Cannot preserve existing icon (" + Number(::GetLastError()) + L").";
                roll_back();
                return false;
            }
            // Recorded before the check below, so roll_back returns the file even if verification
            // fails.
            backups.push_back({identity.path, backup});
            BriselIconFileIdentity moved;
            bool exists = false;
            // The moved file must still be the one confirmed; if a different file was swapped in,
            // it is put back and the import stops.
            if (!CaptureIconFileIdentity(backup, &moved, &exists, message) || !exists || !moved.SameFile(identity)) {
                if (message->empty()) *message = kChangedText;
                roll_back();
                return false;
            }
        }
        // Both names must now be free; a file appearing in the meantime counts as a change and
        // everything is rolled back.
        for (const std::filesystem::path& path : {target, other}) {
            BriselIconFileIdentity identity;
            bool exists = false;
            if (!CaptureIconFileIdentity(path, &identity, &exists, message) || exists) {
                if (exists) *message = kChangedText;
                roll_back();
                return false;
            }
        }
        // Without MOVEFILE_REPLACE_EXISTING this fails rather than overwrite a file created at
        // target since the check; MOVEFILE_WRITE_THROUGH returns only after the move is flushed to
        // disk.
        if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            *message = L"无法保存新图标 / Cannot save the new icon (" + Number(::GetLastError()) + L").";
            roll_back();
            return false;
        }
        in_place = true;
        // Cleared so that delete_temporary in the catch path does not touch the name now held by
        // the installed icon.
        temporary.clear();
        for (Backup& backup : backups) {
            // deleted marks backups that no longer exist, which the catch path skips.
            backup.deleted = ::DeleteFileW(backup.backup.c_str()) != FALSE;
            if (!backup.deleted) {
                *message += L"已导入；原图备份未能删除 / Imported; original backup retained at: " +
                            backup.backup.wstring() + L"\n";
            }
        }
        return true;
    } catch (...) {
        *message = in_place ? L"已导入，但无法清理原图备份 / Icon imported but backup cleanup failed."
                            : L"图标导入失败 / Icon import failed.";
        // After a throw, backups are moved back only if the new icon is not yet in place; once it
        // is, the remaining backups are only named.
        for (auto it = backups.rbegin(); it != backups.rend(); ++it) {
            if (it->deleted) continue;  // only backups that still exist are named
            if (!in_place && ::MoveFileExW(it->backup.c_str(), it->original.c_str(), 0)) continue;
            *message += L"\n原图保存在 / Original icon retained at: " + it->backup.wstring();
        }
        delete_temporary();
        // True when the icon had already been installed before the throw.
        return in_place;
    }
}

// The error pointer is optional; a local string takes the text when it is null. Every action first
// checks the palette and group and creates the folder, so opening the folder always finds a
// directory.
bool BriselHandlePaletteIconEvent(const nlohmann::json& event, std::string* error) {
    std::string ignored;
    std::string& out = error != nullptr ? *error : ignored;
    out.clear();
    enum class Action { kOpenFolder, kReload, kRestoreDefault };
    Action action;
    if (BriselJsonStringEquals(event, "event", "palette.centerIcon.openFolder")) {
        action = Action::kOpenFolder;
    } else if (BriselJsonStringEquals(event, "event", "palette.centerIcon.reload")) {
        action = Action::kReload;
    } else if (BriselJsonStringEquals(event, "event", "palette.centerIcon.restoreDefault")) {
        action = Action::kRestoreDefault;
    } else {
        out = "Unknown palette icon action.";
        return false;
    }
    bool command_palette = false;
    if (BriselJsonStringEquals(event, "palette", "command")) {
        command_palette = true;
    } else if (!BriselJsonStringEquals(event, "palette", "brush")) {
        out = "Unknown palette icon target.";
        return false;
    }
    std::uint64_t group = 0;
    const int groups = command_palette ? kBriselCommandPaletteIconGroups : kBriselBrushPaletteIconGroups;
    // Accepts only group values 0 to groups - 1, the same zero-based range
    // BriselGetPaletteIconPath checks.
    if (!BriselTryGetJsonUnsigned(event, "group", static_cast<std::uint64_t>(groups - 1), &group)) {
        out = "Invalid palette icon group.";
        return false;
    }
    const std::filesystem::path folder = BriselGetPaletteIconFolder(command_palette);
    if (folder.empty()) {
        out = "The palette icon directory is unavailable.";
        return false;
    }
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) {
        out = "Cannot create the palette icon directory: " + SystemText(static_cast<DWORD>(code.value()));
        return false;
    }
    switch (action) {
        case Action::kOpenFolder: {
            // ShellExecuteW reports success with a value greater than 32; smaller values are error
            // codes.
            const auto result = reinterpret_cast<INT_PTR>(
                ::ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
            if (result <= 32) {
                out = "Windows could not open the palette icon directory.";
                return false;
            }
            return true;
        }
        // Succeeds once the checks above pass; this function reads no icon files itself.
        case Action::kReload:
            return true;
        // Restoring the default deletes both possible files of the group. A missing one is
        // skipped, and a failure on the SVG returns before the PNG is examined.
        case Action::kRestoreDefault:
            for (const wchar_t* extension : {L".svg", L".png"}) {
                const std::filesystem::path path = BriselGetPaletteIconPath(command_palette, static_cast<int>(group), extension);
                const std::filesystem::file_status status = std::filesystem::status(path, code);
                if (status.type() == std::filesystem::file_type::not_found) continue;
                if (code) {
                    out = "Cannot inspect the palette icon: " + SystemText(static_cast<DWORD>(code.value()));
                    return false;
                }
                if (status.type() != std::filesystem::file_type::regular) {
                    out = "The palette icon path must be a regular file.";
                    return false;
                }
                if (!::DeleteFileW(path.c_str())) {
                    out = "Cannot remove the palette icon: " + SystemText(::GetLastError());
                    return false;
                }
            }
            return true;
    }
    // Reached only if action held a value outside the three cases.
    return false;
}

}  // namespace brisel
