#pragma once
// The per-environment registries: one storage worker, one export task and at most one export
// admission scan per JavaScript environment. Read and changed only on the JavaScript thread.

#include "recording_addon/export_task.h"
#include "recording_addon/storage_worker.h"
#include "recording_addon/uxp_addon_api.h"

#include <map>
#include <memory>

namespace inkreel {

struct ExportAdmissionScan;

struct AddonRegistries {
    std::map<addon_env, std::unique_ptr<ExportTask>> exportTasks;
    std::map<addon_env, std::unique_ptr<StorageWorker>> storageWorkers;
    std::map<addon_env, std::shared_ptr<ExportAdmissionScan>> admissionScans;
};

AddonRegistries& Registries();

// Keeps an existing entry: a second init of an environment reuses its worker and task.
void RegisterEnvironment(addon_env env);
// Destroys the environment's task (cancel, join), then its worker (shutdown), then its scan.
void UnregisterEnvironment(addon_env env);

// Throw "invalid map<K, T> key" for an environment without an entry.
StorageWorker& StorageWorkerFor(addon_env env);
ExportTask& ExportTaskFor(addon_env env);

}  // namespace inkreel
