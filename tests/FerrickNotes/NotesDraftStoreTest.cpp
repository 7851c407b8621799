/*
 * Drives the draft store by hand: a test types through setDraft, moves a manual clock and looks at
 * which storage calls follow. A change starts a 1.5 second wait, after which the store submits its
 * write to a writing object, and the outcome decides whether the session moves on or a retry is
 * planned. Three writers are used: one that finishes within the call, one that holds each write
 * until the test ends it, and the real one on the database's queue. Most tests record calls in a
 * fake storage, while the legacy and live ones read the result back from a NotesStore.
 */
#include "FerrickNotes/NotesDraftStore.h"

#include "FerrickNotes/DatabaseQueueNotesDraftWriting.h"
#include "FerrickNotes/NotesAutosaving.h"
#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesDraftWriting.h"
#include "FerrickNotes/NotesStore.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include <sqlite3.h>

namespace ferrick::notes {
namespace {

/// Records every storage call; can be told to fail inserts or every write.
class RecordingAutosave final : public NotesAutosaving
{
public:
    void insert(const Note &note) override
    {
        // Recorded before the failure is thrown, here and in the other methods, so calls lists
        // attempts while inserted lists only notes that were stored.
        calls.push_back(QStringLiteral("insert ") + note.text);
        if (failInserts)
            throw std::runtime_error("disk full");
        inserted.push_back(note);
    }
    bool updateBody(const QUuid &, const QString &text) override
    {
        calls.push_back(QStringLiteral("body ") + text);
        if (locked)
            throw std::runtime_error("database is locked");
        return true;
    }
    void setItems(const QUuid &, const std::vector<NoteItem> &items) override
    {
        // Only the number of lines is recorded. A full save of an existing note shows up as "items
        // n" followed by "body ...", and under a lock it stops at "items n" because this call
        // already throws.
        calls.push_back(QStringLiteral("items %1").arg(items.size()));
        if (locked)
            throw std::runtime_error("database is locked");
    }
    // Recorded under a different word from deleteForever, so a test can tell a move to the trash
    // from a final removal.
    void deleteNote(const QUuid &) override { calls.push_back(QStringLiteral("trash")); }
    void deleteForever(const QUuid &) override
    {
        calls.push_back(QStringLiteral("forever"));
        if (locked)
            throw std::runtime_error("database is locked");
    }

    std::vector<QString> calls;
    std::vector<Note> inserted;
    // Affects inserts alone, as locked affects only the other writes, so a test that needs both to
    // fail has to set both.
    bool failInserts = false;
    /// Updates and removals throw, as when another program holds notes.db.
    bool locked = false;
};

/// Keeps each write until the test ends it, as a write waiting for another
/// program's lock does; `settle` waits for nothing.
class HeldWriting final : public NotesDraftWriting
{
public:
    // Keeps a reference only, so the storage must outlive this object and the store that owns it.
    explicit HeldWriting(NotesAutosaving &storage)
        : m_storage(storage)
    {
    }
    void submit(std::function<void(NotesAutosaving &)> work, std::function<void(std::exception_ptr)> done) override
    {
        m_held.push_back({std::move(work), std::move(done)});
    }
    // Reports whether anything is held and ends nothing itself, so writes here finish only through
    // endOldest or failOldest.
    bool settle(double) override { return m_held.empty(); }

    std::size_t held() const { return m_held.size(); }
    /// Runs the oldest write against the storage (or fails it) and hands its outcome back.
    void endOldest(bool fail = false)
    {
        // A fatal assertion leaves only this helper, not the calling test, which is why tests
        // check held() themselves first.
        ASSERT_FALSE(m_held.empty());
        // Taken out of the list before it runs, because done may submit the next write at once.
        // That push could move the list's storage while the entry was still in use.
        auto [work, done] = std::move(m_held.front());
        m_held.erase(m_held.begin());
        std::exception_ptr failure;
        try {
            if (fail)
                throw std::runtime_error("database is locked");
            work(m_storage);
        } catch (...) {
            failure = std::current_exception();
        }
        // Called outside the try block, so an exception from handling the outcome is not taken for
        // a failed write. A null pointer means that the write was stored.
        done(failure);
    }

    /// The oldest write ends with `failure` without reaching the storage.
    void failOldest(std::exception_ptr failure)
    {
        ASSERT_FALSE(m_held.empty());
        // The work is dropped without being run, so the storage records no call. This lets a test
        // choose the exact error, which endOldest cannot do.
        auto done = std::move(m_held.front().second);
        m_held.erase(m_held.begin());
        done(failure);
    }

private:
    NotesAutosaving &m_storage;
    // Pairs of work and outcome handler, oldest first.
    std::vector<std::pair<std::function<void(NotesAutosaving &)>, std::function<void(std::exception_ptr)>>> m_held;
};

// The store looks for a draft of the old kind when it is constructed. Finding none, it starts with
// an empty editor and writes nothing.
class NoLegacyDraft final : public NotesDraftLegacyMigrating
{
public:
    std::optional<NotesEditorState> readLegacyDraft() override { return std::nullopt; }
    void deleteLegacyDraft() override {}
};

class NotesDraftStoreTest : public testing::Test
{
protected:
    NotesDraftStoreTest()
        : drafts(std::make_unique<ImmediateNotesDraftWriting>(autosave), std::make_unique<MainQueueNotesDraftScheduling>(queue), legacy, 1.5, [] { return 42.0; })
    {
        // Both callbacks append to one list, so their order can be checked as well as their
        // number.
        drafts.onNoteWritten = [this] { events.push_back(QStringLiteral("written")); };
        drafts.onNoteInserted = [this](const Note &note) { events.push_back(QStringLiteral("inserted ") + note.text); };
    }
    // Returns a new identifier on each call, so a test that needs the id keeps the returned note.
    // The note is not put into the storage; it only looks like one opened from the list.
    Note storedNote()
    {
        Note note = *Note::create(QStringLiteral("stored text"), 1);
        note.items = {*NoteItem::create(QStringLiteral("line"), 0)};
        return note;
    }

    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    RecordingAutosave autosave;
    NoLegacyDraft legacy;
    // Declared after the queue, storage and legacy objects it refers to, so it is built after them
    // and destroyed before them.
    NotesDraftStore drafts;
    std::vector<QString> events;
};

TEST_F(NotesDraftStoreTest, TypingWritesOnce1Point5SecondsAfterTheLastKeyIntoTheActiveFolder)
{
    const QUuid folder = QUuid::createUuid();
    drafts.setActiveFolder(folder);
    drafts.setDraft(QStringLiteral("H"));
    queue.advance(1.0);
    drafts.setDraft(QStringLiteral(" Hello \n"));
    // The time is now 2.4 seconds. The first key alone would have been written at 1.5, so the
    // second key, typed at 1.0, has moved the write to 2.5.
    queue.advance(1.4);
    EXPECT_TRUE(autosave.calls.empty());
    queue.advance(0.1);
    ASSERT_EQ(autosave.inserted.size(), 1u);
    EXPECT_EQ(autosave.inserted[0].text, QStringLiteral("Hello"));
    EXPECT_EQ(autosave.inserted[0].folderID, folder);
    // "written" comes for any stored write and "inserted" only for a new note, in this order.
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("written"), QStringLiteral("inserted Hello")}));
    EXPECT_EQ(drafts.commitTitle(), QStringLiteral("Update Note"));
    EXPECT_TRUE(drafts.showsCancel());

    drafts.setDraft(QStringLiteral(" Hello there"));
    queue.advance(1.5);
    // The note now has an id, so the second save is an update, lines first and then body. An
    // update keeps the outer spaces that the insert trimmed, hence two spaces after "body": one
    // from the recorder and one typed.
    EXPECT_EQ(autosave.calls[autosave.calls.size() - 2], QStringLiteral("items 0"));
    EXPECT_EQ(autosave.calls.back(), QStringLiteral("body  Hello there"));
}

TEST_F(NotesDraftStoreTest, ABlankNewNoteWritesNothingAndAFailedInsertIsRetriedAsNew)
{
    drafts.setDraft(QStringLiteral("  "));
    drafts.finishEditing();
    EXPECT_TRUE(autosave.calls.empty());
    EXPECT_TRUE(events.empty());

    autosave.failInserts = true;
    drafts.setDraft(QStringLiteral("text"));
    queue.advance(1.5);
    // The id is adopted only after the insert is stored. If it were set earlier, the retry would
    // update a note the storage does not have.
    EXPECT_FALSE(drafts.editingID().has_value());
    EXPECT_TRUE(events.empty());
    autosave.failInserts = false;
    drafts.flush();
    ASSERT_EQ(autosave.inserted.size(), 1u);
    EXPECT_EQ(drafts.editingID(), autosave.inserted[0].id);
}

TEST_F(NotesDraftStoreTest, AnAutosavedNoteEmptiedIsRemovedAndAnOpenedOneBlankedWhenTheSessionEnds)
{
    drafts.setDraft(QStringLiteral("new"));
    queue.advance(1.5);
    drafts.setDraft(QString());
    queue.advance(1.5);
    // Emptying alone writes nothing when the wait runs out, since the person may go on typing. The
    // removal waits until the session ends.
    EXPECT_EQ(autosave.calls, std::vector<QString>{QStringLiteral("insert new")});
    drafts.finishEditing();
    EXPECT_EQ(autosave.calls.back(), QStringLiteral("forever"));
    EXPECT_FALSE(drafts.editingID().has_value());

    // An opened note existed before the session, so clearing its text and its line stores it as
    // blank instead of deleting it. The calls come in the opposite order to a normal save: body
    // first, then lines.
    autosave.calls.clear();
    drafts.beginEditing(storedNote());
    drafts.setDraft(QString());
    drafts.removeItem(drafts.draftItems().front().id);
    drafts.finishEditing();
    EXPECT_EQ(autosave.calls, (std::vector<QString>{QStringLiteral("body "), QStringLiteral("items 0")}));
}

TEST_F(NotesDraftStoreTest, ANoteOnlyOpenedAndClosedIsNotRewritten)
{
    drafts.beginEditing(storedNote());
    drafts.flush();
    // The same text as stored is not a change, so neither the timer nor the end of the session has
    // anything to write.
    drafts.setDraft(QStringLiteral("stored text"));
    queue.advance(1.5);
    drafts.finishEditing();
    EXPECT_TRUE(autosave.calls.empty());
    EXPECT_TRUE(events.empty());

    drafts.beginEditing(storedNote());
    drafts.setDraft(QStringLiteral("changed"));
    queue.advance(1.5);
    // Two calls make one save, lines and body. Ending the session adds none, because the stored
    // state already matches the draft.
    EXPECT_EQ(autosave.calls.size(), 2u);
    drafts.finishEditing();
    EXPECT_EQ(autosave.calls.size(), 2u);
}

TEST_F(NotesDraftStoreTest, BeginEditingWritesThePendingDraftFirst)
{
    drafts.setDraft(QStringLiteral("pending"));
    // The old draft is written before the new note takes its place; the other way round, the
    // pending text would be gone by the time of the write.
    drafts.beginEditing(storedNote());
    EXPECT_EQ(autosave.calls, std::vector<QString>{QStringLiteral("insert pending")});
    EXPECT_EQ(drafts.draft(), QStringLiteral("stored text"));
    EXPECT_FALSE(drafts.hasPendingWrite());
}

TEST_F(NotesDraftStoreTest, ArchivingTheEditedNoteWritesTheLastTypingBeforeLettingItGo)
{
    const Note note = storedNote();
    drafts.beginEditing(note);
    drafts.setDraft(QStringLiteral("typed just now"));
    // The id of some other note must leave the session and its pending write untouched.
    drafts.noteWasDeleted(QUuid::createUuid());
    EXPECT_TRUE(drafts.hasPendingWrite());
    drafts.noteWasDeleted(note.id);
    EXPECT_EQ(autosave.calls, (std::vector<QString>{QStringLiteral("items 1"), QStringLiteral("body typed just now")}));
    EXPECT_FALSE(drafts.editingID().has_value());
    EXPECT_EQ(drafts.draft(), QString());
    // Well past the 1.5 seconds, to show that letting the note go has also cancelled its timer. A
    // late write would touch a note that is no longer being edited.
    queue.advance(5);
    EXPECT_EQ(autosave.calls.size(), 2u);
}

TEST_F(NotesDraftStoreTest, AnEditTheStorageRefusesStaysUnsavedIsLoggedAndRetriedUntilStored)
{
    platform::CaptureLogSink::Installed log;
    drafts.beginEditing(storedNote());
    // Set after the note is opened, so that the typing below is the first write to meet the lock.
    autosave.locked = true;
    drafts.setDraft(QStringLiteral("stored text and more"));
    queue.advance(1.5);
    // The lines are refused first, so the body is not tried. Both are sent again on each retry,
    // because the save counts as a whole.
    EXPECT_EQ(autosave.calls, (std::vector<QString>{QStringLiteral("items 1")}));
    ASSERT_TRUE(drafts.saveProblem().has_value());
    EXPECT_TRUE(log->contains(platform::LogLevel::Error, QStringLiteral("database is locked")));

    // Retried after a pause that doubles; one log line for the whole outage.
    autosave.calls.clear();
    queue.advance(NotesDraftStore::firstRetrySeconds);
    queue.advance(NotesDraftStore::firstRetrySeconds * 2);
    // One call for each failed retry. With a first pause of f, the retries run f and then 2f after
    // the failure before them, so the next one is due after 4f.
    EXPECT_EQ(autosave.calls.size(), 2u);
    EXPECT_EQ(log->messages(platform::LogLevel::Error).size(), 1);

    // The lock is gone: the next retry writes body and lines and clears the problem.
    autosave.locked = false;
    autosave.calls.clear();
    queue.advance(NotesDraftStore::firstRetrySeconds * 4);
    EXPECT_EQ(autosave.calls, (std::vector<QString>{QStringLiteral("items 1"), QStringLiteral("body stored text and more")}));
    EXPECT_FALSE(drafts.saveProblem().has_value());
    EXPECT_FALSE(drafts.hasPendingWrite());
}

TEST_F(NotesDraftStoreTest, ASessionDoesNotEndOnAnUnsavedNote)
{
    struct Case {
        const char *name;
        // The way a person would leave the note. Each has to fail in the same manner while the
        // storage refuses the text.
        std::function<void(NotesDraftStore &, const Note &other)> endSession;
    };
    const Note other = *Note::create(QStringLiteral("other note"), 2);
    const std::vector<Case> cases{
        {"Done", [](NotesDraftStore &d, const Note &) { d.finishEditing(); }},
        {"opening another note", [](NotesDraftStore &d, const Note &o) { d.beginEditing(o); }},
        {"archiving it", [](NotesDraftStore &d, const Note &) { d.noteWasDeleted(*d.editingID()); }},
        {"emptying it", [](NotesDraftStore &d, const Note &) {
             // The edited note has exactly one line, so text and line both have to go before it
             // counts as emptied.
             d.setDraft(QString());
             d.removeItem(d.draftItems().front().id);
             d.finishEditing();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        autosave.locked = false;
        const Note note = storedNote();
        drafts.beginEditing(note);
        autosave.locked = true;
        drafts.setDraft(QStringLiteral("typed while locked"));
        c.endSession(drafts, other);
        // Moving on would drop the only copy of the text, so the editor keeps the note and shows
        // the problem.
        EXPECT_EQ(drafts.editingID(), note.id);
        EXPECT_TRUE(drafts.saveProblem().has_value());
        // Stored once the lock is gone; then the session may end.
        autosave.locked = false;
        drafts.finishEditing();
        // This also holds for the case that opened another note: the refused opening is not
        // carried out later, so the editor ends up empty rather than holding that note.
        EXPECT_FALSE(drafts.editingID().has_value());
        EXPECT_FALSE(drafts.saveProblem().has_value());
    }
}

TEST_F(NotesDraftStoreTest, APendingWriteFindsNoStoreOnceItIsGone)
{
    RecordingAutosave other;
    auto store = std::make_unique<NotesDraftStore>(std::make_unique<ImmediateNotesDraftWriting>(other), std::make_unique<MainQueueNotesDraftScheduling>(queue), legacy,
                                                   1.5, [] { return 1.0; });
    store->setDraft(QStringLiteral("lost?"));
    // The timer is still waiting in the queue, which outlives the store. When it comes due it must
    // find the store gone and do nothing; destroying the store does not write the draft either.
    store.reset();
    queue.advance(2);
    EXPECT_TRUE(other.calls.empty());
}

/// The draft store over a writer whose writes end when the test says.
class NotesDraftStoreHeldTest : public testing::Test
{
protected:
    NotesDraftStoreHeldTest()
    {
        auto heldWriting = std::make_unique<HeldWriting>(autosave);
        // The plain pointer is taken before ownership moves into the store. It stays valid only as
        // long as drafts does.
        writer = heldWriting.get();
        drafts = std::make_unique<NotesDraftStore>(std::move(heldWriting), std::make_unique<MainQueueNotesDraftScheduling>(queue),
                                                   legacy, 1.5, [] { return 42.0; });
    }
    /// A note opened from the list, its opening stored at once.
    Note openStored()
    {
        // Made without lines, so each save of it records "items 0" before the body.
        Note note = *Note::create(QStringLiteral("stored text"), 1);
        drafts->beginEditing(note);
        return note;
    }

    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    RecordingAutosave autosave;
    NoLegacyDraft legacy;
    HeldWriting *writer = nullptr;
    std::unique_ptr<NotesDraftStore> drafts;
};

TEST_F(NotesDraftStoreHeldTest, TypingGoesOnWhileAWriteWaitsAndTheNextWriteTakesTheNewText)
{
    drafts->setDraft(QStringLiteral("first"));
    queue.advance(1.5);
    ASSERT_EQ(writer->held(), 1u);
    EXPECT_TRUE(drafts->isWriting());
    drafts->setDraft(QStringLiteral("first words"));
    // The second wait runs out while the first write is still held. The store must not submit
    // another, as two writes of the same new note could both be inserts.
    queue.advance(1.5);
    EXPECT_EQ(writer->held(), 1u) << "one write at a time";

    // The outcome brings the note's id and shows that the draft has moved on. The next write is
    // therefore submitted within this call, without any advance of the clock.
    writer->endOldest();
    EXPECT_EQ(autosave.calls, std::vector<QString>{QStringLiteral("insert first")});
    ASSERT_TRUE(drafts->editingID().has_value());
    EXPECT_EQ(drafts->draft(), QStringLiteral("first words"));
    ASSERT_EQ(writer->held(), 1u) << "the words typed meanwhile are written next";
    writer->endOldest();
    EXPECT_EQ(autosave.calls[1], QStringLiteral("items 0"));
    EXPECT_EQ(autosave.calls.back(), QStringLiteral("body first words"));
    // Still one insert: the later words went in as an update of the same note.
    EXPECT_EQ(autosave.inserted.size(), 1u);
    EXPECT_FALSE(drafts->isWriting());
}

// The person is told why the note is not stored: another program's lock is
// waited out, while a file that refuses writes needs them to act.
TEST_F(NotesDraftStoreHeldTest, AnUnsavedNoteSaysWhyItIsNotSaved)
{
    struct Case {
        int code;
        const char *says;
    };
    // Only the busy row promises to try again in its wording, yet the loop below expects a retry
    // for every code.
    const Case cases[] = {
        {SQLITE_BUSY, "Not saved yet: another program is using the notes database. Trying again"},
        {SQLITE_READONLY, "Notes cannot be saved: the notes database is read-only. Your text is kept"},
        {SQLITE_CORRUPT, "Notes cannot be saved: the notes database is damaged. Your text is kept"},
        {SQLITE_FULL, "Notes cannot be saved: the disk is full. Your text is kept"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        // The code makes the text differ in each round, so there is always a change to write. The
        // session stays open throughout, so only the first round inserts a note.
        drafts->setDraft(QStringLiteral("typed ") + QString::number(c.code));
        queue.advance(1.5);
        ASSERT_EQ(writer->held(), 1u);
        writer->failOldest(std::make_exception_ptr(platform::DatabaseError(c.code, c.code, QStringLiteral("refused"))));
        ASSERT_TRUE(drafts->saveProblem().has_value());
        // Only the beginning is compared, so the message may go on after it.
        EXPECT_TRUE(drafts->saveProblem()->startsWith(QString::fromUtf8(c.says))) << drafts->saveProblem()->toStdString();
        // The retry stores it and the message goes.
        queue.advance(60);
        // The 60 seconds outlast the retry pause, and just one write is waiting, since none is
        // submitted while another is held.
        ASSERT_EQ(writer->held(), 1u);
        writer->endOldest();
        EXPECT_FALSE(drafts->saveProblem().has_value());
    }
}

TEST_F(NotesDraftStoreHeldTest, ASessionEndsOnceItsWriteIsStoredAndNotWhenItFails)
{
    // Each row gives a way to end the session and the note the editor should hold afterwards:
    // none, or the one being opened.
    struct Case {
        const char *name;
        std::function<void(NotesDraftStore &, const Note &edited, const Note &other)> endSession;
        /// What the editor holds once the session's write is stored.
        std::optional<QUuid> (*editingAfter)(const Note &other);
    };
    const Note other = *Note::create(QStringLiteral("other note"), 2);
    const std::vector<Case> cases{
        {"Done", [](NotesDraftStore &d, const Note &, const Note &) { d.finishEditing(); },
         [](const Note &) { return std::optional<QUuid>(); }},
        {"opening another note", [](NotesDraftStore &d, const Note &, const Note &o) { d.beginEditing(o); },
         [](const Note &o) { return std::optional<QUuid>(o.id); }},
        {"archiving it", [](NotesDraftStore &d, const Note &e, const Note &) { d.noteWasDeleted(e.id); },
         [](const Note &) { return std::optional<QUuid>(); }},
    };
    for (const Case &c : cases) {
        // The failing run comes first and leaves its note open and stored; the finishEditing below
        // then closes it without a write.
        for (const bool fails : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fails ? ", failing" : ", stored"));
            drafts->finishEditing();
            const Note note = openStored();
            ASSERT_EQ(drafts->editingID(), note.id);
            drafts->setDraft(QStringLiteral("typed"));
            c.endSession(*drafts, note, other);
            ASSERT_EQ(writer->held(), 1u);
            // Ending a session is only a request while the write is on its way. The switch waits
            // for the outcome.
            EXPECT_EQ(drafts->editingID(), note.id) << "the editor keeps the note while its write waits";
            writer->endOldest(fails);
            if (fails) {
                EXPECT_EQ(drafts->editingID(), note.id);
                EXPECT_EQ(drafts->draft(), QStringLiteral("typed"));
                // After a failure the request to end is dropped, so the editor does not close by
                // surprise when a later retry succeeds.
                EXPECT_TRUE(drafts->saveProblem().has_value());
                // Stored by the retry; the session stays open until ended again.
                queue.advance(NotesDraftStore::maxRetrySeconds);
                while (writer->held() > 0)
                    writer->endOldest();
                EXPECT_FALSE(drafts->saveProblem().has_value());
                EXPECT_EQ(drafts->editingID(), note.id);
            } else {
                // In the stored run the request is carried out within endOldest, with no further
                // call from the test.
                EXPECT_EQ(drafts->editingID(), c.editingAfter(other));
                EXPECT_FALSE(drafts->saveProblem().has_value());
            }
        }
    }
}

TEST_F(NotesDraftStoreHeldTest, WhatIsTypedAfterDoneWhileItsWriteWaitsIsStoredBeforeTheEditorClears)
{
    openStored();
    drafts->setDraft(QStringLiteral("typed"));
    drafts->finishEditing();
    // Typed after the session was asked to end, while the editor still shows the note. Clearing
    // the editor once the first write lands would lose these words.
    drafts->setDraft(QStringLiteral("typed more"));
    writer->endOldest();
    EXPECT_TRUE(drafts->editingID().has_value());
    // The first write held "typed" only, so a second one follows at once. The request to end
    // survives this, because the write succeeded, and takes effect after the second.
    ASSERT_EQ(writer->held(), 1u);
    writer->endOldest();
    EXPECT_EQ(autosave.calls, (std::vector<QString>{QStringLiteral("items 0"), QStringLiteral("body typed"),
                                                    QStringLiteral("items 0"), QStringLiteral("body typed more")}));
    EXPECT_FALSE(drafts->editingID().has_value());
    EXPECT_EQ(drafts->draft(), QString());

    // A new note emptied and ended, then typed into before the removal lands, becomes a new note.
    drafts->setDraft(QStringLiteral("new"));
    queue.advance(1.5);
    writer->endOldest();
    // This note was created by autosave in the same session, so ending it empty submits a final
    // removal and not a blank update.
    drafts->setDraft(QString());
    drafts->finishEditing();
    drafts->setDraft(QStringLiteral("second thoughts"));
    // With the note removed there is nothing left to update, so the text typed meanwhile goes into
    // an insert under a new note.
    writer->endOldest();
    EXPECT_EQ(autosave.calls.back(), QStringLiteral("forever"));
    ASSERT_EQ(writer->held(), 1u);
    writer->endOldest();
    // "new" and "second thoughts"; the note edited in the first half was opened, not inserted.
    ASSERT_EQ(autosave.inserted.size(), 2u);
    EXPECT_EQ(autosave.inserted[1].text, QStringLiteral("second thoughts"));
    EXPECT_FALSE(drafts->editingID().has_value());
}

TEST(NotesDraftStoreLegacy, ALegacyDraftBecomesANoteOnceAndABlankOneIsDropped)
{
    platform::ManualClock clock;
    platform::ManualMainQueue queue(clock);
    platform::MemoryDefaultsStore defaults;
    LiveNotesDraftLegacyMigration migration(defaults);
    std::shared_ptr<NotesDatabase> database = NotesDatabase::inMemoryForTesting();
    NotesStore store(database, 0, [] { return 9.0; });
    // Constructing the store is what moves the legacy draft. The callers drop the result at once,
    // so everything they check has happened inside the constructor.
    const auto makeDrafts = [&] {
        return std::make_unique<NotesDraftStore>(std::make_unique<ImmediateNotesDraftWriting>(store), std::make_unique<MainQueueNotesDraftScheduling>(queue),
                                                 migration, 1.5, [] { return 9.0; });
    };

    // Data that cannot be read is left under its key and not deleted, so nothing is thrown away
    // unseen.
    defaults.setValue(LiveNotesDraftLegacyMigration::key, QByteArray("not json"));
    makeDrafts();
    EXPECT_TRUE(defaults.dataValue(LiveNotesDraftLegacyMigration::key).has_value());

    NotesEditorState legacy;
    // The old state names a note that this database does not hold, so the draft has to be stored
    // as a new note; an update would find no row.
    legacy.editingID = QUuid::createUuid();
    legacy.draft = QStringLiteral(" kept draft ");
    legacy.addItem(QStringLiteral("line"));
    defaults.setValue(LiveNotesDraftLegacyMigration::key, QJsonDocument(legacy.toJson()).toJson());
    makeDrafts();
    // The key is cleared once the note is stored, so the next start does not create it again. The
    // text was trimmed on the way, as for any new note.
    EXPECT_FALSE(defaults.dataValue(LiveNotesDraftLegacyMigration::key).has_value());
    ASSERT_EQ(store.queryAll().size(), 1u);
    EXPECT_EQ(store.queryAll().front().text, QStringLiteral("kept draft"));
    EXPECT_EQ(store.queryAll().front().items.size(), 1u);

    // An empty state has nothing worth storing: the key goes and the count stays at 1.
    defaults.setValue(LiveNotesDraftLegacyMigration::key, QJsonDocument(NotesEditorState{}.toJson()).toJson());
    makeDrafts();
    EXPECT_FALSE(defaults.dataValue(LiveNotesDraftLegacyMigration::key).has_value());
    EXPECT_EQ(store.count(), 1);
}

// Another program holding notes.db does not hold up the main thread: the
// debounced write waits on the database's queue while the editor goes on,
// and what was typed is stored once the file is free.
TEST(NotesDraftStoreLive, AWriteWaitingForAnotherProgramsLockLeavesTheMainThreadFree)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    platform::ManualClock clock;
    platform::ManualMainQueue queue(clock);
    NoLegacyDraft legacy;
    std::shared_ptr<NotesDatabase> database = NotesDatabase::open(folder.path());
    NotesStore store(database, 0, [] { return 9.0; });
    // Work runs on the database's queue and its outcome comes back through the main queue, which
    // here moves only when the test lets it.
    NotesDraftStore drafts(std::make_unique<DatabaseQueueNotesDraftWriting>(store, database->queue(), queue),
                           std::make_unique<MainQueueNotesDraftScheduling>(queue), legacy, 1.5, [] { return 9.0; });
    sqlite3 *other = nullptr;
    // A second connection to the same file stands in for the other program. SQLite locks are held
    // per connection, so one process is enough.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(folder.filePath(NotesDatabase::fileName())).constData(), &other), SQLITE_OK);
    // Takes the lock at once rather than at the first write, so the file is held before the draft
    // is typed.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    drafts.setDraft(QStringLiteral("typed while held"));
    queue.advance(1.5);
    // Returned while the lock is still held: a write waiting here would have
    // ended with the busy failure before returning.
    EXPECT_TRUE(drafts.isWriting());
    EXPECT_FALSE(drafts.saveProblem().has_value());
    // Changes the draft while the first write is under way, so the text now differs from what that
    // write carries.
    drafts.setDraft(QStringLiteral("typed while held, and more"));

    // Ends the lock and changes nothing in the file. It has to come before the wait below, or the
    // writes would still run into the lock.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Has to bring in the outcome of the waiting write and then store the later text too, as the
    // test does not advance the queue again.
    drafts.flushAndWait();
    EXPECT_FALSE(drafts.saveProblem().has_value());
    const std::vector<Note> notes = store.queryAll();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front().text, QStringLiteral("typed while held, and more"));
    // Waiting for the writes does not end the session; the editor goes on with the note it has
    // just created.
    EXPECT_EQ(drafts.editingID(), notes.front().id);
}

TEST(NotesDraftStoreLive, AnOpenedNoteWithoutLinesKeepsItsBodyWhenEmptied)
{
    platform::ManualClock clock;
    platform::ManualMainQueue queue(clock);
    NoLegacyDraft legacy;
    std::shared_ptr<NotesDatabase> database = NotesDatabase::inMemoryForTesting();
    NotesStore store(database, 0, [] { return 9.0; });
    const Note note = *Note::create(QStringLiteral("keep me"), 1);
    // Opening a note does not store it, so the row must be there first for the later check to mean
    // anything.
    store.insert(note);
    NotesDraftStore drafts(std::make_unique<ImmediateNotesDraftWriting>(store), std::make_unique<MainQueueNotesDraftScheduling>(queue), legacy, 1.5, [] { return 9.0; });
    drafts.beginEditing(note);
    drafts.setDraft(QString());
    drafts.finishEditing();
    ASSERT_EQ(store.queryAll().size(), 1u);
    EXPECT_EQ(store.queryAll().front().text, QStringLiteral("keep me"));
    // No update time shows that the row was not written at all. A note whose lines were removed
    // along with its text is blanked instead, as the storage calls checked earlier show.
    EXPECT_FALSE(store.queryAll().front().updatedAt.has_value());
}

TEST(NotesDraftStoreLive, ASavedNoteTurnedIntoAListKeepsOnlyItsLines)
{
    platform::ManualClock clock;
    platform::ManualMainQueue queue(clock);
    NoLegacyDraft legacy;
    std::shared_ptr<NotesDatabase> database = NotesDatabase::inMemoryForTesting();
    NotesStore store(database, 0, [] { return 9.0; });
    const Note note = *Note::create(QStringLiteral("Groceries\napples"), 1);
    store.insert(note);
    NotesDraftStore drafts(std::make_unique<ImmediateNotesDraftWriting>(store), std::make_unique<MainQueueNotesDraftScheduling>(queue), legacy, 1.5, [] { return 9.0; });
    drafts.beginEditing(note);
    // Each line of the body becomes a list line. The body must then be stored empty, or the same
    // words would be kept twice.
    drafts.convertToChecklist();
    queue.advance(1.5);
    const std::vector<Note> stored = store.queryAll();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().text, QString());
    ASSERT_EQ(stored.front().items.size(), 2u);
    EXPECT_EQ(stored.front().items[1].text, QStringLiteral("apples"));

    // And back: the body returns and the lines go.
    drafts.convertToText();
    drafts.finishEditing();
    // The lines are joined with line breaks, which gives back the text the note started with.
    EXPECT_EQ(store.queryAll().front().text, QStringLiteral("Groceries\napples"));
    EXPECT_TRUE(store.queryAll().front().items.empty());
}

TEST_F(NotesDraftStoreTest, AFailedWriteWithNothingLeftToRetryShowsNoProblem)
{
    // Made without a line, so emptying the text leaves the whole draft blank.
    Note note = *Note::create(QStringLiteral("stored text"), 1);
    drafts.beginEditing(note);
    autosave.locked = true;
    drafts.setDraft(QStringLiteral("typed"));
    queue.advance(1.5);
    // The refused write has planned a retry, which the emptied draft below makes pointless.
    ASSERT_TRUE(drafts.saveProblem().has_value());
    // Emptied while typing: nothing is written until the session ends, so no retry waits.
    drafts.setDraft(QString());
    queue.advance(60);
    // The problem goes although nothing was stored: with no write left to wait for, no later
    // success could clear the message.
    EXPECT_FALSE(drafts.saveProblem().has_value());
    EXPECT_FALSE(drafts.hasPendingWrite());
}

} // namespace
} // namespace ferrick::notes
