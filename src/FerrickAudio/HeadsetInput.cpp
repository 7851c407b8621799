#include "FerrickAudio/HeadsetInput.h"

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/SoundServer.h"

#include <QUuid>

#include <utility>

namespace ferrick::audio {

namespace {

const platform::Logger &headsetLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.mixer"), QStringLiteral("headset"));
    return logger;
}

} // namespace

namespace HeadsetInputMessage {

QString text(const QString &previousName)
{
    return QStringLiteral("Headset mic is now the input for all apps. Switch back to ") + previousName
           + QStringLiteral("?");
}

QString switchBackTitle()
{
    return QStringLiteral("Switch back");
}

QString glanceText()
{
    return QStringLiteral("Headset mic is now the input. Tap to switch back");
}

} // namespace HeadsetInputMessage

// MARK: watcher

HeadsetInputWatcher::HeadsetInputWatcher(std::unique_ptr<SystemDefaultInputObserving> observer,
                                         std::unique_ptr<DefaultInputSwitching> switcher,
                                         std::unique_ptr<HeadsetInputNotifying> notifier,
                                         std::function<bool()> isDictating)
    : m_observer(std::move(observer))
    , m_switcher(std::move(switcher))
    , m_notifier(std::move(notifier))
    , m_isDictating(std::move(isDictating))
{
}

HeadsetInputWatcher::~HeadsetInputWatcher()
{
    stop();
}

void HeadsetInputWatcher::start()
{
    if (m_running)
        return;
    m_previous = m_observer->currentDefaultInput();
    m_running = true;
    const quint64 generation = ++m_generation;
    m_observer->startObserving(
        [this, alive = std::weak_ptr<bool>(m_alive), generation](std::optional<DefaultInputDevice> now) {
            if (alive.lock() && m_generation == generation)
                inputChanged(now);
        });
}

void HeadsetInputWatcher::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_generation;
    m_observer->stopObserving();
}

void HeadsetInputWatcher::inputChanged(const std::optional<DefaultInputDevice> &now)
{
    if (!m_running)
        return;
    // The earlier input always follows the notices, offer or not, so an offer
    // names the input that was in force just before the headset.
    const std::optional<DefaultInputDevice> old = std::exchange(m_previous, now);
    if (!now || !old || now->uid == old->uid || !now->isBluetooth)
        return;
    if (!m_switcher->device(old->uid)) {
        headsetLog().info(QStringLiteral("headset input: the earlier input is gone, no offer"));
        return;
    }
    if (m_isDictating && m_isDictating()) {
        headsetLog().info(QStringLiteral("headset input: dictation records, no offer"));
        return;
    }
    const quint64 generation = m_generation;
    auto done = std::make_shared<bool>(false);
    const DefaultInputDevice headset = *now;
    const DefaultInputDevice earlier = *old;
    m_notifier->notify(HeadsetInputMessage::text(earlier.name), HeadsetInputMessage::switchBackTitle(),
                       [this, alive = std::weak_ptr<bool>(m_alive), headset, earlier, generation, done] {
                           if (alive.lock())
                               switchBack(headset, earlier, generation, done);
                       });
}

void HeadsetInputWatcher::switchBack(const DefaultInputDevice &headset, const DefaultInputDevice &old,
                                     quint64 generation, const std::shared_ptr<bool> &done)
{
    if (!m_running || m_generation != generation || *done)
        return;
    // The person may have changed the input since the offer: then it stands.
    const std::optional<DefaultInputDevice> current = m_observer->currentDefaultInput();
    if (!current || current->uid != headset.uid)
        return;
    const std::optional<DefaultInputDevice> target = m_switcher->device(old.uid);
    if (!target)
        return;
    *done = true;
    // The notice this switch causes is no change.
    const std::optional<DefaultInputDevice> kept = std::exchange(m_previous, target);
    if (!m_switcher->setDefaultInput(target->uid)) {
        headsetLog().notice(QStringLiteral("headset input: switching back to %1 failed").arg(target->uid));
        m_previous = kept;
        *done = false;
    }
}

// MARK: router and delegate

const QString HeadsetInputNotificationRouter::categoryIdentifier = QStringLiteral("app.ferrick.headset-input");
const QString HeadsetInputNotificationRouter::switchBackActionIdentifier =
    QStringLiteral("app.ferrick.headset-input.switch-back");

void HeadsetInputNotificationRouter::registerOffer(const QString &requestIdentifier, std::function<void()> switchBack)
{
    m_pending = Pending{requestIdentifier, std::move(switchBack)};
}

bool HeadsetInputNotificationRouter::respond(const QString &requestIdentifier, const QString &actionIdentifier)
{
    if (!m_pending || m_pending->requestIdentifier != requestIdentifier)
        return false;
    if (actionIdentifier != switchBackActionIdentifier
        && actionIdentifier != platform::UserNotificationResponse::defaultActionIdentifier)
        return false;
    const std::function<void()> run = std::move(m_pending->switchBack);
    m_pending.reset();
    if (run)
        run();
    return true;
}

HeadsetInputNotificationDelegate::HeadsetInputNotificationDelegate(
    std::shared_ptr<HeadsetInputNotificationRouter> router,
    std::shared_ptr<platform::UserNotificationCenterDelegate> previous)
    : m_router(std::move(router))
    , m_previous(std::move(previous))
{
}

void HeadsetInputNotificationDelegate::didReceive(const platform::UserNotificationResponse &response)
{
    if (response.notification.content.categoryIdentifier == HeadsetInputNotificationRouter::categoryIdentifier) {
        m_router->respond(response.notification.identifier, response.actionIdentifier);
        return;
    }
    if (m_previous)
        m_previous->didReceive(response);
}

namespace HeadsetInputCategoryMerge {

QList<platform::UserNotificationCategory> merged(const QList<platform::UserNotificationCategory> &existing,
                                                 const platform::UserNotificationCategory &adding)
{
    QList<platform::UserNotificationCategory> result;
    for (const platform::UserNotificationCategory &category : existing) {
        if (category.identifier != adding.identifier)
            result.append(category);
    }
    result.append(adding);
    return result;
}

} // namespace HeadsetInputCategoryMerge

// MARK: notifier

CenterHeadsetInputNotifier::CenterHeadsetInputNotifier(platform::UserNotificationCenter &center,
                                                       std::shared_ptr<HeadsetInputNotificationRouter> router,
                                                       Fallback fallback)
    : makeIdentifier([] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); })
    , m_center(center)
    , m_router(std::move(router))
    , m_fallback(std::move(fallback))
{
}

CenterHeadsetInputNotifier::~CenterHeadsetInputNotifier()
{
    *m_alive = false;
    // Put the delegate found back, so the other features keep their answers.
    if (m_delegate && m_center.delegate() == m_delegate)
        m_center.setDelegate(m_delegate->previous());
}

void CenterHeadsetInputNotifier::installDelegate()
{
    if (m_delegate)
        return;
    m_delegate = std::make_shared<HeadsetInputNotificationDelegate>(m_router, m_center.delegate());
    m_center.setDelegate(m_delegate);
}

void CenterHeadsetInputNotifier::fallBack(std::function<void()> switchBack)
{
    if (m_fallback)
        m_fallback(HeadsetInputMessage::glanceText(), std::move(switchBack));
}

void CenterHeadsetInputNotifier::notify(const QString &message, const QString &switchBackTitle,
                                        std::function<void()> switchBack)
{
    if (m_authorizationRequestInFlight) {
        fallBack(std::move(switchBack));
        return;
    }
    installDelegate();
    m_center.authorization([this, alive = std::weak_ptr<bool>(m_alive), message, switchBackTitle,
                            switchBack](platform::NotificationAuthorization authorization) mutable {
        if (!alive.lock())
            return;
        if (m_authorizationRequestInFlight) {
            fallBack(std::move(switchBack));
            return;
        }
        switch (authorization) {
        case platform::NotificationAuthorization::authorized:
            authorized(message, switchBackTitle, std::move(switchBack));
            return;
        case platform::NotificationAuthorization::denied:
            fallBack(std::move(switchBack));
            return;
        case platform::NotificationAuthorization::notDetermined:
            break;
        }
        if (m_didRequestAuthorization) {
            fallBack(std::move(switchBack));
            return;
        }
        m_authorizationRequestInFlight = true;
        m_didRequestAuthorization = true;
        m_center.requestAuthorization(
            [this, alive, message, switchBackTitle, switchBack = std::move(switchBack)](bool granted) mutable {
                if (!alive.lock())
                    return;
                m_authorizationRequestInFlight = false;
                if (granted)
                    authorized(message, switchBackTitle, std::move(switchBack));
                else
                    fallBack(std::move(switchBack));
            });
    });
}

void CenterHeadsetInputNotifier::authorized(const QString &message, const QString &switchBackTitle,
                                            std::function<void()> switchBack)
{
    // A server that shows no buttons cannot carry "Switch back": the glance can.
    m_center.supportsActions([this, alive = std::weak_ptr<bool>(m_alive), message, switchBackTitle,
                              switchBack = std::move(switchBack)](bool actions) mutable {
        if (!alive.lock())
            return;
        if (actions)
            withActions(message, switchBackTitle, std::move(switchBack));
        else
            fallBack(std::move(switchBack));
    });
}

void CenterHeadsetInputNotifier::withActions(const QString &message, const QString &switchBackTitle,
                                             std::function<void()> switchBack)
{
    withCategory(switchBackTitle, [this, alive = std::weak_ptr<bool>(m_alive), message, switchBack] {
        if (alive.lock())
            post(message, switchBack);
    });
}

void CenterHeadsetInputNotifier::withCategory(const QString &switchBackTitle, std::function<void()> then)
{
    if (m_categoryRegistered) {
        then();
        return;
    }
    m_pendingPosts.append(std::move(then));
    if (m_categoryRegistrationInFlight)
        return;
    m_categoryRegistrationInFlight = true;
    const platform::UserNotificationCategory category{
        HeadsetInputNotificationRouter::categoryIdentifier,
        {{HeadsetInputNotificationRouter::switchBackActionIdentifier, switchBackTitle}},
        false};
    m_center.categories([this, alive = std::weak_ptr<bool>(m_alive),
                         category](QList<platform::UserNotificationCategory> existing) {
        if (!alive.lock())
            return;
        m_center.setCategories(HeadsetInputCategoryMerge::merged(existing, category));
        m_categoryRegistered = true;
        const QList<std::function<void()>> taken = std::exchange(m_pendingPosts, {});
        for (const std::function<void()> &step : taken)
            step();
    });
}

void CenterHeadsetInputNotifier::post(const QString &message, std::function<void()> switchBack)
{
    const QString identifier = makeIdentifier();
    m_router->registerOffer(identifier, std::move(switchBack));
    platform::UserNotificationRequest request;
    request.identifier = identifier;
    request.content.title = message;
    request.content.categoryIdentifier = HeadsetInputNotificationRouter::categoryIdentifier;
    request.content.reportsClick = true;
    m_center.add(request);
}

// MARK: sound server

SoundServerDefaultInputObserver::SoundServerDefaultInputObserver(std::shared_ptr<platform::SoundServer> server,
                                                                 platform::MainQueue &mainQueue, Read read)
    : m_read(std::move(read))
    , m_events(std::move(server), mainQueue)
{
}

SoundServerDefaultInputObserver::~SoundServerDefaultInputObserver()
{
    stopObserving();
}

void SoundServerDefaultInputObserver::startObserving(std::function<void(std::optional<DefaultInputDevice>)> onChange)
{
    stopObserving();
    m_onChange = std::move(onChange);
    m_last = m_read();
    // A default-source change arrives as a Server event; a reconnection may bring another default.
    m_events.start({platform::SoundServerEvent::Server, platform::SoundServerEvent::Connected,
                    platform::SoundServerEvent::Disconnected},
                   [this] { check(); });
}

void SoundServerDefaultInputObserver::stopObserving()
{
    m_events.stop();
    m_onChange = nullptr;
}

void SoundServerDefaultInputObserver::check()
{
    if (!m_onChange)
        return;
    std::optional<DefaultInputDevice> now = m_read();
    if (now == m_last)
        return;
    m_last = now;
    m_onChange(std::move(now));
}

SoundServerDefaultInputSwitcher::SoundServerDefaultInputSwitcher(std::function<QList<DefaultInputDevice>()> devices,
                                                                 std::function<bool(const QString &)> write)
    : m_devices(std::move(devices))
    , m_write(std::move(write))
{
}

std::optional<DefaultInputDevice> SoundServerDefaultInputSwitcher::device(const QString &uid)
{
    for (const DefaultInputDevice &d : m_devices()) {
        if (d.uid == uid)
            return d;
    }
    return std::nullopt;
}

bool SoundServerDefaultInputSwitcher::setDefaultInput(const QString &uid)
{
    return device(uid) && m_write(uid);
}

} // namespace ferrick::audio
