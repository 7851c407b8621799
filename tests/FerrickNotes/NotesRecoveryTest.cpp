#include "FerrickNotes/NotesRecovery.h"

#include "FerrickNotes/DatabaseQueueNotesDraftWriting.h"
#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesStore.h"
#include "Platform/database/DatabaseQueue.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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
            NotesRecovery::storeAtQuit(run.drafts, changes, run.store, run.database->queue(), folder.path(), 0.3).unstored;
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
    NotesRecovery::applyKept(folder.path(), next.store, 100);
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
    const NotesRecovery::QuitOutcome outcome = NotesRecovery::storeAtQuit(
        run.drafts, {NoteChange::pin(note.id, true)}, run.store, run.database->queue(), folder.path(), 2);
    EXPECT_TRUE(outcome.unstored.isEmpty());
    EXPECT_FALSE(outcome.lost());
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


/// The files lying in `folder` whose names begin with `prefix`.
QStringList filesStartingWith(const QTemporaryDir &folder, const QString &prefix)
{
    return QDir(folder.path()).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::System | QDir::Hidden);
}

// A recovery file that cannot be read (left empty by a full disk, a link, too
// large, not a recovery) is moved aside: the next quit keeps its notes, and
// the next start is not stopped by it either.
TEST(NotesRecovery, AnUnreadableKeptFileIsMovedAsideAndNeverStopsTheNextOne)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path, const QTemporaryDir &folder)> lay;
    };
    const std::vector<Case> cases{
        {"empty", [](const QString &path, const QTemporaryDir &) { QFile(path).open(QIODevice::WriteOnly); }},
        {"not a recovery",
         [](const QString &path, const QTemporaryDir &) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write("not json");
         }},
        {"a link",
         [](const QString &path, const QTemporaryDir &folder) {
             QFile target(folder.filePath(QStringLiteral("elsewhere.json")));
             target.open(QIODevice::WriteOnly);
             target.write(R"({"drafts":[],"changes":[]})");
             target.close();
             QFile::link(target.fileName(), path);
         }},
        {"too large",
         [](const QString &path, const QTemporaryDir &) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.resize(16 * 1024 * 1024 + 1);
         }},
    };
    const Note note = *Note::create(QStringLiteral("a note"), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(NotesRecovery::fileName());
        c.lay(path, folder);

        NotesRecovery next;
        next.changes = {NoteChange::pin(note.id, true)};
        QString error;
        EXPECT_TRUE(next.keep(folder.path(), &error)) << error.toStdString();
        const std::optional<NotesRecovery> kept = NotesRecovery::load(folder.path());
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->changes, next.changes);
        const QStringList aside = filesStartingWith(folder, NotesRecovery::fileName() + QStringLiteral(".unreadable-"));
        ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
        if (QString::fromLatin1(c.name) == QStringLiteral("a link")) {
            EXPECT_TRUE(QFileInfo(folder.filePath(aside.front())).isSymLink()) << "the link itself is moved";
            EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("elsewhere.json"))).isFile());
        }

        // At a start: applied while readable; moved aside when not.
        NotesRun run(folder.path());
        run.store.insert(note);
        ASSERT_TRUE(QFile::remove(path));
        c.lay(path, folder);
        NotesRecovery::applyKept(folder.path(), run.store, 100);
        EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
        EXPECT_EQ(filesStartingWith(folder, NotesRecovery::fileName() + QStringLiteral(".unreadable-")).size(), 2);
    }
}

// A recovery the disk does not take (full: the write fails, or the file
// system loses its bytes and leaves an empty file) is not taken for kept:
// the quit answers that the notes are lost and why, for the person to be told.
TEST(NotesRecovery, ARecoveryTheDiskDoesNotKeepIsNeverTakenForKept)
{
    const std::vector<std::pair<const char *, NotesRecovery::FileWriter>> writers{
        {"full",
         [](const QString &, const QByteArray &, QString *error) {
             *error = QStringLiteral("No space left on device");
             return false;
         }},
        {"bytes lost",
         [](const QString &path, const QByteArray &, QString *) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
         }},
    };
    for (const auto &[name, writer] : writers) {
        SCOPED_TRACE(name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        NotesRun run(folder.path());
        OtherProgramsLock lock(folder.filePath(NotesDatabase::fileName()));
        run.drafts.setDraft(QStringLiteral("typed on a full disk"));
        const NotesRecovery::QuitOutcome outcome =
            NotesRecovery::storeAtQuit(run.drafts, {}, run.store, run.database->queue(), folder.path(), 0.3, writer);
        EXPECT_FALSE(outcome.kept);
        EXPECT_TRUE(outcome.lost());
        EXPECT_FALSE(outcome.problem.isEmpty());
        ASSERT_EQ(outcome.unstored.drafts.size(), 1u);
        EXPECT_EQ(outcome.unstored.drafts.front().draft, QStringLiteral("typed on a full disk"));
        lock.release();
    }
}

// A kept draft is stored only over what its note held when it was typed: a
// newer edit made meanwhile stays, and the kept text becomes a note of its
// own beside it; a note removed for good meanwhile gets its kept text back
// as a new note; two kept drafts of one note from the same text apply in turn.
TEST(NotesRecovery, AKeptDraftIsAppliedOnlyOverWhatItWasMadeFrom)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const Note edited = *Note::create(QStringLiteral("as it was"), 1);
    const Note untouched = *Note::create(QStringLiteral("left alone"), 2);
    const Note removed = *Note::create(QStringLiteral("removed later"), 3);
    {
        NotesRun run(folder.path());
        for (const Note &note : {edited, untouched, removed})
            run.store.insert(note);
        OtherProgramsLock lock(folder.filePath(NotesDatabase::fileName()));
        run.drafts.beginEditing(edited);
        run.drafts.setDraft(QStringLiteral("typed while held"));
        run.queue.advance(1.5);
        const NotesRecovery::QuitOutcome outcome =
            NotesRecovery::storeAtQuit(run.drafts, {}, run.store, run.database->queue(), folder.path(), 0.3);
        ASSERT_TRUE(outcome.kept) << outcome.problem.toStdString();
        ASSERT_EQ(outcome.unstored.drafts.size(), 1u);
        ASSERT_TRUE(outcome.unstored.drafts.front().base.has_value());
        EXPECT_EQ(outcome.unstored.drafts.front().base->body, QStringLiteral("as it was"));
        lock.release();
    }
    // The same kept by runs of the other two notes.
    NotesRecovery others;
    for (const Note &note : {untouched, removed})
        others.drafts.push_back({NoteDraftWrite::Kind::Update, {}, note.id, note.text + QStringLiteral(", typed"), {},
                                 NoteDraftWrite::Stored{note.text, {}}});
    ASSERT_TRUE(others.keep(folder.path()));

    NotesRun next(folder.path());
    // Made writable again, the person edits one note and removes another before the next start.
    ASSERT_TRUE(next.store.update(edited.id, QStringLiteral("the newer edit"), 50));
    next.store.deleteForever(removed.id);
    NotesRecovery::applyKept(folder.path(), next.store, 100);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(NotesRecovery::fileName())));
    std::vector<QString> texts;
    for (const Note &note : next.store.queryAll())
        texts.push_back(note.text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("left alone, typed"), QStringLiteral("removed later, typed"),
                                           QStringLiteral("the newer edit"), QStringLiteral("typed while held")}));
    EXPECT_EQ(next.store.note(edited.id)->text, QStringLiteral("the newer edit"));
    EXPECT_EQ(next.store.note(untouched.id)->text, QStringLiteral("left alone, typed"));

    // Two runs' drafts of one note, both made from what it held before either.
    NoteDraftWrite first{NoteDraftWrite::Kind::Update, {}, untouched.id, QStringLiteral("first"), {},
                         NoteDraftWrite::Stored{QStringLiteral("left alone, typed"), {}}};
    NoteDraftWrite second = first;
    second.draft = QStringLiteral("second");
    NotesRecovery both;
    both.drafts = {first, second};
    both.apply(next.store, 100);
    EXPECT_EQ(next.store.note(untouched.id)->text, QStringLiteral("second"));
    EXPECT_EQ(next.store.queryAll().size(), 4u) << "no copy of either";
}


/// A kept change to one note, what happened to the note in the run between,
/// and whether the change is applied at the next start.
struct KeptChangeRow {
    const char *name;
    /// Puts the note as it was when the change was asked.
    std::function<void(NotesStore &, const QUuid &)> before;
    /// The change asked (of the note as it was then).
    std::function<NoteChange(const Note &)> asked;
    /// What the person did in the run between; nothing for none.
    std::function<void(NotesStore &, const QUuid &)> between;
    bool applied;
    /// What the note must be after the next start (when applied, or not).
    std::function<bool(const std::optional<Note> &)> holds;
};

void PrintTo(const KeptChangeRow &row, std::ostream *out)
{
    *out << row.name;
}

class KeptChanges : public ::testing::TestWithParam<KeptChangeRow>
{
};

// A change kept for the next start is applied only over what its note looked
// like when the change was asked (or before this recovery): a note restored
// and edited since, or only taken out of the trash, is never removed for good
// by a "Delete Forever" asked before, and a newer choice of colour stays.
TEST_P(KeptChanges, AreAppliedOnlyOverWhatTheirNoteLookedLikeWhenAsked)
{
    const KeptChangeRow &row = GetParam();
    NotesStore store(std::shared_ptr<NotesDatabase>(NotesDatabase::inMemoryForTesting()), 0, [] { return 10.0; });
    const Note note = *Note::create(QStringLiteral("a note"), 1);
    store.insert(note);
    if (row.before)
        row.before(store, note.id);
    NotesRecovery kept;
    kept.changes = {row.asked(*store.note(note.id))};
    // Through the file's form, as a later start reads it.
    kept.changes = {*NoteChange::fromJson(kept.changes.front().toJson())};
    if (row.between)
        row.between(store, note.id);

    const std::vector<NoteChange> setAside = kept.apply(store, 100);
    EXPECT_EQ(setAside.empty(), row.applied);
    const std::optional<Note> after = store.note(note.id);
    EXPECT_TRUE(row.holds(after)) << (after ? after->text.toStdString() : std::string("(gone)"));
}

const auto trashed = [](NotesStore &store, const QUuid &id) { store.deleteNote(id, 5); };
const auto restoredAndEdited = [](NotesStore &store, const QUuid &id) {
    ASSERT_TRUE(store.restore(id));
    ASSERT_TRUE(store.update(id, QStringLiteral("a note, restored and edited"), 50));
};
const auto gone = [](const std::optional<Note> &note) { return !note.has_value(); };
const auto liveAndEdited = [](const std::optional<Note> &note) {
    return note && !note->isDeleted() && note->text == QStringLiteral("a note, restored and edited");
};
const auto forgetsItsBase = [](NoteChange change) {
    change.base.reset();
    return change;
};

INSTANTIATE_TEST_SUITE_P(
    Rows, KeptChanges,
    ::testing::Values(
        KeptChangeRow{"DeleteForeverOfANoteLeftInTheTrash", trashed,
                      [](const Note &n) { return NoteChange::deleteForever(n.id).askedOf(n); }, nullptr, true, gone},
        KeptChangeRow{"DeleteForeverOfANoteRestoredAndEditedSince", trashed,
                      [](const Note &n) { return NoteChange::deleteForever(n.id).askedOf(n); }, restoredAndEdited,
                      false, liveAndEdited},
        KeptChangeRow{"DeleteForeverOfANoteOnlyRestoredSince", trashed,
                      [](const Note &n) { return NoteChange::deleteForever(n.id).askedOf(n); },
                      [](NotesStore &store, const QUuid &id) { ASSERT_TRUE(store.restore(id)); }, false,
                      [](const std::optional<Note> &note) { return note && !note->isDeleted(); }},
        KeptChangeRow{"DeleteForeverOfANoteEditedInTheTrashSince", trashed,
                      [](const Note &n) { return NoteChange::deleteForever(n.id).askedOf(n); },
                      [](NotesStore &store, const QUuid &id) {
                          ASSERT_TRUE(store.update(id, QStringLiteral("a note, restored and edited"), 50));
                      },
                      false, [](const std::optional<Note> &note) { return note.has_value(); }},
        KeptChangeRow{"DeleteForeverKeptByAnOlderVersionOfANoteRestoredSince", trashed,
                      [](const Note &n) { return forgetsItsBase(NoteChange::deleteForever(n.id)); }, restoredAndEdited,
                      false, liveAndEdited},
        KeptChangeRow{"DeleteForeverKeptByAnOlderVersionOfANoteLeftInTheTrash", trashed,
                      [](const Note &n) { return forgetsItsBase(NoteChange::deleteForever(n.id)); }, nullptr, true,
                      gone},
        KeptChangeRow{"TrashOfANoteEditedSince", nullptr,
                      [](const Note &n) { return NoteChange::trash(n.id, 5).askedOf(n); },
                      [](NotesStore &store, const QUuid &id) {
                          ASSERT_TRUE(store.update(id, QStringLiteral("a note, restored and edited"), 50));
                      },
                      false, [](const std::optional<Note> &note) { return note && !note->isDeleted(); }},
        KeptChangeRow{"TrashOfANoteLeftAlone", nullptr,
                      [](const Note &n) { return NoteChange::trash(n.id, 5).askedOf(n); }, nullptr, true,
                      [](const std::optional<Note> &note) { return note && note->isDeleted(); }},
        KeptChangeRow{"ColourOfANoteGivenAnotherColourSince", nullptr,
                      [](const Note &n) { return NoteChange::setColour(n.id, NoteColour::Red).askedOf(n); },
                      [](NotesStore &store, const QUuid &id) { ASSERT_TRUE(store.setColour(id, NoteColour::Blue)); },
                      false, [](const std::optional<Note> &note) { return note && note->colour == NoteColour::Blue; }},
        KeptChangeRow{"ColourOfANoteOnlyEditedSince", nullptr,
                      [](const Note &n) { return NoteChange::setColour(n.id, NoteColour::Red).askedOf(n); },
                      [](NotesStore &store, const QUuid &id) {
                          ASSERT_TRUE(store.update(id, QStringLiteral("a note, restored and edited"), 50));
                      },
                      true, [](const std::optional<Note> &note) { return note && note->colour == NoteColour::Red; }}),
    [](const ::testing::TestParamInfo<KeptChangeRow> &info) { return std::string(info.param.name); });

// Changes asked one after another in the same run, each of the note as the
// tab showed it (not yet changed by the one before): all of them apply.
TEST(NotesRecovery, ChangesOfOneRunApplyInTurnOverTheNoteAsItWasBeforeThem)
{
    NotesStore store(std::shared_ptr<NotesDatabase>(NotesDatabase::inMemoryForTesting()), 0, [] { return 10.0; });
    const Note note = *Note::create(QStringLiteral("a note"), 1);
    store.insert(note);
    NotesRecovery kept;
    kept.changes = {NoteChange::pin(note.id, true).askedOf(note), NoteChange::setColour(note.id, NoteColour::Teal).askedOf(note),
                    NoteChange::setColour(note.id, NoteColour::Red).askedOf(note), NoteChange::trash(note.id, 5).askedOf(note)};
    EXPECT_TRUE(kept.apply(store, 100).empty());
    const std::optional<Note> after = store.note(note.id);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->isPinned);
    EXPECT_EQ(after->colour, NoteColour::Red);
    EXPECT_TRUE(after->isDeleted());
}

} // namespace
} // namespace ferrick::notes
