#pragma once
// The settings record in "settings-v2.ini": reading (strict and lenient keys, older forms),
// writing every key of the schema in a fixed order, the start-up load and the factory reset.

#include "native/settings/product_settings.h"
#include "native/settings/settings_transaction.h"

#include <cstdint>
#include <string>

namespace brisel {

// One key on an open transaction: whether it is present, and its text (empty when absent).
bool BriselSettingsHasValue(const BriselSettingsTransaction& transaction, const wchar_t* section, const wchar_t* key);
std::wstring BriselReadSettingsText(const BriselSettingsTransaction& transaction, const wchar_t* section,
                                    const wchar_t* key);

// The record held by the transaction's text; throws std::invalid_argument with the reason.
BriselProductSettings BriselReadProductSettings(const BriselSettingsTransaction& transaction);

// The start-up load: never changes the file. On failure *error holds the reason and the result is
// the default record.
BriselProductSettings BriselLoadProductSettings(std::string* error);

// Setters; each gives the transaction's SetValue result.
bool BriselWriteSettingsInt(BriselSettingsTransaction& transaction, const wchar_t* section, const wchar_t* key,
                            std::int32_t value);
bool BriselWriteSettingsDouble(BriselSettingsTransaction& transaction, const wchar_t* section, const wchar_t* key,
                               double value);
// False without setting anything for a text holding a zero byte or invalid UTF-8.
bool BriselWriteSettingsText(BriselSettingsTransaction& transaction, const wchar_t* section, const wchar_t* key,
                             const std::string& value);

// Validates, normalises a copy, sets every key and commits. On true *written (when given) holds the
// stored record. The number and group checks throw std::invalid_argument; callers catch them.
bool BriselWriteProductSettings(BriselSettingsTransaction& transaction, const BriselProductSettings& settings,
                                BriselProductSettings* written, std::string* error);

// Rewrites the file to hold only the factory settings; *result receives the stored record.
bool BriselResetProductSettings(BriselProductSettings* result, std::string* error);

}  // namespace brisel
