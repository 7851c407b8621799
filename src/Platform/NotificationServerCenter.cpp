/*
 * Posts notifications to a desktop server and matches the server's answers and signals to the
 * requests behind them. Each post becomes an entry that waits in a list until the server answers
 * with an id; from then on the pair of connection name and id identifies it. Signals are checked
 * against that pair before the delegate hears of them. Removing or replacing a post that is still
 * waiting only marks it, and the answer then finishes the job. Answers to callers' questions pass
 * through the main queue, guarded by a flag that ends with the object.
 */
#include "Platform/NotificationServerCenter.h"

#include "Platform/Logger.h"

#include <algorithm>

namespace ferrick::platform {

// Doubles as the action key sent to the server, so a click comes back as an ordinary action with
// this key.
const QString UserNotificationResponse::defaultActionIdentifier = QStringLiteral("default");
// Filled in by closed(): the server reports a dismissal as a close reason, not as an action key.
const QString UserNotificationResponse::dismissActionIdentifier = QStringLiteral("app.ferrick.notification.dismiss");
const QString NotificationServerCenter::standardSoundName = QStringLiteral("message-new-instant");

namespace {

const Logger &logger()
{
    static const Logger log(QStringLiteral("app.ferrick"), QStringLiteral("platform.user-notifications"));
    return log;
}

/// Servers read the body as markup: what a feature shows (a device or file
/// name) must not become a link, an image or a parse error.
QString escapedMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the input, so the ampersands written here are not escaped again: "R&D" becomes
    // "R&amp;D" and no more.
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

// The result points into `categories` and is good only while that list is unchanged; null when
// nothing matches.
const UserNotificationCategory *findCategory(const QList<UserNotificationCategory> &categories,
                                             const QString &identifier)
{
    // An empty identifier means the request has no category, even if one was registered under an
    // empty name.
    if (identifier.isEmpty())
        return nullptr;
    for (const UserNotificationCategory &category : categories) {
        if (category.identifier == identifier)
            return &category;
    }
    return nullptr;
}

/// The keys the server reports back: "default" first, then the category's actions.
QStringList offeredKeys(const NotificationServerRequest &request)
{
    QStringList keys;
    // Steps over the labels: default, Open, reply, Answer gives default, reply. A last key without
    // a label would be left out.
    for (qsizetype i = 0; i + 1 < request.actions.size(); i += 2)
        keys.append(request.actions.at(i));
    return keys;
}

} // namespace

NotificationServerCenter::NotificationServerCenter(std::unique_ptr<NotificationServer> server, MainQueue &queue,
                                                   Identity identity)
    : m_server(std::move(server))
    , m_queue(queue)
    , m_identity(std::move(identity))
{
    // The callbacks hold a plain `this`, which is sound because the destructor destroys the
    // connection before any other member goes.
    m_server->setEvents({
        [this](const QString &owner) { ownerChanged(owner); },
        [this](const QString &sender, quint32 id, const QString &key) { actionInvoked(sender, id, key); },
        [this](const QString &sender, quint32 id, quint32 reason) { closed(sender, id, reason); },
    });
}

// Clearing the flag stops the tasks that still wait in the queue, which outlives this object;
// destroying the connection stops the server's own callbacks.
NotificationServerCenter::~NotificationServerCenter()
{
    *m_alive = false;
    // The server connection goes first: nothing of it calls back into a
    // half-destroyed centre.
    m_server.reset();
}

void NotificationServerCenter::later(std::function<void()> task)
{
    // The task may hold a plain `this`, so it runs only if the flag still exists and is true.
    // Otherwise it is dropped, and a completion inside it is not called. The weak pointer keeps a
    // waiting task from prolonging the flag's life.
    m_queue.post([alive = std::weak_ptr<bool>(m_alive), task = std::move(task)] {
        if (const auto flag = alive.lock(); flag && *flag)
            task();
    });
}

// Two questions in a row: does a server answer, and if so, is the desktop's switch on. The second
// is asked only after the first succeeded, so a missing server reads as unavailable whatever the
// switch says.
void NotificationServerCenter::state(AuthorizationCompletion completion)
{
    m_server->serverInformation([this, completion = std::move(completion)](bool answered) mutable {
        later([this, completion = std::move(completion), answered]() mutable {
            if (!answered) {
                // Nothing can show, but nobody refused either.
                completion(NotificationAuthorization::unavailable);
                return;
            }
            // Without a switch there is nothing that could refuse, so the answering server settles
            // it.
            if (!m_applicationSwitch) {
                completion(NotificationAuthorization::authorized);
                return;
            }
            // The desktop's own switch for Ondrel, read afresh: switched off
            // there, nothing of Ondrel's is shown although a server runs.
            m_applicationSwitch->isEnabled(
                [alive = std::weak_ptr<bool>(m_alive), completion = std::move(completion)](bool enabled) {
                    // This answer comes straight from the switch and not through later(), so it
                    // carries its own check of the flag.
                    if (const auto flag = alive.lock(); flag && *flag)
                        completion(enabled ? NotificationAuthorization::authorized : NotificationAuthorization::denied);
                });
        });
    });
}

void NotificationServerCenter::authorization(AuthorizationCompletion completion)
{
    state(std::move(completion));
}

// Unavailable and denied both come out as false; a caller that must tell them apart uses
// authorization().
void NotificationServerCenter::requestAuthorization(GrantCompletion completion)
{
    // Nothing to ask the person: the desktop shows notifications whenever a
    // server runs and its switch for Ondrel is on.
    state([completion = std::move(completion)](NotificationAuthorization state) {
        completion(state == NotificationAuthorization::authorized);
    });
}

void NotificationServerCenter::supportsActions(std::function<void(bool)> completion)
{
    m_server->capabilities([this, completion = std::move(completion)](std::optional<QStringList> list) mutable {
        // No answer counts as no support for actions.
        const bool actions = list && list->contains(QStringLiteral("actions"));
        later([completion = std::move(completion), actions] { completion(actions); });
    });
}

void NotificationServerCenter::categories(CategoriesCompletion completion)
{
    // The list is copied now, so a setCategories() made before the task runs does not show in this
    // answer.
    later([completion = std::move(completion), categories = m_categories] { completion(categories); });
}

// Replaces the whole list. Notifications already posted are unaffected, since their entries hold
// their own keys and dismissal setting.
void NotificationServerCenter::setCategories(QList<UserNotificationCategory> categories)
{
    m_categories = std::move(categories);
}

// Depends on its arguments alone. The replaced id stays 0 here, because only add() knows what is
// shown.
NotificationServerRequest NotificationServerCenter::serverRequest(const UserNotificationRequest &request,
                                                                  const QList<UserNotificationCategory> &categories,
                                                                  const Identity &identity)
{
    NotificationServerRequest call;
    call.applicationName = identity.applicationName;
    call.summary = request.content.title;
    call.body = escapedMarkup(request.content.body);
    // Without this key a click is not offered, and actionInvoked() ignores one that a server
    // reports anyway.
    if (request.content.reportsClick)
        call.actions = {UserNotificationResponse::defaultActionIdentifier, QStringLiteral("Open")};
    // An unknown category adds no actions but does not stop the post; add() logs it.
    if (const UserNotificationCategory *category = findCategory(categories, request.content.categoryIdentifier)) {
        for (const UserNotificationAction &action : category->actions) {
            // "default" is the click on the notification; an action cannot take its key.
            if (action.identifier.isEmpty() || action.identifier == UserNotificationResponse::defaultActionIdentifier
                || call.actions.contains(action.identifier))
                continue;
            call.actions << action.identifier << action.title;
        }
    }
    if (!identity.desktopEntry.isEmpty())
        call.hints.insert(QStringLiteral("desktop-entry"), identity.desktopEntry);
    const UserNotificationSound &sound = request.content.sound;
    // Exactly one of the two sound hints is set. A named sound with an empty name falls back to
    // the standard one, as does every kind other than none and named.
    if (sound.kind == UserNotificationSound::Kind::none)
        call.hints.insert(QStringLiteral("suppress-sound"), true);
    else
        call.hints.insert(QStringLiteral("sound-name"),
                          sound.kind == UserNotificationSound::Kind::named && !sound.name.isEmpty() ? sound.name
                                                                                                   : standardSoundName);
    return call;
}

void NotificationServerCenter::add(const UserNotificationRequest &request)
{
    // The identifier is the handle for replacing and removing, so a post without one could not be
    // addressed later.
    if (request.identifier.isEmpty()) {
        logger().error(QStringLiteral("a notification without identifier was not posted (\"%1\")")
                           .arg(request.content.title));
        return;
    }
    NotificationServerRequest call = serverRequest(request, m_categories, m_identity);
    const UserNotificationCategory *category = findCategory(m_categories, request.content.categoryIdentifier);
    if (!request.content.categoryIdentifier.isEmpty() && !category)
        logger().notice(QStringLiteral("notification %1: category %2 is not registered; posted without its actions")
                            .arg(request.identifier, request.content.categoryIdentifier));

    // The same identifier replaces what it names: in place when shown, and a
    // post the server has not answered yet is closed once it answers.
    QString replacedOwner;
    quint32 replacedId = 0;
    // Must run before the new entry joins the list, or the new post would withdraw itself.
    for (const Entry &shown : withdraw({request.identifier})) {
        // An id means something only to the connection that gave it, so one from another owner is
        // not sent as the id to replace.
        if (shown.owner == m_owner) {
            replacedOwner = shown.owner;
            replacedId = shown.serverId;
            call.replacesId = replacedId;
        }
    }

    Entry entry;
    // The identifier cannot tell entries apart while answers are due. Post "x" twice quickly and
    // the list holds serial 1, withdrawn, and serial 2, waiting; each answer finds its own entry
    // by serial.
    entry.serial = m_nextSerial++;
    entry.request = request;
    entry.actionKeys = offeredKeys(call);
    entry.reportsDismissal = category && category->reportsDismissal;
    // Stored before the call goes out, so the answer finds its entry however soon it comes.
    m_entries.push_back(entry);
    // The replaced owner and id travel with the callback because withdraw() has already taken the
    // old entry out of the list.
    m_server->notify(call, [this, serial = entry.serial, replacedOwner, replacedId](
                               const std::optional<NotificationServerReply> &reply) {
        notified(serial, reply, replacedOwner, replacedId);
    });
}

void NotificationServerCenter::notified(quint64 serial, const std::optional<NotificationServerReply> &reply,
                                        const QString &replacedOwner, quint32 replacedId)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [serial](const Entry &entry) { return entry.serial == serial; });
    // With no entry to track it, a notification the server did show could not be removed later, so
    // it is closed at once.
    if (it == m_entries.end()) {
        if (reply)
            m_server->closeNotification(reply->sender, reply->id);
        return;
    }
    // A server that did not reuse the replaced id shows both: the old one goes.
    if (replacedId != 0 && (!reply || reply->sender != replacedOwner || reply->id != replacedId))
        m_server->closeNotification(replacedOwner, replacedId);
    // The replaced notification was closed just above in this case too: its entry is gone, and
    // leaving it on screen would put it out of reach.
    if (!reply) {
        logger().error(QStringLiteral("notification %1 was not shown: no notification server answered")
                           .arg(it->request.identifier));
        m_entries.erase(it);
        return;
    }
    // Removed or replaced while waiting. If the server reused the replaced id, say 7 for 7, the
    // check above left it open and this call closes it.
    if (it->withdrawn) {
        m_server->closeNotification(reply->sender, reply->id);
        m_entries.erase(it);
        return;
    }
    // From here on shownBy() can match signals to the entry and the delivered list includes it.
    it->acknowledged = true;
    it->owner = reply->sender;
    it->serverId = reply->id;
}

void NotificationServerCenter::deliveredNotifications(DeliveredCompletion completion)
{
    QList<UserNotificationRequest> shown;
    for (const Entry &entry : m_entries) {
        // Posts still waiting for an answer are not counted as delivered.
        if (entry.acknowledged && !entry.withdrawn)
            shown.append(entry.request);
    }
    later([completion = std::move(completion), shown = std::move(shown)] { completion(shown); });
}

void NotificationServerCenter::removeDeliveredNotifications(const QStringList &identifiers)
{
    // Waiting posts are not in this result; notified() closes them when their id is known.
    for (const Entry &shown : withdraw(identifiers))
        m_server->closeNotification(shown.owner, shown.serverId);
}

std::vector<NotificationServerCenter::Entry> NotificationServerCenter::withdraw(const QStringList &identifiers)
{
    std::vector<Entry> shown;
    // Advances by hand, since erase() already returns the next entry and a further step would skip
    // one.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->withdrawn || !identifiers.contains(it->request.identifier)) {
            ++it;
            continue;
        }
        if (!it->acknowledged) {
            // Closed once the server answers (notified()).
            it->withdrawn = true;
            ++it;
            continue;
        }
        shown.push_back(std::move(*it));
        it = m_entries.erase(it);
    }
    return shown;
}

std::optional<NotificationServerReply> NotificationServerCenter::serverNotification(const QString &identifier) const
{
    // At most one entry per identifier can match, as add() withdraws the earlier ones before
    // storing a new one.
    for (const Entry &entry : m_entries) {
        if (entry.acknowledged && !entry.withdrawn && entry.request.identifier == identifier)
            return NotificationServerReply{entry.owner, entry.serverId};
    }
    return std::nullopt;
}

// Drops only acknowledged entries of other owners. Waiting posts stay, because their answer is
// still due and notified() needs the entry to judge it.
void NotificationServerCenter::ownerChanged(const QString &owner)
{
    if (owner == m_owner)
        return;
    if (!m_owner.isEmpty() || !owner.isEmpty())
        logger().info(QStringLiteral("notification server: %1")
                          .arg(owner.isEmpty() ? QStringLiteral("none") : owner));
    m_owner = owner;
    // A server that left took its notifications with it.
    std::erase_if(m_entries, [&owner](const Entry &entry) { return entry.acknowledged && entry.owner != owner; });
}

std::vector<NotificationServerCenter::Entry>::iterator NotificationServerCenter::shownBy(const QString &sender,
                                                                                         quint32 id)
{
    // The test for empty matters before an owner is known: `m_owner` is empty then too, and an
    // empty sender would compare equal.
    if (sender.isEmpty() || sender != m_owner)
        return m_entries.end();
    return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &entry) {
        // Acknowledgement is required because a waiting entry still has id 0 and no owner.
        return entry.acknowledged && !entry.withdrawn && entry.owner == sender && entry.serverId == id;
    });
}

void NotificationServerCenter::actionInvoked(const QString &sender, quint32 id, const QString &key)
{
    const auto it = shownBy(sender, id);
    if (it == m_entries.end()) {
        logger().debug(QStringLiteral("ignored action %1 for notification %2 from %3").arg(key).arg(id).arg(sender));
        return;
    }
    if (!it->actionKeys.contains(key)) {
        logger().notice(QStringLiteral("ignored action %1, which notification %2 does not offer")
                            .arg(key, it->request.identifier));
        return;
    }
    // The entry stays in the list after an action; it leaves when the server reports the
    // notification closed.
    respond(it->request, key);
}

void NotificationServerCenter::closed(const QString &sender, quint32 id, quint32 reason)
{
    const auto it = shownBy(sender, id);
    if (it == m_entries.end())
        return;
    // Copied out because erasing destroys the entry. Erasing comes before the delegate is told, so
    // a delegate that posts or removes notifications meets a list already up to date.
    const UserNotificationRequest request = it->request;
    const bool reportsDismissal = it->reportsDismissal;
    m_entries.erase(it);
    // Expiry (1) and closing by call (3) end the entry silently; only a dismissal (2) is passed
    // on, and only if the category asked for it at posting time.
    if (reason == NotificationServer::dismissed && reportsDismissal)
        respond(request, UserNotificationResponse::dismissActionIdentifier);
}

void NotificationServerCenter::respond(const UserNotificationRequest &notification, const QString &actionIdentifier)
{
    // The locked pointer keeps the delegate alive during the call; with no delegate the response
    // is dropped, not saved for a later one.
    if (const auto delegate = m_delegate.lock())
        delegate->didReceive({notification, actionIdentifier});
}

} // namespace ferrick::platform
