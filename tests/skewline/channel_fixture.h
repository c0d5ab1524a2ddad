#pragma once
// What the channel tests share: this test process stands in for Photoshop (its identity is the
// channel key), each test gets objects of its own through a test id, and the publisher, the
// independent reader and further receivers run as processes of their own.

#include "native/skewline/process_identity.h"
#include "tests/skewline/scripted_process.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace brisel::test {

inline BriselProcessIdentity SelfIdentity() {
    BriselProcessIdentity identity;
    BriselWorkspaceInputError error;
    EXPECT_TRUE(BriselQueryProcessIdentity(::GetCurrentProcessId(), &identity, &error));
    return identity;
}

inline std::wstring NewTestId() {
    static std::atomic<int> counter{0};
    return L"t" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

class ChannelTest : public ::testing::Test {
protected:
    std::wstring KeyArguments(const BriselProcessIdentity& key) const {
        return L" --photoshop-pid=" + std::to_wstring(key.pid) + L" --photoshop-creation=" +
               std::to_wstring(key.creationTime) + L" --test-id=" + testId_;
    }
    // The sibling plug-in's side; `create` makes its session block.
    std::unique_ptr<ScriptedProcess> StartPublisher(bool create = true) {
        auto publisher = ScriptedProcess::Start(Quote(SiblingPath(L"workspace_input_publisher.exe")) + KeyArguments(key_));
        EXPECT_TRUE(publisher);
        if (publisher && create) {
            EXPECT_EQ(publisher->Send("create").value("ok", false), true);
        }
        return publisher;
    }
    std::unique_ptr<ScriptedProcess> StartReceiver() {
        auto receiver = ScriptedProcess::Start(Quote(SiblingPath(L"workspace_receiver_peer.exe")) + KeyArguments(key_));
        EXPECT_TRUE(receiver);
        return receiver;
    }

    BriselProcessIdentity key_ = SelfIdentity();
    std::wstring testId_ = NewTestId();
};

}  // namespace brisel::test
