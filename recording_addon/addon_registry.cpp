#include "recording_addon/addon_registry.h"

#include <stdexcept>

namespace inkreel {
namespace {

// Constructed when the library loads and destroyed when it unloads.
AddonRegistries g_registries;

template <typename Map>
typename Map::mapped_type& At(Map& map, addon_env env) {
    const auto found = map.find(env);
    // The text callers see is fixed; libstdc++'s own map::at text differs.
    if (found == map.end()) throw std::out_of_range("invalid map<K, T> key");
    return found->second;
}

}  // namespace

AddonRegistries& Registries() { return g_registries; }

void RegisterEnvironment(addon_env env) {
    auto task = std::make_unique<ExportTask>();
    g_registries.exportTasks.emplace(env, std::move(task));
    auto worker = std::make_unique<StorageWorker>();
    g_registries.storageWorkers.emplace(env, std::move(worker));
}

void UnregisterEnvironment(addon_env env) {
    g_registries.exportTasks.erase(env);
    g_registries.storageWorkers.erase(env);
    g_registries.admissionScans.erase(env);
}

StorageWorker& StorageWorkerFor(addon_env env) { return *At(g_registries.storageWorkers, env); }
ExportTask& ExportTaskFor(addon_env env) { return *At(g_registries.exportTasks, env); }

}  // namespace inkreel
