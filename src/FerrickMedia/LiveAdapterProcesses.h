#pragma once

#include "FerrickMedia/AdapterProcesses.h"

namespace ferrick::platform {
class ChildProcessLauncher;
class MainQueue;
class SerialQueue;
} // namespace ferrick::platform

namespace ferrick::media {

/// The helper's processes as children of Ondrel, started through a launcher
/// with the parent-death signal, so none outlives a killed Ondrel. A command's
/// end is collected on a worker thread; its time-out is a main-queue timer.
class LiveAdapterProcesses final : public AdapterProcesses
{
public:
    LiveAdapterProcesses(platform::ChildProcessLauncher &launcher, platform::MainQueue &mainQueue);
    ~LiveAdapterProcesses() override;

    std::unique_ptr<Stream> startStream(const QString &program, const QStringList &arguments,
                                        std::function<void(const QByteArray &)> onChunk,
                                        std::function<void()> onEnd, QString *error) override;
    std::function<void()> runCommand(const QString &program, const QStringList &arguments, CommandLimits limits,
                                     std::function<void(const AdapterCommandOutcome &)> done,
                                     QString *error) override;

private:
    platform::ChildProcessLauncher &m_launcher;
    platform::MainQueue &m_mainQueue;
    std::shared_ptr<platform::SerialQueue> m_collector;
    std::shared_ptr<bool> m_alive;
};

} // namespace ferrick::media
