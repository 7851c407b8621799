/*
 * Lets another process drive the auto-switch for tests and read back what happened. Incoming
 * key-value pairs are parsed into a command, handle applies it to the controller, the observer or
 * the counters, and a snapshot follows. TeeKeystrokeObserver and CountingSyntheticInput stand
 * between the controller and the real observer and injector, so test words reach the controller
 * through the same callback as real keys, while rewrites and real presses are counted.
 */
#include "FerrickKeyboardAutoSwitch/AutoSwitchTestChannel.h"

#include "FerrickKeyboardAutoSwitch/AutoSwitchController.h"
#include "FerrickCore/Graphemes.h"
#include "Platform/Logger.h"
#include "Platform/TestControlChannel.h"

namespace ferrick::autoswitch {

namespace {

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.autoswitch"), QStringLiteral("testcontrol"));
    return logger;
}

// Only these exact spellings count: "True" or "1" gives none, and the command is then refused.
std::optional<bool> exactBool(const QString &value)
{
    if (value == QLatin1String("true"))
        return true;
    if (value == QLatin1String("false"))
        return false;
    return std::nullopt;
}

} // namespace

std::optional<AutoSwitchTestControl::Command> AutoSwitchTestControl::parse(
    const std::optional<QMap<QString, QString>> &info)
{
    if (!info)
        return std::nullopt;
    // A missing key reads as a default value, which matches none of the commands.
    const QString cmd = info->value(QStringLiteral("cmd"));
    if (cmd == QLatin1String("reset"))
        return Reset{};
    if (cmd == QLatin1String("type")) {
        const QString text = info->value(QStringLiteral("text"));
        return text.isEmpty() ? std::nullopt : std::optional<Command>(Type{text});
    }
    if (cmd == QLatin1String("setEnabled") || cmd == QLatin1String("setTypoFixEnabled")) {
        const std::optional<bool> value = exactBool(info->value(QStringLiteral("value")));
        if (!value)
            return std::nullopt;
        return cmd == QLatin1String("setEnabled") ? Command(SetEnabled{*value}) : Command(SetTypoFixEnabled{*value});
    }
    return std::nullopt;
}

bool CountingSyntheticInput::replace(int backspaceCount, const QString &insert,
                                     const std::function<bool()> &shouldContinue)
{
    // Counted before the call and whatever it returns, so a rewrite that `shouldContinue` stops is
    // included.
    ++count;
    last = QStringLiteral("%1 backspaces, then \"%2\"").arg(backspaceCount).arg(insert);
    lastInsert = insert;
    lastBackspaces = backspaceCount;
    return m_wrapped.replace(backspaceCount, insert, shouldContinue);
}

void CountingSyntheticInput::reset()
{
    count = 0;
    last.clear();
    lastInsert.clear();
    lastBackspaces = 0;
}

TeeKeystrokeObserver::TeeKeystrokeObserver(KeystrokeObserving &primary)
    : m_primary(primary)
{
    // Takes the primary's callback for itself and passes presses on to m_onKey. The count rises
    // even when no handler is set.
    m_primary.setOnKey([this](const KeyEvent &event) {
        ++m_keysFromTap;
        if (m_onKey)
            m_onKey(event);
    });
}

TeeKeystrokeObserver::~TeeKeystrokeObserver()
{
    // The callback captured `this`, so it must go before the object does. The primary therefore
    // has to outlive this observer.
    m_primary.setOnKey(nullptr);
}

// Goes straight to m_onKey, past the primary, so it works while the primary is stopped; a disabled
// policy still ignores the presses. A letter and its combining mark arrive as one press.
void TeeKeystrokeObserver::inject(const QString &text)
{
    for (const QString &character : core::graphemes(text))
        if (m_onKey)
            m_onKey(KeyEvent::typing(character));
}

std::unique_ptr<AutoSwitchTestChannel> AutoSwitchTestChannel::make(
    bool channelsAllowed, const platform::DefaultsStore &defaults, platform::DistributedNotificationCenter &center,
    AutoSwitchController &controller, TeeKeystrokeObserver &observer, CountingSyntheticInput &counter,
    std::function<double()> wallClock, const QString &snapshotPath)
{
    if (!channelsAllowed || !platform::TestControlChannel::isArmed(defaults, AutoSwitchTestControl::defaultsKey))
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<AutoSwitchTestChannel> channel(
        new AutoSwitchTestChannel(controller, observer, counter, std::move(wallClock)));
    // The raw pointer stays valid in the callback: returning the unique_ptr does not move the
    // object itself, and that object owns the channel made here.
    AutoSwitchTestChannel *self = channel.get();
    channel->m_channel = platform::TestControlChannel::make(
        AutoSwitchTestControl::feature, channelsAllowed, defaults, AutoSwitchTestControl::defaultsKey, center,
        [self](const platform::NotificationUserInfo &info) { self->handle(info); }, snapshotPath);
    // The inner channel can be refused as well; the half-built object is then discarded.
    if (!channel->m_channel)
        return nullptr;
    log().notice(QStringLiteral("test autoswitch control ARMED — this build accepts typed-word commands over local IPC"));
    // Gives a reader the starting state before the first command.
    channel->writeSnapshot();
    return channel;
}

AutoSwitchTestChannel::AutoSwitchTestChannel(AutoSwitchController &controller, TeeKeystrokeObserver &observer,
                                             CountingSyntheticInput &counter, std::function<double()> wallClock)
    : m_controller(controller)
    , m_observer(observer)
    , m_counter(counter)
    , m_wallClock(std::move(wallClock))
{
}

// Defaulted here because the header only forward-declares TestControlChannel, and destroying the
// unique_ptr needs the complete type.
AutoSwitchTestChannel::~AutoSwitchTestChannel() = default;

void AutoSwitchTestChannel::stop()
{
    if (m_channel)
        m_channel->stop();
}

void AutoSwitchTestChannel::handle(const QMap<QString, QString> &info)
{
    const std::optional<AutoSwitchTestControl::Command> command = AutoSwitchTestControl::parse(info);
    // A refused command changes nothing and writes no snapshot.
    if (!command) {
        log().notice(QStringLiteral("test autoswitch control: ignored an unparseable command"));
        return;
    }
    using namespace AutoSwitchTestControl;
    if (const auto *set = std::get_if<SetEnabled>(&*command)) {
        m_controller.setEnabled(set->value);
        log().notice(QStringLiteral("test autoswitch control: enabled = %1").arg(set->value));
    } else if (const auto *fix = std::get_if<SetTypoFixEnabled>(&*command)) {
        m_controller.setTypoFixEnabled(fix->value);
        log().notice(
            QStringLiteral("test autoswitch control: typo fix = %1 — rewriting is now possible on purpose").arg(fix->value));
    } else if (std::holds_alternative<Reset>(*command)) {
        // Clears only the counters: the policy keeps its word, language and cooldown, so a
        // cooldown from an earlier test word can still hold back the next one.
        m_counter.reset();
        m_observer.resetKeysFromTap();
    } else if (const auto *type = std::get_if<Type>(&*command)) {
        // Logs the length and not the text itself.
        log().notice(QStringLiteral("test autoswitch control: type %1 characters").arg(core::graphemeCount(type->text)));
        // Each press runs through the controller before inject returns, so the snapshot below
        // already includes the rewrites this text caused.
        m_observer.inject(type->text);
    }
    writeSnapshot();
}

QJsonObject AutoSwitchTestChannel::snapshot() const
{
    // Without a clock the timestamp is 0.0. Presses made by inject do not show in keysFromTap.
    return QJsonObject{
        {QStringLiteral("timestamp"), m_wallClock ? m_wallClock() : 0.0},
        {QStringLiteral("enabled"), m_controller.enabled()},
        {QStringLiteral("typoFixEnabled"), m_controller.typoFixEnabled()},
        {QStringLiteral("rewriteCount"), m_counter.count},
        {QStringLiteral("lastRewrite"), m_counter.last},
        {QStringLiteral("lastInsert"), m_counter.lastInsert},
        {QStringLiteral("lastBackspaces"), m_counter.lastBackspaces},
        {QStringLiteral("keysFromTap"), m_observer.keysFromTap()},
    };
}

void AutoSwitchTestChannel::writeSnapshot()
{
    if (m_channel)
        m_channel->writeSnapshot(snapshot());
}

} // namespace ferrick::autoswitch
