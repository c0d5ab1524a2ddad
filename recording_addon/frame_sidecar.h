#pragma once
// The "inkreel.frame.v1" sidecar beside every frame and step image: its exact text, the strict
// reader, validation of a committed frame against its files, and the provenance check of writes.

#include "recording_addon/capture_store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace inkreel {

std::string FormatFrameSidecar(const FrameWriteRequest& request, std::uint32_t frameIndex, const std::string& frameName,
                               const std::filesystem::path& framePath, const std::filesystem::path& metadataPath,
                               const FrameStorage& storage, std::uint64_t byteLength, std::uint64_t encodedByteLength);
void WriteFrameSidecar(const std::filesystem::path& stagingPath, const std::filesystem::path& finalPath,
                       const std::string& text);
FrameMetadata ParseFrameSidecar(const std::string& text);

// Decodes a whole JSON object strictly; the decoder's own reason ("JSON nesting is too deep",
// "duplicate JSON field") is thrown, any other failure throws not_object_message.
nlohmann::json DecodeStoreJsonObject(const std::string& text, const char* not_object_message);

const nlohmann::json* FindMetadataField(const nlohmann::json& object, const char* name);
const nlohmann::json& RequireMetadataField(const nlohmann::json& object, const char* name);
std::string RequireMetadataString(const nlohmann::json& object, const char* name);
std::uint64_t RequireMetadataUnsigned(const nlohmann::json& object, const char* name);
std::uint32_t RequireMetadataUint32(const nlohmann::json& object, const char* name);

// One line, no spaces, keys in byte order.
std::string FrameMetadataToJson(const FrameMetadata& metadata);

CommittedFrame ValidateCommittedFrame(CommittedFrame frame, std::optional<std::uint64_t> knownSize = std::nullopt);
void CheckDocumentProvenance(const std::vector<CommittedFrame>& frames, const std::string& sourceDocumentKey,
                             bool explicitProjectJoin);

}  // namespace inkreel
