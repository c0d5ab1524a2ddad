#pragma once
// Checks of the plug-in's product actions and recording messages, and the recording message queue's
// pruning. Every check is strict (exact member counts, byte limits, agreement between members); the
// dispatcher closes the connection on any failure. Nothing here throws.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <string_view>

namespace brisel {

inline constexpr std::size_t kBriselProductActionQueueLimit = 16;
inline constexpr std::size_t kBriselRecordingMessageQueueLimit = 32;

// A string of at most maxBytes without a NUL character.
bool BriselHasJsonText(const nlohmann::json& object, std::string_view key, std::size_t maxBytes) noexcept;
// A JSON integer (signed or unsigned form, never floating), not negative, at most 2^53 - 1.
bool BriselHasJsonSafeUnsigned(const nlohmann::json& object, std::string_view key) noexcept;
// A finite number (integer or floating) within [min, max].
bool BriselJsonNumberInRange(const nlohmann::json& object, std::string_view key, double min, double max) noexcept;

// "product.action": only "settings.open" with a known (or empty) page.
bool BriselValidateProductAction(const nlohmann::json& message) noexcept;
// "recording.task", "recording.reply" and "recording.settings"; any other event gives false.
bool BriselValidateRecordingMessage(const nlohmann::json& message) noexcept;
bool BriselValidateExportTask(const nlohmann::json& task) noexcept;

// Drops what the new message supersedes (older settings; older progress of the same running export),
// then appends when fewer than 32 wait. The caller holds the queue's lock.
bool BriselQueueRecordingMessage(std::deque<nlohmann::json>* queue, nlohmann::json message);

}  // namespace brisel
