#pragma once
// Read-modify-write updates of the settings file: one transaction reads the record from the file,
// a mutator changes a copy, and the writer validates, normalises, writes every key and commits.
// The file, never the applied record, is the base of every change.

#include "native/settings/product_settings.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace brisel {

// Changes the record and gives true; or gives false (optionally with a message), or throws.
using BriselProductSettingsMutator = std::function<bool(BriselProductSettings&, std::string*)>;

// True: the file was rewritten and *settings holds the stored (normalised) record.
bool BriselUpdateProductSettings(const BriselProductSettingsMutator& mutator, BriselProductSettings* settings,
                                 std::string* error);

// The update with a patch from the settings window: a JSON object naming only the members it
// changes, with the snapshot's member names, applied all or nothing.
bool BriselApplyProductSettingsPatch(const nlohmann::json& patch, BriselProductSettings* settings,
                                     std::string* error);

// The patch mutator on its own (used by the update above).
bool BriselApplyPatchToSettings(const nlohmann::json& patch, BriselProductSettings& settings, std::string* error);

}  // namespace brisel
