// The host stand-in's own guarantees, which the add-on tests rely on.

#include "tests/stand_ins/uxp_host/uxp_host_stand_in.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace uxp_stand_in {
namespace {

// Kept in globals because the callbacks are captureless lambdas with no state of their own; the
// test resets both before it starts.
int g_finalized = 0;
int g_ran = 0;

TEST(UxpHostStandIn, PostsFinalizeOnceAndMisuseIsRecorded) {
    g_finalized = 0;
    g_ran = 0;
    const auto finalize = [](void*) { ++g_finalized; };
    const auto callback = [](void*) { ++g_ran; };
    {
        Host host;
        addon_env env = host.NewEnvironment();
        // Slots are fetched by index from the host's table and cast to their typed signatures, so
        // the worker thread can call them without the host object.
        const auto run_on_js = reinterpret_cast<uxp::SlotFunction<uxp::kRunOnJsThread>>(host.Table()[uxp::kRunOnJsThread]);
        const auto get_undefined = reinterpret_cast<uxp::SlotFunction<uxp::kGetUndefined>>(host.Table()[uxp::kGetUndefined]);
        // The worker queues two posts and makes one call the host must record as misuse; the join
        // is what lets the later checks see all three.
        std::thread worker([&] {
            EXPECT_EQ(run_on_js(env, callback, nullptr, finalize), 0);  // allowed off the JavaScript thread
            EXPECT_EQ(run_on_js(env, callback, nullptr, finalize), 0);
            addon_value value = nullptr;
            get_undefined(env, &value);  // not allowed there
        });
        worker.join();
        // While refusal is on, the post returns nonzero and its finalizer runs at once, so
        // g_finalized goes from 0 to 1.
        host.SetRefuseRunOnJsThread(true);
        EXPECT_NE(run_on_js(env, callback, nullptr, finalize), 0);
        EXPECT_EQ(g_finalized, 1) << "a refused post is finalized at once";
        host.SetRefuseRunOnJsThread(false);
        // Both queued posts run now: g_ran reaches 2 and each is finalized, 1 + 2 = 3.
        EXPECT_EQ(host.RunPending(), 2u);
        EXPECT_EQ(g_finalized, 3);
        // This fourth post stays queued and never runs; destroying the host finalizes it, which is
        // where the 4 checked below comes from.
        EXPECT_EQ(run_on_js(env, callback, nullptr, finalize), 0);
        // ElementsAre checks both the count and the order: exactly these two records, in the order
        // they were made.
        EXPECT_THAT(host.Violations(), ::testing::ElementsAre("slot 7 called off the JavaScript thread",
                                                              "value handed out with no handle scope open"));
    }
    EXPECT_EQ(g_ran, 2) << "the post left in the queue never ran";
    EXPECT_EQ(g_finalized, 4) << "but it was finalized when the host went away";
}

TEST(UxpHostStandIn, PromisesSettleOnce) {
    Host host;
    addon_env env = host.NewEnvironment();
    const auto create = reinterpret_cast<uxp::SlotFunction<uxp::kCreatePromise>>(host.Table()[uxp::kCreatePromise]);
    const auto resolve = reinterpret_cast<uxp::SlotFunction<uxp::kResolveDeferred>>(host.Table()[uxp::kResolveDeferred]);
    const auto reject = reinterpret_cast<uxp::SlotFunction<uxp::kRejectDeferred>>(host.Table()[uxp::kRejectDeferred]);
    // InScope keeps a handle scope open around the lambda, so the wrapped number and the promise
    // are valid values for the slots.
    host.InScope(env, [&] {
        addon_deferred deferred = nullptr;
        addon_value promise = nullptr;
        ASSERT_EQ(create(env, &deferred, &promise), 0);
        addon_value value = host.Wrap(env, Host::Number(1));
        // The first settle succeeds; the reject on the same deferred returns nonzero and adds the
        // single violation checked after the scope.
        EXPECT_EQ(resolve(env, deferred, value), 0);
        EXPECT_NE(reject(env, deferred, value), 0);
        EXPECT_EQ(host.Resolve(promise)->promise->state, PromiseState::State::Resolved);
    });
    EXPECT_THAT(host.Violations(), ::testing::ElementsAre("promise settled twice or with an unknown deferred"));
}

TEST(UxpHostStandIn, ReferencesKeepValuesAliveAfterTheirScope) {
    Host host;
    addon_env env = host.NewEnvironment();
    const auto create = reinterpret_cast<uxp::SlotFunction<uxp::kCreateReference>>(host.Table()[uxp::kCreateReference]);
    const auto remove = reinterpret_cast<uxp::SlotFunction<uxp::kDeleteReference>>(host.Table()[uxp::kDeleteReference]);
    addon_value kept = nullptr;
    addon_value dropped = nullptr;
    addon_ref ref = nullptr;
    // Both buffers are wrapped in the same scope, but only kept gets a reference, with a count of
    // 1.
    host.InScope(env, [&] {
        kept = host.Wrap(env, Host::ArrayBuffer({1, 2, 3}));
        dropped = host.Wrap(env, Host::ArrayBuffer({4}));
        ASSERT_EQ(create(env, kept, 1, &ref), 0);
    });
    // Once the scope has closed, kept still resolves through its reference, while dropped, which
    // has none, resolves to null.
    ASSERT_NE(host.Resolve(kept), nullptr);
    EXPECT_EQ(host.Resolve(kept)->bytes.size(), 3u);
    EXPECT_EQ(host.Resolve(dropped), nullptr);
    EXPECT_EQ(host.LiveReferences(), 1u);
    EXPECT_EQ(remove(env, ref), 0);
    EXPECT_EQ(host.Resolve(kept), nullptr);
    EXPECT_NE(remove(env, ref), 0);
    // The three records come from resolving dropped, resolving kept after its reference was
    // deleted, and deleting the same reference a second time.
    EXPECT_EQ(host.Violations().size(), 3u);  // two stale handles and one deleted reference
}

}  // namespace
}  // namespace uxp_stand_in
