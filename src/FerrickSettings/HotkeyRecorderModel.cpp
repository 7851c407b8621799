/*
 * Turns key presses into a shortcut for the owner and keeps the state the recorder's controls
 * display meanwhile. A press enters handle(), which names the key, applies the validator and,
 * where needed, asks the ownership probe; the outcome ends in refuse() or accept(). Accepting goes
 * through pick(), which hands the chord to the owner's callback, and then begins an arrival check
 * with a time-out. Answers that arrive later lock a weak pointer first, so they do nothing after
 * the recorder is gone. Changes are announced through m_changed, and the text getters work out
 * their answers from the current state when asked.
 */
#include "FerrickSettings/HotkeyRecorderModel.h"

#include "FerrickCore/HotkeyArrivalCheck.h"
#include "FerrickCore/HotkeyKeyNames.h"
#include "FerrickCore/HotkeyRecordingState.h"
#include "FerrickCore/HotkeyValidator.h"
#include "Platform/ChordOwnershipProbe.h"
#include "Platform/ShortcutKeyCapture.h"

namespace ferrick::settings {

namespace {

constexpr int suggestionLimit = 3;

} // namespace

HotkeyRecorderModel::HotkeyRecorderModel(ShortcutRecorderSetup spec, HotkeyRecorderServices services)
    : m_spec(std::move(spec))
    , m_services(services)
    , m_alive(std::make_shared<HotkeyRecorderModel *>(this))
{
}

HotkeyRecorderModel::~HotkeyRecorderModel()
{
    // Dropped first: with m_alive empty, the two calls below clean up without emitting to
    // observers of a recorder that is ending.
    m_alive.reset();
    stopListening();
    cancelCheck();
}

void HotkeyRecorderModel::cancelCheck()
{
    // A check still waiting when its page closes ends here: otherwise the
    // shortcut's next real press would be taken as the awaited test press.
    core::HotkeyArrivalCheck *check = m_checking;
    // This clears m_checking, hence the copy taken above: the reset below still needs the pointer.
    endCheck();
    if (check && check->state() == core::HotkeyArrivalState::Waiting)
        check->reset();
    // If reset() already reported a new state through the change callback, m_checkState has moved
    // on and observers are not told a second time.
    if (m_checkState == core::HotkeyArrivalState::Waiting) {
        m_checkState = core::HotkeyArrivalState::Idle;
        if (m_alive)
            m_changed.emit();
    }
}

void HotkeyRecorderModel::setSetup(ShortcutRecorderSetup spec)
{
    m_spec = std::move(spec);
    m_changed.emit();
}

void HotkeyRecorderModel::startListening()
{
    // A second start while listening must not get through: began() would run twice against a
    // single ended().
    if (m_listening || !m_services.canListen())
        return;
    // What the last attempt left goes before listening starts, so an old refusal cannot stay as
    // the status and an old time-out cannot strike during the new recording.
    m_rejection.reset();
    m_lastRefused.reset();
    m_checkState = core::HotkeyArrivalState::Idle;
    endCheck();
    if (m_spec.arrivalCheck)
        m_spec.arrivalCheck->reset();
    m_listening = true;
    m_services.recording->began();
    if (m_services.suspendSwallowing)
        m_services.suspendSwallowing(true);
    // The capture lasts as long as this subscription is held; stopListening() resets it.
    m_capture = m_services.keyCapture->capture(
        [alive = std::weak_ptr<HotkeyRecorderModel *>(m_alive)](const platform::CapturedKeyPress &press) {
            if (const auto self = alive.lock())
                (*self)->handle(press);
        });
    m_changed.emit();
}

void HotkeyRecorderModel::stopListening()
{
    if (!m_listening)
        return;
    m_capture.reset();
    m_listening = false;
    ++m_keyGeneration; // an ownership answer still on its way is dropped
    // ended() stands before the hook in this condition so that the recording is closed even
    // without a hook to call. Swallowing resumes only when ended() returns true.
    if (m_services.recording && m_services.recording->ended() && m_services.suspendSwallowing)
        m_services.suspendSwallowing(false);
    if (m_alive)
        m_changed.emit();
}

// While listening, a press ends in one of four ways: Escape stops the recording, a key without a
// usable name is ignored, a chord that breaks the rules is refused at once, and any other is
// accepted directly or decided by the probe's answer.
void HotkeyRecorderModel::handle(const platform::CapturedKeyPress &press)
{
    if (!m_listening)
        return;
    // Before anything acts on it: a pick makes the chord a shortcut at once.
    if (press.time && m_services.pressTaken)
        m_services.pressTaken(press.time);
    // Modifiers are not looked at, so Escape cancels with or without them and cannot be recorded.
    if (press.keyCode == escapeKeyCode) {
        stopListening();
        return;
    }
    // A key without a name of its own falls back to the text it typed: " é" is trimmed and raised
    // to "É". With no text either, the press is dropped and listening goes on.
    QString name = press.keyCode ? core::HotkeyKeyNames::name(*press.keyCode) : QString();
    if (name.isEmpty() || name.startsWith(QLatin1String("Key "))) {
        name = press.characters.trimmed().toUpper();
        if (name.isEmpty())
            return;
    }
    const core::HotkeyCombination combination(name, press.modifiers);
    // Ties a probe's answer to its press. If one chord is handled as generation 4 and another
    // follows as 5, the answer for 4 no longer matches and is dropped.
    const quint64 generation = ++m_keyGeneration;
    if (auto rejection = core::HotkeyValidator::rejection(combination, m_spec.takenByOthers)) {
        refuse(combination, std::move(*rejection));
        return;
    }
    // The chord in force is this shortcut's own: the desktop sees Ondrel holding it.
    const std::optional<quint16> keyCode = core::HotkeyKeyNames::keyCode(combination.key());
    // Without a probe or a key code there is nothing to ask, so passing the validator is enough.
    if (!m_services.ownership || !keyCode || combination == m_spec.current) {
        accept(combination);
        return;
    }
    m_services.ownership->probe(
        core::HotkeyChord{*keyCode, combination.modifiers()},
        [alive = std::weak_ptr<HotkeyRecorderModel *>(m_alive), generation, combination](bool heldElsewhere) {
            const auto self = alive.lock();
            if (!self)
                return;
            HotkeyRecorderModel &model = **self;
            if (!model.m_listening || model.m_keyGeneration != generation)
                return;
            if (heldElsewhere)
                model.refuse(combination, core::HotkeyRejection::takenByAnotherProgram());
            else
                model.accept(combination);
        });
}

void HotkeyRecorderModel::refuse(const core::HotkeyCombination &combination, core::HotkeyRejection rejection)
{
    // Listening goes on, so another combination can simply be pressed.
    m_rejection = std::move(rejection);
    // Kept beside the rejection so that suggestions() can look for alternatives to the refused
    // chord rather than to the one in force.
    m_lastRefused = combination;
    m_changed.emit();
}

void HotkeyRecorderModel::accept(const core::HotkeyCombination &combination)
{
    const std::weak_ptr<HotkeyRecorderModel *> alive = m_alive;
    pick(combination);
    // A chord just recorded is checked at once: the status asks the person to
    // press it, and the feature's trigger reports whether it arrived.
    if (alive.lock())
        beginCheck();
}

void HotkeyRecorderModel::pick(const core::HotkeyCombination &combination)
{
    // Cleared before stopListening() emits, so observers told at that moment see neither an old
    // refusal nor an old check result. m_spec.current stays the former chord until the owner hands
    // in a new setup.
    m_rejection.reset();
    m_lastRefused.reset();
    m_checkState = core::HotkeyArrivalState::Idle;
    endCheck();
    stopListening();
    // The owner may draw again with new inputs (and even drop this recorder)
    // from inside the callback, so it runs from a copy and last.
    const auto onPick = m_spec.onPick;
    const std::weak_ptr<HotkeyRecorderModel *> alive = m_alive;
    if (onPick)
        onPick(combination);
    if (alive.lock())
        m_changed.emit();
}

void HotkeyRecorderModel::resetToDefault()
{
    // Goes straight to pick(), so no arrival check follows as it does for a recorded chord.
    // Without a default nothing happens.
    if (m_spec.defaultCombination)
        pick(*m_spec.defaultCombination);
}

void HotkeyRecorderModel::choose(const core::HotkeyCombination &suggestion)
{
    pick(suggestion);
}

void HotkeyRecorderModel::beginCheck()
{
    // Both are needed: the check hears of the arrival, and the queue runs the time-out that ends
    // the wait.
    core::HotkeyArrivalCheck *check = m_spec.arrivalCheck;
    if (!check || !m_services.mainQueue)
        return;
    m_rejection.reset();
    // Set before begin(), so that no state reported from then on is missed.
    check->setOnChange([alive = std::weak_ptr<HotkeyRecorderModel *>(m_alive)](core::HotkeyArrivalState state) {
        if (const auto self = alive.lock()) {
            (*self)->m_checkState = state;
            (*self)->m_changed.emit();
        }
    });
    check->begin();
    m_checkState = core::HotkeyArrivalState::Waiting;
    // Kept apart from m_spec.arrivalCheck because a new setup may name another check, while
    // cancelCheck() has to end the one begun here.
    m_checking = check;
    // Held by this recorder: a recorder that leaves the screen cancels it,
    // so a late expiry never acts on a closed page.
    m_checkTimeout = platform::schedule(*m_services.mainQueue, checkSeconds,
                                        [alive = std::weak_ptr<HotkeyRecorderModel *>(m_alive), check] {
                                            if (alive.lock())
                                                check->timedOut();
                                        });
    m_changed.emit();
}

void HotkeyRecorderModel::endCheck()
{
    // Lets go of the check without changing its state; startListening() and cancelCheck() reset it
    // themselves.
    m_checkTimeout.reset();
    m_checking = nullptr;
}

HotkeyRecorderModel::Status HotkeyRecorderModel::status() const
{
    // The first that applies wins: a refusal, then a check result that has text, then the setup's
    // hint. A check state without text falls through to the hint.
    if (m_rejection)
        return {m_rejection->spokenReason(), true};
    if (m_checkState != core::HotkeyArrivalState::Idle && m_spec.arrivalCheck) {
        if (const std::optional<QString> result = m_spec.arrivalCheck->spokenResult())
            return {*result, m_checkState == core::HotkeyArrivalState::DidNotArrive};
    }
    return {m_spec.hint, false};
}

bool HotkeyRecorderModel::showsCheck() const
{
    // Asks for the same two things as beginCheck(), so the control is not offered where a click
    // would do nothing.
    return m_spec.arrivalCheck && m_services.mainQueue && !m_listening;
}

bool HotkeyRecorderModel::showsReset() const
{
    return m_spec.defaultCombination && !(*m_spec.defaultCombination == m_spec.current) && !m_listening;
}

QList<core::HotkeyCombination> HotkeyRecorderModel::suggestions() const
{
    const bool offered = m_rejection
        || (m_checkState == core::HotkeyArrivalState::DidNotArrive && m_spec.arrivalCheck
            && m_spec.arrivalCheck->spokenResult());
    if (!offered)
        return {};
    // After a refusal the alternatives are for the refused chord; after a check that did not
    // arrive they are for the current one, which is the chord that failed.
    const core::HotkeyCombination replacing = m_rejection && m_lastRefused ? *m_lastRefused : m_spec.current;
    return core::HotkeyValidator::suggestions(replacing, m_spec.takenByOthers, suggestionLimit);
}

QString HotkeyRecorderModel::chipText() const
{
    return m_listening ? QStringLiteral("Press the keys you want\u2026") : m_spec.current.displayString();
}

QString HotkeyRecorderModel::chipSpokenLabel() const
{
    // A title of "Shortcut" is spoken as "Listening for a new shortcut".
    if (m_listening)
        return QStringLiteral("Listening for a new ") + m_spec.title.toLower();
    return m_spec.title + QStringLiteral(": ") + m_spec.current.spokenDescription() + QStringLiteral(", click to change");
}

QString HotkeyRecorderModel::checkSpokenLabel() const
{
    return QStringLiteral("Check that ") + m_spec.current.spokenDescription() + QStringLiteral(" reaches Ondrel");
}

QString HotkeyRecorderModel::resetSpokenLabel() const
{
    // Without a default the sentence has no target, but showsReset() is false then.
    const QString target = m_spec.defaultCombination ? m_spec.defaultCombination->spokenDescription() : QString();
    return QStringLiteral("Reset ") + m_spec.title.toLower() + QStringLiteral(" to ") + target;
}

QString HotkeyRecorderModel::suggestionSpokenLabel(const core::HotkeyCombination &suggestion)
{
    return QStringLiteral("Use ") + suggestion.spokenDescription() + QStringLiteral(" instead");
}

QString HotkeyRecorderModel::suggestionsSpokenLabel() const
{
    QStringList spoken;
    for (const core::HotkeyCombination &suggestion : suggestions())
        spoken.append(suggestion.spokenDescription());
    return QStringLiteral("Suggestions: ") + spoken.join(QStringLiteral(", "));
}

} // namespace ferrick::settings
