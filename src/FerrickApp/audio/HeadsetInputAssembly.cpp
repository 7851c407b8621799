#include "FerrickApp/audio/HeadsetInputAssembly.h"

#include "Platform/SoundServer.h"

namespace ferrick::app::HeadsetInputAssembly {

namespace {

audio::DefaultInputDevice defaultInputDevice(const stt::AudioInputDevice &device)
{
    return {device.id, device.name, device.isBluetooth};
}

/// Every offer is the glance: no notification centre exists.
class GlanceNotifier final : public audio::HeadsetInputNotifying
{
public:
    explicit GlanceNotifier(Flash flash)
        : m_flash(std::move(flash))
    {
    }
    void notify(const QString &, const QString &, std::function<void()> switchBack) override
    {
        m_flash(audio::HeadsetInputMessage::glanceText(), std::move(switchBack));
    }

private:
    Flash m_flash;
};

} // namespace

std::optional<audio::DefaultInputDevice> systemDefaultInput(const QList<stt::AudioInputDevice> &among)
{
    for (const stt::AudioInputDevice &device : among) {
        if (device.isSystemDefault)
            return defaultInputDevice(device);
    }
    return std::nullopt;
}

std::unique_ptr<audio::HeadsetInputWatcher> live(std::shared_ptr<platform::SoundServer> server,
                                                 platform::MainQueue &mainQueue,
                                                 platform::UserNotificationCenter *notifications, Flash flash,
                                                 std::function<bool()> isDictating)
{
    auto inputs = [server] {
        platform::SoundServerSourceDirectory directory(*server);
        return stt::AudioInputDevices::all(directory);
    };
    auto observer = std::make_unique<audio::SoundServerDefaultInputObserver>(
        server, mainQueue, [inputs] { return systemDefaultInput(inputs()); });
    auto switcher = std::make_unique<audio::SoundServerDefaultInputSwitcher>(
        [inputs] {
            QList<audio::DefaultInputDevice> devices;
            for (const stt::AudioInputDevice &device : inputs())
                devices.append(defaultInputDevice(device));
            return devices;
        },
        [server](const QString &uid) { return server->setDefaultSource(uid); });
    std::unique_ptr<audio::HeadsetInputNotifying> notifier;
    if (notifications)
        notifier = std::make_unique<audio::CenterHeadsetInputNotifier>(
            *notifications, std::make_shared<audio::HeadsetInputNotificationRouter>(), std::move(flash));
    else
        notifier = std::make_unique<GlanceNotifier>(std::move(flash));
    return std::make_unique<audio::HeadsetInputWatcher>(std::move(observer), std::move(switcher), std::move(notifier),
                                                        std::move(isDictating));
}

hub::ModuleRuntime::ObserverBinding observerBinding(std::function<audio::HeadsetInputWatcher *()> watcher)
{
    return {hub::HubModule::Audio,
            [watcher] {
                if (audio::HeadsetInputWatcher *w = watcher())
                    w->start();
            },
            [watcher] {
                if (audio::HeadsetInputWatcher *w = watcher())
                    w->stop();
            }};
}

} // namespace ferrick::app::HeadsetInputAssembly
