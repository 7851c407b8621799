/*
 * Drives kept dictation recordings through retry, saving, discarding and sweeping, with a real
 * spool writing into a temporary folder. The fixture supplies the transcriber, the note store and
 * the flash callback as lambdas that record what they were given and hold the answers back until a
 * test releases them. A retry therefore runs in visible steps: recognizeAgain asks for text,
 * pendingDone delivers it, the save callback accepts or refuses it, and only then may the audio
 * go. Time comes from a manual clock shared by the spool and the queue, so a day can pass within
 * one call.
 */
#include "FerrickSTT/RecordingSpool.h"
#include "FerrickSTT/RecoveredRecordings.h"

#include <utility>
#include "FerrickSTT/WavHeader.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace ferrick::stt;
using ferrick::platform::ManualClock;
using ferrick::platform::ManualMainQueue;

namespace {

class RecoveredRecordingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The spool reads the time through the fixture's clock, so advancing the queue also ages
        // the files as the spool sees them.
        spool = std::make_shared<RecordingSpool>(dir.path(), [this] { return clock.now(); },
                                                 std::make_shared<ferrick::platform::PosixExtendedAttributes>());
        model = std::make_unique<RecoveredRecordings>(
            spool, queue,
            [this](const QString &path, std::function<void(RecoveredRecordings::TranscribeResult)> done) {
                asked << path;
                // Holding the callback keeps the retry open, which lets a test try a second retry
                // or a discard in the meantime.
                pendingDone = std::move(done);
            },
            [this](const QString &text, const RecoveredRecording &, std::function<void(bool)> done) {
                // Noted before the answer is given, so a refused save counts in saved as well.
                saved << text;
                if (answersLater)
                    pendingSave = std::move(done);
                else
                    done(saveAnswer);
            },
            [this](const QString &text) { flashes << text; });
    }

    // Puts one finished recording into the spool and returns its id; the model is not told. For an
    // incomplete one, the hook fails the write numbered 0 and ten extra samples go in ahead of the
    // frames, which makes a later retry end with the partial notice. The hook is cleared at the
    // end so that the next recording is written normally.
    QUuid keep(int frames, bool incomplete = false)
    {
        if (incomplete)
            spool->setWriteFailureForTesting([](std::int64_t i) { return i == 0; });
        auto r = spool->begin();
        if (incomplete)
            r->append(std::vector<float>(10, 0.1f));
        r->append(std::vector<float>(std::size_t(frames), 0.1f));
        r->finish(SpoolDisposition::Keep);
        spool->setWriteFailureForTesting({});
        return r->id();
    }

    QTemporaryDir dir;
    ManualClock clock{double(::time(nullptr))}; // spool files carry the real time
    // Built from clock, so it must stay declared after it: members are initialised in declaration
    // order.
    ManualMainQueue queue{clock};
    std::shared_ptr<RecordingSpool> spool;
    std::unique_ptr<RecoveredRecordings> model;
    QStringList asked, saved, flashes;
    std::function<void(RecoveredRecordings::TranscribeResult)> pendingDone;
    // The answer given inside the save call itself, used only while answersLater is false.
    bool saveAnswer = true;
    /// The note's store answers only when the test says so (notes.db held).
    bool answersLater = false;
    std::function<void(bool)> pendingSave;
};

} // namespace

TEST_F(RecoveredRecordingsTest, ASuccessfulRetrySavesAndRemovesTheAudio)
{
    const QUuid id = keep(16000, true);
    model->recognizeAgain(id);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(model->recognizing.value(), id);
    model->recognizeAgain(id); // one at a time
    model->discard(id);        // the recording under retry stays
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(QFile::exists(asked[0]));
    // The save is answered inside this call, so the notice, the removed file and the emptied list
    // can be checked straight away without running the queue.
    pendingDone(QStringLiteral("hello"));
    EXPECT_EQ(saved, QStringList{"hello"});
    EXPECT_EQ(flashes, QStringList{RecoveredRecordings::recognizedPartialNotice});
    EXPECT_FALSE(QFile::exists(asked[0]));
    EXPECT_TRUE(model->items.value().isEmpty());
    EXPECT_EQ(model->recognizing.value(), std::nullopt);
}

// The note of a retry is stored away from the main thread: until its store
// answers, the retry goes on (no second one, no discard) and the audio stays;
// it goes only once the note is stored, and stays when it was refused.
TEST_F(RecoveredRecordingsTest, TheAudioWaitsForTheNotesStoreToAnswer)
{
    answersLater = true;
    const QUuid id = keep(16000);
    model->recognizeAgain(id);
    pendingDone(QStringLiteral("hello"));
    ASSERT_TRUE(pendingSave);
    EXPECT_EQ(model->recognizing.value(), id);
    model->discard(id);
    model->recognizeAgain(id);
    EXPECT_EQ(asked.size(), 1);
    ASSERT_EQ(model->items.value().size(), 1);
    EXPECT_TRUE(QFile::exists(model->items.value()[0].path));
    EXPECT_TRUE(flashes.isEmpty());

    // std::exchange empties the member before the held callback runs, so the same answer cannot be
    // given twice and the next retry has to fill it again.
    std::exchange(pendingSave, nullptr)(false);
    EXPECT_EQ(model->failures.value().value(id), RecoveredRecordings::notSavedMessage);
    EXPECT_EQ(flashes.last(), RecoveredRecordings::notSavedNotice);
    EXPECT_EQ(model->recognizing.value(), std::nullopt);
    ASSERT_EQ(model->items.value().size(), 1);

    // A refusal ends the retry but leaves the recording listed, so the same id can be tried again.
    model->recognizeAgain(id);
    pendingDone(QStringLiteral("hello"));
    // The path is read before the store accepts, because afterwards the list is empty and has no
    // element 0.
    const QString path = model->items.value()[0].path;
    std::exchange(pendingSave, nullptr)(true);
    EXPECT_EQ(flashes.last(), RecoveredRecordings::recognizedNotice);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(model->items.value().isEmpty());
}

TEST_F(RecoveredRecordingsTest, FailedOrUnsavedRetriesKeepTheAudio)
{
    const QUuid id = keep(16000);
    model->recognizeAgain(id);
    pendingDone(RecoveredRecordings::Failure{"engine broke"});
    EXPECT_EQ(model->failures.value().value(id), "engine broke");
    EXPECT_EQ(flashes.last(), RecoveredRecordings::notRecognizedNotice);

    saveAnswer = false;
    model->recognizeAgain(id);
    // The text reaches the save callback and is refused there, which makes this the one entry in
    // saved that the count below expects.
    pendingDone(QStringLiteral("words"));
    EXPECT_EQ(model->failures.value().value(id), RecoveredRecordings::notSavedMessage);
    EXPECT_EQ(flashes.last(), RecoveredRecordings::notSavedNotice);

    model->recognizeAgain(id);
    pendingDone(QStringLiteral("  \n"));
    EXPECT_EQ(flashes.last(), RecoveredRecordings::nothingRecognizedNotice);
    EXPECT_EQ(saved.size(), 1); // blank text is never saved
    ASSERT_EQ(model->items.value().size(), 1);
    EXPECT_TRUE(QFile::exists(model->items.value()[0].path));

    // Discarding also drops the failure message stored under that id.
    model->discard(id);
    EXPECT_TRUE(model->items.value().isEmpty());
    EXPECT_TRUE(model->failures.value().isEmpty());
}

TEST_F(RecoveredRecordingsTest, NoticesAndSweeping)
{
    EXPECT_EQ(model->noticeAfterFailedDictation(std::nullopt), "Dictation failed");
    // Having an id is not enough for the kept notice: 4000 frames still give the plain message,
    // while 16000 frames give keptNotice.
    const QUuid shortOne = keep(4000);
    EXPECT_EQ(model->noticeAfterFailedDictation(shortOne), "Dictation failed");
    const QUuid kept = keep(16000);
    EXPECT_EQ(model->noticeAfterFailedDictation(kept), RecoveredRecordings::keptNotice);

    model->recognizeAgain(QUuid::createUuid()); // not listed: only refreshes
    EXPECT_TRUE(asked.isEmpty());

    model->discard(kept);
    model->startSweeping(86400);
    // A day that goes on while the computer sleeps: a machine suspended every
    // night still sweeps.
    EXPECT_EQ(queue.pendingCountingSleepCount(), 1);
    // Written behind the model's back: the list stays empty until the sweep refreshes it.
    keep(16000);
    EXPECT_TRUE(model->items.value().isEmpty());
    // One full interval passes, so the sweep runs once and schedules the next. The recording is
    // now a day old, well inside the 7 days, so the sweep lists it instead of deleting it.
    queue.advance(86400);
    EXPECT_EQ(model->items.value().size(), 1);
    EXPECT_EQ(queue.pendingCountingSleepCount(), 1) << "the next day's sweep counts sleep too";
    // An interval of 0 cancels the scheduled sweep and sets no new one.
    model->startSweeping(0);
    EXPECT_EQ(queue.pendingCount(), 0);

    // Zero and negative counts give no notice at all, and 1 takes the singular wording.
    EXPECT_EQ(RecoveredRecordings::launchNotice(0), std::nullopt);
    EXPECT_EQ(RecoveredRecordings::launchNotice(-1), std::nullopt);
    EXPECT_EQ(RecoveredRecordings::launchNotice(1), "1 dictation kept to retry");
    EXPECT_EQ(RecoveredRecordings::launchNotice(12), "12 dictations kept to retry");
}

// Five kept recordings announced at launch, then a sixth failed dictation:
// every one stays, the sixth is announced as kept, and the tab's notice says
// there are more than usual.
TEST_F(RecoveredRecordingsTest, AnAnnouncedRecordingIsNeverDeletedForBeingOneTooMany)
{
    QList<QUuid> ids;
    for (int i = 0; i < RecordingSpool::keepsAtMost; ++i)
        ids << keep(16000);
    model->refresh();
    EXPECT_EQ(RecoveredRecordings::launchNotice(int(model->items.value().size())), "5 dictations kept to retry");
    // The limit itself is not a surplus: 5 gives no notice, 6 does.
    EXPECT_EQ(RecoveredRecordings::surplusNotice(int(model->items.value().size())), std::nullopt);

    const QUuid sixth = keep(16000);
    EXPECT_EQ(model->noticeAfterFailedDictation(sixth), RecoveredRecordings::keptNotice);
    ids << sixth;
    ASSERT_EQ(model->items.value().size(), 6);
    for (const RecoveredRecording &r : model->items.value())
        EXPECT_TRUE(QFile::exists(r.path));
    // Looks up each id, since the count of 6 alone would not show which recordings survived.
    for (const QUuid &id : ids)
        EXPECT_TRUE(std::any_of(model->items.value().begin(), model->items.value().end(),
                                [&](const RecoveredRecording &r) { return r.id == id; }));
    EXPECT_EQ(RecoveredRecordings::surplusNotice(6),
              "6 recordings are kept, more than the usual 5; none is deleted for that. Each stays up to 7 days, until "
              "recognized or discarded.");
}

TEST_F(RecoveredRecordingsTest, ASpoolThatCannotKeepIsShownUntilItCanAgain)
{
    model->refresh();
    EXPECT_EQ(model->cannotKeep.value(), std::nullopt);
    // An ordinary file takes the folder's place at the same path, so the spool can neither use nor
    // create its folder there.
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    QFile blocker(dir.path());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(spool->begin());
    model->refresh();
    EXPECT_EQ(model->cannotKeep.value(), dir.path() + " is not a folder");
    EXPECT_EQ(RecoveredRecordings::cannotKeepNotice(*model->cannotKeep.value()),
              "Failed dictations cannot be kept: " + dir.path() + " is not a folder.");

    ASSERT_TRUE(QFile::remove(dir.path()));
    // Nothing here recreates the folder, so beginning a recording has to do it; the refresh
    // afterwards then clears the message.
    keep(16000);
    model->refresh();
    EXPECT_EQ(model->cannotKeep.value(), std::nullopt);
    EXPECT_EQ(model->items.value().size(), 1);
}

TEST(RecoveredRecordingPresentation, Texts)
{
    using namespace RecoveredRecordingPresentation;
    EXPECT_EQ(duration(0.4), "0:00");
    // Seconds are rounded before they are split: 59.5 becomes 60, shown as 1:00. Minutes do not
    // roll over into hours, so 3600 reads 60:00, and negative or NaN input reads 0:00.
    EXPECT_EQ(duration(59.5), "1:00");
    EXPECT_EQ(duration(61), "1:01");
    EXPECT_EQ(duration(3600), "60:00");
    EXPECT_EQ(duration(-5), "0:00");
    EXPECT_EQ(duration(std::numeric_limits<double>::quiet_NaN()), "0:00");
    // The 61 is the duration, read out as 1:01, and the final true adds the words about only the
    // start being saved.
    RecoveredRecording r{QUuid::createUuid(), "x", 0, 61, true};
    EXPECT_EQ(accessibilityLabel(r, "Today 09:41"), "Today 09:41, 1:01, not recognized, only the start was saved");
    EXPECT_TRUE(retentionCaption().contains("kept as audio for up to 7 days so it can be recognized again."));
    EXPECT_EQ(keptForCaption(), "Kept for up to 7 days, until recognized or discarded.");
}
