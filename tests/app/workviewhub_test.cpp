// The hub between the link's workers and the work view: sample sets reach the current view when it
// is the scope view, on the GUI thread, and never another kind. (Values read go to the editor's
// transfer runner: tests/params/paramtransfer_test.cpp.)
#include "common/processguard.h"
#include "app/mainfrm.h"
#include "core/programstate.h"
#include "app/workviewhub.h"
#include "link/serialport.h"
#include "scope/rvscopeview.h"

#include <QCoreApplication>
#include <QPointer>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Samples = std::array<int16_t, 8>;

// Checks the hub that carries link events from worker threads to the frame's current work view.
// Each case emits on CLinkEvents from a worker thread that is joined at once, then flushes the
// queued deliveries with Deliver. It then inspects what the RecordingScope built by the fixture's
// factory for id 353 collected, and on which thread. A sample set counts only when the view
// current at delivery time is a scope view. Sets emitted while another kind is shown, sets aimed
// at a replaced view, and a hub with no view source all yield nothing.
class RecordingScope : public CRVScopeView {
public:
    void OnScopeData(const Samples& samples, int count, int pointIndex) override
    {
        // Records each set with the calling thread's id so a case can check that delivery ran on
        // the GUI thread.
        sets.emplace_back(samples, count, pointIndex);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::tuple<Samples, int, int>> sets;
    std::vector<std::thread::id> threads;
};

// Emits from a worker thread as the reply parser does, and returns once the worker is done.
void FromWorker(const std::function<void()>& emitting)
{
    // Joining before returning means every emit has been posted before the case calls Deliver, so
    // there is no race with the worker.
    std::thread worker(emitting);
    worker.join();
}

void EmitValue(int value, int entry) { emit CLinkEvents::Instance()->paramValueRead(value, entry); }
void EmitSamples(const Samples& s, int count, int point) { emit CLinkEvents::Instance()->scopeData(s, count, point); }

class HubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = std::make_unique<CMainFrame>();
        // Every build for 353 creates a new RecordingScope and repoints scope at it. The QPointer
        // goes null when the frame deletes that view.
        frame->SetViewFactory(353, [this] {
            auto* v = new RecordingScope;
            scope = v;
            return v;
        });
    }
    void TearDown() override { frame.reset(); }
    // Runs the queued deliveries on this thread now, without spinning an event loop.
    static void Deliver() { QCoreApplication::sendPostedEvents(); }

    const ProfileGuard profileGuard;  // the frame stores its look in the profile
    std::unique_ptr<CMainFrame> frame;
    QPointer<RecordingScope> scope;
};

TEST_F(HubTest, SampleSetsReachTheScopeViewAsCopies)
{
    ASSERT_TRUE(frame->SwitchView(353));
    Samples s{1, -2, 3, -4, 0, 0, 0, 0};
    // The worker overwrites s after the first emit, yet the first set must still hold the original
    // values, so each queued delivery carries its own copy.
    FromWorker([&s] {
        EmitSamples(s, 4, 17);
        s[0] = 99;  // the worker's buffer changes after the emit
        EmitSamples(Samples{1, 2, 3, 4, 5, 6, 7, 8}, 8, 40);
    });
    Deliver();
    ASSERT_EQ(scope->sets.size(), 2u);
    EXPECT_EQ(scope->sets[0], std::make_tuple(Samples{1, -2, 3, -4, 0, 0, 0, 0}, 4, 17));
    EXPECT_EQ(scope->sets[1], std::make_tuple(Samples{1, 2, 3, 4, 5, 6, 7, 8}, 8, 40));
    // The recorded thread must be the GUI thread, not the worker.
    EXPECT_EQ(scope->threads[0], std::this_thread::get_id());
}

TEST_F(HubTest, AnotherKindOfViewGetsNothingAndNothingIsKeptForLater)
{
    // Sets emitted while 346 or 351 is current are not held back. After switching to the scope
    // view, a further value read adds no set either, so sets stays empty.
    ASSERT_TRUE(frame->SwitchView(346));
    FromWorker([] {
        EmitValue(5, 0);
        EmitSamples(Samples{}, 4, 0);
    });
    Deliver();
    ASSERT_TRUE(frame->SwitchView(351));
    FromWorker([] { EmitSamples(Samples{}, 4, 0); });
    Deliver();

    ASSERT_TRUE(frame->SwitchView(353));
    FromWorker([] { EmitValue(5, 0); });
    Deliver();
    EXPECT_TRUE(scope->sets.empty());
}

TEST_F(HubTest, WhatTheOldViewDidNotTakeNeverReachesTheViewThatReplacedIt)
{
    ASSERT_TRUE(frame->SwitchView(353));
    QPointer<RecordingScope> old = scope;
    FromWorker([] { EmitSamples(Samples{7}, 4, 0); });
    // The view is replaced while the set is still queued. That set is then dropped rather than
    // handed to the new view, while a set emitted afterwards does arrive.
    ASSERT_TRUE(frame->SwitchView(353));  // before the delivery ran
    EXPECT_TRUE(old.isNull());
    Deliver();
    EXPECT_TRUE(scope->sets.empty());
    FromWorker([] { EmitSamples(Samples{8}, 4, 1); });
    Deliver();
    ASSERT_EQ(scope->sets.size(), 1u);
    EXPECT_EQ(scope->sets[0], std::make_tuple(Samples{8}, 4, 1));
}

TEST_F(HubTest, EmittedOnTheGuiThreadItIsStillDeliveredAfterTheRunningHandler)
{
    ASSERT_TRUE(frame->SwitchView(353));
    // Even from the GUI thread, the emit does not call the view directly; the set waits until
    // Deliver.
    EmitSamples(Samples{1}, 4, 2);
    EXPECT_TRUE(scope->sets.empty());
    Deliver();
    ASSERT_EQ(scope->sets.size(), 1u);
    EXPECT_EQ(scope->sets[0], std::make_tuple(Samples{1}, 4, 2));
}

TEST(Hub, WithoutAWorkViewDeliveriesAreDropped)
{
    CView* current = nullptr;
    RecordingScope scope;
    // The hub asks its source function for the current view on every delivery. With null nothing
    // happens, once the source returns the scope the set arrives, and a hub built with an empty
    // function delivers nothing.
    CWorkViewHub hub([&current] { return current; });
    hub.DeliverScopeData(Samples{}, 4, 0);
    current = &scope;
    hub.DeliverScopeData(Samples{2}, 4, 1);
    ASSERT_EQ(scope.sets.size(), 1u);
    EXPECT_EQ(scope.sets[0], std::make_tuple(Samples{2}, 4, 1));
    CWorkViewHub noSource({});
    noSource.DeliverScopeData(Samples{3}, 4, 2);
    EXPECT_EQ(scope.sets.size(), 1u);
}

} // namespace
