#include "recording_addon/addon_registry.h"

#include <windows.h>

#include <stdexcept>

namespace inkreel {
namespace {

// Never destroyed. Its destructor would run when the library unloads, under the loader lock, and
// joining the workers there deadlocks: a thread's exit waits for that lock.
AddonRegistries& g_registries = *new AddonRegistries;

// Each registered environment holds a reference to this library, released by its terminate. A host
// that unloads the add-on without terminate therefore leaves it loaded, its threads idle, instead
// of unmapping code they still run.
std::map<addon_env, HMODULE>& ModuleReferences() {
    static auto& references = *new std::map<addon_env, HMODULE>;
    return references;
}

void HoldModule(addon_env env) {
    if (ModuleReferences().count(env) != 0) return;
    HMODULE self = nullptr;
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&HoldModule), &self)) {
        ModuleReferences().emplace(env, self);
    }
}

// The host holds its own reference while it calls terminate, so this never unloads the library.
void ReleaseModule(addon_env env) {
    const auto found = ModuleReferences().find(env);
    if (found == ModuleReferences().end()) return;
    const HMODULE self = found->second;
    ModuleReferences().erase(found);
    ::FreeLibrary(self);
}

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
    HoldModule(env);
}

void UnregisterEnvironment(addon_env env) {
    g_registries.exportTasks.erase(env);
    g_registries.storageWorkers.erase(env);
    g_registries.admissionScans.erase(env);
    ReleaseModule(env);
}

StorageWorker& StorageWorkerFor(addon_env env) { return *At(g_registries.storageWorkers, env); }
ExportTask& ExportTaskFor(addon_env env) { return *At(g_registries.exportTasks, env); }

}  // namespace inkreel
