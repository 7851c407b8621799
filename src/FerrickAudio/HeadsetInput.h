#pragma once

#include "FerrickAudio/LatestAnswers.h"
#include "FerrickAudio/ServerReading.h"
#include "FerrickAudio/SoundServerEventBatch.h"
#include "FerrickCoreTypes/Signal.h"
#include "Platform/UserNotificationCenter.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class MainQueue;
class SoundServer;
} // namespace ferrick::platform

namespace ferrick::audio {

/// The system's default input as the headset watcher sees it.
struct DefaultInputDevice {
    /// The source's name on the sound server.
    QString uid;
    /// What the person knows it by.
    QString name;
    bool isBluetooth = false;
    friend bool operator==(const DefaultInputDevice &, const DefaultInputDevice &) = default;
};

/// A read of the default input: unknown when the server could not be read.
using DefaultInputReading = ServerReading<DefaultInputDevice>;

/// Reports every change of the default input on the main thread; a read that
/// failed is no change. Reads never block the main thread: answers come on it.
class SystemDefaultInputObserving
{
public:
    virtual ~SystemDefaultInputObserving() = default;
    virtual void startObserving(std::function<void(std::optional<DefaultInputDevice>)> onChange) = 0;
    virtual void stopObserving() = 0;
    /// Reads the default input; `answer` gets it on the main thread.
    virtual void readDefaultInput(std::function<void(DefaultInputReading)> answer) = 0;
};

/// Finds input devices by name and makes one the default input, off the main
/// thread; the answers come on the main thread.
class DefaultInputSwitching
{
public:
    virtual ~DefaultInputSwitching() = default;
    /// The input `uid` among those present now; none when it is absent or the
    /// inputs could not be read.
    virtual void findDevice(const QString &uid, std::function<void(std::optional<DefaultInputDevice>)> answer) = 0;
    /// Makes `uid` the default input; `done` tells whether it is.
    virtual void setDefaultInput(const QString &uid, std::function<void(bool)> done) = 0;
};

/// Offers the switch back to the person (a notification, or a glance to tap).
class HeadsetInputNotifying
{
public:
    virtual ~HeadsetInputNotifying() = default;
    virtual void notify(const QString &message, const QString &switchBackTitle, std::function<void()> switchBack) = 0;
};

namespace HeadsetInputMessage {
/// "Headset mic is now the input for all apps. Switch back to <name>?"
QString text(const QString &previousName);
QString switchBackTitle();
/// The collapsed notch's line where no notification can carry the button.
QString glanceText();
} // namespace HeadsetInputMessage

/// Watches the default input and, once per change to a Bluetooth headset's
/// microphone, offers to make the input in force just before the default
/// again. No offer while dictation records, when the earlier input is gone,
/// or for a change to the same or a non-Bluetooth device. A stop, and a stop
/// followed by a start, makes every earlier notice and offer inert. The
/// inputs are read off the main thread; until the default in force at a start
/// is read, no earlier input is known (so no offer). Main thread.
class HeadsetInputWatcher
{
public:
    HeadsetInputWatcher(std::unique_ptr<SystemDefaultInputObserving> observer,
                        std::unique_ptr<DefaultInputSwitching> switcher,
                        std::unique_ptr<HeadsetInputNotifying> notifier, std::function<bool()> isDictating);
    ~HeadsetInputWatcher();
    HeadsetInputWatcher(const HeadsetInputWatcher &) = delete;
    HeadsetInputWatcher &operator=(const HeadsetInputWatcher &) = delete;

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    const std::optional<DefaultInputDevice> &previousInput() const { return m_previous; }

private:
    void inputChanged(const std::optional<DefaultInputDevice> &now);
    void offer(const DefaultInputDevice &headset, const DefaultInputDevice &earlier);
    /// Running, and not stopped or started again since `generation`.
    bool isCurrent(quint64 generation) const { return m_running && m_generation == generation; }
    void switchBack(const DefaultInputDevice &headset, const DefaultInputDevice &old, quint64 generation,
                    const std::shared_ptr<bool> &done);

    std::unique_ptr<SystemDefaultInputObserving> m_observer;
    std::unique_ptr<DefaultInputSwitching> m_switcher;
    std::unique_ptr<HeadsetInputNotifying> m_notifier;
    std::function<bool()> m_isDictating;
    std::optional<DefaultInputDevice> m_previous;
    bool m_running = false;
    /// A notice arrived since the start: the read of the default at the start is older.
    bool m_noticeSinceStart = false;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

/// The one offer a notification answer can still act on: a newer offer
/// replaces it, a matching answer consumes it. Main thread.
class HeadsetInputNotificationRouter
{
public:
    static const QString categoryIdentifier;
    static const QString switchBackActionIdentifier;

    void registerOffer(const QString &requestIdentifier, std::function<void()> switchBack);
    /// Runs the pending offer when `requestIdentifier` is its notification and
    /// the answer is "Switch back" or a click on the body; true when it ran.
    bool respond(const QString &requestIdentifier, const QString &actionIdentifier);
    bool hasPending() const { return m_pending.has_value(); }

private:
    struct Pending {
        QString requestIdentifier;
        std::function<void()> switchBack;
    };
    std::optional<Pending> m_pending;
};

/// Takes the answers to the headset's notifications and hands every other
/// answer to the delegate that was installed before it.
class HeadsetInputNotificationDelegate final : public platform::UserNotificationCenterDelegate
{
public:
    HeadsetInputNotificationDelegate(std::shared_ptr<HeadsetInputNotificationRouter> router,
                                     std::shared_ptr<platform::UserNotificationCenterDelegate> previous);
    void didReceive(const platform::UserNotificationResponse &response) override;
    const std::shared_ptr<platform::UserNotificationCenterDelegate> &previous() const { return m_previous; }

private:
    std::shared_ptr<HeadsetInputNotificationRouter> m_router;
    std::shared_ptr<platform::UserNotificationCenterDelegate> m_previous;
};

/// Offers through the process's notification centre: a notification with
/// "Switch back" while a notification server answers and shows buttons, else the fallback (the
/// collapsed notch's glance, which a tap acts on). Registers its category once,
/// keeping the other features' categories, and installs its delegate (chained
/// to the one it found) at the first offer. Main thread.
class CenterHeadsetInputNotifier final : public HeadsetInputNotifying
{
public:
    using Fallback = std::function<void(const QString &text, std::function<void()> action)>;

    CenterHeadsetInputNotifier(platform::UserNotificationCenter &center,
                               std::shared_ptr<HeadsetInputNotificationRouter> router, Fallback fallback);
    ~CenterHeadsetInputNotifier() override;

    void notify(const QString &message, const QString &switchBackTitle, std::function<void()> switchBack) override;

    /// The identifier of each new notification (a fresh UUID by default).
    std::function<QString()> makeIdentifier;

private:
    void installDelegate();
    void authorized(const QString &message, const QString &switchBackTitle, std::function<void()> switchBack);
    void withActions(const QString &message, const QString &switchBackTitle, std::function<void()> switchBack);
    void withCategory(const QString &switchBackTitle, std::function<void()> then);
    void post(const QString &message, std::function<void()> switchBack);
    void fallBack(std::function<void()> switchBack);

    platform::UserNotificationCenter &m_center;
    std::shared_ptr<HeadsetInputNotificationRouter> m_router;
    Fallback m_fallback;
    std::shared_ptr<HeadsetInputNotificationDelegate> m_delegate;
    bool m_authorizationRequestInFlight = false;
    bool m_didRequestAuthorization = false;
    bool m_categoryRegistered = false;
    bool m_categoryRegistrationInFlight = false;
    QList<std::function<void()>> m_pendingPosts;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

namespace HeadsetInputCategoryMerge {
/// `existing` without any category of `adding`'s identifier, then `adding`.
QList<platform::UserNotificationCategory> merged(const QList<platform::UserNotificationCategory> &existing,
                                                 const platform::UserNotificationCategory &adding);
} // namespace HeadsetInputCategoryMerge

/// The default input on the sound server: a default-source change arrives as
/// a server event, which is handed to the main queue; `read` then runs on the
/// `reads` worker and, back on the main thread, a change from the last input
/// reported is passed on. A read that failed changes nothing.
class SoundServerDefaultInputObserver final : public SystemDefaultInputObserving
{
public:
    /// Runs on the `reads` worker.
    using Read = std::function<DefaultInputReading()>;
    SoundServerDefaultInputObserver(std::shared_ptr<platform::SoundServer> server, platform::MainQueue &mainQueue,
                                    LaneExecutor &reads, Read read);
    ~SoundServerDefaultInputObserver() override;

    void startObserving(std::function<void(std::optional<DefaultInputDevice>)> onChange) override;
    void stopObserving() override;
    void readDefaultInput(std::function<void(DefaultInputReading)> answer) override;

private:
    void check();

    Read m_read;
    LatestAnswers m_reads;
    std::function<void(std::optional<DefaultInputDevice>)> m_onChange;
    SoundServerEventBatch m_events;
    /// The input last reported (or found at the start); unknown until a read succeeds.
    DefaultInputReading m_last;
    /// Raised by every start and stop: answers to reads of an earlier run are ignored.
    quint64 m_run = 0;
};

/// Switches the default input back by the source's name, among the inputs
/// present now; `devices` (empty when they could not be read) and `write`
/// run on the `reads` worker.
class SoundServerDefaultInputSwitcher final : public DefaultInputSwitching
{
public:
    SoundServerDefaultInputSwitcher(LaneExecutor &reads, std::function<QList<DefaultInputDevice>()> devices,
                                    std::function<bool(const QString &uid)> write);
    void findDevice(const QString &uid, std::function<void(std::optional<DefaultInputDevice>)> answer) override;
    void setDefaultInput(const QString &uid, std::function<void(bool)> done) override;

private:
    std::function<QList<DefaultInputDevice>()> m_devices;
    std::function<bool(const QString &)> m_write;
    LatestAnswers m_reads;
};

} // namespace ferrick::audio
