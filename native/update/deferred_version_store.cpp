/*
 * Builds a deferred-version store whose read and write each open their own settings transaction on
 * the given path and use the [Update] deferredVersion value.
 */
#include "native/update/deferred_version_store.h"

#include "native/settings/settings_transaction.h"

namespace brisel {

BriselDeferredVersionStore BriselSettingsDeferredVersionStore() {
    BriselDeferredVersionStore store;
    store.read = [](const std::wstring& settingsPath, std::wstring* value, std::string* error) {
        BriselSettingsTransaction transaction;
        if (!transaction.Open(settingsPath)) {
            *error = transaction.LastError();
            return false;
        }
        *value = transaction.GetValue(L"Update", L"deferredVersion", L"");
        // The transaction is dropped when it leaves scope; a missing value reads as empty.
        return true;  // ends without commit
    };
    store.write = [](const std::wstring& settingsPath, const std::wstring& value, std::string* error) {
        BriselSettingsTransaction transaction;
        // The steps short-circuit, so LastError reports whichever of open, set or commit failed
        // first, and nothing is committed after a failed set.
        if (!transaction.Open(settingsPath) || !transaction.SetValue(L"Update", L"deferredVersion", value.c_str()) ||
            !transaction.Commit()) {
            *error = transaction.LastError();
            return false;
        }
        return true;
    };
    return store;
}

}  // namespace brisel
