/*
 * Keeps the brush palette in the settings file and looks after the thumbnail PNG files its slots
 * point to. Loading reads seven keys per slot for every context and rebuilds each non-empty slot
 * with BriselSetBrushPaletteSlot, so stored text passes the same validation as live input. Saving
 * writes one slot, two slots or the active group in one transaction, committed only after every
 * write succeeded. Thumbnail validation and orphan deletion take probe functions and accept only
 * regular, unlinked "binding-<id>.png" files in a real "brush-slot-thumbnails" folder on a local
 * drive.
 */
#include "native/palettes/brush_palette_persistence.h"

#include "native/app/scoped_win.h"
#include "native/app/text_conversion.h"
#include "native/settings/settings_file_path.h"
#include "native/settings/settings_ini_text.h"
#include "native/settings/settings_transaction.h"

#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

namespace brisel {
namespace {

// Load and WriteSlot index their values by position here (4 AssetKind, 5 AssetKey, 6 BindingId and
// so on), so reordering this array moves values between keys.
constexpr const wchar_t* kSlotKeys[] = {L"TokenName", L"TokenJson", L"DisplayName", L"Source",
                                        L"AssetKind", L"AssetKey",  L"BindingId"};

// Zero-based: SlotKey(3, L"AssetKey") is "slot3AssetKey", the slot that SlotError calls 4.
std::wstring SlotKey(int slot, const wchar_t* suffix) { return L"slot" + std::to_wstring(slot) + suffix; }

// A missing key and text that fails UTF-8 conversion both read as an empty string.
std::string ReadUtf8(const BriselSettingsTransaction& transaction, const std::wstring& section, const std::wstring& key) {
    const std::wstring value = transaction.GetValue(section.c_str(), key.c_str(), L"");
    return BriselWideToUtf8(value).value_or(std::string());
}

const char* AssetKindText(std::int32_t kind) {
    if (kind == kBriselBrushSlotAssetPlaceholder) return "placeholder";
    if (kind == kBriselBrushSlotAssetCachedThumbnail) return "cached-thumbnail";
    return "";
}

// One-based for display: context 0, slot 4 gives "Brush palette group 1 slot 5 contains an invalid
// asset".
std::string SlotError(int context, int slot, const char* what) {
    return "Brush palette group " + std::to_string(context + 1) + " slot " + std::to_string(slot + 1) +
           " contains an invalid " + what;
}

bool SetUtf8(BriselSettingsTransaction* transaction, const std::wstring& section, const std::wstring& key,
             const std::string& value) {
    // SetValue takes a C string, so an embedded NUL would silently cut the stored value short.
    if (value.find('\0') != std::string::npos) return false;
    const std::optional<std::wstring> wide = BriselUtf8ToWide(value);
    return wide && transaction->SetValue(section.c_str(), key.c_str(), wide->c_str());
}

// All seven keys are written, empty ones too, so a cleared slot overwrites its old values and
// loads back as unused. SetUtf8 sits left of && so each key is still attempted after an earlier
// one failed.
bool WriteSlot(BriselSettingsTransaction* transaction, const BriselBrushPaletteStore& store, int group, int slot) {
    const BriselBrushPaletteSlot& s = store.groups[group][slot];
    const std::string values[] = {s.token.tokenName, s.token.tokenJson, s.token.displayName, s.token.source,
                                  AssetKindText(s.assetKind), s.assetKey, s.bindingId};
    const std::wstring section = BriselBrushPaletteSectionName(group);
    bool all = true;
    for (std::size_t i = 0; i < std::size(kSlotKeys); ++i) {
        all = SetUtf8(transaction, section, SlotKey(slot, kSlotKeys[i]), values[i]) && all;
    }
    return all;
}

// Every index is checked before the file is opened, and Commit runs only if each write succeeded,
// so a swapped pair is committed in one transaction.
bool SaveSlots(const BriselBrushPaletteStore& store, int group, int a, int b, std::string* error) {
    error->clear();
    auto valid = [](int value, int limit) { return value >= 0 && value < limit; };
    if (!valid(group, kBriselBrushPaletteContextCount) || !valid(a, kBriselBrushPaletteSlotCount) ||
        !valid(b, kBriselBrushPaletteSlotCount)) {
        *error = "Brush palette group or slot index is invalid";
        return false;
    }
    BriselSettingsTransaction transaction;
    bool ok = transaction.Open(BriselGetSettingsFilePath());
    if (ok) ok = WriteSlot(&transaction, store, group, a);
    if (ok && b != a) ok = WriteSlot(&transaction, store, group, b);
    if (ok) ok = transaction.Commit();
    // An empty LastError means SetUtf8 itself refused the text, so that case gets the invalid-text
    // message.
    if (!ok) {
        *error = !transaction.LastError().empty() ? transaction.LastError() : "Brush palette slot contains invalid UTF-8 text";
    }
    return ok;
}

std::wstring Wide(const std::string& utf8) { return BriselUtf8ToWide(utf8).value_or(std::wstring()); }

std::wstring ParentOf(const std::wstring& path) { return std::filesystem::path(path).parent_path().wstring(); }

std::string SystemText(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

// Reparse points that are not name surrogates, such as cloud placeholders, still count as regular
// files.
bool IsRegularUnlinkedFile(const BriselThumbnailFileInfo& info) {
    return info.exists && (info.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           !BriselIsLinkReparsePoint(info.attributes, info.reparseTag);
}

}  // namespace

std::wstring BriselBrushPaletteSectionName(int context) {
    if (context == kBriselBrushPaletteEraserContext) return L"EraserPalette";
    if (context == kBriselBrushPaletteSmudgeContext) return L"SmudgePalette";
    return L"BrushPaletteGroup" + std::to_wstring(context + 1);
}

// Any failure returns an empty default store with error set, so callers must test error rather
// than the store.
BriselBrushPaletteStore BriselLoadBrushPaletteStore(std::string* error) {
    error->clear();
    BriselBrushPaletteStore store;
    BriselSettingsTransaction transaction;
    if (!transaction.Open(BriselGetSettingsFilePath())) {
        *error = transaction.LastError();
        return BriselBrushPaletteStore{};
    }
    const std::wstring active = transaction.GetValue(L"BrushPalette", L"activeGroup", L"0");
    // wcstol reads non-numeric text as 0, and the clamp keeps 0..6: "9" becomes 6 and "-2" becomes
    // 0.
    const long group = std::wcstol(active.c_str(), nullptr, 10);
    const int context = static_cast<int>(group < 0 ? 0 : (group > 6 ? 6 : group));
    for (int c = 0; c < kBriselBrushPaletteContextCount; ++c) {
        const std::wstring section = BriselBrushPaletteSectionName(c);
        for (int slot = 0; slot < kBriselBrushPaletteSlotCount; ++slot) {
            std::string values[std::size(kSlotKeys)];
            bool any = false;
            for (std::size_t i = 0; i < std::size(kSlotKeys); ++i) {
                values[i] = ReadUtf8(transaction, section, SlotKey(slot, kSlotKeys[i]));
                any = any || !values[i].empty();
            }
            if (!any) continue;
            const std::string& kindText = values[4];
            const std::int32_t kind = kindText == "placeholder"        ? kBriselBrushSlotAssetPlaceholder
                                      : kindText == "cached-thumbnail" ? kBriselBrushSlotAssetCachedThumbnail
                                                                       : kBriselBrushSlotAssetNone;
            // An unknown AssetKind text, or an AssetKey with no kind, fails the whole load rather
            // than dropping the asset, for example AssetKind "image".
            if (kind == kBriselBrushSlotAssetNone && (!kindText.empty() || !values[5].empty())) {
                *error = SlotError(c, slot, "asset");
                return BriselBrushPaletteStore{};
            }
            // values[1] (TokenJson) comes before values[0] (TokenName), so this list follows
            // BriselBrushToken's member order, not kSlotKeys.
            BriselBrushToken token{values[1], values[0], values[2], values[3]};
            const BriselBrushSlotAsset asset{kind, values[5]};
            if (!BriselSetBrushPaletteSlot(&store, c, slot, std::move(token),
                                           kind != kBriselBrushSlotAssetNone ? &asset : nullptr)) {
                *error = SlotError(c, slot, "brush identity or asset");
                return BriselBrushPaletteStore{};
            }
            // Set afterwards because BriselSetBrushPaletteSlot writes a fresh slot with empty
            // binding ids; pendingBindingId is never loaded.
            store.groups[c][slot].bindingId = values[6];
        }
    }
    // A binding id counts only when it is well formed and unique.
    std::multiset<std::string> ids;
    for (const auto& group_slots : store.groups) {
        for (const BriselBrushPaletteSlot& slot : group_slots) {
            if (!slot.bindingId.empty()) ids.insert(slot.bindingId);
        }
    }
    for (auto& group_slots : store.groups) {
        for (BriselBrushPaletteSlot& slot : group_slots) {
            // Every copy of a duplicate is cleared: an id in group 1 slot 2 and in the eraser
            // palette leaves both slots unbound.
            if (!slot.bindingId.empty() && (!BriselIsValidBrushBindingId(slot.bindingId) || ids.count(slot.bindingId) > 1)) {
                slot.bindingId.clear();
            }
        }
    }
    store.context = context;
    return store;
}

// The chain stops at the first failed step, whose LastError becomes the message.
bool BriselSaveBrushPaletteActiveGroup(int group, std::string* error) {
    error->clear();
    if (group < 0 || group >= kBriselBrushPaletteContextCount) {
        *error = "Brush palette group index is invalid";
        return false;
    }
    BriselSettingsTransaction transaction;
    const std::wstring value = std::to_wstring(group);
    if (!transaction.Open(BriselGetSettingsFilePath()) ||
        !transaction.SetValue(L"BrushPalette", L"activeGroup", value.c_str()) || !transaction.Commit()) {
        *error = transaction.LastError();
        return false;
    }
    return true;
}

// The same index twice makes SaveSlots write the slot once.
bool BriselSaveBrushPaletteSlot(const BriselBrushPaletteStore& store, int group, int slot, std::string* error) {
    return SaveSlots(store, group, slot, slot, error);
}

bool BriselSaveBrushPaletteSlotPair(const BriselBrushPaletteStore& store, int group, int a, int b, std::string* error) {
    return SaveSlots(store, group, a, b, error);
}

// info is reset first, so every failure leaves exists false. A missing file or path is a
// successful probe of an absent entry; other errors return false with the code still in
// GetLastError.
bool BriselProbeThumbnailFile(const std::wstring& path, BriselThumbnailFileInfo* info) {
    *info = BriselThumbnailFileInfo{};
    // The entry itself, never what a link points to.
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    }
    ::FindClose(find);
    info->exists = true;
    info->attributes = data.dwFileAttributes;
    info->reparseTag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
    return true;
}

bool BriselIsLinkReparsePoint(DWORD attributes, DWORD reparseTag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparseTag);
}

UINT BriselQueryDriveType(const std::wstring& root) { return ::GetDriveTypeW(root.c_str()); }

bool BriselIsAbsoluteLocalPath(const std::wstring& path, const BriselDriveTypeProbe& driveType) {
    // "C:\x" and "c:/x" pass; "\\server\share", "C:x" and "\\?\C:\x" fail here. path[0] >= 0x80 is
    // tested because iswalpha also accepts non-ASCII letters.
    if (path.size() < 3 || !std::iswalpha(path[0]) || path[0] >= 0x80 || path[1] != L':' ||
        (path[2] != L'\\' && path[2] != L'/')) {
        return false;
    }
    // A mapped network drive reads like a local one; opening a file there goes to the network.
    return driveType(path.substr(0, 2) + L"\\") != DRIVE_REMOTE;
}

std::string BriselBindingIdFromThumbnailPath(const std::wstring& path) {
    const std::wstring name = std::filesystem::path(path).filename().wstring();
    // 48 is "binding-" (8) + id (36) + ".png" (4); the compares are case-sensitive, so ".PNG"
    // fails, and the id must then pass the lower-case UUID check.
    if (name.size() != 48 || name.compare(0, 8, L"binding-") != 0 || name.compare(44, 4, L".png") != 0) return {};
    const std::optional<std::string> id = BriselWideToUtf8(name.substr(8, 36));
    return id && BriselIsValidBrushBindingId(*id) ? *id : std::string();
}

bool BriselIsBrushThumbnailFolder(const std::wstring& folder, const BriselThumbnailFileProbe& probe) {
    if (std::filesystem::path(folder).filename().wstring() != kBriselBrushThumbnailFolderName) return false;
    BriselThumbnailFileInfo info;
    return probe(folder, &info) && info.exists && (info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           !BriselIsLinkReparsePoint(info.attributes, info.reparseTag);
}

bool BriselIsValidBrushThumbnail(const std::string& assetKey, const std::string& bindingId,
                                 const BriselThumbnailFileProbe& probe, const BriselDriveTypeProbe& driveType) {
    // Text checks run before any file probe, and a key whose file name carries another id fails
    // even when that file exists.
    if (!BriselIsValidBrushBindingId(bindingId)) return false;
    const std::optional<std::wstring> path = BriselUtf8ToWide(assetKey);
    if (!path || !BriselIsAbsoluteLocalPath(*path, driveType)) return false;
    if (!BriselIsBrushThumbnailFolder(ParentOf(*path), probe)) return false;
    if (BriselBindingIdFromThumbnailPath(*path) != bindingId) return false;
    BriselThumbnailFileInfo info;
    return probe(*path, &info) && IsRegularUnlinkedFile(info);
}

// towlower runs per character: "C:/Thumbs/./B.PNG" becomes "c:\thumbs\b.png". The result is only a
// comparison key; files are opened by the text as written.
std::wstring BriselNormalizeThumbnailPath(const std::wstring& path) {
    std::wstring normal = std::filesystem::path(path).lexically_normal().make_preferred().wstring();
    for (wchar_t& c : normal) c = static_cast<wchar_t>(std::towlower(c));
    return normal;
}

// Collects cached-thumbnail keys from every slot of every retained backup so the deleter keeps
// files an older settings copy still names. A key that fails conversion is pushed empty and
// skipped later; error is not cleared on success.
bool BriselCollectBackupThumbnailKeys(std::vector<std::string>* keys, std::string* error) {
    if (keys == nullptr) {
        *error = "Brush backup asset output must be present.";
        return false;
    }
    std::vector<std::wstring> texts;
    if (!BriselReadSettingsEncodingBackups(BriselGetSettingsFilePath(), &texts, error)) return false;
    for (const std::wstring& text : texts) {
        for (int c = 0; c < kBriselBrushPaletteContextCount; ++c) {
            const std::wstring section = BriselBrushPaletteSectionName(c);
            for (int slot = 0; slot < kBriselBrushPaletteSlotCount; ++slot) {
                const auto kind = BriselFindIniValue(text, section, SlotKey(slot, L"AssetKind"));
                const auto key = BriselFindIniValue(text, section, SlotKey(slot, L"AssetKey"));
                if (kind && *kind == L"cached-thumbnail" && key && !key->empty()) {
                    keys->push_back(BriselWideToUtf8(*key).value_or(std::string()));
                }
            }
        }
    }
    return true;
}

// keptKey only adds its folder to the scan; its file is kept only if live binds or awaits its id,
// or a live or backup key names its path.
std::vector<std::string> BriselDeleteOrphanedBrushThumbnails(const BriselBrushPaletteStore& previous,
                                                             const BriselBrushPaletteStore& live,
                                                             const std::string& keptKey,
                                                             const std::vector<std::string>& backupKeys,
                                                             const BriselThumbnailFileProbe& probe) {
    std::map<std::wstring, std::wstring> folders;  // normalised -> as written, each folder once
    std::set<std::wstring> keepPaths;
    auto addFolder = [&](const std::wstring& file) {
        const std::wstring folder = ParentOf(file);
        folders.emplace(BriselNormalizeThumbnailPath(folder), folder);
    };
    std::set<std::string> liveIds;
    for (const BriselBrushPaletteStore* store : {&previous, &live}) {
        for (const auto& group_slots : store->groups) {
            for (const BriselBrushPaletteSlot& slot : group_slots) {
                if (store == &live) {
                    if (!slot.bindingId.empty()) liveIds.insert(slot.bindingId);
                    // Pending ids protect a thumbnail the plug-in writes before its answer
                    // arrives.
                    if (!slot.pendingBindingId.empty()) liveIds.insert(slot.pendingBindingId);
                }
                if (slot.assetKind != kBriselBrushSlotAssetCachedThumbnail || slot.assetKey.empty()) continue;
                const std::wstring path = Wide(slot.assetKey);
                if (path.empty()) continue;
                addFolder(path);
                // Only live keys protect paths; previous adds folders so that files only it used
                // are found.
                if (store == &live) keepPaths.insert(BriselNormalizeThumbnailPath(path));
            }
        }
    }
    if (!keptKey.empty() && !Wide(keptKey).empty()) addFolder(Wide(keptKey));
    for (const std::string& key : backupKeys) {
        if (!key.empty()) keepPaths.insert(BriselNormalizeThumbnailPath(Wide(key)));
    }

    std::vector<std::string> errors;
    for (const auto& entry : folders) {
        const std::wstring& folder = entry.second;
        // Folders are re-checked as written, so a key on a network drive, in another folder or
        // behind a link never gets its folder listed.
        if (!BriselIsAbsoluteLocalPath(folder) || !BriselIsBrushThumbnailFolder(folder, probe)) continue;
        WIN32_FIND_DATAW data{};
        const HANDLE find = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                               nullptr, 0);
        if (find == INVALID_HANDLE_VALUE) {
            errors.push_back(SystemText(::GetLastError()));
            continue;
        }
        do {
            const std::wstring entry = folder + L"\\" + data.cFileName;
            const std::string id = BriselBindingIdFromThumbnailPath(entry);
            // Names not in thumbnail form, "." and ".." included, give an empty id and are
            // skipped.
            if (id.empty() || liveIds.count(id) != 0 || keepPaths.count(BriselNormalizeThumbnailPath(entry)) != 0) continue;
            BriselThumbnailFileInfo info;
            if (!probe(entry, &info)) {
                errors.push_back(SystemText(::GetLastError()));
                continue;
            }
            // A directory or link that carries a thumbnail name is left alone.
            if (!IsRegularUnlinkedFile(info)) continue;
            if (!::DeleteFileW(entry.c_str())) {
                const DWORD code = ::GetLastError();
                // A file that vanished before deletion is not an error.
                if (code != ERROR_FILE_NOT_FOUND) errors.push_back(SystemText(code));
            }
        } while (::FindNextFileW(find, &data));
        // Read before FindClose can overwrite it; ERROR_NO_MORE_FILES is the normal end of the
        // listing.
        const DWORD end = ::GetLastError();
        ::FindClose(find);
        if (end != ERROR_NO_MORE_FILES) errors.push_back(SystemText(end));
    }
    return errors;
}

}  // namespace brisel
