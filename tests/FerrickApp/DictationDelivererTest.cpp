/*
 * Exercises the delivery of a dictated text: it is put on the clipboard, pasted by a keystroke,
 * checked in the target field, and the person's own clipboard is then restored or deliberately
 * not. The deliverer, the restore coordinator and the text check are real, while the focus, keys,
 * clipboard and clock are fakes. `deliver` starts a delivery and uses `settle` to wait for answers
 * from real threads; `queue.advance` then moves through the timed checks and the restore. Tests
 * set `focus.reading` for the field before the paste and `focus.values` for what is read back
 * afterwards.
 */
#include "FerrickApp/dictation/DictationDeliverer.h"

#include "FerrickClipboard/DictationClipboardRestoreCoordinator.h"
#include "FerrickClipboard/DictationEchoSuppressing.h"
#include "FerrickClipboard/DictationRestoreLive.h"
#include "FerrickClipboard/GeneralPasteboardContentReader.h"
#include "FerrickClipboard/PasteboardAccessState.h"
#include "FerrickClipboard/PasteboardReadGate.h"
#include "FerrickClipboard/PasteboardTextCheck.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "FerrickSTT/DictationSettings.h"

#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/FakeFocusedTextAccessibility.h"
#include "Platform/fake/FakePasteKeystrokeTransport.h"
#include "Platform/fake/FakePasteboard.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace ferrick;
using namespace ferrick::app;
using stt::DictationDeliveryOutcome;
using Reason = stt::DictationDeliveryOutcome::Reason;

namespace {

// Grants reading in every test here, so a missing restore cannot be blamed on clipboard access.
class AllowedAccess final : public clipboard::PasteboardAccessProviding
{
public:
    clipboard::PasteboardAccessState currentAccess() const override
    {
        return clipboard::PasteboardAccessState::Reads;
    }
};

class NoEcho final : public clipboard::DictationEchoSuppressing
{
public:
    void suppressEcho(const clipboard::PasteboardSnapshot &) override {}
};

// An editable field that exposes its selection, which allows a paste to be checked. The length
// goes in as the last member, so "First." gives 6.
platform::FocusedTextReading textField(const QString &value)
{
    return {platform::FocusedElementFacts{QStringLiteral("AXTextField"), true,
                                          {QStringLiteral("AXSelectedTextRange")}},
            value, value.size()};
}

class DictationDelivererTest : public ::testing::Test
{
protected:
    // Sets both preferences outright: paste at the cursor, and do not keep the text, which is what
    // makes a restore due. A test that wants otherwise overrides them before its first delivery.
    DictationDelivererTest()
    {
        defaults.setValue(stt::DictationSettings::pastesAtCursorKey(), true);
        defaults.setValue(stt::DictationSettings::keepsInClipboardKey(), false);
    }

    /// Where the status menu is: the edge tab, as on a desktop without a tray.
    StatusMenuPlace menuPlace = StatusMenuPlace::EdgeTab;

    // Built on first use, so that a test can still set its defaults and `ownEditor` beforehand.
    // Later calls return the same object, which is how the last transcript and the joining state
    // carry over between deliveries.
    DictationDeliverer &deliverer()
    {
        if (!m_deliverer) {
            m_settings = std::make_unique<stt::DictationSettings>(defaults);
            m_deliverer = std::make_unique<DictationDeliverer>(DictationDeliverer::Dependencies{
                queue, *m_settings, focus, &keys, &pasteboard, nullptr, &coordinator, &textCheck, {},
                [this] { return clock.now(); },
                [this](const QString &text, double) { notices.append(text); }, ownEditor, QStringLiteral("app.ferrick.Ondrel"),
                [] { return std::optional<QString>(QStringLiteral("pid:42")); }, [this] { return menuPlace; }});
        }
        return *m_deliverer;
    }

    /// Runs the main queue until `condition` holds; the snapshot and the
    /// clipboard check answer from their own threads.
    bool settle(const std::function<bool()> &condition)
    {
        // Real time is used because the waiting is for real threads, which the manual clock does
        // not govern. The limit turns a lost answer into a failed test and not a hang. The loop
        // does not advance the queue, so timed steps are left to the tests.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            queue.runPending();
            std::this_thread::yield();
        }
        return true;
    }

    // Returns as soon as the outcome is reported, which is before the timed checks and the
    // restore; those need `queue.advance`.
    DictationDeliveryOutcome deliver(const QString &text)
    {
        std::optional<DictationDeliveryOutcome> outcome;
        deliverer().deliverTranscript(text, [&](const DictationDeliveryOutcome &o) { outcome = o; });
        EXPECT_TRUE(settle([&] { return outcome.has_value(); }));
        // The fallback keeps a timed-out delivery from reading an empty optional. No test here
        // expects this reason, so it cannot pass for a real result.
        return outcome.value_or(DictationDeliveryOutcome::leftOnClipboard(Reason::NoPasteKey));
    }

    // Takes the first plain UTF-8 entry, and gives an empty string when the clipboard has none.
    QString clipboardText() const
    {
        for (const auto &rep : pasteboard.content()) {
            if (rep.type == QLatin1String("UTF8_STRING"))
                return QString::fromUtf8(rep.data);
        }
        return {};
    }

    // The marker type is what tells a text lent to the clipboard for a paste from an ordinary
    // copy.
    bool clipboardIsConcealed() const
    {
        for (const auto &rep : pasteboard.content()) {
            if (rep.type == QLatin1String("org.nspasteboard.ConcealedType"))
                return true;
        }
        return false;
    }

    // Writes to the clipboard without the deliverer, as another program would, so it counts as the
    // person's own content.
    void personCopies(const QString &text) { pasteboard.copy(clipboard::PasteboardTypeTable::textRepresentations(text)); }

    // Many of these members are built from references to earlier ones, so their order must be kept
    // when one is added.
    platform::CaptureLogSink::Installed log;
    platform::MemoryDefaultsStore defaults;
    platform::FakePasteboard pasteboard;
    platform::ManualClock clock{1'700'000'000};
    platform::ManualMainQueue queue{clock};
    clipboard::GeneralPasteboardContentReader reader{pasteboard};
    clipboard::PasteboardReadGate gate;
    clipboard::LiveDictationPasteboard dictationPasteboard{pasteboard};
    clipboard::LiveDictationSnapshotTaker taker{reader, gate};
    clipboard::MainQueueDictationScheduler scheduler{queue};
    AllowedAccess access;
    NoEcho echo;
    clipboard::DictationClipboardRestoreCoordinator coordinator{clipboard::DictationClipboardRestoreCoordinator::Dependencies{
        dictationPasteboard, echo, scheduler, taker, access, [] { return clipboard::FrontmostApplication{}; },
        scheduler, queue}};
    clipboard::PasteboardTextCheck textCheck{pasteboard, access, gate, scheduler, queue};
    platform::FakeFocusedTextAccessibility focus;
    platform::FakePasteKeystrokeTransport keys;
    DictationDeliverer::OwnEditor ownEditor;
    QStringList notices;

private:
    // The deliverer is given a reference to the settings, so they are declared first and destroyed
    // after it.
    std::unique_ptr<stt::DictationSettings> m_settings;
    std::unique_ptr<DictationDeliverer> m_deliverer;
};

} // namespace

TEST_F(DictationDelivererTest, AConfirmedPasteGivesThePersonTheirClipboardBack)
{
    personCopies(QStringLiteral("mine"));
    focus.reading = textField(QString());
    // What the field shows once the paste has landed. It contains the dictated text, so the check
    // confirms the paste.
    focus.values = {QStringLiteral("hello world")};

    EXPECT_EQ(deliver(QStringLiteral("hello world")), DictationDeliveryOutcome::pastedAtCursor());
    EXPECT_EQ(keys.posted.size(), 1u);
    EXPECT_EQ(clipboardText(), QStringLiteral("hello world"));
    EXPECT_TRUE(clipboardIsConcealed());

    queue.advance(0.15);
    EXPECT_EQ(focus.valueReads, 1);
    EXPECT_EQ(keys.returnsPosted, 0) << "Return is off by default";
    // At 1.15 s in all the dictated text is still there; the restore has happened by 1.65 s.
    queue.advance(1.0);
    EXPECT_EQ(clipboardText(), QStringLiteral("hello world")) << "the restore waits for the last check's answer";
    queue.advance(0.5);
    EXPECT_EQ(clipboardText(), QStringLiteral("mine"));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(DictationDelivererTest, AnUncheckablePasteIsRestoredButTheTextStaysRecoverable)
{
    defaults.setValue(stt::DictationSettings::pressesReturnAfterPasteKey(), true);
    personCopies(QStringLiteral("mine"));
    // An application that exposes nothing: the focus is unknown and its value unreadable.
    EXPECT_EQ(deliver(QStringLiteral("lost words")), DictationDeliveryOutcome::pastedAtCursor());
    // Return is held back while the paste may still be confirmed: nothing at 0.35 s, then one
    // press by 1.0 s along with the notice.
    queue.advance(0.35);
    EXPECT_EQ(keys.returnsPosted, 0);
    queue.advance(0.65);
    EXPECT_EQ(keys.returnsPosted, 1) << "an unverifiable paste still gets its Return";
    // Without a tray the notice sends the person to the hub's surface.
    EXPECT_EQ(notices, QStringList{QStringLiteral("Unconfirmed \u2014 right-click the edge tab")});
    queue.advance(1.0);
    EXPECT_EQ(clipboardText(), QStringLiteral("mine"));

    // The restore has taken the text off the clipboard, but the deliverer keeps its own copy,
    // which can be asked for again.
    EXPECT_EQ(deliverer().lastTranscript(), QStringLiteral("lost words"));
    EXPECT_TRUE(deliverer().copyLastTranscript());
    EXPECT_EQ(clipboardText(), QStringLiteral("lost words"));
    EXPECT_FALSE(clipboardIsConcealed()) << "a copy the person asked for is an ordinary copy";
}

TEST_F(DictationDelivererTest, AFailedPasteKeepsTheTextOnTheClipboardAndSaysSo)
{
    defaults.setValue(stt::DictationSettings::pressesReturnAfterPasteKey(), true);
    personCopies(QStringLiteral("mine"));
    // The field can be read and holds "abc", and no later value is set that contains "First.".
    // Unlike an unreadable field, this counts as a failed paste.
    focus.reading = textField(QStringLiteral("abc"));

    deliver(QStringLiteral("First."));
    queue.advance(1.0);
    // The notice depends on the clipboard check, which answers from its own thread, so advancing
    // the queue alone is not enough.
    ASSERT_TRUE(settle([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Text wasn't inserted \u2014 press Ctrl+V to paste it yourself")});
    EXPECT_EQ(keys.returnsPosted, 0);
    EXPECT_FALSE(deliverer().joinSpacer().lastInsertion()) << "the line is forgotten";
    // Now 2.0 s have passed, by which time the unconfirmed paste in the test before had been
    // restored.
    queue.advance(1.0);
    EXPECT_EQ(clipboardText(), QStringLiteral("First.")) << "no restore after a failed paste";
}

TEST_F(DictationDelivererTest, NothingIsPastedWhereTheFocusTakesNoText)
{
    personCopies(QStringLiteral("mine"));
    // A button that accepts no text. The text is then left for the person to paste, so there is no
    // keystroke, no reading back and no restore even after 3 s.
    focus.reading.element = platform::FocusedElementFacts{QStringLiteral("AXButton"), false, {}};
    EXPECT_EQ(deliver(QStringLiteral("words")), DictationDeliveryOutcome::leftOnClipboard(Reason::NowhereToPaste));
    EXPECT_TRUE(keys.posted.empty());
    queue.advance(3.0);
    EXPECT_EQ(clipboardText(), QStringLiteral("words"));
    EXPECT_EQ(focus.valueReads, 0);
}

TEST_F(DictationDelivererTest, KeptInClipboardIsAPlainCopyWithoutRestore)
{
    defaults.setValue(stt::DictationSettings::keepsInClipboardKey(), true);
    personCopies(QStringLiteral("mine"));
    focus.reading = textField(QString());
    focus.values = {QStringLiteral("kept")};
    EXPECT_EQ(deliver(QStringLiteral("kept")), DictationDeliveryOutcome::pastedAtCursor());
    EXPECT_FALSE(clipboardIsConcealed());
    // Checked straight after the delivery: a restore is not even scheduled, so the later clipboard
    // check does not rest on timing alone.
    EXPECT_FALSE(coordinator.hasPendingRestore());
    queue.advance(3.0);
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(DictationDelivererTest, ACopyMadeAfterThePasteIsNotOverwritten)
{
    personCopies(QStringLiteral("mine"));
    focus.reading = textField(QString());
    focus.values = {QStringLiteral("said")};
    deliver(QStringLiteral("said"));
    queue.advance(0.5);
    // This copy falls between the paste and the restore. The restore must notice that the
    // clipboard has changed hands and leave "newer" in place.
    personCopies(QStringLiteral("newer"));
    queue.advance(2.0);
    EXPECT_EQ(clipboardText(), QStringLiteral("newer"));
}

TEST_F(DictationDelivererTest, ASecondPieceIntoTheSameFieldGetsAJoiningSpace)
{
    focus.reading = textField(QStringLiteral("First."));
    focus.values = {QStringLiteral("First.Second")};
    deliver(QStringLiteral("First."));
    queue.advance(2.0);
    clock.advance(10);
    focus.values = {QStringLiteral("First. Second")};
    deliver(QStringLiteral("Second"));
    // The space is part of what is put on the clipboard, so one paste inserts both. Without it the
    // field would read "First.Second".
    EXPECT_EQ(clipboardText(), QStringLiteral(" Second"));
}

TEST_F(DictationDelivererTest, NothingIsWrittenBeforeTheFocusAnswers)
{
    personCopies(QStringLiteral("mine"));
    focus.answersAtOnce = false;
    bool delivered = false;
    deliverer().deliverTranscript(QStringLiteral("later"), [&](const DictationDeliveryOutcome &) { delivered = true; });
    // The snapshot of the person's clipboard may be taken while the focus is still unknown; only
    // the writing has to wait.
    ASSERT_TRUE(settle([&] { return coordinator.hasPreparedSnapshot(); }));
    // Gives queued work a chance to run, so that the next two checks would catch a write made too
    // early.
    queue.runPending();
    EXPECT_FALSE(delivered);
    EXPECT_EQ(clipboardText(), QStringLiteral("mine"));
    // The delivery finishes inside this call, as the checks below follow without running the
    // queue.
    focus.releaseFocus();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(clipboardText(), QStringLiteral("later"));
}

TEST_F(DictationDelivererTest, OndrelsOwnEditorPastesItselfWithoutKeysOrChecks)
{
    defaults.setValue(stt::DictationSettings::pressesReturnAfterPasteKey(), true);
    personCopies(QStringLiteral("mine"));
    QStringList inserted;
    // The three functions say that the editor has the focus, insert the text, and describe what
    // stands beside the caret. They must be set before the first call that builds the deliverer.
    ownEditor = {[] { return true; },
                 [&](const QString &text) {
                     inserted.append(text);
                     return true;
                 },
                 [] { return stt::CaretNeighbor::fieldStart(); }};
    EXPECT_EQ(deliver(QStringLiteral("note")), DictationDeliveryOutcome::pastedAtCursor());
    EXPECT_EQ(inserted, QStringList{QStringLiteral("note")}) << "the text itself, not the clipboard read back";
    EXPECT_TRUE(keys.posted.empty());
    EXPECT_EQ(keys.returnsPosted, 1) << "Return follows at once";
    EXPECT_EQ(focus.focusReads, 0);
    // With no paste to confirm, the clipboard is back after 0.45 s, well before the 1.65 s allowed
    // for a checked paste.
    queue.advance(0.45);
    EXPECT_EQ(clipboardText(), QStringLiteral("mine"));
    EXPECT_EQ(focus.valueReads, 0);
}
