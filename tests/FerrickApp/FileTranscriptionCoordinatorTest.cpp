#include "FerrickApp/dictation/FileTranscriptionCoordinator.h"

#include "FerrickApp/shell/FileChooser.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <deque>

namespace ferrick::app {
namespace {

using Coordinator = FileTranscriptionCoordinator;
using Stage = stt::FileTranscriber::Stage;
using Failure = stt::FileTranscriber::Failure;
using Transcript = stt::FileTranscriber::Transcript;
using ShelfFailure = Coordinator::ShelfTranscribeFailure;

// The glance line expected ahead of the transcribe call itself, before a stage has been reported.
const QString readingZero = QStringLiteral("\u2913 Reading 0:00\u2026");

/// Answers when the test says so; remembers what it was asked.
class FakeFileChooser final : public FileChooser
{
public:
    void chooseFile(const Request &request, std::function<void(std::optional<QString>)> done) override
    {
        requests.push_back(request);
        // Only one callback is kept, so a second request before an answer would replace the first.
        pending = std::move(done);
    }
    void answer(std::optional<QString> path)
    {
        // The callback is taken out and the slot emptied before it is called, so a chooser opened
        // from inside it would store its own callback without having it wiped afterwards.
        auto done = std::move(pending);
        pending = {};
        done(std::move(path));
    }

    std::vector<Request> requests;
    std::function<void(std::optional<QString>)> pending;
};

/// The shell around the coordinator: a recogniser whose runs the test ends,
/// and a log of everything the person would see.
class FileTranscriptionCoordinatorTest : public ::testing::Test
{
protected:
    void make()
    {
        Coordinator::Dependencies d;
        d.transcriber.transcribe = [this](const QString &path, stt::FileTranscriptionPace pace,
                                          std::function<void(Stage)> onStage,
                                          std::function<void(Coordinator::TranscriberResult)> done) {
            log.append(QStringLiteral("transcribe ") + path + (pace == stt::FileTranscriptionPace::File ? " (file)" : " (dictation)"));
            // From here until the matching entry in `runs` is called, the recogniser reports
            // itself as running.
            transcriberRunning = true;
            stage = std::move(onStage);
            runs.push_back([this, done](Coordinator::TranscriberResult result) {
                // Cleared before the result is passed on, so code reached through done() already
                // finds the recogniser idle.
                transcriberRunning = false;
                done(std::move(result));
            });
        };
        d.transcriber.isRunning = [this] { return transcriberRunning; };
        // Only logged: the run stays in `runs` and still counts as running until endRun().
        d.transcriber.cancel = [this] { log.append(QStringLiteral("cancel")); };
        d.chooser = &chooser;
        // Without a value, saveNote stays an empty function, which is how a test says there is no
        // notes store at all. Whether there is one is settled here; the stored bool is read later,
        // when a note is written.
        if (notesStore)
            d.saveNote = [this](const QString &text, std::function<void(bool)> stored) {
                log.append(QStringLiteral("note ") + text);
                if (holdNotes)
                    heldNote = std::move(stored);
                else
                    stored(*notesStore);
            };
        // Read at each call, so a test may change the field after make() too.
        d.keepsHistory = [this] { return keepsHistory; };
        d.recordHistory = [this](const QString &text) { log.append(QStringLiteral("history ") + text); };
        // A cleared glance is logged as "-", which keeps it apart from a line of text.
        d.setGlance = [this](std::optional<QString> line) { log.append(QStringLiteral("glance ") + line.value_or("-")); };
        d.flash = [this](const QString &text) { log.append(QStringLiteral("flash ") + text); };
        d.alert = [this](const QString &title, const QString &message) {
            log.append(QStringLiteral("alert ") + title + QStringLiteral(" | ") + message);
        };
        // A visible change that tells polished text from raw: "teh plan" becomes "the plan", so an
        // expected line with "teh" in it must have skipped the polish.
        d.polish = [](const QString &text) { return QString(text).replace(QStringLiteral("teh"), QStringLiteral("the")); };
        d.copyText = [this](const QString &text) { log.append(QStringLiteral("copy ") + text); };
        // Copied now, so setting shelfSubstitute after make() has no effect on the coordinator.
        // Left unset, it passes on an empty function.
        d.shelfTranscribe = shelfSubstitute;
        coordinator = std::make_unique<Coordinator>(std::move(d));
    }

    void endRun(Coordinator::TranscriberResult result)
    {
        // Leaves only this helper when it fails; the calling test carries on with the failure
        // recorded.
        ASSERT_FALSE(runs.empty());
        // Taken off the queue before it is called, oldest first, so a run started from the
        // callback is queued cleanly behind it.
        auto run = std::move(runs.front());
        runs.pop_front();
        run(std::move(result));
    }

    FakeFileChooser chooser;
    // Three states: no value for no store, true for a write that succeeds, false for one that is
    // refused.
    std::optional<bool> notesStore;
    /// The note's write waits (notes.db held by another program) until the test answers it.
    bool holdNotes = false;
    std::function<void(bool)> heldNote;
    bool keepsHistory = true;
    bool transcriberRunning = false;
    Coordinator::ShelfTranscribe shelfSubstitute;
    // Belongs to the latest run started and is not cleared when that run ends, so a late report
    // can be imitated.
    std::function<void(Stage)> stage;
    // Completions of runs started but not yet ended, so its size also shows whether a refused file
    // reached the recogniser.
    std::deque<std::function<void(Coordinator::TranscriberResult)>> runs;
    QStringList log;
    // Declared last and so destroyed first, while the log and chooser that its callbacks use still
    // exist.
    std::unique_ptr<Coordinator> coordinator;
};

TEST_F(FileTranscriptionCoordinatorTest, APickedFileShowsItsProgressAndWithoutNotesLeavesTheRawTextOnTheClipboard)
{
    make();
    coordinator->chooseFileAndTranscribe();
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].title, QStringLiteral("Transcribe Audio File"));
    EXPECT_EQ(chooser.requests[0].acceptLabel, QStringLiteral("Transcribe"));
    EXPECT_TRUE(log.isEmpty());

    // An open chooser is not work yet; the coordinator turns busy only once a path comes back.
    EXPECT_FALSE(coordinator->isBusy());
    chooser.answer(QStringLiteral("/home/p/Meeting notes.m4a"));
    EXPECT_TRUE(coordinator->isBusy()) << "running work a module switch or a relaunch asks about";
    EXPECT_TRUE(coordinator->working.value());
    // Fractions are dropped and hours appear only when needed: 65.9 s shows as 1:05, 3725 s as
    // 1:02:05 and 3726.2 s as 1:02:06.
    stage(Stage{Stage::Kind::Decoding, 65.9});
    stage(Stage{Stage::Kind::Decoding, 3725});
    stage(Stage{Stage::Kind::Transcribing, 3726.2});
    // The misspelling shows where each text goes: the history line has the polished "the plan",
    // the clipboard the raw "teh plan".
    endRun(Transcript{QStringLiteral("teh plan"), 3726.2, QStringLiteral("Meeting notes.m4a")});

    EXPECT_EQ(log, (QStringList{
                       QStringLiteral("glance ") + readingZero,
                       QStringLiteral("transcribe /home/p/Meeting notes.m4a (file)"),
                       QStringLiteral("glance \u2913 Reading 1:05\u2026"),
                       QStringLiteral("glance \u2913 Reading 1:02:05\u2026"),
                       QStringLiteral("glance \u2913 Transcribing 1:02:06\u2026"),
                       QStringLiteral("glance -"),
                       QStringLiteral("history the plan"),
                       QStringLiteral("copy teh plan"),
                       QStringLiteral("alert Transcribed Meeting notes.m4a | ") + Coordinator::onClipboardMessage,
                   }))
        << log.join('\n').toStdString();
    EXPECT_FALSE(coordinator->isBusy());
    EXPECT_FALSE(coordinator->working.value());
}

TEST_F(FileTranscriptionCoordinatorTest, ACancelledChooserStartsNothing)
{
    make();
    coordinator->chooseFileAndTranscribe();
    chooser.answer(std::nullopt);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(coordinator->isBusy());
}

struct SavingCase {
    const char *name;
    // Passed on to the fixture's notesStore, with the same three states.
    std::optional<bool> notesStore;
    bool announce;
    bool keepsHistory;
    QStringList expected;
};

class FileTranscriptionSaving : public FileTranscriptionCoordinatorTest, public ::testing::WithParamInterface<SavingCase>
{
};

TEST_P(FileTranscriptionSaving, TheTextGoesToANoteOrTheClipboard)
{
    // Must come before make(), which looks at notesStore to decide whether the coordinator can
    // save notes.
    notesStore = GetParam().notesStore;
    keepsHistory = GetParam().keepsHistory;
    make();
    // The outer optional tells whether the callback ran, the inner one whether it carried a
    // failure. A single optional could not tell success from never being called.
    std::optional<std::optional<QString>> answer;
    coordinator->transcribe(QStringLiteral("/a/talk.wav"), GetParam().announce,
                            [&](std::optional<QString> failure) { answer = failure; });
    log.clear();
    // The outer spaces are deliberate: history and clipboard keep them, hence the double spaces in
    // the expected lines, while the note has them trimmed.
    endRun(Transcript{QStringLiteral(" teh talk "), 4, QStringLiteral("talk.wav")});
    EXPECT_EQ(log, GetParam().expected) << log.join('\n').toStdString();
    ASSERT_TRUE(answer.has_value());
    // Holds for the refused note as well: falling back to the clipboard is not reported as a
    // failure.
    EXPECT_EQ(*answer, std::nullopt);
}

// Spelled out in full, so a change of wording in the coordinator makes these cases fail.
const QString clipboardAlert = QStringLiteral("alert Transcribed talk.wav | ")
    + QStringLiteral("The notes database could not be opened, so the transcript is on the clipboard instead.");

// The alert appears only with announce set, but the flash for a saved note appears without it. A
// note is headed by the file name without its extension, then a blank line and the polished text:
// talk.wav gives "talk", then "the talk".
INSTANTIATE_TEST_SUITE_P(
    Cases, FileTranscriptionSaving,
    ::testing::Values(
        SavingCase{"NoNotesStore", std::nullopt, true, true,
                   {"glance -", "history  the talk ", "copy  teh talk ", clipboardAlert}},
        SavingCase{"NoNotesStoreQuietly", std::nullopt, false, true,
                   {"glance -", "history  the talk ", "copy  teh talk "}},
        SavingCase{"NoteRefused", false, true, false,
                   {"glance -", "note talk\n\nthe talk", "copy  teh talk ", clipboardAlert}},
        SavingCase{"NoteSavedEvenQuietly", true, false, true,
                   {"glance -", "history  the talk ", "note talk\n\nthe talk", "flash \u2713 talk \u2192 Notes"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FileTranscriptionCoordinatorTest, ANoteWaitingForNotesDbKeepsNothingWaitingAndConfirmsOnceStored)
{
    // Any value would do: it makes the coordinator offer notes, while holdNotes keeps the value
    // itself from being used as the answer.
    notesStore = true;
    holdNotes = true;
    make();
    // Both rounds share one coordinator, so the second would be refused if the first had left it
    // busy.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        bool answered = false;
        coordinator->transcribe(QStringLiteral("/a/talk.wav"), true, [&](std::optional<QString>) { answered = true; });
        log.clear();
        endRun(Transcript{QStringLiteral("teh talk"), 4, QStringLiteral("talk.wav")});
        // The run is over and another file may start while the note waits.
        EXPECT_TRUE(answered);
        EXPECT_FALSE(coordinator->isBusy());
        // Being last, it shows that neither a confirmation nor a clipboard copy comes before the
        // write is answered.
        EXPECT_EQ(log.last(), QStringLiteral("note talk\n\nthe talk"));
        ASSERT_TRUE(heldNote);
        log.clear();
        // Empties heldNote before calling it, so the check above in the next round can pass only
        // on a newly stored callback.
        std::exchange(heldNote, {})(stored);
        const QStringList expected = stored ? QStringList{QStringLiteral("flash \u2713 talk \u2192 Notes")}
                                            : QStringList{QStringLiteral("copy teh talk"),
                                                          QStringLiteral("alert Transcribed talk.wav | ") + Coordinator::onClipboardMessage};
        EXPECT_EQ(log, expected) << log.join('\n').toStdString();
    }
    // Answered after the coordinator went: nothing happens.
    coordinator->transcribe(QStringLiteral("/a/talk.wav"), true, {});
    endRun(Transcript{QStringLiteral("teh talk"), 4, QStringLiteral("talk.wav")});
    // The held callback outlives the coordinator here, and must neither confirm the note nor touch
    // what is gone.
    coordinator.reset();
    log.clear();
    std::exchange(heldNote, {})(true);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(FileTranscriptionCoordinatorTest, AFailureIsAlertedOnlyWhenAnnouncedAndAlwaysReturned)
{
    make();
    const Failure failure{Failure::Kind::NoSpeech, {}, {}};
    for (const bool announce : {true, false}) {
        log.clear();
        std::optional<QString> answer;
        coordinator->transcribe(QStringLiteral("/a/quiet.wav"), announce, [&](std::optional<QString> f) { answer = f; });
        endRun(failure);
        EXPECT_EQ(answer, failure.message());
        // No history, note or clipboard line is expected, although history is switched on.
        QStringList expected{QStringLiteral("glance ") + readingZero, QStringLiteral("transcribe /a/quiet.wav (file)"),
                             QStringLiteral("glance -")};
        if (announce)
            expected.append(QStringLiteral("alert Could not transcribe quiet.wav | ") + failure.message());
        EXPECT_EQ(log, expected) << log.join('\n').toStdString();
        EXPECT_FALSE(coordinator->isBusy());
    }
}

TEST_F(FileTranscriptionCoordinatorTest, OnlyOneFileRunsAtATimeFromEveryWayIn)
{
    make();
    // Left unfinished on purpose, so that each attempt below meets a run in progress.
    coordinator->transcribe(QStringLiteral("/a/first.wav"), false);
    log.clear();

    coordinator->chooseFileAndTranscribe();
    EXPECT_TRUE(chooser.requests.empty());

    std::optional<QString> refused;
    coordinator->transcribe(QStringLiteral("/a/second.wav"), false, [&](std::optional<QString> f) { refused = f; });
    // The caller learns of the refusal through its callback even with announce off.
    EXPECT_EQ(refused, Coordinator::busyNotice);

    std::optional<Coordinator::ShelfResult> shelf;
    coordinator->transcribeForShelf(QStringLiteral("/a/third.wav"), [&](Coordinator::ShelfResult r) { shelf = r; });
    ASSERT_TRUE(shelf.has_value());
    EXPECT_EQ(std::get<ShelfFailure>(*shelf), (ShelfFailure{Coordinator::busyNotice, ShelfFailure::Reason::Busy}));

    // Three refusals give two flashes, and no transcribe or glance line, so the first run's
    // progress is left alone.
    EXPECT_EQ(log, (QStringList{QStringLiteral("flash \u2913 One file at a time"),
                                QStringLiteral("flash \u2913 One file at a time")}))
        << log.join('\n').toStdString();
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(FileTranscriptionCoordinatorTest, AFileConfirmedAfterAnotherRunStartedIsRefused)
{
    make();
    // The chooser was opened while idle, so being free then proves nothing by the time a file is
    // picked; the check has to be made again on the answer.
    coordinator->chooseFileAndTranscribe();
    // The chooser does not hold the main thread: the test channel starts a file meanwhile.
    coordinator->transcribe(QStringLiteral("/a/channel.wav"), false);
    log.clear();
    chooser.answer(QStringLiteral("/a/picked.wav"));
    EXPECT_EQ(log, QStringList{QStringLiteral("flash \u2913 One file at a time")});
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(FileTranscriptionCoordinatorTest, TheRecogniserWorkingForSomeoneElseCountsAsBusy)
{
    make();
    // Set directly, with no run of the coordinator's own, so the busy state can come only from
    // asking the recogniser.
    transcriberRunning = true;
    // A kept recording being recognised again: running work a switch-off or a relaunch asks about.
    EXPECT_TRUE(coordinator->isBusy());
    coordinator->chooseFileAndTranscribe();
    EXPECT_TRUE(chooser.requests.empty());
    EXPECT_EQ(log, QStringList{QStringLiteral("flash \u2913 One file at a time")});
}

TEST_F(FileTranscriptionCoordinatorTest, TheShelfGetsThePolishedTextAndNothingElseHappens)
{
    make();
    std::optional<Coordinator::ShelfResult> shelf;
    coordinator->transcribeForShelf(QStringLiteral("/a/s.wav"), [&](Coordinator::ShelfResult r) { shelf = r; });
    EXPECT_TRUE(coordinator->shelfIsRunning());
    EXPECT_TRUE(coordinator->isBusy());
    coordinator->chooseFileAndTranscribe();
    EXPECT_TRUE(chooser.requests.empty());
    endRun(Transcript{QStringLiteral("teh shelf"), 2, QStringLiteral("s.wav")});
    ASSERT_TRUE(shelf.has_value());
    // The shelf receives polished text, unlike the clipboard, which gets the raw transcript.
    EXPECT_EQ(std::get<QString>(*shelf), QStringLiteral("the shelf"));
    EXPECT_FALSE(coordinator->shelfIsRunning());
    EXPECT_EQ(log, (QStringList{QStringLiteral("glance ") + readingZero, QStringLiteral("transcribe /a/s.wav (file)"),
                                QStringLiteral("flash \u2913 One file at a time"), QStringLiteral("glance -")}))
        << log.join('\n').toStdString();

    log.clear();
    // Emptied so the first answer cannot pass for the second.
    shelf.reset();
    coordinator->transcribeForShelf(QStringLiteral("/a/bad.wav"), [&](Coordinator::ShelfResult r) { shelf = r; });
    endRun(Failure{Failure::Kind::NoSpeech, {}, {}});
    // Reason separates a run that failed from one turned away as Busy.
    EXPECT_EQ(std::get<ShelfFailure>(*shelf),
              (ShelfFailure{Failure{Failure::Kind::NoSpeech, {}, {}}.message(), ShelfFailure::Reason::Failed}));
    EXPECT_FALSE(coordinator->shelfIsRunning());
    EXPECT_EQ(log.last(), QStringLiteral("glance -"));
}

TEST_F(FileTranscriptionCoordinatorTest, TheShelfSubstituteTakesThePlaceOfTheRecogniser)
{
    std::function<void(std::variant<QString, Failure>)> finish;
    shelfSubstitute = [&](const QString &, std::function<void(Stage)> onStage,
                          std::function<void(std::variant<QString, Failure>)> done) {
        // Reports a stage from inside the starting call, so the coordinator must be ready for
        // progress before the substitute returns.
        onStage(Stage{Stage::Kind::Transcribing, 3});
        finish = std::move(done);
    };
    make();
    std::optional<Coordinator::ShelfResult> shelf;
    coordinator->transcribeForShelf(QStringLiteral("/a/s.wav"), [&](Coordinator::ShelfResult r) { shelf = r; });
    finish(QStringLiteral("teh end"));
    // The recogniser was never asked, yet polish and glance work as they do for an ordinary run.
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(std::get<QString>(*shelf), QStringLiteral("the end"));
    EXPECT_EQ(log, (QStringList{QStringLiteral("glance ") + readingZero,
                                QStringLiteral("glance \u2913 Transcribing 0:03\u2026"), QStringLiteral("glance -")}));
}

TEST_F(FileTranscriptionCoordinatorTest, ALateStageAfterTheRunOrTheCoordinatorDoesNothing)
{
    make();
    coordinator->transcribe(QStringLiteral("/a/x.wav"), false);
    // A copy, as a recogniser might keep one, called below first with the run over and then with
    // the coordinator destroyed.
    const auto lateStage = stage;
    endRun(Failure{Failure::Kind::NoSpeech, {}, {}});
    log.clear();
    // A glance set now would have no run left to clear it.
    lateStage(Stage{Stage::Kind::Decoding, 9});
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    coordinator.reset();
    lateStage(Stage{Stage::Kind::Decoding, 9});
    EXPECT_TRUE(log.isEmpty());
}

} // namespace
} // namespace ferrick::app
