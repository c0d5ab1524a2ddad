/*
 * Reads, edits and rewrites the INI settings file under one in-process mutex. Open takes the lock,
 * reads the file and decodes it strictly into text_, accepting UTF-16 with either BOM, UTF-8 with
 * a BOM, or the ANSI code page. GetValue and SetValue then work on that text through the INI
 * helpers. Commit encodes text_ as UTF-16LE with a BOM and first saves other original bytes as a
 * hash-named backup. It then writes and reads back a temporary file in the same folder, copies the
 * original's security and attributes to it, and renames it over the settings file. Failures go
 * through Fail. Only the destructor releases the lock.
 */
#include "native/settings/settings_transaction.h"

#include "native/app/scoped_win.h"
#include "native/app/text_conversion.h"
#include "native/settings/settings_ini_text.h"

#include <windows.h>

#include <atomic>
#include <climits>
#include <optional>

namespace brisel {
namespace {

// One in-process lock for every transaction and backup listing. Not a named object: other
// processes are not guarded.
std::mutex& SettingsMutex() {
    // A function-local static is built on first use, so it exists before any transaction or backup
    // listing reaches for it.
    static std::mutex mutex;
    return mutex;
}

// The thread holding SettingsMutex, so that a nested lock on that thread fails deterministically
// instead of being undefined behaviour.
std::atomic<DWORD> g_settings_owner_thread{0};

// Takes the settings mutex for the calling thread; false when this thread already holds it.
bool LockSettingsMutex(std::unique_lock<std::mutex>* lock) {
    // Another thread sees a different id here and then waits on the next line until the owner
    // unlocks.
    if (g_settings_owner_thread.load() == ::GetCurrentThreadId()) return false;
    *lock = std::unique_lock<std::mutex>(SettingsMutex());
    // The id is stored only once the mutex is held, so it always names the current holder.
    g_settings_owner_thread.store(::GetCurrentThreadId());
    return true;
}

void UnlockSettingsMutex(std::unique_lock<std::mutex>* lock) {
    // A lock that was refused or already released holds nothing, so repeated or refused calls
    // leave the owner id alone.
    if (!lock->owns_lock()) return;
    // The id is cleared before unlocking. Clearing it afterwards could wipe the id that a thread
    // taking the mutex in between has just stored.
    g_settings_owner_thread.store(0);
    lock->unlock();
}

// Holds the settings mutex for one scope (the backup listing).
class ScopedSettingsLock {
public:
    // When acquired_ is false, lock_ never took the mutex, and callers must not touch settings
    // files.
    ScopedSettingsLock() : acquired_(LockSettingsMutex(&lock_)) {}
    ~ScopedSettingsLock() { UnlockSettingsMutex(&lock_); }
    ScopedSettingsLock(const ScopedSettingsLock&) = delete;
    ScopedSettingsLock& operator=(const ScopedSettingsLock&) = delete;
    bool Acquired() const { return acquired_; }

private:
    std::unique_lock<std::mutex> lock_;
    // Declared after lock_, so lock_ is already constructed when the initialiser of acquired_
    // assigns into it.
    bool acquired_;
};

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    // Root folders keep their separator: "C:\\s.ini" gives "C:\\" and "\\s.ini" gives "\\", while
    // "C:\\a\\s.ini" gives "C:\\a" and "s.ini" gives ".". The result is never empty.
    if (slash == 0 || (slash == 2 && path[1] == L':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    // With no separator the whole path is the name.
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Reads a whole file. A missing file (or folder) is success with no bytes; *code then says which.
bool ReadWholeFile(const std::wstring& path, std::string* bytes, DWORD* code) {
    bytes->clear();
    *code = ERROR_SUCCESS;
    // The share flags let other processes keep reading, writing or deleting the file while it is
    // read. OPEN_EXISTING means a missing file is never created.
    HANDLE raw = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        *code = ::GetLastError();
        // Only ERROR_FILE_NOT_FOUND returns true with no bytes. A missing folder returns false
        // with ERROR_PATH_NOT_FOUND, and Open accepts that case itself.
        return *code == ERROR_FILE_NOT_FOUND;
    }
    ScopedFile file(raw);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size)) {
        *code = ::GetLastError();
        return false;
    }
    // The size must fit in a std::string before it is allocated in one piece.
    if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > bytes->max_size()) {
        *code = ERROR_FILE_TOO_LARGE;
        return false;
    }
    std::string data(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < data.size()) {
        const size_t left = data.size() - done;
        // ReadFile takes a DWORD length, so a 5 GiB file is read as 0xFFFFFFFF bytes and then the
        // remaining 1073741825.
        const DWORD chunk = left > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<DWORD>(left);
        DWORD read = 0;
        if (!::ReadFile(file.Get(), data.data() + done, chunk, &read, nullptr)) {
            *code = ::GetLastError();
            return false;
        }
        // Zero bytes before the expected size means the file shrank while it was being read. Going
        // on would loop forever.
        if (read == 0) {
            *code = ERROR_HANDLE_EOF;
            return false;
        }
        done += read;
    }
    // Release hands the handle out, so ScopedFile does not close it a second time and a failed
    // close can be reported.
    if (!::CloseHandle(file.Release())) {
        *code = ::GetLastError();
        return false;
    }
    *bytes = std::move(data);
    return true;
}

// The step is put into Fail's message, as in "Could not flush the settings temporary file".
struct WriteFailure {
    const char* step = nullptr;  // "open", "write", "flush" or "close"; null on success
    DWORD code = ERROR_SUCCESS;
};

WriteFailure WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    // TRUNCATE_EXISTING needs the file to exist already, which GetTempFileNameW ensures. Share
    // mode 0 keeps other openers out while writing.
    HANDLE raw = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    if (raw == INVALID_HANDLE_VALUE) return {"open", ::GetLastError()};
    ScopedFile file(raw);
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t left = bytes.size() - done;
        const DWORD chunk = left > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(file.Get(), bytes.data() + done, chunk, &written, nullptr)) return {"write", ::GetLastError()};
        // A reported success that wrote nothing would never finish the loop, so it is treated as a
        // write fault.
        if (written == 0) return {"write", ERROR_WRITE_FAULT};
        done += written;
    }
    // Flushed before closing, so the bytes are on disk before a rename makes them the settings
    // file.
    if (!::FlushFileBuffers(file.Get())) return {"flush", ::GetLastError()};
    if (!::CloseHandle(file.Release())) return {"close", ::GetLastError()};
    return {};
}

// Rejects NUL units and unpaired surrogates. A high surrogate must be followed directly by a low
// one: L"\xD83D\xDE00" passes, while a lone L"\xDE00", or L"\xD83D" at the end, fails. Open
// applies this to decoded text and Commit applies it before encoding.
bool HasNoLossProblems(const std::wstring& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        if (unit == 0) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Callers pass only input that starts with a two-byte BOM, so the size is at least 2. The BOM is
// skipped and an odd remainder fails. FF FE 41 00 and FE FF 00 41 both give L"A".
bool DecodeUtf16(const std::string& bytes, bool little_endian, std::wstring* text) {
    const size_t count = bytes.size() - 2;
    if (count % 2 != 0) return false;
    text->resize(count / 2);
    for (size_t i = 0; i < count / 2; ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 + 2 * i + (little_endian ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(bytes[2 + 2 * i + (little_endian ? 1 : 0)]);
        (*text)[i] = static_cast<wchar_t>(lo | (hi << 8));
    }
    return true;
}

// Strict UTF-8 to UTF-16. Any malformed, overlong, NUL, surrogate or out-of-range sequence fails
// the whole input rather than being replaced.
bool DecodeStrictUtf8(std::string_view bytes, std::wstring* text) {
    text->clear();
    text->reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t extra = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if (lead <= 0x7F) {
            value = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            value = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            value = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            value = lead & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        // i is below the size here, so the subtraction cannot wrap. This fails when the sequence
        // is cut off by the end of the input.
        if (extra > bytes.size() - i - 1) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < 0x80 || next > 0xBF) return false;
            value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms decode below their minimum. For example, E0 80 80 gives 0, which is below
        // 0x800.
        if (value < minimum) return false;
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return false;
        // Splits into a surrogate pair. F0 9F 98 80 decodes to 0x1F600; minus 0x10000 leaves
        // 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (value >= 0x10000) {
            value -= 0x10000;
            text->push_back(static_cast<wchar_t>(0xD800 + (value >> 10)));
            text->push_back(static_cast<wchar_t>(0xDC00 + (value & 0x3FF)));
        } else {
            text->push_back(static_cast<wchar_t>(value));
        }
        i += extra + 1;
    }
    return true;
}

// Decodes the file's bytes without loss; *code is the conversion's Windows error, or 0.
bool DecodeSettingsBytes(const std::string& bytes, std::wstring* text, DWORD* code) {
    *code = 0;
    text->clear();
    // An empty or missing file decodes to empty text, so a first save starts from nothing.
    if (bytes.empty()) return true;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    bool decoded = false;
    // The BOM decides the decoder: FF FE gives UTF-16LE and FE FF gives UTF-16BE. EF BB BF gives
    // UTF-8 with the BOM stripped. Anything else is read as the ANSI code page.
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        decoded = DecodeUtf16(bytes, true, text);
    } else if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        decoded = DecodeUtf16(bytes, false, text);
    } else if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        decoded = DecodeStrictUtf8(std::string_view(bytes).substr(3), text);
    } else {
        // MultiByteToWideChar takes an int length.
        if (bytes.size() > 0x7FFFFFFF) {
            *code = ERROR_FILE_TOO_LARGE;
            return false;
        }
        const int size = static_cast<int>(bytes.size());
        // MB_ERR_INVALID_CHARS makes bytes invalid in the code page fail instead of being
        // replaced. This first call only measures the output.
        const int length = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
        if (length <= 0) {
            *code = ::GetLastError();
            return false;
        }
        text->resize(static_cast<size_t>(length));
        const int converted =
            ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, text->data(), length);
        if (converted != length) {
            *code = ::GetLastError();
            text->clear();
            return false;
        }
        decoded = true;
    }
    // Every decoder's output must pass the same check that Commit applies, so any text Open
    // accepts can be written back.
    if (!decoded || !HasNoLossProblems(*text)) {
        text->clear();
        return false;
    }
    return true;
}

// Returns the system text for the code without its trailing line break, or empty when there is
// none. Fail then reports the number alone.
std::string FormatWindowsError(DWORD code) {
    wchar_t buffer[512];
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                          0, buffer, 512, nullptr);
    if (length == 0) return {};
    std::string text = BriselWideToUtf8Replacing(std::wstring_view(buffer, length));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

// Creates the folder and its missing parents.
DWORD CreateFolderTree(const std::wstring& folder) {
    // An empty folder needs nothing, so it counts as success.
    if (folder.empty()) return ERROR_SUCCESS;
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // An existing plain file where the folder should be gives ERROR_DIRECTORY.
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_SUCCESS : ERROR_DIRECTORY;
    }
    const size_t slash = folder.find_last_of(L"\\/");
    // Recursion stops at a root: for "C:\\a\\b" it creates "C:\\a" first and does not descend into
    // "C:" or a leading "\\".
    if (slash != std::wstring::npos && slash > 0 && !(slash == 2 && folder[1] == L':')) {
        const DWORD parent = CreateFolderTree(folder.substr(0, slash));
        if (parent != ERROR_SUCCESS) return parent;
    }
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return ERROR_SUCCESS;
    const DWORD code = ::GetLastError();
    // A folder created by someone else between the check and this call still counts as success.
    return code == ERROR_ALREADY_EXISTS ? ERROR_SUCCESS : code;
}

// The attributes carried from the settings file to a new file. Other attributes, such as
// read-only, are not carried.
constexpr DWORD kPreservedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                       FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Gives the target the settings file's owner, group, DACL and attributes. A missing settings file
// has nothing to copy. Returns a Windows error code, 0 on success.
DWORD CopySettingsFileSecurity(const std::wstring& settings_path, const std::wstring& target) {
    const DWORD source_attributes = ::GetFileAttributesW(settings_path.c_str());
    if (source_attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        // With no settings file yet, as on a first save, there is nothing to copy.
        return (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) ? ERROR_SUCCESS : code;
    }
    // Replacing a read-only file or a link would silently change what the user set up.
    if (source_attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT)) return ERROR_ACCESS_DENIED;
    const DWORD target_attributes = ::GetFileAttributesW(target.c_str());
    if (target_attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
    constexpr DWORD kStorage = FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_COMPRESSED;
    // SetFileAttributesW below cannot change the encrypted or compressed state, so a mismatch
    // refuses rather than change how the file is stored.
    if ((source_attributes & kStorage) != (target_attributes & kStorage)) return ERROR_NOT_SUPPORTED;

    const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                        DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    ::GetFileSecurityW(settings_path.c_str(), wanted, nullptr, 0, &needed);
    if (needed == 0) return ::GetLastError();
    std::vector<unsigned char> descriptor(needed);
    if (!::GetFileSecurityW(settings_path.c_str(), wanted, descriptor.data(), needed, &needed)) {
        return ::GetLastError();
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorControl(descriptor.data(), &control, &revision)) return ::GetLastError();
    // The target takes the protected or unprotected DACL state of the source, so inheritance from
    // the folder behaves as it did for the settings file.
    const SECURITY_INFORMATION apply =
        wanted | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (!::SetFileSecurityW(target.c_str(), apply, descriptor.data())) return ::GetLastError();
    const DWORD kept = source_attributes & kPreservedAttributes;
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is used when no kept attribute is set.
    // This also clears what the temporary file had.
    if (!::SetFileAttributesW(target.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL)) return ::GetLastError();
    return ERROR_SUCCESS;
}

bool IsWideAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Folds only ASCII letters. Other characters must match exactly.
bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Backup names are "<settings file name>.pre-unicode-<decimal digits>.bak".
constexpr wchar_t kBackupInfix[] = L".pre-unicode-";
constexpr wchar_t kBackupSuffix[] = L".bak";

bool IsBackupName(std::wstring_view name, std::wstring_view settings_name) {
    const std::wstring prefix = std::wstring(settings_name) + kBackupInfix;
    const std::wstring_view suffix = kBackupSuffix;
    // At least one digit is required: "s.ini.pre-unicode-.bak" is rejected by length, while
    // "S.INI.pre-unicode-42.BAK" matches "s.ini".
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (!EqualsIgnoringAsciiCase(name.substr(0, prefix.size()), prefix)) return false;
    if (!EqualsIgnoringAsciiCase(name.substr(name.size() - suffix.size()), suffix)) return false;
    for (const wchar_t c : name.substr(prefix.size(), name.size() - prefix.size() - suffix.size())) {
        if (!IsWideAsciiDigit(c)) return false;
    }
    return true;
}

}  // namespace

// 64-bit FNV-1a: each byte is XORed in, then the hash is multiplied by the prime. Its decimal form
// gives a backup's digits.
unsigned long long BriselSettingsFnv1a64(const std::string& bytes) noexcept {
    unsigned long long hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

BriselSettingsTransaction::~BriselSettingsTransaction() {
    // Removes a temporary file left by a failed step, ignoring errors. This is the only place a
    // transaction's lock is released.
    if (!temp_path_.empty()) ::DeleteFileW(temp_path_.c_str());
    UnlockSettingsMutex(&lock_);
}

// Closes the transaction and builds last_error_ as "<message>: <system text> (Win32 error
// <code>)", dropping the system text when there is none.
bool BriselSettingsTransaction::Fail(const char* message, unsigned long code) {
    open_ = false;
    DWORD cleanup_error = ERROR_SUCCESS;
    if (!temp_path_.empty()) {
        // A temporary file already gone counts as removed. One that cannot be deleted keeps
        // temp_path_, so the destructor tries again.
        if (::DeleteFileW(temp_path_.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND) {
            temp_path_.clear();
        } else {
            cleanup_error = ::GetLastError();
        }
    }
    last_error_ = message;
    if (code != 0) {
        const std::string description = FormatWindowsError(code);
        if (!description.empty()) last_error_ += ": " + description;
        last_error_ += " (Win32 error " + std::to_string(code) + ")";
    }
    if (cleanup_error != ERROR_SUCCESS) {
        last_error_ += "; could not remove the temporary settings file (Win32 error " +
                       std::to_string(cleanup_error) + ")";
    }
    return false;
}

bool BriselSettingsTransaction::Open(const std::wstring& settings_path) {
    // An object opens only once. path_ stays set after a later failure, so a failed transaction
    // cannot be reopened.
    if (settings_path.empty() || !path_.empty()) {
        return Fail("Settings path is unavailable or transaction was already opened", 0);
    }
    try {
        // Fails when this thread already holds an open transaction or backup listing.
        if (!LockSettingsMutex(&lock_)) return Fail("Could not prepare the settings transaction", 0);
        path_ = settings_path;
        DWORD code = 0;
        // A missing folder is accepted as an empty file, like a missing file.
        if (!ReadWholeFile(path_, &original_bytes_, &code) && code != ERROR_PATH_NOT_FOUND) {
            original_bytes_.clear();
            return Fail("Could not read the existing settings file", code);
        }
        std::wstring decoded;
        // On failure open_ stays false, but the lock is still held until destruction.
        if (!DecodeSettingsBytes(original_bytes_, &decoded, &code)) {
            return Fail("Existing settings text could not be decoded without data loss", code);
        }
        text_ = std::move(decoded);
        open_ = true;
        return true;
    } catch (...) {
        return Fail("Could not prepare the settings transaction", 0);
    }
}

std::wstring BriselSettingsTransaction::GetValue(const wchar_t* section, const wchar_t* key,
                                                 const wchar_t* default_value) const {
    const std::wstring fallback = default_value != nullptr ? default_value : L"";
    // Before Open, or after Commit or any failure, every read gives the fallback.
    if (!open_ || section == nullptr || key == nullptr) return fallback;
    std::optional<std::wstring> value = BriselFindIniValue(text_, section, key);
    return value ? std::move(*value) : fallback;
}

bool BriselSettingsTransaction::SetValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    if (!open_) return false;
    // Null names close the transaction, so later calls and Commit refuse.
    if (section == nullptr || key == nullptr) return Fail("Settings section and key must be present", 0);
    try {
        std::optional<std::wstring_view> new_value;
        if (value != nullptr) new_value = std::wstring_view(value);
        // A value the INI helper rejects closes the transaction, so a partly applied set of edits
        // can never be committed. A null value is passed on as an empty optional.
        if (!BriselSetIniValue(&text_, section, key, new_value)) {
            return Fail("Settings keys and values must fit the existing single-line INI format", 0);
        }
        return true;
    } catch (...) {
        return Fail("Could not prepare a settings value", 0);
    }
}

bool BriselSettingsTransaction::Reset() {
    if (!open_) return Fail("Settings transaction must be open before reset", 0);
    // After a reset, Commit writes a BOM followed only by values set afterwards.
    text_.clear();
    return true;
}

bool BriselSettingsTransaction::CreateVerifiedTemporaryFile(const std::string& bytes) {
    wchar_t temp_name[MAX_PATH];
    // With 0 as the unique number, GetTempFileNameW creates an empty, uniquely named file in the
    // settings folder. The later MoveFileExW therefore renames within one folder.
    if (::GetTempFileNameW(FolderOf(path_).c_str(), L"qvh", 0, temp_name) == 0) {
        return Fail("Could not create a settings temporary file", ::GetLastError());
    }
    // Recorded at once so that Fail or the destructor deletes the file if any later step fails.
    temp_path_ = temp_name;
    const WriteFailure write = WriteWholeFile(temp_path_, bytes);
    if (write.step != nullptr) {
        const std::string message = std::string("Could not ") + write.step + " the settings temporary file";
        return Fail(message.c_str(), write.code);
    }
    std::string read_back;
    DWORD code = 0;
    // Reading back catches bytes that did not survive the write. ERROR_FILE_NOT_FOUND is checked
    // because ReadWholeFile reports a missing file as success.
    if (!ReadWholeFile(temp_path_, &read_back, &code) || code == ERROR_FILE_NOT_FOUND || read_back != bytes) {
        return Fail("Settings temporary file verification failed", code == ERROR_SUCCESS ? 0 : code);
    }
    // Security is copied after verification and before the rename, so the file arrives with the
    // original's permissions.
    code = CopySettingsFileSecurity(path_, temp_path_);
    if (code != ERROR_SUCCESS) return Fail("Could not preserve settings file permissions or attributes", code);
    return true;
}

bool BriselSettingsTransaction::PreserveEncodingBackup() {
    try {
        // Exceptions from string building or allocation become an ordinary Fail.
        return PreserveEncodingBackupUnguarded();
    } catch (...) {
        return Fail("Could not preserve the original settings encoding", 0);
    }
}

bool BriselSettingsTransaction::PreserveEncodingBackupUnguarded() {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(original_bytes_[i]); };
    // No backup is needed when there were no original bytes or they were already UTF-16LE with a
    // BOM, which is what Commit writes.
    if (original_bytes_.empty() || (original_bytes_.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE)) return true;
    const std::wstring backup_path =
        path_ + kBackupInfix + std::to_wstring(BriselSettingsFnv1a64(original_bytes_)) + kBackupSuffix;
    // Only ERROR_FILE_NOT_FOUND means there is no backup yet. Any other query error stops the
    // commit.
    if (::GetFileAttributesW(backup_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD query = ::GetLastError();
        if (query != ERROR_FILE_NOT_FOUND) return Fail("Could not inspect the settings encoding backup", query);
        if (!CreateVerifiedTemporaryFile(original_bytes_)) return false;
        // No MOVEFILE_REPLACE_EXISTING, so an existing backup is never overwritten.
        if (::MoveFileExW(temp_path_.c_str(), backup_path.c_str(), MOVEFILE_WRITE_THROUGH)) {
            temp_path_.clear();
            return true;
        }
        const DWORD move = ::GetLastError();
        if (move != ERROR_ALREADY_EXISTS && move != ERROR_FILE_EXISTS) {
            return Fail("Could not publish the original settings encoding backup", move);
        }
        // Another writer published the backup first: it must hold the same bytes.
        std::string existing;
        DWORD code = 0;
        if (!ReadWholeFile(backup_path, &existing, &code) || code != ERROR_SUCCESS || existing != original_bytes_) {
            return Fail("Existing settings encoding backup does not match the original bytes", code);
        }
        if (!::DeleteFileW(temp_path_.c_str())) {
            return Fail("Could not remove the duplicate temporary backup", ::GetLastError());
        }
        temp_path_.clear();
        return true;
    }
    std::string existing;
    DWORD code = 0;
    // The existing backup must equal the original bytes exactly, or the commit stops before the
    // settings file is replaced.
    if (!ReadWholeFile(backup_path, &existing, &code) || code != ERROR_SUCCESS || existing != original_bytes_) {
        return Fail("Existing settings encoding backup does not match the original bytes", code);
    }
    // The existing backup's security is refreshed from the current settings file.
    code = CopySettingsFileSecurity(path_, backup_path);
    if (code != ERROR_SUCCESS) return Fail("Could not preserve original settings backup permissions", code);
    return true;
}

bool BriselSettingsTransaction::Commit() {
    if (!open_) return false;
    if (!HasNoLossProblems(text_)) return Fail("Settings contain invalid Unicode text", 0);
    std::string bytes;
    // UTF-16LE with a BOM, low byte first: L"A" becomes FF FE 41 00.
    bytes.reserve(2 + text_.size() * 2);
    bytes.push_back(static_cast<char>(0xFF));
    bytes.push_back(static_cast<char>(0xFE));
    for (const wchar_t unit : text_) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
    }
    // The folder is created first because both the backup and the temporary file are placed in it.
    const DWORD folder = CreateFolderTree(FolderOf(path_));
    if (folder != ERROR_SUCCESS) return Fail("Could not create the settings directory", folder);
    // The backup comes before the new file, so the original bytes are saved before the rename
    // replaces them.
    if (!PreserveEncodingBackup()) return false;
    if (!CreateVerifiedTemporaryFile(bytes)) return false;
    // WRITE_THROUGH makes the call return only after the move is flushed.
    if (!::MoveFileExW(temp_path_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Fail("Could not replace the settings file", ::GetLastError());
    }
    temp_path_.clear();
    // The transaction is closed after success, so later SetValue calls return false. The lock is
    // still held until destruction.
    open_ = false;
    return true;
}

bool BriselReadSettingsEncodingBackups(const std::wstring& settings_path, std::vector<std::wstring>* texts,
                                       std::string* error) {
    if (error != nullptr) error->clear();
    const auto fail = [&](std::string message) {
        if (error != nullptr) *error = std::move(message);
        return false;
    };
    if (texts == nullptr || settings_path.empty()) return fail("Settings backup path and output must be present.");
    try {
        ScopedSettingsLock lock;
        // Fails on a thread that has a transaction open, rather than deadlocking.
        if (!lock.Acquired()) return fail("Could not inspect settings backups: the settings lock is already held");
        const std::wstring folder = FolderOf(settings_path);
        const std::wstring settings_name = FileNameOf(settings_path);
        std::wstring pattern = folder;
        // FolderOf can already end in a separator ("C:\\"), so one is added only when it is
        // missing.
        if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
        const std::wstring prefix = pattern;
        pattern += L'*';
        WIN32_FIND_DATAW entry{};
        HANDLE raw = ::FindFirstFileW(pattern.c_str(), &entry);
        if (raw == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            // A missing folder or an empty listing means there are no backups.
            if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND) {
                texts->clear();
                return true;
            }
            return fail("Could not inspect settings backups (Win32 error " + std::to_string(code) + ")");
        }
        // Closes the search handle on every return and on exceptions.
        struct FindCloser {
            HANDLE handle;
            ~FindCloser() { ::FindClose(handle); }
        } closer{raw};
        std::vector<std::wstring> found;
        for (;;) {
            if (IsBackupName(entry.cFileName, settings_name)) {
                const std::wstring path = prefix + entry.cFileName;
                const DWORD attributes = ::GetFileAttributesW(path.c_str());
                // A directory or reparse point with a backup name fails the whole listing rather
                // than being skipped.
                if (attributes == INVALID_FILE_ATTRIBUTES ||
                    (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
                    return fail("Settings encoding backup is unavailable or not a regular owned file.");
                }
                std::string bytes;
                DWORD code = 0;
                // A backup that vanished after listing reads as success with ERROR_FILE_NOT_FOUND,
                // so the code check turns it into a failure.
                if (!ReadWholeFile(path, &bytes, &code) || code != ERROR_SUCCESS) {
                    return fail("Settings encoding backup could not be read.");
                }
                std::wstring text;
                if (!DecodeSettingsBytes(bytes, &text, &code)) {
                    return fail("Settings encoding backup could not be decoded without data loss.");
                }
                found.push_back(std::move(text));
            }
            if (!::FindNextFileW(raw, &entry)) {
                const DWORD code = ::GetLastError();
                if (code == ERROR_NO_MORE_FILES) break;
                return fail("Could not inspect settings backups: directory_iterator::operator++ failed (Win32 error " +
                            std::to_string(code) + ")");
            }
        }
        *texts = std::move(found);
        return true;
    } catch (const std::exception& exception) {
        return fail(std::string("Could not inspect settings backups: ") + exception.what());
    }
}

}  // namespace brisel
