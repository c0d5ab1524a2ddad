#pragma once
// The add-on's only way to JavaScript values: a process-wide copy of the host table and thin
// wrappers that turn a non-zero status into HostCallFailure. Everything here except
// PostToJsThread runs on the JavaScript thread.

#include "recording_addon/uxp_addon_api.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace inkreel {

// A failed host call. Deliberately not a std::exception: the JavaScript functions report it with
// their fixed "Unknown native ... error" text instead of a message of its own.
struct HostCallFailure {
    std::size_t slot = 0;
    addon_status status = 0;
};

void CopyHostTable(const addon_host_function* table);

template <std::size_t Slot>
uxp::SlotFunction<Slot> HostSlot();

// Calls a slot and throws HostCallFailure for a non-zero status (or a missing table entry).
template <std::size_t Slot, typename... Args>
void CallHost(addon_env env, Args... args) {
    const auto function = HostSlot<Slot>();
    if (function == nullptr) throw HostCallFailure{Slot, -1};
    const addon_status status = function(env, args...);
    if (status != uxp::kStatusOk) throw HostCallFailure{Slot, status};
}

// Calls a slot and returns its status; for the slots whose status the add-on does not act on.
template <std::size_t Slot, typename... Args>
addon_status TryCallHost(addon_env env, Args... args) noexcept {
    const auto function = HostSlot<Slot>();
    if (function == nullptr) return -1;
    return function(env, args...);
}

// Value construction.
addon_value GetUndefined(addon_env env);
addon_value MakeBoolean(addon_env env, bool value);
addon_value MakeNumber(addon_env env, double value);
addon_value MakeString(addon_env env, std::string_view utf8);
addon_value MakeObject(addon_env env);
void SetProperty(addon_env env, addon_value object, const char* name, addon_value value);

// Raises a JavaScript exception without a code; the status is not checked.
void ThrowJsError(addon_env env, const std::string& message) noexcept;

// The arguments of a native call: the host is asked for exactly `expected`; `count` is what the
// call carried.
struct CallArguments {
    std::size_t count = 0;
    std::vector<addon_value> values;
};
CallArguments ReadArguments(addon_env env, addon_callback_info info, std::size_t expected);

// Request readers.
bool IsObject(addon_env env, addon_value value);
addon_value GetRequiredProperty(addon_env env, addon_value object, const char* name);
std::string GetRequiredString(addon_env env, addon_value object, const char* name);
// Leaves *out unchanged when the property is absent.
void ReadOptionalString(addon_env env, addon_value object, const char* name, std::string* out);
std::uint32_t GetRequiredUint32(addon_env env, addon_value object, const char* name);
bool GetRequiredBool(addon_env env, addon_value object, const char* name);
double GetRequiredNumber(addon_env env, addon_value object, const char* name);
std::uint64_t GetRequiredUint64(addon_env env, addon_value object, const char* name);
// Non-empty and only ASCII letters, digits, '_' and '-'.
bool IsIdentifier(std::string_view text) noexcept;

// Builds a result object property by property, in the order of the calls.
class ResultObject {
public:
    explicit ResultObject(addon_env env);
    ResultObject& Text(const char* name, std::string_view utf8);
    ResultObject& Path(const char* name, const std::wstring& path);
    ResultObject& Number(const char* name, double value);
    ResultObject& Count(const char* name, std::uint64_t value);
    ResultObject& Flag(const char* name, bool value);
    ResultObject& Texts(const char* name, const std::vector<std::string>& items);
    addon_value Value() const { return object_; }

private:
    addon_env env_;
    addon_value object_;
};

// Rethrows the exception being handled and turns it into an error value with code "-1" and its
// message ("unknown exception" when it has none). Call only inside a catch block.
addon_value MakeErrorFromCurrentException(addon_env env);
// The same for a stored exception.
addon_value MakeErrorFromException(addon_env env, const std::exception_ptr& error);

}  // namespace inkreel
