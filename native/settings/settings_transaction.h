#pragma once
// One read or edit of the settings file under the process-wide settings mutex. Open reads and
// decodes the file losslessly; Commit writes UTF-16LE with a byte-order mark through a verified
// temporary file and one replacing move, after keeping the original bytes of a file that was not
// UTF-16LE. Destroying the object is the abort.

#include <mutex>
#include <string>
#include <vector>

namespace brisel {

class BriselSettingsTransaction {
public:
    BriselSettingsTransaction() = default;
    ~BriselSettingsTransaction();
    BriselSettingsTransaction(const BriselSettingsTransaction&) = delete;
    BriselSettingsTransaction& operator=(const BriselSettingsTransaction&) = delete;

    bool Open(const std::wstring& settings_path);
    // The default when not open, when a name is null, or when the key is absent. Never fails.
    std::wstring GetValue(const wchar_t* section, const wchar_t* key, const wchar_t* default_value) const;
    // A null value removes the key.
    bool SetValue(const wchar_t* section, const wchar_t* key, const wchar_t* value);
    bool Reset();
    bool Commit();
    const std::string& LastError() const noexcept { return last_error_; }

    // The decoded text being edited (readers use it for sizes and lookups).
    const std::wstring& Text() const noexcept { return text_; }
    // The file's size in bytes as read by Open (0 for a missing file).
    size_t OpenedByteCount() const noexcept { return original_bytes_.size(); }
    bool IsOpen() const noexcept { return open_; }

private:
    bool Fail(const char* message, unsigned long code);
    bool CreateVerifiedTemporaryFile(const std::string& bytes);
    bool PreserveEncodingBackup();
    bool PreserveEncodingBackupUnguarded();

    std::wstring path_;
    std::wstring temp_path_;
    std::wstring text_;
    std::string original_bytes_;
    std::string last_error_;
    std::unique_lock<std::mutex> lock_;
    bool open_ = false;
};

// The decoded texts of every encoding backup beside the settings file, in listing order.
bool BriselReadSettingsEncodingBackups(const std::wstring& settings_path, std::vector<std::wstring>* texts,
                                       std::string* error);

// Published 64-bit FNV-1a of the bytes; names the encoding backup.
unsigned long long BriselSettingsFnv1a64(const std::string& bytes) noexcept;

}  // namespace brisel
