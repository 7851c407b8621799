#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace ferrick::platform {
class MainQueue;
class SerialQueue;
} // namespace ferrick::platform

namespace ferrick::audio {

/// Runs work one at a time off the main thread and hands the result to the
/// main thread: the lanes' calls on the sound server, and the reads of the
/// output and application lists.
class LaneExecutor
{
public:
    virtual ~LaneExecutor() = default;
    virtual void run(std::function<bool()> work, std::function<void(bool)> completion) = 0;
};

/// The production executor: a serial queue of its own ("app.ferrick.mixer.lane"
/// for the lanes), results on the main queue. Destroying it runs the work
/// already queued and joins its thread.
class SerialLaneExecutor final : public LaneExecutor
{
public:
    explicit SerialLaneExecutor(platform::MainQueue &mainQueue,
                                const QString &queueName = QStringLiteral("app.ferrick.mixer.lane"));
    ~SerialLaneExecutor() override;
    void run(std::function<bool()> work, std::function<void(bool)> completion) override;

private:
    platform::MainQueue &m_mainQueue;
    std::unique_ptr<platform::SerialQueue> m_queue;
};

} // namespace ferrick::audio
