/*
 * Creates and claims the per-environment admission scans that carry a scan's evidence into the
 * export that follows. A scan is keyed by the request's exportScanId. Making one does not register
 * it, and taking one removes it from the registry, so each registered scan serves at most one
 * export.
 */
#include "recording_addon/export_admission_scan.h"

#include "recording_addon/addon_registry.h"
#include "recording_addon/host_services.h"

#include <stdexcept>

namespace inkreel {
namespace {

std::string ReadScanId(addon_env env, addon_value request) {
    // Starts empty, so a request without the property yields an empty id.
    std::string id;
    ReadOptionalString(env, request, "exportScanId", &id);
    return id;
}

}  // namespace

std::shared_ptr<ExportAdmissionScan> MakeExportAdmissionScan(addon_env env, addon_value request,
                                                             const std::filesystem::path& sourcePath,
                                                             bool sequenceSource) {
    std::string id = ReadScanId(env, request);
    // Without an id no scan is made, and the caller gets null.
    if (id.empty()) return nullptr;
    auto scan = std::make_shared<ExportAdmissionScan>();
    scan->exportScanId = std::move(id);
    scan->sourcePath = sourcePath;
    scan->sequenceSource = sequenceSource;
    return scan;
}

std::shared_ptr<ExportAdmissionScan> TakeExportAdmissionScan(addon_env env, addon_value request,
                                                             const std::filesystem::path& sourcePath,
                                                             bool sequenceSource) {
    const std::string id = ReadScanId(env, request);
    if (id.empty()) return nullptr;
    auto& scans = Registries().admissionScans;
    const auto found = scans.find(env);
    // path equality compares component by component, so "\" and "/" spellings of one folder match.
    if (found != scans.end() && found->second && found->second->exportScanId == id &&
        found->second->sourcePath == sourcePath && found->second->sequenceSource == sequenceSource) {
        std::shared_ptr<ExportAdmissionScan> scan = std::move(found->second);
        scans.erase(found);
        return scan;
    }
    // On a mismatch the registered scan stays in place; a null entry also counts as a mismatch.
    throw std::runtime_error("Export source scan expired or does not match this source");
}

}  // namespace inkreel
