/*
 * Turns tapped keys into key events for one handler, and posts rewrites as synthetic presses.
 * Starting subscribes to grant changes and then tries to listen; without permission the attempt
 * repeats on a timer, and a grant change runs the same attempt sooner. Callbacks hold a weak
 * reference to a liveness token, so one that fires after the observer is gone does nothing. The
 * focus generation grows with pointer presses and with keys dropped in a password field, and is
 * stamped on each event delivered.
 */
#include "FerrickKeyboardAutoSwitch/TapKeystrokeObserver.h"

#include "FerrickCore/Graphemes.h"
#include "FerrickKeyboardAutoSwitch/TargetPolicies.h"
#include "Platform/KeystrokeTap.h"
#include "Platform/Logger.h"

namespace ferrick::autoswitch {

namespace {
constexpr double retrySeconds = 1.0;

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.autoswitch"), QStringLiteral("observer"));
    return logger;
}
} // namespace

TapKeystrokeObserver::TapKeystrokeObserver(Inputs inputs)
    : m_inputs(std::move(inputs))
    , m_alive(std::make_shared<TapKeystrokeObserver *>(this))
{
}

TapKeystrokeObserver::~TapKeystrokeObserver()
{
    stop();
}

void TapKeystrokeObserver::start()
{
    if (m_started)
        return;
    // Set before subscribing, because grantsChanged and tryListening both return at once while it
    // is false.
    m_started = true;
    if (m_inputs.observeGrants)
        m_grants = m_inputs.observeGrants([alive = std::weak_ptr<TapKeystrokeObserver *>(m_alive)] {
            if (const auto self = alive.lock())
                (*self)->grantsChanged();
        });
    tryListening();
}

void TapKeystrokeObserver::grantsChanged()
{
    if (!m_started)
        return;
    // Handles withdrawal first; the tryListening call below then finds the observer not listening
    // and goes back to waiting. If the grant still holds, that call changes nothing.
    if (m_listening && m_inputs.mayListen && !m_inputs.mayListen()) {
        m_inputs.tap.stop();
        m_listening = false;
        // Lets the new wait be logged once; otherwise the message from an earlier wait would
        // suppress it.
        m_waitLogged = false;
        log().info(QStringLiteral("Input Monitoring withdrawn: no longer watching keys"));
    }
    tryListening();
}

void TapKeystrokeObserver::tryListening()
{
    // The old retry is let go before anything else, so an attempt made by a grant change during a
    // wait does not leave that retry pending as well.
    m_retry.reset();
    if (!m_started || m_listening)
        return;
    if (m_inputs.mayListen && !m_inputs.mayListen()) {
        if (!m_retry.isScheduled() && !m_waitLogged) {
            log().info(QStringLiteral("waiting for Input Monitoring before watching keys"));
            m_waitLogged = true;
        }
        // Never asks for the grant itself: the Keyboard tab does.
        m_retry = platform::schedule(m_inputs.mainQueue, retrySeconds,
                                     [alive = std::weak_ptr<TapKeystrokeObserver *>(m_alive)] {
                                         if (const auto self = alive.lock())
                                             (*self)->tryListening();
                                     });
        return;
    }
    const auto alive = std::weak_ptr<TapKeystrokeObserver *>(m_alive);
    m_listening = m_inputs.tap.start(
        [alive](const platform::TappedKey &key) {
            if (const auto self = alive.lock())
                (*self)->deliver(key);
        },
        [alive] {
            if (const auto self = alive.lock())
                ++(*self)->m_focusGeneration;
        });
    // No retry is scheduled when the tap fails to start: after that, only a grant change, or a
    // stop followed by a start, tries again.
    if (m_listening)
        log().info(QStringLiteral("watching keys"));
    else
        log().notice(QStringLiteral("cannot watch keys: the desktop offers no key recording"));
}

void TapKeystrokeObserver::stop()
{
    // Makes a repeated stop harmless, which the destructor relies on when the owner has already
    // stopped the observer.
    if (!m_started)
        return;
    m_started = false;
    m_retry.reset();
    m_grants.reset();
    if (m_listening)
        m_inputs.tap.stop();
    m_listening = false;
}

KeyEvent TapKeystrokeObserver::keyEvent(const platform::TappedKey &key, const FrontTarget &front, quint64 focusGeneration)
{
    KeyEvent event;
    // Text of several graphemes, such as "ab", keeps only the first, "a"; absent or empty text
    // leaves the character unset.
    if (key.text && !key.text->isEmpty())
        event.character = core::graphemes(*key.text).value(0);
    event.keyCode = key.keyCode;
    event.keyboardType = 0;
    // Each modifier is translated bit by bit into this module's own values: Command with Shift
    // becomes 1 | 8 = 9. Other flags are dropped.
    if (key.modifiers.contains(core::ModifierFlags::command))
        event.modifiers.rawValue |= KeyModifiers::command;
    if (key.modifiers.contains(core::ModifierFlags::control))
        event.modifiers.rawValue |= KeyModifiers::control;
    if (key.modifiers.contains(core::ModifierFlags::option))
        event.modifiers.rawValue |= KeyModifiers::option;
    if (key.modifiers.contains(core::ModifierFlags::shift))
        event.modifiers.rawValue |= KeyModifiers::shift;
    event.frontmostPID = front.pid;
    event.focusGeneration = focusGeneration;
    event.isHighRiskTarget = TargetPolicies::isHighRisk(front.desktopID);
    event.isAutoSwitchExcludedTarget = TargetPolicies::isExcluded(front.desktopID, front.categories);
    return event;
}

void TapKeystrokeObserver::deliver(const platform::TappedKey &key)
{
    // Checked before the password field, so a key that arrives while injecting leaves the focus
    // generation unchanged.
    if (m_injecting || !m_onKey)
        return;
    if (m_inputs.inPasswordField && m_inputs.inPasswordField()) {
        // Nothing of a password is kept, and no word runs across it.
        ++m_focusGeneration;
        return;
    }
    // Without a front callback the target has pid 0 and no desktop id, which the policies count as
    // high risk.
    m_onKey(keyEvent(key, m_inputs.front ? m_inputs.front() : FrontTarget{}, m_focusGeneration));
}

TypingSyntheticInput::TypingSyntheticInput(platform::KeyTyper &typer, std::function<bool()> mayPost)
    : m_typer(typer)
    , m_mayPost(std::move(mayPost))
{
}

bool TypingSyntheticInput::isTrusted() const
{
    return m_typer.isAvailable() && (!m_mayPost || m_mayPost());
}

// Trust is checked once up front, then shouldContinue is asked before each press. A refusal or a
// failed press skips the rest but undoes nothing: with four Backspaces and a refusal at the third,
// two have been posted, no text is typed and the result is false.
bool TypingSyntheticInput::replace(int backspaceCount, const QString &insert, const std::function<bool()> &shouldContinue)
{
    if (!isTrusted())
        return false;
    const auto proceed = [&shouldContinue] { return !shouldContinue || shouldContinue(); };
    bool complete = true;
    for (int i = 0; i < backspaceCount && complete; ++i)
        complete = proceed() && m_typer.pressBackspace();
    for (const QString &character : core::graphemes(insert)) {
        if (!complete)
            break;
        complete = proceed() && m_typer.type(character);
    }
    // Reached after an interrupted run too, because the loops end through complete instead of
    // returning early.
    m_typer.endRun();
    return complete;
}

} // namespace ferrick::autoswitch
