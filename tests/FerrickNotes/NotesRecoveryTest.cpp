#include "FerrickNotes/NotesRecovery.h"

#include "FerrickNotes/DatabaseQueueNotesDraftWriting.h"
#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesStore.h"
#include "Platform/database/DatabaseQueue.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace ferrick::notes {
namespace {

class NoLegacyDraft final : public NotesDraftLegacyMigrating
{
public:
    std::optional<NotesEditorState> readLegacyDraft() override { return std::nullopt; }
    void deleteLegacyDraft() override {}
};

/// Another program holding notes.db with a write lock.
class OtherProgramsLock
{
public:
    explicit OtherProgramsLock(const QString &path)
    {
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &m_db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~OtherProgramsLock() { release(); }
    void release()
    {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3 *m_db = nullptr;
};

/// notes.db in a folder of its own, with a draft store writing on its queue.
struct NotesRun {
    explicit NotesRun(const QString &folder)
        : database(NotesDatabase::open(folder))
        , store(database, 0, [] { return 100.0; })
        , drafts(std::make_unique<DatabaseQueueNotesDraftWriting>(store, database->queue(), queue),
                 std::make_unique<MainQueueNotesDraftScheduling>(queue), legacy, 1.5, [] { return 100.0; })
    {
    }
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    NoLegacyDraft legacy;
    std::shared_ptr<NotesDatabase> database;
    NotesStore store;
    NotesDraftStore drafts;
};

const Note *find(const std::vector<Note> &notes, const QString &text)
{
    for (const Note &note : notes)
        if (note.text == text)
            return &note;
    return nullptr;
}

// A quit while another program holds notes.db keeps the typed note and every
// change asked (a pin, a move to a folder, a trashing) in the recovery file;
// the next start stores them all, once, and the file goes.
TEST(NotesRecovery, AQuitWhileNotesDbIsHeldKeepsEverythingForTheNextStart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(NotesDatabase::fileName());
    Note pinned = *Note::create(QStringLiteral("to pin and file"), 1);
    Note trashed = *Note::create(QStringLiteral("to trash"), 2);
    NoteFolder box;
    {
        NotesRun run(folder.path());
        run.store.insert(pinned);
        run.store.insert(trashed);
        box = run.store.createFolder(QStringLiteral("Box"), 3);

        OtherProgramsLock lock(path);
        run.drafts.setDraft(QStringLiteral("typed during the lock"));
        run.queue.advance(1.5);
        const std::vector<NoteChange> changes{NoteChange::pin(pinned.id, true), NoteChange::setFolder(pinned.id, box.id),
                                              NoteChange::trash(trashed.id, 50)};
        const NotesRecovery kept =
            NotesRecovery::storeAtQuit(run.drafts, changes, run.store, run.database->queue(), folder.path(), 0.3);
        ASSERT_EQ(kept.drafts.size(), 1u);
        EXPECT_EQ(kept.changes, changes);
        EXPECT_TRUE(QFileInfo(folder.filePath(NotesRecovery::fileName())).isFile());
        EXPECT_EQ(QFileInfo(folder.filePath(NotesRecovery::fileName())).permissions(),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        // Let go before the run ends: the write still waiting may land after
        // all, and the next start must not store the note a second time.
        lock.release();
    }

    NotesRun next(folder.path());
    NotesRecovery::applyKept(folder.path(), next.store);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(NotesRecovery::fileName())));
    const std::vector<Note> live = next.store.queryAll();
    ASSERT_EQ(live.size(), 2u);
    const Note *typed = find(live, QStringLiteral("typed during the lock"));
    ASSERT_NE(typed, nullptr);
    const Note *first = find(live, QStringLiteral("to pin and file"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isPinned);
    EXPECT_EQ(first->folderID, box.id);
    const std::vector<Note> trash = next.store.queryTrash(100, NotesStore::trashRetention);
    ASSERT_EQ(trash.size(), 1u);
    EXPECT_EQ(trash.front().id, trashed.id);
}

// With notes.db free the quit stores everything and keeps no file; what an
// earlier run kept and could not store yet stays, ahead of what is added.
TEST(NotesRecovery, AQuitWithNotesDbFreeKeepsNothingAndKeptRecoveriesAddUp)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    NotesRun run(folder.path());
    const Note note = *Note::create(QStringLiteral("a note"), 1);
    run.store.insert(note);
    run.drafts.setDraft(QStringLiteral("typed"));
    const NotesRecovery kept = NotesRecovery::storeAtQuit(run.drafts, {NoteChange::pin(note.id, true)}, run.store,
                                                          run.database->queue(), folder.path(), 2);
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(NotesRecovery::fileName())));
    EXPECT_NE(find(run.store.queryAll(), QStringLiteral("typed")), nullptr);
    EXPECT_TRUE(find(run.store.queryAll(), QStringLiteral("a note"))->isPinned);

    NotesRecovery first;
    first.changes = {NoteChange::createFolder(QStringLiteral("Later"), 5)};
    ASSERT_TRUE(first.keep(folder.path()));
    NotesRecovery second;
    second.changes = {NoteChange::setColour(note.id, NoteColour::Teal), NoteChange::archive(note.id, true, 7)};
    ASSERT_TRUE(second.keep(folder.path()));
    const std::optional<NotesRecovery> both = NotesRecovery::load(folder.path());
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->changes, (std::vector<NoteChange>{first.changes[0], second.changes[0], second.changes[1]}));

    // A recovery file that is not one is left alone, and nothing is added to it.
    QFile file(folder.filePath(NotesRecovery::fileName()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not json");
    file.close();
    QString error;
    EXPECT_FALSE(NotesRecovery::load(folder.path(), &error).has_value());
    EXPECT_FALSE(second.keep(folder.path(), &error));
    NotesRecovery::applyKept(folder.path(), run.store);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(NotesRecovery::fileName())));
}

// A connection that found notes.db unusable is opened anew when asked, so a
// file put right (or made writable) is used without a restart.
TEST(NotesRecovery, AReopenedQueueReadsTheFileAsItIsNow)
{
    QTemporaryDir folder;
    QTemporaryDir sound;
    ASSERT_TRUE(folder.isValid() && sound.isValid());
    {
        NotesRun other(sound.path());
        other.store.insert(*Note::create(QStringLiteral("from the sound copy"), 1));
    }
    NotesRun run(folder.path());
    EXPECT_TRUE(run.store.queryAll().empty());
    const QString path = folder.filePath(NotesDatabase::fileName());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(sound.filePath(NotesDatabase::fileName()), path));
    run.database->queue().requestReopen();
    const std::vector<Note> notes = run.store.queryAll();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front().text, QStringLiteral("from the sound copy"));
}

} // namespace
} // namespace ferrick::notes
