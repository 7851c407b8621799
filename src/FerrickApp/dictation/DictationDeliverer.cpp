/*
 * Brings a dictated text to the clipboard and, when the plan allows, into the focused field,
 * through the application's own editor or a posted paste key. deliverTranscript() first gathers a
 * clipboard snapshot and a reading of the focus, then lets the spacer call deliver() with the text
 * to write. A posted paste is followed by timed checks sharing one tracker, whose verdict governs
 * Return, the notices and whether the earlier clipboard comes back. Callbacks that need the
 * deliverer reach it through a weak pointer to `m_self` and give up once it is gone.
 */
#include "FerrickApp/dictation/DictationDeliverer.h"

#include "FerrickClipboard/ClipboardCaptureService.h"
#include "FerrickClipboard/ClipboardLogger.h"
#include "FerrickClipboard/DictationClipboardRestoreCoordinator.h"
#include "FerrickClipboard/PasteboardTextCheck.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "FerrickSTT/DictationClipboardRestorePolicy.h"
#include "FerrickSTT/DictationRecipient.h"
#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/FocusedTextClassifier.h"
#include "FerrickSTT/PasteFailureCard.h"
#include "FerrickSTT/PasteVerification.h"
#include "FerrickSTT/PasteVerificationRestoreTiming.h"
#include "FerrickSTT/PasteVerificationTracker.h"
#include "FerrickSTT/ReturnAfterPastePolicy.h"

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/Pasteboard.h"
#include "Platform/PasteKeystrokeTransport.h"

namespace ferrick::app {

using namespace stt;

// Shared by the checks of one paste. `before` is the field's value ahead of the paste, empty when
// it could not be read, and `decided` makes the checks act on a verdict once.
struct DictationDeliverer::Verification {
    QString text;
    std::optional<QString> before;
    std::shared_ptr<PasteVerificationTracker> tracker;
    bool decided = false;
};

QString DictationDeliverer::unverifiedNotice(StatusMenuPlace place)
{
    // Short enough for the compact hub's line.
    return QStringLiteral("Unconfirmed \u2014 ") + statusMenuDirections(place);
}

// `m_self` holds a pointer to this object, and callbacks keep weak references to it. Locking one
// keeps that pointer's storage alive, not the deliverer, so callbacks must run on the thread that
// destroys the deliverer.
DictationDeliverer::DictationDeliverer(Dependencies dependencies)
    : m_deps(std::move(dependencies))
    , m_self(std::make_shared<DictationDeliverer *>(this))
{
}

DictationDeliverer::~DictationDeliverer() = default;

// `done` can run before this returns, when nothing has to be waited for or the answers come at
// once. It is not called if the deliverer is destroyed while answers are outstanding.
void DictationDeliverer::deliverTranscript(const QString &text,
                                           std::function<void(const DictationDeliveryOutcome &)> done)
{
    const DictationDelivery delivery = m_deps.settings.delivery();
    // Used only to decide whether a focus reading is needed; the keyboard may have moved by the
    // time the answers are in, so `proceed` asks again.
    const bool ownEditorHolds = m_deps.ownEditor.holdsKeyboard && m_deps.ownEditor.holdsKeyboard();
    // Counts down the answers still awaited. The last one moves `proceed` out before calling it,
    // so it runs once and its captures are released afterwards.
    struct Gathering {
        int outstanding = 0;
        platform::FocusedTextReading reading;
        std::function<void()> proceed;
        void answered()
        {
            if (--outstanding == 0 && proceed)
                std::exchange(proceed, {})();
        }
    };
    auto gathering = std::make_shared<Gathering>();
    std::weak_ptr<DictationDeliverer *> weak = m_self;
    // Run only from the gathering's own answered(), so a plain pointer to it
    // suffices (a shared one would keep the two alive through each other).
    gathering->proceed = [weak, gathering = gathering.get(), text, delivery, done = std::move(done)] {
        const auto self = weak.lock();
        if (!self)
            return;
        DictationDeliverer &deliverer = **self;
        const Dependencies &deps = deliverer.m_deps;
        const bool ownHolds = deps.ownEditor.holdsKeyboard && deps.ownEditor.holdsKeyboard();
        const std::optional<QString> app = DictationRecipient::bundleID(
            ownHolds, deps.ownBundleID.isEmpty() ? std::nullopt : std::optional<QString>(deps.ownBundleID),
            deps.frontmostBundleID ? deps.frontmostBundleID() : std::nullopt);
        const platform::FocusedTextReading reading = gathering->reading;
        // The own editor's caret wins over the reading, which was skipped if that editor already
        // held the keyboard at the start. If it offers no caret function, the empty reading yields
        // an unknown neighbour.
        const auto caret = [&deliverer, &reading, ownHolds] {
            if (ownHolds && deliverer.m_deps.ownEditor.caret)
                return deliverer.m_deps.ownEditor.caret();
            return deliverer.caretFrom(reading);
        };
        // The spacer passes deliver() the string to use as `full`; that string, not `text`, is
        // what gets written, verified and remembered. Without a clock the time is given as 0.
        const DictationDeliveryOutcome outcome = deliverer.m_spacer.deliver(
            text, deps.now ? deps.now() : 0, app, delivery.pastesAtCursor, deps.settings.pressesReturnAfterPaste(),
            caret, [&deliverer, &delivery, &reading](const QString &full) {
                return deliverer.deliver(full, delivery, reading);
            });
        if (done)
            done(outcome);
    };
    // The count starts at 1 on behalf of this function, so an immediate answer cannot trigger
    // delivery too early. With both requests: 1, then 2 for the snapshot, back to 1 if it answers
    // at once, 2 for the focus reading, 1 after the closing answered(), and 0 when the reading
    // arrives.
    gathering->outstanding = 1;
    if (m_deps.restore) {
        ++gathering->outstanding;
        m_deps.restore->prepareSnapshot(delivery.keepsInClipboard,
                                        clipboard::DictationClipboardRestoreCoordinator::snapshotCeiling,
                                        [gathering] { gathering->answered(); });
    }
    // When this is skipped the reading stays empty, and deliver() treats the focus as Unknown
    // unless told otherwise by its element.
    if (delivery.pastesAtCursor && !ownEditorHolds) {
        ++gathering->outstanding;
        m_deps.focus.readFocused(focusReadSeconds, [gathering](platform::FocusedTextReading reading) {
            gathering->reading = std::move(reading);
            gathering->answered();
        });
    }
    // Gives back the initial count; if the other answers are already in, delivery happens right
    // here.
    gathering->answered();
}

// The order of the steps matters: the text has to be on the clipboard before the paste key is
// posted, since the receiving application pastes whatever it finds there.
DictationDeliveryOutcome DictationDeliverer::deliver(const QString &text, const DictationDelivery &delivery,
                                                     const platform::FocusedTextReading &reading)
{
    // 1. The clipboard.
    bool restoreOffered = false;
    // Stays empty unless the coordinator did the writing, which in turn rules out a restore
    // further down.
    std::optional<clipboard::DictationClipboardRestoreCoordinator::Delivery> written;
    if (delivery.keepsInClipboard) {
        writePlain(text);
    } else {
        // The suppression is registered ahead of the write, so the capture service knows the text
        // before the change can be observed. Text meant to stay in the clipboard takes the other
        // branch and is not suppressed.
        if (m_deps.capture)
            m_deps.capture->suppressOnce(text);
        else
            clipboard::ClipboardLogger::sync().error(QStringLiteral(
                "captureService nil \u2014 echo suppression skipped; dictated text will appear in clipboard history"));
        if (m_deps.restore) {
            written = m_deps.restore->beginDelivery(text, true);
            restoreOffered = true;
        } else {
            writePlain(text);
        }
    }
    const bool originalArrived = written && written->original.has_value();

    // 2. What is focused, whether keystrokes may be posted, the paste key.
    const FocusedTextTarget focus =
        reading.element ? FocusedTextClassifier::classify(reading.element->role, reading.element->valueIsSettable,
                                                          FocusedTextClassifier::bearsText(reading.element->attributes))
                        : FocusedTextTarget::Unknown;
    // A supplied `canPostKeystrokes` takes precedence over the transport's own answer; with
    // neither, posting counts as impossible.
    const bool canPost = m_deps.canPostKeystrokes ? m_deps.canPostKeystrokes()
                                                  : (m_deps.keystrokes && m_deps.keystrokes->canPost());
    const std::optional<quint32> key = m_deps.keystrokes ? m_deps.keystrokes->resolvePasteKey() : std::nullopt;
    // The plan accepts the own editor in place of a paste key, because inserting text directly
    // needs no keystroke.
    const bool ownHolds = m_deps.ownEditor.holdsKeyboard && m_deps.ownEditor.holdsKeyboard();

    // 3. The plan.
    const DictationDeliveryOutcome outcome = delivery.plan(focus, canPost, key.has_value() || ownHolds);

    // 4. The paste.
    QString method = QStringLiteral("none");
    // Stays null when nothing was pasted or the own editor took the text. The restore step reads
    // null as having no checks to wait for.
    std::shared_ptr<PasteVerificationTracker> tracker;
    if (outcome.isPastedAtCursor()) {
        method = QStringLiteral("postedKeystroke");
        // An editor that refuses the text by returning false sends the delivery down the keystroke
        // path below.
        if (ownHolds && m_deps.ownEditor.insert && m_deps.ownEditor.insert(text)) {
            method = QStringLiteral("ownEditor");
            // The editor has confirmed the insertion, so Return can follow immediately. After a
            // posted paste it has to wait for the verdict in runCheck(), or it could arrive before
            // the text.
            if (m_deps.settings.pressesReturnAfterPaste())
                pressReturn();
        } else {
            // Sized by the same list that verifyPasteLanded() schedules from, so the tracker
            // expects as many checks as will be posted.
            tracker = std::make_shared<PasteVerificationTracker>(int(PasteVerification::checkDelaysSeconds().size()));
            // The key can be absent here, when the own editor satisfied the plan but then refused
            // the text.
            if (key)
                m_deps.keystrokes->postPaste(*key);
            verifyPasteLanded(text, reading.value, tracker);
        }
    }

    // 5. The log.
    clipboard::ClipboardLogger::sync().info(QStringLiteral("dictation delivery: focus=%1 accessibility=%2 \u2192 %3 via %4")
                                                .arg(description(focus), canPost ? QStringLiteral("true")
                                                                                 : QStringLiteral("false"),
                                                     outcome.description(), method));

    // 6. The restore decision, after the checks have settled.
    if (m_deps.restore && written && written->original) {
        const double delay = PasteVerificationRestoreTiming::restoreDelaySeconds(
            tracker != nullptr, defaultRestoreDelaySeconds, PasteVerification::checkDelaysSeconds(),
            restoreMarginSeconds);
        // The predicate runs after this call has returned, so it captures by value. The tracker is
        // shared instead, which lets the predicate see what the checks recorded meanwhile. The
        // change counts at delivery and now go to the policy, so that it can tell whether the
        // clipboard has changed since.
        m_deps.restore->scheduleRestoreDecision(
            *written->original, delay,
            [tracker, keeps = delivery.keepsInClipboard, outcome,
             atDelivery = written->changeCountAtDelivery](qint64 changeCountNow) {
                return (!tracker || tracker->allowsClipboardRestore())
                       && DictationClipboardRestorePolicy::shouldRestore(outcome, keeps, atDelivery, changeCountNow);
            });
    }

    // 7. A restore that was offered without the person's clipboard saved.
    if (const auto notice = outcome.lostRestoreNotice(restoreOffered, originalArrived); notice && m_deps.flash)
        m_deps.flash(*notice, noticeSeconds);
    // Remembered whatever the outcome, so copyLastTranscript() can bring the text back even after
    // the earlier clipboard was restored.
    m_lastTranscript = text;
    return outcome;
}

void DictationDeliverer::verifyPasteLanded(const QString &text, std::optional<QString> before,
                                           std::shared_ptr<PasteVerificationTracker> tracker)
{
    auto verification = std::make_shared<Verification>(Verification{text, std::move(before), std::move(tracker)});
    std::weak_ptr<DictationDeliverer *> weak = m_self;
    // All checks are posted up front rather than chained, so a slow answer to one does not
    // postpone the next. Those due after a verdict still run.
    for (const double delay : PasteVerification::checkDelaysSeconds()) {
        m_deps.mainQueue.postAfter(delay, [weak, verification] {
            if (const auto self = weak.lock())
                (*self)->runCheck(verification);
        });
    }
}

void DictationDeliverer::runCheck(const std::shared_ptr<Verification> &verification)
{
    std::weak_ptr<DictationDeliverer *> weak = m_self;
    // An empty `after` means the value could not be read, which is different from a field that was
    // read and lacks the text.
    m_deps.focus.readValue(focusReadSeconds, [weak, verification](std::optional<QString> after) {
        const auto self = weak.lock();
        if (!self)
            return;
        DictationDeliverer &deliverer = **self;
        PasteVerificationTracker &tracker = *verification->tracker;
        // Recorded before the `decided` test, so late answers still reach the tracker that the
        // restore predicate consults.
        tracker.recordCheck(PasteVerification::confirmed(verification->text, verification->before, after),
                            after.has_value());
        if (verification->decided || tracker.state() == PasteVerificationState::Pending)
            return;
        // The first settled verdict decides Return, the failure and the notice,
        // once; a late answer cannot undo it.
        verification->decided = true;
        const PasteVerificationState state = tracker.state();
        clipboard::ClipboardLogger::sync().info(
            QStringLiteral("dictation paste %1 after %2 checks")
                .arg(state == PasteVerificationState::Confirmed ? QStringLiteral("confirmed")
                     : state == PasteVerificationState::Failed  ? QStringLiteral("failed")
                                                                : QStringLiteral("unverifiable"))
                .arg(tracker.checksRun()));
        // The setting is read again here, so a change made since the paste counts. The outcome is
        // fixed because checks are scheduled only for deliveries planned as pasted at the cursor.
        if (ReturnAfterPastePolicy::shouldPressReturn(deliverer.m_deps.settings.pressesReturnAfterPaste(),
                                                      DictationDeliveryOutcome::pastedAtCursor(), state))
            deliverer.pressReturn();
        // A confirmed paste shows no notice. For an unverifiable one, the directions assume the
        // tray when no place is supplied.
        if (state == PasteVerificationState::Failed)
            deliverer.pasteFailed(verification->text);
        else if (state == PasteVerificationState::Unverifiable && deliverer.m_deps.flash)
            deliverer.m_deps.flash(unverifiedNotice(deliverer.m_deps.statusMenuPlace ? deliverer.m_deps.statusMenuPlace()
                                                                                      : StatusMenuPlace::Tray),
                                   noticeSeconds);
    });
}

void DictationDeliverer::pasteFailed(const QString &text)
{
    // Done before the early return: the text did not land, so the spacer must not space the next
    // dictation as if it followed this one, whether or not a notice can be shown.
    m_spacer.forgetLine();
    if (!m_deps.flash)
        return;
    // Without a text check it is unknown whether the clipboard still holds the text, and the
    // message is built from that empty answer.
    if (!m_deps.textCheck) {
        m_deps.flash(PasteFailureCard::message(std::nullopt), noticeSeconds);
        return;
    }
    std::weak_ptr<DictationDeliverer *> weak = m_self;
    // The check answers later, so the deliverer is looked up again. `flash` was tested above and
    // is called without a second test.
    m_deps.textCheck->holds(text, clipboard::PasteboardTextCheck::dictationCeiling,
                            [weak](std::optional<bool> holds) {
                                if (const auto self = weak.lock())
                                    (*self)->m_deps.flash(PasteFailureCard::message(holds), noticeSeconds);
                            });
}

void DictationDeliverer::pressReturn()
{
    // Without a transport this does nothing, and the caller is not told.
    if (m_deps.keystrokes)
        m_deps.keystrokes->postReturn();
}

// Returns false when there is no pasteboard. deliver() ignores the result, while
// copyLastTranscript() passes it on to its caller.
bool DictationDeliverer::writePlain(const QString &text)
{
    if (!m_deps.pasteboard)
        return false;
    m_deps.pasteboard->write(clipboard::PasteboardTypeTable::textRepresentations(text));
    return true;
}

// False means either that nothing has been delivered yet or that there is no pasteboard. Unlike
// deliver(), it registers no suppression with the capture service.
bool DictationDeliverer::copyLastTranscript()
{
    return m_lastTranscript && writePlain(*m_lastTranscript);
}

CaretNeighbor DictationDeliverer::caretFrom(const platform::FocusedTextReading &reading) const
{
    // Without an element there is no text to look at. Otherwise the caret is an offset in UTF-16
    // units, as QString counts them: after one letter and one emoji outside the basic plane it is
    // 3, not 2.
    if (!reading.element)
        return CaretNeighbor::unknown();
    return CaretNeighbor::resolve(reading.value, reading.caretUtf16);
}

} // namespace ferrick::app
