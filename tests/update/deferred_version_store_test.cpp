// The deferred version in the settings file, written through a settings transaction and read back
// with the Windows profile API (the file is UTF-16LE with a byte-order mark).

#include "native/update/deferred_version_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

BriselUpdateState DeferredOffer(const std::string& version) {
    BriselUpdateState state;
    state.available = 1;
    state.version = version;
    state.releasePageUrl = "https://vantrell.com/r";
    return state;
}

std::wstring ReadProfile(const std::wstring& path) {
    wchar_t value[256] = {};
    ::GetPrivateProfileStringW(L"Update", L"deferredVersion", L"<absent>", value, 256, path.c_str());
    return value;
}

TEST(DeferredVersionRecord, DeferIsWrittenToTheSettingsFileAndReadBack) {
    test::ScratchFolder scratch(L"brisel-deferred");
    const std::wstring path = scratch.Join(L"settings-v2.ini");
    BriselUpdateManager manager(path, [](const BriselUpdateState&) { return BriselUpdateLaunchResult{}; },
                                BriselSettingsDeferredVersionStore());
    std::string error;
    ASSERT_TRUE(manager.LoadDeferredVersion(&error)) << error;  // a missing file holds no deferral
    manager.SetState(DeferredOffer("2.2"));
    ASSERT_EQ(manager.HandleUserAction("defer", "2.2", &error), "") << error;
    EXPECT_EQ(ReadProfile(path), L"2.2");

    BriselUpdateManager restarted(path, [](const BriselUpdateState&) { return BriselUpdateLaunchResult{}; },
                                  BriselSettingsDeferredVersionStore());
    ASSERT_TRUE(restarted.LoadDeferredVersion(&error)) << error;
    restarted.SetState(DeferredOffer("2.2.0"));
    EXPECT_TRUE(restarted.IsOfferDeferred());

    // A value that is not an ASCII version is refused and the earlier deferral kept.
    ASSERT_TRUE(::WritePrivateProfileStringW(L"Update", L"deferredVersion", L"2.3\u00e9", path.c_str()));
    EXPECT_FALSE(restarted.LoadDeferredVersion(&error));
    EXPECT_EQ(error, "Invalid deferred update version in settings.");
    EXPECT_TRUE(restarted.IsOfferDeferred());
}

}  // namespace
}  // namespace brisel
