/*
 * Follows the keyboard focus across applications over the accessibility bus and reads the role,
 * text and caret of the element that has it. start() gets the bus address and hands it to
 * connectTo(), which subscribes to focus events and runs one search of the tree. Events and the
 * search result both end in focusedChanged(), which stores the element and asks for its role
 * number. readFocused() and readValue() query that stored element and report through a callback
 * that runs at most once. Two counters let late answers be recognised and dropped.
 */
#include "Platform/dbus/AtspiFocusedText.h"

#include "Platform/FocusedObjectSearch.h"
#include "Platform/Logger.h"
#include "Platform/dbus/AtspiStateSet.h"
#include "Platform/dbus/AtspiTreeReader.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <memory>

namespace ferrick::platform {

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");

// AtspiStateType bits.
constexpr quint64 stateEditable = 1ull << 7;
constexpr quint64 stateFocused = 1ull << 12;
constexpr quint64 stateMultiLine = 1ull << 17;
constexpr quint64 stateSingleLine = 1ull << 26;
// AtspiRole.
constexpr uint rolePasswordText = 40;

Logger log()
{
    return Logger(QStringLiteral("app.ferrick"), QStringLiteral("platform.accessibility.focus"));
}

// Rounds to milliseconds but never below 1: 0.25 gives 250, 0.0001 gives 1. A negative value must
// not get through, because D-Bus reads -1 as its own long default timeout.
int timeoutMs(double seconds)
{
    return std::max(1, int(std::lround(seconds * 1000)));
}

// Sends the message without blocking and passes the reply to `handle` from the event loop. An
// error or a timeout arrives as an error message, so `handle` runs then too and has to check the
// type. The watcher is a child of `context`: once that is destroyed, `handle` no longer runs,
// which is what makes capturing `this` possible in the callers.
void callAsync(QDBusConnection &bus, const QDBusMessage &message, int timeout, QObject *context,
               std::function<void(const QDBusMessage &)> handle)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeout), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, handle = std::move(handle)] {
        // The watcher is emitting its own signal here, so it can only be deleted later, from the
        // event loop.
        watcher->deleteLater();
        handle(watcher->reply());
    });
}

QDBusMessage request(const AtspiFocusedText::Element &element, const QString &interface, const QString &method,
                     const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
    message.setArguments(arguments);
    // A question about an element must not make the bus launch a service whose application has
    // gone.
    message.setAutoStartService(false);
    return message;
}

std::optional<QVariant> firstArgument(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<quint64> stateBits(const QDBusMessage &reply)
{
    const auto value = firstArgument(reply);
    if (!value || !value->canConvert<QDBusArgument>())
        return std::nullopt;
    return atspiStateBits(value->value<QDBusArgument>());
}

/// Several calls answered together: the last answer, or the deadline,
/// finishes the gathering once.
struct FocusGathering {
    std::function<void(FocusedTextReading)> done;
    // Set to the number of calls sent; each reply, failed or not, takes one off through
    // answered().
    int outstanding = 0;
    std::optional<QString> role;
    std::optional<quint64> state;
    QStringList interfaces;
    std::optional<QString> text;
    std::optional<qint64> caret;

    // Builds the reading from whatever has arrived. Without a role, without a state, or when the
    // state says the element has lost the focus, the reading stays empty, even if a text came. A
    // missing text or caret alone leaves just those parts out.
    void finish()
    {
        if (!done)
            return;
        FocusedTextReading reading;
        if (role && state && (*state & stateFocused)) {
            FocusedElementFacts facts;
            // Qt and GTK call every editable text "text"; one that is not
            // several lines is a field.
            const bool singleLine = (*state & stateSingleLine) || !(*state & stateMultiLine);
            // A "text" with neither line bit set counts as a single line and becomes AXTextField;
            // with only the multi-line bit set it goes through the table and becomes AXTextArea.
            facts.role = *role == QStringLiteral("text") && singleLine
                             ? QStringLiteral("AXTextField")
                             : AtspiFocusedText::roleInAXTerms(*role);
            // Either sign is enough: the element offers the editing interface or carries the
            // editable state.
            facts.valueIsSettable = interfaces.contains(editableTextInterface) || (*state & stateEditable);
            if (interfaces.contains(textInterface))
                facts.attributes = {QStringLiteral("AXNumberOfCharacters"), QStringLiteral("AXSelectedTextRange")};
            reading.element = facts;
            reading.value = text;
            // The caret comes as a character count and can be converted only along the text it
            // belongs to.
            if (text && caret)
                reading.caretUtf16 = AtspiFocusedText::utf16Offset(*text, *caret);
        }
        // `done` is emptied before it is called, so the deadline after the last answer, or an
        // answer after the deadline, finds nothing left to call.
        std::exchange(done, {})(reading);
    }
    void answered()
    {
        if (--outstanding == 0)
            finish();
    }
};

} // namespace

AtspiFocusedText::AtspiFocusedText(QDBusConnection session, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
{
}

AtspiFocusedText::~AtspiFocusedText()
{
    // The search works through the tree reader, so it goes first, and the reader goes before the
    // bus.
    m_search.reset();
    m_treeReader.reset();
    if (m_bus) {
        // Our own reference is dropped before the name is released, as Qt closes a named
        // connection once nothing refers to it any more.
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
}

void AtspiFocusedText::start()
{
    if (m_bus)
        return;
    const QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                                            QStringLiteral("/org/a11y/bus"),
                                                            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    callAsync(m_session, ask, 3000, this, [this](const QDBusMessage &reply) {
        const auto address = firstArgument(reply);
        // m_bus stays empty here, so reads keep answering empty and a later start() asks again.
        if (!address || address->toString().isEmpty()) {
            log().notice(QStringLiteral("no accessibility bus; the focused field is unknown to dictation"));
            return;
        }
        connectTo(address->toString());
    });
}

void AtspiFocusedText::connectTo(const QString &address)
{
    // A local socket named by the session bus; connecting does not wait on
    // any application.
    m_connectionName = QStringLiteral("ondrel-focused-text-") + QUuid::createUuid().toString(QUuid::Id128);
    // Qt keeps connections by name for the whole process. The random part of the name gives this
    // object a connection of its own, which the destructor can close without touching another's.
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    if (!bus.isConnected()) {
        log().notice(QStringLiteral("cannot reach the accessibility bus: %1").arg(bus.lastError().message()));
        // The failed connection is still registered under its name and has to be removed; m_bus is
        // left unset, so isFollowing() stays false.
        QDBusConnection::disconnectFromBus(m_connectionName);
        return;
    }
    m_bus = bus;
    // Neither sender nor path is fixed, so the signal is received whichever application sends it.
    // The slot takes the whole message because the element is identified by the message's sender
    // and path.
    m_bus->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                   QStringLiteral("StateChanged"), this, SLOT(stateChanged(QDBusMessage)));
    // Toolkits send events only while someone listens for them.
    QDBusMessage registration = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    registration.setArguments({QStringLiteral("object:state-changed:focused"), QStringList{}, QString()});
    callAsync(*m_bus, registration, 3000, this, [](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage)
            log().notice(QStringLiteral("focus events not registered: %1").arg(reply.errorMessage()));
    });
    // The search needs the reader, and it starts after the subscription so that a focus change
    // during the search is seen and counted.
    m_treeReader = std::make_unique<AtspiTreeReader>(*m_bus);
    findFocusedOnce();
}

void AtspiFocusedText::findFocusedOnce()
{
    // The count at the start is compared when the search ends. If it was 0 and one focus event
    // arrived meanwhile, it is 1 by then and the search result is dropped as older than the event.
    const quint64 eventsAtStart = m_focusEvents;
    m_search = std::make_unique<FocusedObjectSearch>(
        *m_treeReader, m_queue, FocusedObjectSearch::Limits{},
        [this, eventsAtStart](std::optional<AccessibleObjectRef> found) {
            if (m_focusEvents != eventsAtStart)
                return;
            if (!found) {
                log().info(QStringLiteral("no focused object found in the active window"));
                return;
            }
            log().info(QStringLiteral("focused object found at start: %1 %2").arg(found->service, found->path));
            // Takes the same way as an event, so the role of an element found by the search is
            // asked for as well.
            focusedChanged(Element{found->service, found->path});
        });
    m_search->start(AtspiTreeReader::desktop());
}

void AtspiFocusedText::stateChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // The signal is sent for other states too; its first argument names the state and the second
    // is 1 when it was gained.
    if (arguments.size() < 2 || arguments.at(0).toString() != QStringLiteral("focused"))
        return;
    // Gains and losses both count, since either one makes the result of a running search out of
    // date.
    ++m_focusEvents;
    if (arguments.at(1).toInt() == 1)
        focusedChanged(Element{message.service(), message.path()});
    else if (m_focused && m_focused->service == message.service() && m_focused->path == message.path())
        focusedChanged(std::nullopt);
}

void AtspiFocusedText::focusedChanged(std::optional<Element> element)
{
    m_focused = std::move(element);
    // Reset at once, so the answer for the previous element is never applied to the new one while
    // its role is being asked.
    m_focusedIsPassword = false;
    const quint64 change = ++m_focusChanges;
    if (!m_focused || !m_bus)
        return;
    // The role number, not its name: Qt names a password field plain "text"
    // and tells it apart only in the number.
    callAsync(*m_bus, request(*m_focused, accessibleInterface, QStringLiteral("GetRole")), 1000, this,
              [this, change](const QDBusMessage &reply) {
                  // If A got the focus as change 1 and B as change 2, A's late reply still carries
                  // 1 and is ignored.
                  if (change != m_focusChanges)
                      return;
                  const auto value = firstArgument(reply);
                  bool ok = false;
                  const uint role = value ? value->toUInt(&ok) : 0;
                  // A failed call or a value that is no number leaves `ok` false, and the element
                  // counts as no password field.
                  m_focusedIsPassword = ok && role == rolePasswordText;
              });
}

// Sends five calls at once and lets the gathering join their answers, so the wait is that of the
// slowest call and not the sum. `done` runs at once when there is nothing to ask, otherwise later
// from the event loop.
void AtspiFocusedText::readFocused(double timeoutSeconds, std::function<void(FocusedTextReading)> done)
{
    if (!m_bus || !m_focused) {
        done({});
        return;
    }
    // One copy for all five calls, so they address the same element.
    const Element element = *m_focused;
    const int timeout = timeoutMs(timeoutSeconds);
    auto gathering = std::make_shared<FocusGathering>();
    gathering->done = std::move(done);
    // Has to match the number of calls below that end in answered(). Too high, and the reading
    // would wait for the deadline; too low, and it would finish before the last answers are in.
    gathering->outstanding = 5;
    // The calls time out by themselves first; 20 ms later this ends the gathering with what has
    // arrived. For 0.25 seconds the calls get 250 ms and the timer 270.
    QTimer::singleShot(timeout + 20, this, [gathering] { gathering->finish(); });

    callAsync(*m_bus, request(element, accessibleInterface, QStringLiteral("GetRoleName")), timeout, this,
              [gathering](const QDBusMessage &reply) {
                  if (const auto value = firstArgument(reply); value && value->typeId() == QMetaType::QString)
                      gathering->role = value->toString();
                  gathering->answered();
              });
    callAsync(*m_bus, request(element, accessibleInterface, QStringLiteral("GetState")), timeout, this,
              [gathering](const QDBusMessage &reply) {
                  gathering->state = stateBits(reply);
                  gathering->answered();
              });
    callAsync(*m_bus, request(element, accessibleInterface, QStringLiteral("GetInterfaces")), timeout, this,
              [gathering](const QDBusMessage &reply) {
                  if (const auto value = firstArgument(reply))
                      gathering->interfaces = value->toStringList();
                  gathering->answered();
              });
    // From 0 to -1 is the whole text in AT-SPI.
    callAsync(*m_bus, request(element, textInterface, QStringLiteral("GetText"), {0, -1}), timeout, this,
              [gathering](const QDBusMessage &reply) {
                  if (const auto value = firstArgument(reply); value && value->typeId() == QMetaType::QString)
                      gathering->text = value->toString();
                  gathering->answered();
              });
    callAsync(*m_bus,
              request(element, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                      {textInterface, QStringLiteral("CaretOffset")}),
              timeout, this, [gathering](const QDBusMessage &reply) {
                  // The caret is a property, so it comes in a variant that firstArgument() has
                  // opened; a value that is no number leaves the caret unset.
                  if (const auto value = firstArgument(reply)) {
                      bool ok = false;
                      const qint64 offset = value->toLongLong(&ok);
                      if (ok)
                          gathering->caret = offset;
                  }
                  gathering->answered();
              });
}

void AtspiFocusedText::readValue(double timeoutSeconds, std::function<void(std::optional<QString>)> done)
{
    if (!m_bus || !m_focused) {
        done(std::nullopt);
        return;
    }
    // The timer and the reply share one callback. Whichever comes first takes it out and calls it,
    // and the other finds it empty.
    auto once = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    const int timeout = timeoutMs(timeoutSeconds);
    QTimer::singleShot(timeout + 20, this, [once] {
        if (*once)
            std::exchange(*once, {})(std::nullopt);
    });
    callAsync(*m_bus, request(*m_focused, textInterface, QStringLiteral("GetText"), {0, -1}), timeout, this,
              [once](const QDBusMessage &reply) {
                  if (!*once)
                      return;
                  const auto value = firstArgument(reply);
                  // A failed call or a value of another type answers none, which keeps it apart
                  // from a field whose text is empty.
                  std::exchange(*once, {})(value && value->typeId() == QMetaType::QString
                                               ? std::optional<QString>(value->toString())
                                               : std::nullopt);
              });
}

QString AtspiFocusedText::roleInAXTerms(const QString &atspiRole)
{
    // "text" stands for several lines here; FocusGathering::finish() picks out the single-line
    // case before it asks this table. A password field gets the same role as an ordinary entry,
    // and isPasswordFieldFocused() tells them apart.
    static const QHash<QString, QString> roles{
        {QStringLiteral("entry"), QStringLiteral("AXTextField")},
        {QStringLiteral("password text"), QStringLiteral("AXTextField")},
        {QStringLiteral("text"), QStringLiteral("AXTextArea")},
        {QStringLiteral("paragraph"), QStringLiteral("AXTextArea")},
        {QStringLiteral("document text"), QStringLiteral("AXTextArea")},
        {QStringLiteral("terminal"), QStringLiteral("AXTextArea")},
        {QStringLiteral("combo box"), QStringLiteral("AXComboBox")},
        {QStringLiteral("push button"), QStringLiteral("AXButton")},
        {QStringLiteral("toggle button"), QStringLiteral("AXButton")},
        {QStringLiteral("check box"), QStringLiteral("AXCheckBox")},
        {QStringLiteral("radio button"), QStringLiteral("AXRadioButton")},
        {QStringLiteral("menu item"), QStringLiteral("AXMenuItem")},
        {QStringLiteral("check menu item"), QStringLiteral("AXMenuItem")},
        {QStringLiteral("radio menu item"), QStringLiteral("AXMenuItem")},
        {QStringLiteral("slider"), QStringLiteral("AXSlider")},
        {QStringLiteral("image"), QStringLiteral("AXImage")},
        {QStringLiteral("icon"), QStringLiteral("AXImage")},
        {QStringLiteral("tree"), QStringLiteral("AXOutline")},
        {QStringLiteral("tree table"), QStringLiteral("AXOutline")},
    };
    return roles.value(atspiRole, atspiRole);
}

// Walks the text one character at a time, counting two units for a surrogate pair and one for
// anything else, a lone surrogate included. For "a", an emoji outside the basic plane and "b",
// offset 2 gives 3 and offset 3 gives 4.
std::optional<qint64> AtspiFocusedText::utf16Offset(const QString &text, qint64 characterOffset)
{
    if (characterOffset < 0)
        return std::nullopt;
    qint64 units = 0;
    qint64 characters = 0;
    while (characters < characterOffset) {
        // Checked only when another character is needed, so an offset right at the end is valid: 0
        // in an empty text gives 0, while 1 gives none.
        if (units >= text.size())
            return std::nullopt;
        const bool pair = QChar::isHighSurrogate(text.at(units).unicode()) && units + 1 < text.size()
                          && QChar::isLowSurrogate(text.at(units + 1).unicode());
        units += pair ? 2 : 1;
        ++characters;
    }
    return units;
}

} // namespace ferrick::platform
