#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickSettings/SettingsChoiceLabels.h"

#include <QList>

#include <atomic>
#include <functional>
#include <memory>

namespace ferrick::platform {
class MainQueue;
class SerialQueue;
class SoundServer;
} // namespace ferrick::platform
namespace ferrick::audio {
class SoundServerEventBatch;
}

namespace ferrick::app {

/// The sound server's input devices as the dictation page lists them. The
/// server is asked on a queue of its own, never on the main thread; the list
/// as last read is kept, read again on `refresh` and after every change of
/// the server's sources or default input, and each change of it is told to
/// the observers on the main thread. Main thread, except the reads.
class DictationInputDeviceList final
{
public:
    using Devices = QList<settings::SettingsChoiceLabels::InputDevice>;

    DictationInputDeviceList(std::shared_ptr<platform::SoundServer> server, platform::MainQueue &mainQueue);
    /// Waits for a read under way (bounded by the server's own deadline).
    ~DictationInputDeviceList();
    DictationInputDeviceList(const DictationInputDeviceList &) = delete;
    DictationInputDeviceList &operator=(const DictationInputDeviceList &) = delete;

    /// The devices as last read; empty before the first read ends.
    const Devices &devices() const { return m_devices; }
    /// Reads the devices again; a read asked for while one waits to start is the same read.
    void refresh();
    /// `handler` runs on the main thread after each read that changed the list.
    core::Subscription observe(std::function<void()> handler);

private:
    void deliver(Devices devices);

    std::shared_ptr<platform::SoundServer> m_server;
    platform::MainQueue &m_mainQueue;
    std::unique_ptr<platform::SerialQueue> m_reads;
    std::unique_ptr<audio::SoundServerEventBatch> m_events;
    std::shared_ptr<std::atomic_bool> m_readQueued = std::make_shared<std::atomic_bool>(false);
    /// Posted results hold it weakly: nothing lands once the list is gone.
    std::shared_ptr<DictationInputDeviceList *> m_alive;
    Devices m_devices;
    core::Signal<> m_changed;
};

} // namespace ferrick::app
