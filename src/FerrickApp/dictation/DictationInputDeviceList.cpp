/*
 * Keeps a copy of the sound server's inputs that the main thread can read without waiting for the
 * server. A batched server event or an outside call leads to refresh(), which reads on a serial
 * queue and posts the result to the main queue. There deliver() replaces the stored list and
 * signals the observers if it differs.
 */
#include "FerrickApp/dictation/DictationInputDeviceList.h"

#include "FerrickAudio/SoundServerEventBatch.h"
#include "FerrickSTT/AudioInputDevices.h"
#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"
#include "Platform/SoundServer.h"

namespace ferrick::app {

DictationInputDeviceList::DictationInputDeviceList(std::shared_ptr<platform::SoundServer> server,
                                                   platform::MainQueue &mainQueue)
    : m_server(std::move(server))
    , m_mainQueue(mainQueue)
    , m_reads(std::make_unique<platform::SerialQueue>(QStringLiteral("app.ferrick.dictation.inputs")))
    , m_events(std::make_unique<audio::SoundServerEventBatch>(m_server, mainQueue))
    , m_alive(std::make_shared<DictationInputDeviceList *>(this))
{
    // A microphone plugged in or out, a new default input, or the server back
    // after a restart: the list is read again.
    m_events->start({platform::SoundServerEvent::Sources, platform::SoundServerEvent::Server,
                     platform::SoundServerEvent::Connected, platform::SoundServerEvent::Disconnected},
                    [this] { refresh(); });
}

DictationInputDeviceList::~DictationInputDeviceList()
{
    // Events stop first so that they queue no further read. Dropping m_alive then turns results
    // already posted into no-ops before the queue itself goes.
    m_events->stop();
    m_alive.reset();
    m_reads.reset();
}

void DictationInputDeviceList::refresh()
{
    // Three changes reported before the queued read begins cost one read, since only the first
    // finds the flag down.
    if (m_readQueued->exchange(true))
        return;
    // The job holds shared or weak handles and never this, so it can run without touching the
    // list's members.
    m_reads->async([server = m_server, queued = m_readQueued, queue = &m_mainQueue,
                    alive = std::weak_ptr<DictationInputDeviceList *>(m_alive)] {
        // Cleared before the read, so a change reported during it reads again.
        queued->store(false);
        platform::SoundServerSourceDirectory directory(*server);
        Devices devices;
        for (const stt::AudioInputDevice &device : stt::AudioInputDevices::all(directory))
            devices.append({device.id, device.name});
        queue->post([alive, devices = std::move(devices)]() mutable {
            if (const auto self = alive.lock())
                (*self)->deliver(std::move(devices));
        });
    });
}

void DictationInputDeviceList::deliver(Devices devices)
{
    if (devices == m_devices)
        return;
    m_devices = std::move(devices);
    m_changed.emit();
}

core::Subscription DictationInputDeviceList::observe(std::function<void()> handler)
{
    return m_changed.connect(std::move(handler));
}

} // namespace ferrick::app
