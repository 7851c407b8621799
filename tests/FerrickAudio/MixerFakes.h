#pragma once

#include "FerrickAudio/MixerPolicy.h"
#include "FerrickAudio/MultiOutput.h"
#include "FerrickAudio/PerAppMixer.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QStringList>

#include <deque>

namespace ferrick::audio::testsupport {

/// Runs lane work at once on the calling thread and hands the result to the
/// main queue, as the serial queue does.
class InlineLaneExecutor final : public LaneExecutor
{
public:
    explicit InlineLaneExecutor(platform::MainQueue &queue)
        : m_queue(queue)
    {
    }
    void run(std::function<bool()> work, std::function<void(bool)> completion) override
    {
        const bool result = work();
        if (completion)
            m_queue.post([completion, result] { completion(result); });
    }

private:
    platform::MainQueue &m_queue;
};

/// Keeps the work until the test lets the worker run it; results then go to
/// the main queue. Whatever reaches the server before `runAll` was called on
/// the main thread.
class QueuedWork final : public LaneExecutor
{
public:
    explicit QueuedWork(platform::MainQueue &queue)
        : m_queue(queue)
    {
    }
    void run(std::function<bool()> work, std::function<void(bool)> completion) override
    {
        m_work.push_back({std::move(work), std::move(completion)});
    }
    int waiting() const { return int(m_work.size()); }
    /// Runs the work waiting, and the work it queues, in order.
    void runAll()
    {
        while (!m_work.empty()) {
            Item item = std::move(m_work.front());
            m_work.pop_front();
            const bool result = item.work();
            if (item.completion)
                m_queue.post([completion = std::move(item.completion), result] { completion(result); });
        }
    }

private:
    struct Item {
        std::function<bool()> work;
        std::function<void(bool)> completion;
    };
    platform::MainQueue &m_queue;
    std::deque<Item> m_work;
};

/// Runs the work and hands over its result at once, on the calling thread.
class ImmediateExecutor final : public LaneExecutor
{
public:
    void run(std::function<bool()> work, std::function<void(bool)> completion) override
    {
        const bool result = work();
        if (completion)
            completion(result);
    }
};

/// Runs the work at once (the worker reads the server when asked) but keeps
/// each result back until the test hands it over, in any order: answers that
/// arrive late or out of order.
class HeldAnswers final : public LaneExecutor
{
public:
    void run(std::function<bool()> work, std::function<void(bool)> completion) override
    {
        const bool result = work();
        m_held.push_back([completion = std::move(completion), result] {
            if (completion)
                completion(result);
        });
    }
    int held() const { return int(m_held.size()); }
    /// Hands over the result of the `index`-th work still held.
    void deliver(int index)
    {
        const std::function<void()> answer = m_held.at(std::size_t(index));
        m_held.erase(m_held.begin() + index);
        answer();
    }

private:
    std::vector<std::function<void()>> m_held;
};

/// Records what the controller asks of the engine.
class RecordingMixing final : public PerAppMixing
{
public:
    QStringList calls;
    QSet<QString> lanes;
    bool apply(const AppAudioProfile &profile, const AudioApp &) override
    {
        calls << QStringLiteral("apply %1 %2").arg(profile.appID).arg(double(profile.volume));
        lanes.insert(profile.appID);
        return true;
    }
    void stop(const QString &appID) override
    {
        calls << QStringLiteral("stop ") + appID;
        lanes.remove(appID);
    }
    void stopAll() override
    {
        calls << QStringLiteral("stopAll");
        lanes.clear();
    }
    bool hasLane(const QString &appID) const override { return lanes.contains(appID); }
    QSet<QString> persistentlySilentAppIDs() const override { return {}; }
};

class ListedApps final : public AudioAppEnumerating
{
public:
    QList<AudioApp> apps;
    QList<AudioApp> runningAudioApps() override { return apps; }
};

class QuietObserver final : public AudioProcessListObserving
{
public:
    std::function<void()> onChange;
    void startObserving(std::function<void()> callback) override { onChange = std::move(callback); }
    void stopObserving() override { onChange = nullptr; }
    /// A change of the playing set; the callback may stop the observation.
    void fire()
    {
        if (const std::function<void()> callback = onChange)
            callback();
    }
};

/// Second outputs in memory: each create gives a new uid and token.
class FakeAggregateHAL final : public AggregateDeviceHALControlling
{
public:
    QStringList calls;
    QStringList existing;
    bool failCreate = false;
    int made = 0;
    std::optional<Created> createStackedAggregate(const QString &owner, const QStringList &members) override
    {
        calls << QStringLiteral("create %1 %2").arg(owner, members.join(QLatin1Char(',')));
        if (failCreate)
            return std::nullopt;
        ++made;
        return Created{QString::number(900 + made), QStringLiteral("uid%1").arg(made)};
    }
    bool destroyAggregate(const QString &uid) override
    {
        calls << QStringLiteral("destroy ") + uid;
        return true;
    }
    QStringList existingOwnedAggregateUIDs() override { return existing; }
};

} // namespace ferrick::audio::testsupport
