#include "Platform/SessionInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace ferrick::platform;

namespace {

/// Turns the event loop until `done` holds or 10 s have passed.
bool processEventsUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(SessionInstance, OneCopyHoldsAFolderUntilItGoesEvenWhenItStartedAProgramThatLivesOn)
{
    QTemporaryDir data;
    QTemporaryDir otherData;
    auto first = SessionInstance::claim(data.path());
    ASSERT_EQ(first->role(), SessionInstance::Role::Only) << first->problem().toStdString();
    EXPECT_TRUE(first->problem().isEmpty()) << first->problem().toStdString();
    EXPECT_EQ(SessionInstance::claim(data.path())->role(), SessionInstance::Role::Other);
    EXPECT_EQ(SessionInstance::claim(otherData.path())->role(), SessionInstance::Role::Only);

    // A program the running copy started keeps neither the lock nor the channel.
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    first.reset();
    const auto next = SessionInstance::claim(data.path());
    EXPECT_EQ(next->role(), SessionInstance::Role::Only);
    EXPECT_TRUE(next->problem().isEmpty()) << next->problem().toStdString();
    child.kill();
    child.waitForFinished();
}

TEST(SessionInstance, ARequestToComeForwardReachesTheRunningCopyAndNeverWaitsForIt)
{
    QTemporaryDir data;
    const auto running = SessionInstance::claim(data.path());
    ASSERT_EQ(running->role(), SessionInstance::Role::Only);
    const auto second = SessionInstance::claim(data.path());
    ASSERT_EQ(second->role(), SessionInstance::Role::Other);

    // The running copy reads nothing yet (still starting, or hung): asking
    // again and again returns at once, and is refused once its queue is full.
    QElapsedTimer clock;
    clock.start();
    int delivered = 0;
    int refused = 0;
    for (int i = 0; i < 5000; ++i)
        (second->askToComeForward() ? delivered : refused)++;
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GT(delivered, 0);
    EXPECT_GT(refused, 0);

    // Once it listens, the waiting requests bring it forward once, and a later one again.
    QObject context;
    int cameForward = 0;
    running->onComeForward(&context, [&] { ++cameForward; });
    ASSERT_TRUE(processEventsUntil([&] { return cameForward > 0; }));
    EXPECT_EQ(cameForward, 1);
    EXPECT_TRUE(second->askToComeForward());
    ASSERT_TRUE(processEventsUntil([&] { return cameForward > 1; }));
    EXPECT_EQ(cameForward, 2);
}

TEST(SessionInstance, ALockThatCannotBeMadeLeavesTheStartUnguardedAndSaysWhy)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("instance.lock")));
    const auto instance = SessionInstance::claim(data.path());
    EXPECT_EQ(instance->role(), SessionInstance::Role::Unguarded);
    EXPECT_TRUE(instance->problem().contains(QStringLiteral("instance.lock"))) << instance->problem().toStdString();
}

} // namespace
