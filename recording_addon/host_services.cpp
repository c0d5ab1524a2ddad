/*
 * Keeps a process-wide copy of the host's function table and gives the rest of the add-on typed
 * access to it through HostSlot and CallHost. CopyHostTable must run first: until then every entry
 * is null, CallHost throws HostCallFailure and TryCallHost returns -1. On top of that table sit
 * the value makers, the readers that pull required or optional fields out of a request object,
 * ResultObject for building replies, and the conversion of C++ exceptions into JavaScript error
 * values. Apart from storing the table, every function here goes through CallHost or TryCallHost.
 */
#include "recording_addon/host_services.h"

#include "recording_addon/text_helpers.h"

#include <array>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace inkreel {
namespace {

// Written by every uxp_addon_init on the JavaScript thread while worker threads may read slot 91:
// atomic entries keep a re-init from racing with a posting worker.
std::array<std::atomic<addon_host_function>, uxp::kUxpHostTableSize> g_host_table{};

}  // namespace

// Reads exactly kUxpHostTableSize entries from `table`, so the caller must pass at least that
// many. The release stores pair with the acquire load in HostSlot, so a thread that sees a new
// pointer also sees the writes made before it.
void CopyHostTable(const addon_host_function* table) {
    for (std::size_t i = 0; i < g_host_table.size(); ++i) g_host_table[i].store(table[i], std::memory_order_release);
}

template <std::size_t Slot>
uxp::SlotFunction<Slot> HostSlot() {
    // The table holds untyped entries, and the cast restores the signature that uxp::SlotFunction
    // gives this slot; a wrong pairing in that mapping would only show when the call is made.
    return reinterpret_cast<uxp::SlotFunction<Slot>>(g_host_table[Slot].load(std::memory_order_acquire));
}

// Instantiations for the slots the add-on uses.
template uxp::SlotFunction<uxp::kGetCallbackInfo> HostSlot<uxp::kGetCallbackInfo>();
template uxp::SlotFunction<uxp::kThrowError> HostSlot<uxp::kThrowError>();
template uxp::SlotFunction<uxp::kCreateFunction> HostSlot<uxp::kCreateFunction>();
template uxp::SlotFunction<uxp::kSetNamedProperty> HostSlot<uxp::kSetNamedProperty>();
template uxp::SlotFunction<uxp::kGetUndefined> HostSlot<uxp::kGetUndefined>();
template uxp::SlotFunction<uxp::kGetBoolean> HostSlot<uxp::kGetBoolean>();
template uxp::SlotFunction<uxp::kCreateObject> HostSlot<uxp::kCreateObject>();
template uxp::SlotFunction<uxp::kCreateArray> HostSlot<uxp::kCreateArray>();
template uxp::SlotFunction<uxp::kCreateNumber> HostSlot<uxp::kCreateNumber>();
template uxp::SlotFunction<uxp::kCreateString> HostSlot<uxp::kCreateString>();
template uxp::SlotFunction<uxp::kCreateError> HostSlot<uxp::kCreateError>();
template uxp::SlotFunction<uxp::kTypeOf> HostSlot<uxp::kTypeOf>();
template uxp::SlotFunction<uxp::kGetNumber> HostSlot<uxp::kGetNumber>();
template uxp::SlotFunction<uxp::kGetUint32> HostSlot<uxp::kGetUint32>();
template uxp::SlotFunction<uxp::kGetBool> HostSlot<uxp::kGetBool>();
template uxp::SlotFunction<uxp::kGetString> HostSlot<uxp::kGetString>();
template uxp::SlotFunction<uxp::kHasNamedProperty> HostSlot<uxp::kHasNamedProperty>();
template uxp::SlotFunction<uxp::kGetNamedProperty> HostSlot<uxp::kGetNamedProperty>();
template uxp::SlotFunction<uxp::kSetElement> HostSlot<uxp::kSetElement>();
template uxp::SlotFunction<uxp::kCreateReference> HostSlot<uxp::kCreateReference>();
template uxp::SlotFunction<uxp::kDeleteReference> HostSlot<uxp::kDeleteReference>();
template uxp::SlotFunction<uxp::kOpenHandleScope> HostSlot<uxp::kOpenHandleScope>();
template uxp::SlotFunction<uxp::kCloseHandleScope> HostSlot<uxp::kCloseHandleScope>();
template uxp::SlotFunction<uxp::kIsArrayBuffer> HostSlot<uxp::kIsArrayBuffer>();
template uxp::SlotFunction<uxp::kGetArrayBufferInfo> HostSlot<uxp::kGetArrayBufferInfo>();
template uxp::SlotFunction<uxp::kCreatePromise> HostSlot<uxp::kCreatePromise>();
template uxp::SlotFunction<uxp::kResolveDeferred> HostSlot<uxp::kResolveDeferred>();
template uxp::SlotFunction<uxp::kRejectDeferred> HostSlot<uxp::kRejectDeferred>();
// The header only declares HostSlot, so calling CallHost or TryCallHost for a slot missing from
// this list fails at link time rather than at run time.
template uxp::SlotFunction<uxp::kRunOnJsThread> HostSlot<uxp::kRunOnJsThread>();

addon_value GetUndefined(addon_env env) {
    // Stays null only if the host call fails, and then CallHost throws, so callers never receive
    // this initial null.
    addon_value value = nullptr;
    CallHost<uxp::kGetUndefined>(env, &value);
    return value;
}

addon_value MakeBoolean(addon_env env, bool flag) {
    addon_value value = nullptr;
    CallHost<uxp::kGetBoolean>(env, flag, &value);
    return value;
}

addon_value MakeNumber(addon_env env, double number) {
    addon_value value = nullptr;
    CallHost<uxp::kCreateNumber>(env, number, &value);
    return value;
}

addon_value MakeString(addon_env env, std::string_view utf8) {
    addon_value value = nullptr;
    // Pointer and length are passed explicitly, so the view need not end in a NUL and any embedded
    // NUL bytes are passed on.
    CallHost<uxp::kCreateString>(env, utf8.data(), utf8.size(), &value);
    return value;
}

addon_value MakeObject(addon_env env) {
    addon_value value = nullptr;
    CallHost<uxp::kCreateObject>(env, &value);
    return value;
}

void SetProperty(addon_env env, addon_value object, const char* name, addon_value value) {
    CallHost<uxp::kSetNamedProperty>(env, object, name, value);
}

void ThrowJsError(addon_env env, const std::string& message) noexcept {
    // The error code is passed as a null pointer; the host status is dropped, which keeps this
    // function noexcept.
    TryCallHost<uxp::kThrowError>(env, static_cast<const char*>(nullptr), message.c_str());
}

CallArguments ReadArguments(addon_env env, addon_callback_info info, std::size_t expected) {
    CallArguments arguments;
    // Any slot the host does not fill stays null, so a call that carried fewer than `expected`
    // arguments leaves trailing nulls, and `count` is what tells them apart.
    arguments.values.assign(expected, nullptr);
    std::size_t count = expected;
    // `count` goes in as the buffer capacity and comes back as the number of arguments the call
    // carried, which can be more than `expected`; only the first `expected` values are copied.
    // With `expected` 0, no buffer is passed.
    CallHost<uxp::kGetCallbackInfo>(env, info, &count, expected == 0 ? nullptr : arguments.values.data(),
                                    static_cast<addon_value*>(nullptr), static_cast<void**>(nullptr));
    arguments.count = count;
    return arguments;
}

bool IsObject(addon_env env, addon_value value) {
    int type = -1;
    CallHost<uxp::kTypeOf>(env, value, &type);
    return type == uxp::kTypeObject;
}

addon_value GetRequiredProperty(addon_env env, addon_value object, const char* name) {
    bool present = false;
    // The presence check turns a missing field into a runtime_error that names it, rather than a
    // HostCallFailure from the getter; a property that is present but holds undefined still
    // passes.
    CallHost<uxp::kHasNamedProperty>(env, object, name, &present);
    if (!present) throw std::runtime_error(std::string("Missing metadata field: ") + name);
    addon_value value = nullptr;
    CallHost<uxp::kGetNamedProperty>(env, object, name, &value);
    return value;
}

namespace {

std::string ReadString(addon_env env, addon_value value) {
    std::size_t length = 0;
    // First pass with no buffer, only to learn the length in bytes.
    CallHost<uxp::kGetString>(env, value, static_cast<char*>(nullptr), std::size_t{0}, &length);
    // One extra byte leaves room for the terminator the host writes. For "abc": length 3, buffer
    // 4, copied 3, and the resize below leaves 3 characters.
    std::string text(length + 1, '\0');
    std::size_t copied = 0;
    CallHost<uxp::kGetString>(env, value, text.data(), text.size(), &copied);
    text.resize(copied < length ? copied : length);
    return text;
}

}  // namespace

std::string GetRequiredString(addon_env env, addon_value object, const char* name) {
    return ReadString(env, GetRequiredProperty(env, object, name));
}

void ReadOptionalString(addon_env env, addon_value object, const char* name, std::string* out) {
    bool present = false;
    CallHost<uxp::kHasNamedProperty>(env, object, name, &present);
    // GetRequiredString checks presence a second time, so between the two checks a field can only
    // be reported missing through its runtime_error.
    if (present) *out = GetRequiredString(env, object, name);
}

std::uint32_t GetRequiredUint32(addon_env env, addon_value object, const char* name) {
    std::uint32_t number = 0;
    // Conversion to an unsigned 32-bit value is left entirely to the host; no range check is made
    // here.
    CallHost<uxp::kGetUint32>(env, GetRequiredProperty(env, object, name), &number);
    return number;
}

bool GetRequiredBool(addon_env env, addon_value object, const char* name) {
    bool flag = false;
    CallHost<uxp::kGetBool>(env, GetRequiredProperty(env, object, name), &flag);
    return flag;
}

double GetRequiredNumber(addon_env env, addon_value object, const char* name) {
    double number = 0;
    CallHost<uxp::kGetNumber>(env, GetRequiredProperty(env, object, name), &number);
    return number;
}

std::uint64_t GetRequiredUint64(addon_env env, addon_value object, const char* name) {
    const double number = GetRequiredNumber(env, object, name);
    // 2^64 is exact as a double; NaN and infinities are refused rather than converted.
    constexpr double kTwoToThe64 = 18446744073709551616.0;
    if (!std::isfinite(number) || number < 0 || number >= kTwoToThe64) {
        throw std::runtime_error(std::string("Invalid numeric metadata field: ") + name);
    }
    // The cast truncates toward zero: 3.7 becomes 3. The largest value that gets past the check
    // above is the double just below 2^64, 2^64 - 2048.
    return static_cast<std::uint64_t>(number);
}

bool IsIdentifier(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (const char c : text) {
        // The test is on single bytes, so any UTF-8 multi-byte character is refused.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// The JavaScript object is created at construction, so a host failure surfaces here as
// HostCallFailure before any property is set.
ResultObject::ResultObject(addon_env env) : env_(env), object_(MakeObject(env)) {}

ResultObject& ResultObject::Text(const char* name, std::string_view utf8) {
    SetProperty(env_, object_, name, MakeString(env_, utf8));
    return *this;
}

ResultObject& ResultObject::Path(const char* name, const std::wstring& path) { return Text(name, WideToUtf8(path)); }

ResultObject& ResultObject::Number(const char* name, double value) {
    SetProperty(env_, object_, name, MakeNumber(env_, value));
    return *this;
}

ResultObject& ResultObject::Count(const char* name, std::uint64_t value) {
    // A double holds integers exactly only up to 2^53, so larger counts reach JavaScript rounded.
    return Number(name, static_cast<double>(value));
}

ResultObject& ResultObject::Flag(const char* name, bool value) {
    SetProperty(env_, object_, name, MakeBoolean(env_, value));
    return *this;
}

ResultObject& ResultObject::Texts(const char* name, const std::vector<std::string>& items) {
    addon_value array = nullptr;
    // The array is created with its final length, then filled one index at a time; each index is
    // narrowed to 32 bits for the element setter.
    CallHost<uxp::kCreateArray>(env_, items.size(), &array);
    for (std::size_t i = 0; i < items.size(); ++i) {
        CallHost<uxp::kSetElement>(env_, array, static_cast<std::uint32_t>(i), MakeString(env_, items[i]));
    }
    SetProperty(env_, object_, name, array);
    return *this;
}

addon_value MakeErrorFromCurrentException(addon_env env) {
    std::string message;
    try {
        // Rethrowing the active exception is the way to inspect its type; a HostCallFailure is not
        // a std::exception, so it falls to the generic branch and gets "unknown exception".
        throw;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "unknown exception";
    }
    // MakeString, like the error creation below, can itself throw HostCallFailure, which then
    // escapes from this function.
    addon_value code = MakeString(env, "-1");
    addon_value text = MakeString(env, message);
    addon_value error = nullptr;
    CallHost<uxp::kCreateError>(env, code, text, &error);
    return error;
}

addon_value MakeErrorFromException(addon_env env, const std::exception_ptr& error) {
    try {
        // Rethrowing inside a try makes the stored exception the one being handled, which is what
        // MakeErrorFromCurrentException needs.
        std::rethrow_exception(error);
    } catch (...) {
        return MakeErrorFromCurrentException(env);
    }
}

}  // namespace inkreel
