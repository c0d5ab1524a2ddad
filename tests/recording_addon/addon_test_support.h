#pragma once
// Shared by the add-on tests: the loaded .uxpaddon, a scratch LOCALAPPDATA and valid frame metadata.

#include "tests/stand_ins/uxp_host/uxp_host_stand_in.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace inkreel::test {

using uxp_stand_in::Host;
using uxp_stand_in::ValuePtr;

// The add-on DLL beside the test executable, loaded once for the process.
struct LoadedAddon {
    HMODULE module = nullptr;
    uxp_addon_init_function init = nullptr;
    uxp_addon_terminate_function terminate = nullptr;
};
const LoadedAddon& Addon();

// Metadata of a valid 2 x 2 RGBA lossless write_frame call under output_dir.
std::vector<std::pair<std::string, ValuePtr>> ValidFrameMetadata(const std::string& output_dir);
void SetField(std::vector<std::pair<std::string, ValuePtr>>& fields, const std::string& name, ValuePtr value);
void RemoveField(std::vector<std::pair<std::string, ValuePtr>>& fields, const std::string& name);

// A JavaScript environment with the add-on's functions: the loaded .uxpaddon, or the static
// library in-process where a test inspects the add-on's registries.
class AddonFunctionsTest : public ::testing::Test {
protected:
    void Start(bool in_process);
    void TearDown() override;

    uxp_stand_in::CallResult Call(const std::string& name, const std::vector<ValuePtr>& arguments);
    // Calls a promise-returning function and waits for it to settle; the settled value.
    ValuePtr Settle(const std::string& name, const std::vector<ValuePtr>& arguments, bool* resolved);
    ValuePtr Resolved(const std::string& name, const std::vector<ValuePtr>& arguments);
    // The rejection message.
    std::string Rejected(const std::string& name, const std::vector<ValuePtr>& arguments);

    Host host_;
    addon_env env_ = nullptr;
    bool in_process_ = false;
    ValuePtr exports_;
};

std::vector<std::string> Names(const ValuePtr& object);

// The content of recording.log under the given local application data folder ("" when missing).
std::string ReadRecordingLog(const std::wstring& local_app_data);

}  // namespace inkreel::test
