/*
 * Checks when Signal and Observable handlers run and when a Subscription stops them.
 */
#include "FerrickCore/Observable.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ferrick::core;

TEST(SignalTest, HandlerRemovedDuringEmissionIsNotCalledAfterwards)
{
    Signal<int> signal;
    std::vector<int> calls;
    std::optional<Subscription> second;
    auto first = signal.connect([&](int v) {
        calls.push_back(v);
        // Runs before the second handler is reached, so 10 is never recorded, even in the emission
        // under way.
        second.reset();
    });
    second.emplace(signal.connect([&](int v) { calls.push_back(v * 10); }));
    signal.emit(1);
    signal.emit(2);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(SignalTest, SubscriptionOutlivingSignalIsHarmless)
{
    Subscription sub;
    {
        Signal<> signal;
        sub = signal.connect([] {});
        EXPECT_EQ(signal.connectionCount(), 1u);
    }
    sub.reset();
    EXPECT_FALSE(sub.isActive());
}

TEST(ObservableTest, NotifiesAfterStoringAndOnlyOnChange)
{
    Observable<int> value(1);
    std::vector<int> seen;
    // 202 is 2 + 100 * 2: the new value is already stored when the handler runs. The old one would
    // give 102.
    auto sub = value.observe([&](const int &v) { seen.push_back(v + 100 * value.value()); });
    EXPECT_FALSE(value.set(1));
    EXPECT_TRUE(value.set(2));
    sub.reset();
    EXPECT_TRUE(value.set(3));
    EXPECT_EQ(seen, (std::vector<int>{202}));
}
