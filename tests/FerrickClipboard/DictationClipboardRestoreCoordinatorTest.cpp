/*
 * Checks that a dictation which borrows the clipboard for a paste gives the person's content back
 * afterwards, unless something newer was copied. Each dictation runs in three steps: a snapshot of
 * the clipboard is prepared, the delivery writes the dictated text and hands out the saved
 * original, and a delayed decision compares change counts before restoring it. The fixture
 * connects the real reader, snapshot taker and scheduler to a fake pasteboard and a manual queue.
 * Snapshot reads can finish on another thread, so tests settle the queue before relying on them,
 * whereas the restore delay passes only when the queue is advanced.
 */
#include "FerrickClipboard/DictationClipboardRestoreCoordinator.h"

#include "CaptureTestSupport.h"
#include "FerrickClipboard/DictationEchoSuppressing.h"
#include "FerrickClipboard/DictationRestoreLive.h"
#include "FerrickClipboard/GeneralPasteboardContentReader.h"
#include "FerrickClipboard/PasteboardReadGate.h"
#include "Platform/fake/FakePasteboard.h"
#include "Platform/fake/ManualClock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ferrick;
using namespace ferrick::clipboard;
using clipboard::testsupport::FixedAccess;
using clipboard::testsupport::settle;
using clipboard::testsupport::textCopy;

namespace {

class RecordingEchoSuppression final : public DictationEchoSuppressing
{
public:
    // Adds one entry per call, even for a snapshot without text, so an empty list proves that no
    // echo suppression was requested.
    void suppressEcho(const PasteboardSnapshot &snapshot) override { texts.append(snapshot.text.value_or(QString())); }
    QStringList texts;
};

// Reads only the plain text representation and returns a null string if there is none.
QString clipboardText(const platform::FakePasteboard &pasteboard)
{
    for (const auto &rep : pasteboard.content()) {
        if (rep.type == QLatin1String("UTF8_STRING"))
            return QString::fromUtf8(rep.data);
    }
    return {};
}

class DictationClipboardRestoreCoordinatorTest : public ::testing::Test
{
protected:
    // Built on first use and then kept, so a test can prepare the fakes beforehand. The fixed
    // frontmost application is what a snapshot later names as its source.
    DictationClipboardRestoreCoordinator &coordinator()
    {
        if (!m_coordinator) {
            m_coordinator = std::make_unique<DictationClipboardRestoreCoordinator>(
                DictationClipboardRestoreCoordinator::Dependencies{
                    dictationPasteboard, echo, scheduler, taker, access,
                    [] { return FrontmostApplication{QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal")}; },
                    scheduler, queue});
        }
        return *m_coordinator;
    }

    /// prepareSnapshot() run until it decided.
    void prepare(bool keepsInClipboard = false)
    {
        // The callback reports that the decision was made, not that a snapshot exists: it also
        // comes when the content is to be kept or reading is denied.
        bool done = false;
        coordinator().prepareSnapshot(keepsInClipboard, DictationClipboardRestoreCoordinator::snapshotCeiling,
                                      [&done] { done = true; });
        ASSERT_TRUE(settle(queue, [&] { return done; }));
    }

    /// One dictation: snapshot, concealed delivery, restore decision after 0.45 s
    /// that restores when the clipboard did not change since the write.
    DictationClipboardRestoreCoordinator::Delivery deliver(const QString &text)
    {
        prepare();
        auto delivery = coordinator().beginDelivery(text, true);
        if (delivery.original) {
            // Copied into the predicate because the decision runs after this function has
            // returned. If the count was 7 at delivery, a later copy changes it, the comparison
            // fails and the newer content stays.
            const qint64 atDelivery = delivery.changeCountAtDelivery;
            coordinator().scheduleRestoreDecision(*delivery.original, 0.45,
                                                  [atDelivery](qint64 now) { return now == atDelivery; });
        }
        return delivery;
    }

    void destroyCoordinator() { m_coordinator.reset(); }

    platform::FakePasteboard pasteboard;
    platform::ManualClock clock{1'700'000'000};
    platform::ManualMainQueue queue{clock};
    GeneralPasteboardContentReader reader{pasteboard};
    PasteboardReadGate gate;
    LiveDictationPasteboard dictationPasteboard{pasteboard};
    LiveDictationSnapshotTaker taker{reader, gate};
    MainQueueDictationScheduler scheduler{queue};
    FixedAccess access;
    RecordingEchoSuppression echo;

private:
    // Declared last so that it is destroyed first, while the pasteboard, queue and echo recorder
    // it works with still exist.
    std::unique_ptr<DictationClipboardRestoreCoordinator> m_coordinator;
};

TEST_F(DictationClipboardRestoreCoordinatorTest, TheClipboardComesBackAfterThePasteWithoutBeingRecorded)
{
    pasteboard.copy(textCopy(QStringLiteral("person's")));
    const auto delivery = deliver(QStringLiteral("dictated"));
    ASSERT_TRUE(delivery.original);
    EXPECT_EQ(delivery.original->sourceBundleID, QStringLiteral("org.gnome.Terminal"));

    // The dictated text must carry the markers that ask clipboard managers not to record it, next
    // to the text itself.
    QStringList types;
    for (const auto &rep : pasteboard.content())
        types.append(rep.type);
    EXPECT_TRUE(types.contains(QStringLiteral("org.nspasteboard.ConcealedType")));
    EXPECT_TRUE(types.contains(QStringLiteral("org.nspasteboard.TransientType")));
    EXPECT_TRUE(types.contains(QStringLiteral("x-kde-passwordManagerHint")));
    EXPECT_EQ(clipboardText(pasteboard), QStringLiteral("dictated"));

    // Advancing by exactly the delay is enough for the decision to run.
    queue.advance(0.45);
    EXPECT_EQ(clipboardText(pasteboard), QStringLiteral("person's"));
    EXPECT_EQ(echo.texts, QStringList{QStringLiteral("person's")}) << "the echo is armed before the write";
    EXPECT_FALSE(coordinator().hasPendingRestore());
}

TEST_F(DictationClipboardRestoreCoordinatorTest, ACopyAfterTheWriteIsKept)
{
    pasteboard.copy(textCopy(QStringLiteral("person's")));
    deliver(QStringLiteral("dictated"));
    queue.advance(0.2);
    pasteboard.copy(textCopy(QStringLiteral("newer")));
    // 0.2 s and 0.3 s add up to 0.5 s, past the 0.45 s delay, so the decision has run and
    // declined. With nothing written back there is no echo to suppress.
    queue.advance(0.3);
    EXPECT_EQ(clipboardText(pasteboard), QStringLiteral("newer"));
    EXPECT_TRUE(echo.texts.isEmpty());
}

TEST_F(DictationClipboardRestoreCoordinatorTest, NoSnapshotWhenKeptInClipboardOrReadingIsNotAllowed)
{
    pasteboard.copy(textCopy(QStringLiteral("person's")));
    prepare(true);
    EXPECT_FALSE(coordinator().hasPreparedSnapshot());
    // The coordinator already exists from the first prepare(), so the denial must be noticed when
    // the next snapshot is asked for, not at construction.
    access.state = PasteboardAccessState::Denied;
    prepare();
    EXPECT_FALSE(coordinator().beginDelivery(QStringLiteral("x"), true).original);
    // Neither attempt may touch the content: a refusal comes before any type is requested, rather
    // than by dropping what was read.
    EXPECT_TRUE(pasteboard.requestedTypes().isEmpty());
}

TEST_F(DictationClipboardRestoreCoordinatorTest, ASnapshotSlowerThanTheCeilingIsDroppedAndItsLateResultChangesNothing)
{
    pasteboard.copy(textCopy(QStringLiteral("person's")));
    pasteboard.holdReads();
    bool done = false;
    coordinator().prepareSnapshot(false, 3.0, [&done] { done = true; });
    // Without this wait the ceiling could pass before the read had begun, and the test would miss
    // the race it is about.
    pasteboard.waitUntilReadHeld();
    queue.advance(3.0);
    // The caller is released at the ceiling even though there is no snapshot, so a slow clipboard
    // owner cannot hold up the dictation any longer.
    EXPECT_TRUE(done);
    EXPECT_FALSE(coordinator().hasPreparedSnapshot());
    pasteboard.releaseReads();
    // The late read posts its result; the race was decided, so it is ignored.
    ASSERT_TRUE(settle(queue, [&] { return pasteboard.requestedTypes().size() >= 3; }));
    destroyCoordinator(); // joins the snapshot queue
    // Runs whatever the late read left in the queue, now that the coordinator it was meant for is
    // gone.
    queue.runPending();
}

TEST_F(DictationClipboardRestoreCoordinatorTest, OverlappingDictationsRestoreThePersonsContentEvenWhenTheFirstRestoreIsDue)
{
    pasteboard.copy(textCopy(QStringLiteral("person's")));
    deliver(QStringLiteral("first"));
    // The second dictation's snapshot step takes the pending original over …
    prepare();
    EXPECT_FALSE(coordinator().hasPendingRestore());
    EXPECT_TRUE(coordinator().hasPreparedSnapshot());
    // … so the first restore, due before the second delivery, no longer runs.
    queue.advance(1.0);
    EXPECT_EQ(clipboardText(pasteboard), QStringLiteral("first"));
    EXPECT_TRUE(echo.texts.isEmpty());

    auto second = coordinator().beginDelivery(QStringLiteral("second"), true);
    ASSERT_TRUE(second.original);
    // The clipboard held "first" when the second snapshot step ran, so reading it afresh would
    // have saved dictated text as the person's content.
    EXPECT_EQ(second.original->text, QStringLiteral("person's"));
    const qint64 atDelivery = second.changeCountAtDelivery;
    coordinator().scheduleRestoreDecision(*second.original, 0.45, [atDelivery](qint64 n) { return n == atDelivery; });
    queue.advance(0.45);
    EXPECT_EQ(clipboardText(pasteboard), QStringLiteral("person's"));
}

TEST_F(DictationClipboardRestoreCoordinatorTest, ASecondDeliveryWithoutANewSnapshotCarriesThePendingOriginalOver)
{
    pasteboard.copy(textCopy(QStringLiteral("person's")));
    deliver(QStringLiteral("first"));
    // No prepare() comes before this delivery, so the original can only come from the restore
    // still pending. This test schedules no decision for the second delivery, which is why
    // "second" remains on the clipboard afterwards.
    const auto second = coordinator().beginDelivery(QStringLiteral("second"), true);
    ASSERT_TRUE(second.original);
    EXPECT_EQ(second.original->text, QStringLiteral("person's"));
    queue.advance(1.0);
    EXPECT_EQ(clipboardText(pasteboard), QStringLiteral("second")) << "the first restore was cancelled";
}

TEST_F(DictationClipboardRestoreCoordinatorTest, NothingRunsOnceTheCoordinatorIsGone)
{
    pasteboard.copy(textCopy(QStringLiteral("person's")));
    deliver(QStringLiteral("dictated"));
    destroyCoordinator();
    queue.advance(1.0);
    EXPECT_EQ(clipboardText(pasteboard), QStringLiteral("dictated"));
    // The scheduled decision must not linger in the queue either.
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST_F(DictationClipboardRestoreCoordinatorTest, AClipboardTooLargeToSaveWholeIsNotRestored)
{
    PasteboardReadLimits small;
    // Each representation has 8 bytes and would fit alone, but together they make 16, above the
    // limit of 10. The capture is then refused as a whole instead of saving a part that would
    // restore incomplete content. The reader with default limits takes both as two representations
    // of one item.
    small.maxFullCaptureBytes = 10;
    GeneralPasteboardContentReader capped(pasteboard, nullptr, small);
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), QByteArray(8, 'a')}, {QStringLiteral("text/html"), QByteArray(8, 'b')}});
    EXPECT_FALSE(capped.captureFull({}, gate));
    const auto whole = reader.captureFull({}, gate);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->rawItemRepresentations.size(), 1u);
    EXPECT_EQ(whole->rawItemRepresentations[0].size(), 2);
}

} // namespace
