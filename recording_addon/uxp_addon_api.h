#pragma once
// The C binding between the UXP host and the add-on: opaque handles, the host function table and
// the typed signature of every slot the add-on calls. The host only fixes slot numbers, roles and
// argument order; the C types below are our choices, shared by the add-on and the test host:
// - the table is an array of kUxpHostTableSize pointers and slot n is entry n (index base 0; entry 0
//   and the slots we do not use are never called);
// - sizes and counts are size_t, 32-bit integers are uint32_t, flags are C++ bool (one byte);
// - every function uses the platform's C calling convention (x64 Windows has exactly one);
// - every slot returns addon_status, 0 meaning success.

#include <cstddef>
#include <cstdint>
#include <type_traits>

extern "C" {

typedef struct uxp_addon_env_* addon_env;
typedef struct uxp_addon_value_* addon_value;
typedef struct uxp_addon_callback_info_* addon_callback_info;
typedef struct uxp_addon_ref_* addon_ref;
typedef struct uxp_addon_handle_scope_* addon_handle_scope;
typedef struct uxp_addon_deferred_* addon_deferred;
typedef int addon_status;

// A native function as the host calls it from JavaScript.
typedef addon_value (*addon_native_callback)(addon_env env, addon_callback_info info);
// Work posted to the JavaScript thread, and the release of its data.
typedef void (*addon_js_thread_callback)(void* data);
typedef void (*addon_finalize_callback)(void* data);

// A generic entry of the table; each slot is cast to its own type below before the call.
typedef void (*addon_host_function)(void);

}  // extern "C"

namespace uxp {

inline constexpr std::size_t kUxpHostTableSize = 97;
inline constexpr int kTypeObject = 6;
inline constexpr addon_status kStatusOk = 0;

enum Slot : std::size_t {
    kGetCallbackInfo = 1,
    kThrowError = 2,
    kCreateFunction = 4,
    kSetNamedProperty = 5,
    kGetUndefined = 7,
    kGetBoolean = 10,
    kCreateObject = 11,
    kCreateArray = 13,
    kCreateNumber = 14,
    kCreateString = 18,
    kCreateError = 21,
    kTypeOf = 24,
    kGetNumber = 25,
    kGetUint32 = 26,
    kGetBool = 28,
    kGetString = 30,
    kHasNamedProperty = 43,
    kGetNamedProperty = 44,
    kSetElement = 45,
    kCreateReference = 62,
    kDeleteReference = 63,
    kOpenHandleScope = 67,
    kCloseHandleScope = 68,
    kIsArrayBuffer = 78,
    kGetArrayBufferInfo = 81,
    kCreatePromise = 87,
    kResolveDeferred = 88,
    kRejectDeferred = 89,
    kRunOnJsThread = 91,
};

// The signature of each slot, in the argument order the host fixes (environment first).
template <std::size_t SlotNumber>
struct SlotType;

#define UXP_SLOT(slot, ...)                                   \
    template <>                                               \
    struct SlotType<slot> {                                   \
        using type = addon_status (*)(addon_env, __VA_ARGS__); \
    }

UXP_SLOT(kGetCallbackInfo, addon_callback_info, std::size_t*, addon_value*, addon_value*, void**);
UXP_SLOT(kThrowError, const char*, const char*);
UXP_SLOT(kCreateFunction, const char*, std::size_t, addon_native_callback, void*, addon_value*);
UXP_SLOT(kSetNamedProperty, addon_value, const char*, addon_value);
UXP_SLOT(kGetUndefined, addon_value*);
UXP_SLOT(kGetBoolean, bool, addon_value*);
UXP_SLOT(kCreateObject, addon_value*);
UXP_SLOT(kCreateArray, std::size_t, addon_value*);
UXP_SLOT(kCreateNumber, double, addon_value*);
UXP_SLOT(kCreateString, const char*, std::size_t, addon_value*);
UXP_SLOT(kCreateError, addon_value, addon_value, addon_value*);
UXP_SLOT(kTypeOf, addon_value, int*);
UXP_SLOT(kGetNumber, addon_value, double*);
UXP_SLOT(kGetUint32, addon_value, std::uint32_t*);
UXP_SLOT(kGetBool, addon_value, bool*);
UXP_SLOT(kGetString, addon_value, char*, std::size_t, std::size_t*);
UXP_SLOT(kHasNamedProperty, addon_value, const char*, bool*);
UXP_SLOT(kGetNamedProperty, addon_value, const char*, addon_value*);
UXP_SLOT(kSetElement, addon_value, std::uint32_t, addon_value);
UXP_SLOT(kCreateReference, addon_value, std::uint32_t, addon_ref*);
UXP_SLOT(kDeleteReference, addon_ref);
UXP_SLOT(kOpenHandleScope, addon_handle_scope*);
UXP_SLOT(kCloseHandleScope, addon_handle_scope);
UXP_SLOT(kIsArrayBuffer, addon_value, bool*);
UXP_SLOT(kGetArrayBufferInfo, addon_value, void**, std::size_t*);
UXP_SLOT(kCreatePromise, addon_deferred*, addon_value*);
UXP_SLOT(kResolveDeferred, addon_deferred, addon_value);
UXP_SLOT(kRejectDeferred, addon_deferred, addon_value);
UXP_SLOT(kRunOnJsThread, addon_js_thread_callback, void*, addon_finalize_callback);

#undef UXP_SLOT

template <std::size_t SlotNumber>
using SlotFunction = typename SlotType<SlotNumber>::type;

static_assert(kRunOnJsThread < kUxpHostTableSize, "every used slot lies inside the table");
static_assert(sizeof(addon_host_function) == sizeof(void*), "table entries are plain code pointers");
static_assert(sizeof(SlotFunction<kRunOnJsThread>) == sizeof(addon_host_function),
              "a slot's typed pointer round-trips through a table entry");
static_assert(sizeof(bool) == 1 && sizeof(std::size_t) == sizeof(void*), "flags are bytes, sizes are pointer-wide");
static_assert(std::is_pointer_v<addon_env> && std::is_pointer_v<addon_value>, "handles are opaque pointers");

}  // namespace uxp

// The two entry points the host looks up by their plain names.
#define UXP_ADDON_INIT_NAME "uxp_addon_init"
#define UXP_ADDON_TERMINATE_NAME "uxp_addon_terminate"
extern "C" {
typedef addon_value (*uxp_addon_init_function)(addon_env env, addon_value exports,
                                               const addon_host_function* host_table);
typedef void (*uxp_addon_terminate_function)(addon_env env);
}
