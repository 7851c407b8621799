/*
 * Notices when the default sound input moves to a Bluetooth device and offers a way back to the
 * earlier one. The watcher remembers the input before each notice, checks that it still exists and
 * that no dictation runs, then gives the notifier a text and a callback. The notifier posts a
 * notification with a button where permission and server allow it, else uses its fallback; the
 * router leads the answer back to the callback. Steps are asynchronous, so callbacks hold a weak
 * token for their owner's life, and the watcher adds a generation number. The sound server classes
 * at the end do their reads and writes as jobs on the reading worker.
 */
#include "FerrickAudio/HeadsetInput.h"

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/SoundServer.h"

#include <QUuid>

#include <utility>

namespace ferrick::audio {

namespace {

// Built on first use, so it does not depend on the order in which static objects are set up.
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

// Detaches the observer while the members its callback uses still exist.
HeadsetInputWatcher::~HeadsetInputWatcher()
{
    stop();
}

// Does nothing while running. Each real start takes a new generation, which tells its callbacks
// from those of an earlier run.
void HeadsetInputWatcher::start()
{
    if (m_running)
        return;
    m_running = true;
    m_noticeSinceStart = false;
    const quint64 generation = ++m_generation;
    // The default in force now becomes the earlier input once it is read; a
    // read that fails leaves none known, so no offer names a stale one.
    m_previous.reset();
    // This reading and the first notice can arrive in either order. If the notice comes first, it
    // has already set the earlier input, and the older reading must not overwrite it.
    m_observer->readDefaultInput(
        [this, alive = std::weak_ptr<bool>(m_alive), generation](const DefaultInputReading &reading) {
            if (alive.lock() && isCurrent(generation) && !m_noticeSinceStart && reading.known)
                m_previous = reading.value;
        });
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
    // A notice still under way carries the old number and is dropped by the comparison in its
    // callback.
    ++m_generation;
    m_observer->stopObserving();
}

void HeadsetInputWatcher::inputChanged(const std::optional<DefaultInputDevice> &now)
{
    if (!m_running)
        return;
    m_noticeSinceStart = true;
    // The earlier input always follows the notices, offer or not, so an offer
    // names the input that was in force just before the headset.
    const std::optional<DefaultInputDevice> old = std::exchange(m_previous, now);
    // From built-in microphone to headset passes all tests; from headset to built-in fails the
    // Bluetooth test, and a repeated notice fails on the equal uid. A notice without a device
    // clears the earlier input, so a headset that follows it brings no offer.
    if (!now || !old || now->uid == old->uid || !now->isBluetooth)
        return;
    const quint64 generation = m_generation;
    // Copies, because the answer may come after the arguments and locals of this call are gone.
    const DefaultInputDevice headset = *now;
    const DefaultInputDevice earlier = *old;
    m_switcher->findDevice(earlier.uid, [this, alive = std::weak_ptr<bool>(m_alive), generation, headset,
                                         earlier](const std::optional<DefaultInputDevice> &found) {
        // A notice that came meanwhile makes its own offer.
        if (!alive.lock() || !isCurrent(generation) || m_previous != headset)
            return;
        if (!found) {
            headsetLog().info(QStringLiteral("headset input: the earlier input is gone, no offer"));
            return;
        }
        // Asked when the device answer is in, just before the offer, so a dictation begun since
        // the notice counts. Without a function set, nothing holds the offer back.
        if (m_isDictating && m_isDictating()) {
            headsetLog().info(QStringLiteral("headset input: dictation records, no offer"));
            return;
        }
        offer(headset, earlier);
    });
}

void HeadsetInputWatcher::offer(const DefaultInputDevice &headset, const DefaultInputDevice &earlier)
{
    const quint64 generation = m_generation;
    // Shared by all copies of the callback, so a second tap finds the same flag and cannot start
    // another switch.
    auto done = std::make_shared<bool>(false);
    m_notifier->notify(HeadsetInputMessage::text(earlier.name), HeadsetInputMessage::switchBackTitle(),
                       [this, alive = std::weak_ptr<bool>(m_alive), headset, earlier, generation, done] {
                           if (alive.lock())
                               switchBack(headset, earlier, generation, done);
                       });
}

// Works as a chain of answers: read the input in force, find the earlier device, write it. A stage
// that cannot go on clears the flag while the watcher lives; a successful write leaves it set, so
// the offer is then used up.
void HeadsetInputWatcher::switchBack(const DefaultInputDevice &headset, const DefaultInputDevice &old,
                                     quint64 generation, const std::shared_ptr<bool> &done)
{
    if (!isCurrent(generation) || *done)
        return;
    // One switch at a time; the flag drops again when this one comes to nothing.
    *done = true;
    const std::weak_ptr<bool> alive = m_alive;
    m_observer->readDefaultInput([this, alive, headset, old, generation, done](const DefaultInputReading &current) {
        // Tested before anything else, since the later tests read members of the watcher.
        if (!alive.lock())
            return;
        // The person may have changed the input since the offer: then it stands.
        if (!isCurrent(generation) || !current.known || !current.value || current.value->uid != headset.uid) {
            *done = false;
            return;
        }
        // Looked up again although the offer did so too: the device may have been unplugged before
        // the person answered.
        m_switcher->findDevice(old.uid, [this, alive, generation, done](const std::optional<DefaultInputDevice> &target) {
            if (!alive.lock())
                return;
            if (!isCurrent(generation) || !target) {
                *done = false;
                return;
            }
            // The notice this switch causes is no change.
            const std::optional<DefaultInputDevice> kept = std::exchange(m_previous, target);
            // The earlier input is replaced before the write, because the notice may arrive before
            // the write's answer. With headset H in force and target M, `m_previous` becomes M and
            // `kept` holds H; the notice for M then finds an equal uid and makes no offer, even if
            // M is Bluetooth too.
            m_switcher->setDefaultInput(target->uid, [this, alive, generation, done, kept, uid = target->uid](bool ok) {
                if (ok || !alive.lock())
                    return;
                headsetLog().notice(QStringLiteral("headset input: switching back to %1 failed").arg(uid));
                *done = false;
                // Puts H back after a failed write, but only within the same run, so that the
                // state of a later start is not overwritten.
                if (isCurrent(generation))
                    m_previous = kept;
            });
        });
    });
}

// MARK: router and delegate

const QString HeadsetInputNotificationRouter::categoryIdentifier = QStringLiteral("app.ferrick.headset-input");
// Sent with the category as the button's id and compared with the id in the answer, so both sides
// must use this constant.
const QString HeadsetInputNotificationRouter::switchBackActionIdentifier =
    QStringLiteral("app.ferrick.headset-input.switch-back");

// Holds one offer. A new one replaces the last, and an answer to the older notification then
// matches no identifier and has no effect.
void HeadsetInputNotificationRouter::registerOffer(const QString &requestIdentifier, std::function<void()> switchBack)
{
    m_pending = Pending{requestIdentifier, std::move(switchBack)};
}

// A click on the notification itself counts like the button. Any other action returns false and
// leaves the offer pending; true means that the offer was taken.
bool HeadsetInputNotificationRouter::respond(const QString &requestIdentifier, const QString &actionIdentifier)
{
    if (!m_pending || m_pending->requestIdentifier != requestIdentifier)
        return false;
    if (actionIdentifier != switchBackActionIdentifier
        && actionIdentifier != platform::UserNotificationResponse::defaultActionIdentifier)
        return false;
    // Moved out and cleared before the call, so an offer runs at most once, and one registered
    // from inside the callback is not wiped by the reset.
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

// The category decides who gets the response. One of this category ends here even if the router
// refuses it; the others go on to the delegate that was installed before.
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

// Gives the list to write back, with the categories of other features kept in their order. With A
// and B existing and a new B added, the result is A and the new B, so an identifier is not listed
// twice.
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

// Restores only while its own delegate is still the installed one; a delegate set later by other
// code stays in place.
CenterHeadsetInputNotifier::~CenterHeadsetInputNotifier()
{
    *m_alive = false;
    // Put the delegate found back, so the other features keep their answers.
    if (m_delegate && m_center.delegate() == m_delegate)
        m_center.setDelegate(m_delegate->previous());
}

// Happens at the first offer that gets this far, and once per notifier. The present delegate is
// read before it is replaced, as otherwise responses of other categories would have nowhere to go.
void CenterHeadsetInputNotifier::installDelegate()
{
    if (m_delegate)
        return;
    m_delegate = std::make_shared<HeadsetInputNotificationDelegate>(m_router, m_center.delegate());
    m_center.setDelegate(m_delegate);
}

// With no fallback set, the offer is dropped without a message.
void CenterHeadsetInputNotifier::fallBack(std::function<void()> switchBack)
{
    if (m_fallback)
        m_fallback(HeadsetInputMessage::glanceText(), std::move(switchBack));
}

// Chooses between notification and fallback by the permission. Authorized goes on, denied and
// unavailable fall back, and undetermined asks the person, once in the life of this object. Offers
// that arrive while that question is open use the fallback instead of waiting.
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
        // Tested a second time because another offer may have opened the question while this one
        // read the permission. If two offers both read undetermined, the first asks and the second
        // falls back here.
        if (m_authorizationRequestInFlight) {
            fallBack(std::move(switchBack));
            return;
        }
        switch (authorization) {
        case platform::NotificationAuthorization::authorized:
            authorized(message, switchBackTitle, std::move(switchBack));
            return;
        case platform::NotificationAuthorization::denied:
        case platform::NotificationAuthorization::unavailable:
            fallBack(std::move(switchBack));
            return;
        case platform::NotificationAuthorization::notDetermined:
            break;
        }
        // The question was put before and the state is still undetermined, so it is not put again.
        if (m_didRequestAuthorization) {
            fallBack(std::move(switchBack));
            return;
        }
        // Both flags are set before the request. If the answer came from inside the call, setting
        // the first one afterwards would leave it on, and later offers would all fall back.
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

// The server is asked for each offer and the answer is not kept, so a change of notification
// server is noticed at the next offer.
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

// The step may wait in the queue until the category is registered, so it tests again that the
// notifier lives before it posts.
void CenterHeadsetInputNotifier::withActions(const QString &message, const QString &switchBackTitle,
                                             std::function<void()> switchBack)
{
    withCategory(switchBackTitle, [this, alive = std::weak_ptr<bool>(m_alive), message, switchBack] {
        if (alive.lock())
            post(message, switchBack);
    });
}

// Runs the step at once when the category is registered, else queues it. Three offers during the
// registration give three queued steps but one registration, and the steps then run in the order
// they came.
void CenterHeadsetInputNotifier::withCategory(const QString &switchBackTitle, std::function<void()> then)
{
    if (m_categoryRegistered) {
        then();
        return;
    }
    // Queued before the test below, so the caller that starts the registration and those that wait
    // for it are served by the same loop.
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
        // Set before the steps run, so a step that comes back to this method runs directly and is
        // not left in the queue.
        m_categoryRegistered = true;
        // Taken out first, so the loop walks a list that nothing else can change.
        const QList<std::function<void()>> taken = std::exchange(m_pendingPosts, {});
        for (const std::function<void()> &step : taken)
            step();
    });
}

void CenterHeadsetInputNotifier::post(const QString &message, std::function<void()> switchBack)
{
    // A fresh identifier for each offer lets the router tell the newest notification from older
    // ones still on screen.
    const QString identifier = makeIdentifier();
    // Registered before the notification is added, so that even an immediate answer finds its
    // offer.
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
                                                                 platform::MainQueue &mainQueue, LaneExecutor &reads,
                                                                 Read read)
    : m_read(std::move(read))
    , m_reads(reads)
    , m_events(std::move(server), mainQueue)
{
}

SoundServerDefaultInputObserver::~SoundServerDefaultInputObserver()
{
    stopObserving();
}

// Starting again ends the former run first. The first reading is only the base for comparison and
// is not reported.
void SoundServerDefaultInputObserver::startObserving(std::function<void(std::optional<DefaultInputDevice>)> onChange)
{
    stopObserving();
    m_onChange = std::move(onChange);
    m_last = DefaultInputReading::unknown();
    const quint64 run = m_run;
    m_reads.run<DefaultInputReading>(m_read, [this, run](const DefaultInputReading &reading) {
        // Fills the base only while none is known: a check that answered earlier has already
        // stored and reported its own. If this reading fails, the first check that succeeds is
        // reported as a change.
        if (run == m_run && !m_last.known)
            m_last = reading;
    });
    // A default-source change arrives as a Server event; a reconnection may bring another default.
    m_events.start({platform::SoundServerEvent::Server, platform::SoundServerEvent::Connected,
                    platform::SoundServerEvent::Disconnected},
                   [this] { check(); });
}

// May be called when nothing runs. Raising the run number makes the base reading and the checks
// still under way discard their answers.
void SoundServerDefaultInputObserver::stopObserving()
{
    m_events.stop();
    m_onChange = nullptr;
    ++m_run;
}

// Independent of observing: it hands failed readings on too, leaves the stored base alone and has
// no run test, so the caller must check `known` and its own state.
void SoundServerDefaultInputObserver::readDefaultInput(std::function<void(DefaultInputReading)> answer)
{
    m_reads.run<DefaultInputReading>(m_read, std::move(answer));
}

// An event says only that something on the server may have changed, so the input is read and
// compared. The callback is tested again in the answer, as observing may have stopped in between.
void SoundServerDefaultInputObserver::check()
{
    if (!m_onChange)
        return;
    const quint64 run = m_run;
    m_reads.run<DefaultInputReading>(m_read, [this, run](const DefaultInputReading &now) {
        // A read that failed says nothing about the default input.
        if (run != m_run || !m_onChange || !now.known || now == m_last)
            return;
        // Stored before the call, so a check that the callback sets off compares with the new
        // value.
        m_last = now;
        m_onChange(now.value);
    });
}

// Both functions are copied into jobs for the reading worker, so they must be fit to be called
// there.
SoundServerDefaultInputSwitcher::SoundServerDefaultInputSwitcher(LaneExecutor &reads,
                                                                 std::function<QList<DefaultInputDevice>()> devices,
                                                                 std::function<bool(const QString &)> write)
    : m_devices(std::move(devices))
    , m_write(std::move(write))
    , m_reads(reads)
{
}

namespace {

// Returns a copy, so the result does not depend on the list, which ends with the job.
std::optional<DefaultInputDevice> findIn(const QList<DefaultInputDevice> &devices, const QString &uid)
{
    for (const DefaultInputDevice &d : devices) {
        if (d.uid == uid)
            return d;
    }
    return std::nullopt;
}

} // namespace

// The job holds copies of the list function and the uid, not this object. A device that is not
// listed gives an empty answer.
void SoundServerDefaultInputSwitcher::findDevice(const QString &uid,
                                                 std::function<void(std::optional<DefaultInputDevice>)> answer)
{
    m_reads.run<std::optional<DefaultInputDevice>>([devices = m_devices, uid] { return findIn(devices(), uid); },
                                                   std::move(answer));
}

// Looks the uid up in a fresh list within the same job. For a device that has gone, the write is
// not tried and the answer is false, just as for a failed write.
void SoundServerDefaultInputSwitcher::setDefaultInput(const QString &uid, std::function<void(bool)> done)
{
    m_reads.run<bool>([devices = m_devices, write = m_write, uid] { return findIn(devices(), uid) && write(uid); },
                      std::move(done));
}

} // namespace ferrick::audio
