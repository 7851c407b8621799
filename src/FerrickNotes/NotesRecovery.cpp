/*
 * Keeps the drafts and changes that notes.db did not take at quit in a JSON file, and applies them
 * to the store at a later start. At quit, storeAtQuit flushes the draft store, queues the changes
 * and hands whatever did not get through to keep, which adds it to what the file already holds. At
 * the start, applyKept loads the file, runs apply in one store transaction and removes the file
 * only after that succeeded. apply uses the base an entry carries to avoid overwriting an edit
 * made in between.
 */
#include "FerrickNotes/NotesRecovery.h"

#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesStore.h"
#include "Platform/database/DatabaseQueue.h"
#include "Platform/Logger.h"
#include "Platform/posix/RegularFile.h"
#include "Platform/SnapshotWriter.h"
#include "FerrickNotes/NotesText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

namespace ferrick::notes {

namespace {

/// Made per call: the recovery is applied on the thread that opens notes.db,
/// which may still run while exit() destroys the statics.
platform::Logger recoveryLog()
{
    return platform::Logger(QStringLiteral("app.ferrick.notes"), QStringLiteral("recovery"));
}

/// A recovery holds a few notes and changes; anything larger is not one.
constexpr qint64 maxBytes = 16 * 1024 * 1024;

QString pathIn(const QString &directory)
{
    return QDir(directory).filePath(NotesRecovery::fileName());
}

} // namespace

// A missing file gives an empty recovery, since nothing kept is a normal case; nullopt means the
// file could not be read or parsed. Callers rely on the difference, because nullopt makes them
// move the file aside.
std::optional<NotesRecovery> NotesRecovery::load(const QString &directory, QString *error)
{
    const platform::RegularFile::Contents contents =
        platform::RegularFile::read(pathIn(directory), maxBytes, platform::RegularFile::Links::Refuse);
    if (contents.status == platform::RegularFile::Status::Missing)
        return NotesRecovery{};
    const auto refuse = [error](const QString &why) -> std::optional<NotesRecovery> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (contents.status != platform::RegularFile::Status::Ok)
        return refuse(contents.error);
    const QJsonDocument document = QJsonDocument::fromJson(contents.bytes);
    if (!document.isObject())
        return refuse(QStringLiteral("not a notes recovery"));
    NotesRecovery recovery;
    // One unreadable entry refuses the whole file. Skipping it would lose it, because keep
    // rewrites the file from what was loaded and applyKept removes it. An absent key reads as an
    // empty array.
    for (const QJsonValue &value : document.object().value(QStringLiteral("drafts")).toArray()) {
        const std::optional<NoteDraftWrite> write = NoteDraftWrite::fromJson(value.toObject());
        if (!write)
            return refuse(QStringLiteral("a note in it cannot be read"));
        recovery.drafts.push_back(*write);
    }
    for (const QJsonValue &value : document.object().value(QStringLiteral("changes")).toArray()) {
        const std::optional<NoteChange> change = NoteChange::fromJson(value.toObject());
        if (!change)
            return refuse(QStringLiteral("a change in it cannot be read"));
        recovery.changes.push_back(*change);
    }
    return recovery;
}

NotesRecovery::FileWriter NotesRecovery::diskWriter()
{
    return [](const QString &path, const QByteArray &bytes, QString *error) {
        // Flushed and checked: a full disk must fail here, not leave an empty
        // file behind a write that seemed to work.
        return platform::SnapshotWriter::replace(path, bytes,
                                                 {platform::SnapshotWriter::Durability::Flushed,
                                                  platform::SnapshotWriter::Existing::RegularFileOnly, 0600},
                                                 error);
    };
}

QString NotesRecovery::moveAside(const QString &directory, QString *error)
{
    const QString path = pathIn(directory);
    const QString stem = path + QStringLiteral(".unreadable-")
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    QString target = stem;
    // rename() would replace a file already at the target, so a free name is looked for first: the
    // stem with the UTC time, then the same with -2, -3 and so on.
    for (int n = 2; platform::RegularFile::inspect(target) != platform::RegularFile::Status::Missing; ++n)
        target = stem + QStringLiteral("-%1").arg(n);
    // rename() moves a link itself, never its target.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    return target;
}

bool NotesRecovery::keep(const QString &directory, QString *error, const FileWriter &write) const
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // What an earlier run kept and could not apply yet comes first; a file
    // that cannot be read is moved aside, so it never stops this one.
    QString unreadable;
    std::optional<NotesRecovery> all = load(directory, &unreadable);
    if (!all) {
        QString why;
        const QString aside = moveAside(directory, &why);
        if (aside.isEmpty())
            return fail(QStringLiteral("the recovery kept already cannot be read (%1) nor moved aside (%2)").arg(unreadable, why));
        recoveryLog().error(QStringLiteral("the notes kept earlier cannot be read (%1); that file is moved aside as %2")
                                .arg(unreadable, aside));
        all = NotesRecovery{};
    }
    // Earlier entries stay in front, so apply goes through each list in the order it was kept.
    all->drafts.insert(all->drafts.end(), drafts.begin(), drafts.end());
    all->changes.insert(all->changes.end(), changes.begin(), changes.end());
    QJsonArray draftArray;
    for (const NoteDraftWrite &draftWrite : all->drafts)
        draftArray.append(draftWrite.toJson());
    QJsonArray changeArray;
    for (const NoteChange &change : all->changes)
        changeArray.append(change.toJson());
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("drafts"), draftArray},
                                                       {QStringLiteral("changes"), changeArray}})
                                 .toJson(QJsonDocument::Compact);
    const QString path = pathIn(directory);
    QString why;
    if (!write(path, bytes, &why))
        return fail(why);
    // Kept only once it reads back whole.
    const platform::RegularFile::Contents back =
        platform::RegularFile::read(path, maxBytes, platform::RegularFile::Links::Refuse);
    // The limit and link rule are those of load, so a file it would turn down for them is noticed
    // now, while the caller can still report it. Comparing the bytes also catches a short or
    // altered file that reads without an error.
    if (back.status != platform::RegularFile::Status::Ok || back.bytes != bytes)
        return fail(QStringLiteral("the disk did not keep it (%1 of %2 bytes read back)").arg(back.bytes.size()).arg(bytes.size()));
    return true;
}

namespace {

/// The kept text and lines as a note of their own, made at `now`, outside
/// any folder, its lines given new identifiers.
Note copyOf(const NoteDraftWrite &write, double now)
{
    Note note;
    note.id = QUuid::createUuid();
    const NoteDraftWrite::Stored kept = write.result();
    note.text = NotesText::trimmed(kept.body);
    note.createdAt = now;
    // Positions are counted afresh from 0 in the order of the kept lines, so lines at 2, 5 and 9
    // become 0, 1 and 2.
    for (std::size_t i = 0; i < kept.items.size(); ++i) {
        NoteItem item = kept.items[i];
        item.id = QUuid::createUuid();
        item.position = int(i);
        note.items.push_back(item);
    }
    return note;
}

} // namespace

// Drafts go first, then changes. The returned list holds the changes left out because their note
// was edited since. An insert or update that no longer fits is not returned: it becomes a note of
// its own, and `now` serves only as the creation time of such copies.
std::vector<NoteChange> NotesRecovery::apply(NotesStore &store, double now) const
{
    std::vector<NoteChange> setAside;
    store.inTransaction([&] {
        setAside.clear();
        // What each note held before this recovery touched it: a draft made
        // from that (a later draft of the same run included) still applies.
        std::map<QUuid, std::optional<Note>> before;
        std::vector<QUuid> folders;
        for (const NoteFolder &folder : store.folders())
            folders.push_back(folder.id);
        for (const NoteDraftWrite &write : drafts) {
            const std::optional<Note> current = store.note(write.noteID);
            // try_emplace stores a note only the first time its identifier comes up, so original
            // stays as it was before the recovery. Say a note holds A and two drafts were both
            // made from A: the first turns it into B, and the second no longer matches current but
            // still matches original.
            const std::optional<Note> &original = before.try_emplace(write.noteID, current).first->second;
            if (!write.base) {
                // Kept by an older version: applied as it was then.
                if (write.kind == NoteDraftWrite::Kind::Insert && current) {
                    NoteDraftWrite update = write;
                    update.kind = NoteDraftWrite::Kind::Update;
                    update.apply(store);
                } else if (write.kind != NoteDraftWrite::Kind::Update || current) {
                    write.apply(store);
                } else {
                    // An update whose note is gone has nothing to write to, so its text is saved
                    // as a new note.
                    store.insert(copyOf(write, now));
                }
                continue;
            }
            // This can be true although the note is gone now, when an earlier draft of the same
            // recovery removed it; the cases below therefore test current as well.
            const bool fromBase =
                (current && write.base->matches(*current)) || (original && write.base->matches(*original));
            switch (write.kind) {
            case NoteDraftWrite::Kind::Insert:
                if (!current) {
                    NoteDraftWrite insert = write;
                    // A folder removed meanwhile: the note is kept outside any.
                    if (insert.inserted.folderID
                        && std::find(folders.begin(), folders.end(), *insert.inserted.folderID) == folders.end())
                        insert.inserted.folderID.reset();
                    insert.apply(store);
                } else if (fromBase) {
                    NoteDraftWrite update = write;
                    update.kind = NoteDraftWrite::Kind::Update;
                    update.apply(store);
                } else if (!write.result().matches(*current)) {
                    // A note that already holds the draft's result needs nothing, for instance
                    // when an earlier run stored it but could not remove the file. Otherwise the
                    // draft goes beside the note as a copy instead of replacing it.
                    store.insert(copyOf(write, now));
                }
                break;
            case NoteDraftWrite::Kind::Update:
                // An update is written in place only over the content it was made from. If the
                // note is gone or holds something else, the text is saved as a copy; if it already
                // equals the result, nothing is written.
                if (current && fromBase)
                    write.apply(store);
                else if (!current || !write.result().matches(*current))
                    store.insert(copyOf(write, now));
                break;
            case NoteDraftWrite::Kind::Remove:
            case NoteDraftWrite::Kind::Blank:
                // Emptying a note edited since would lose that edit.
                if (current && fromBase)
                    write.apply(store);
                break;
            }
        }
        for (const NoteChange &change : changes) {
            if (change.isNoteChange()) {
                const std::optional<Note> current = store.note(change.target);
                // The drafts have already filled before, so a change asked for ahead of a draft's
                // storing is still accepted: if the draft took the note from A to B, a change made
                // from A passes against original.
                const std::optional<Note> &original = before.try_emplace(change.target, current).first->second;
                // A note gone for good: nothing left to change.
                if (!current)
                    continue;
                bool fromBase = false;
                if (change.base)
                    fromBase = change.madeFrom(*current) || (original && change.madeFrom(*original));
                else
                    // Kept by an older version, which did not say what the note
                    // looked like: a removal for good is asked of a note in the
                    // trash only, so one taken out of it since stays.
                    fromBase = change.kind != NoteChange::Kind::DeleteForever || current->isDeleted();
                if (!fromBase) {
                    setAside.push_back(change);
                    continue;
                }
            }
            // The catch sits inside the loop, so a missing folder costs only this one change and
            // the rest still run.
            try {
                change.apply(store);
            } catch (const NotesStore::FolderError &) {
                // A folder gone meanwhile: the note stays where it is, as in the tab.
            }
        }
    });
    return setAside;
}

void NotesRecovery::applyKept(const QString &directory, NotesStore &store, double now)
{
    QString error;
    const std::optional<NotesRecovery> kept = load(directory, &error);
    if (!kept) {
        // Never left in the way of the next quit's recovery.
        QString why;
        const QString aside = moveAside(directory, &why);
        if (aside.isEmpty())
            recoveryLog().error(QStringLiteral("the notes kept from the last run cannot be read (%1) nor moved aside (%2)")
                                    .arg(error, why));
        else
            recoveryLog().error(QStringLiteral("the notes kept from the last run cannot be read (%1); the file is moved aside as %2")
                                    .arg(error, aside));
        return;
    }
    // A missing file and one with nothing in it both end here, before the store is touched.
    if (kept->isEmpty())
        return;
    std::vector<NoteChange> setAside;
    try {
        setAside = kept->apply(store, now);
    } catch (const std::exception &failure) {
        // The file stays in place, so the next start tries again, and a quit before then adds to
        // it through keep.
        recoveryLog().error(QStringLiteral("the notes kept from the last run could not be stored yet (%1); they are kept")
                                .arg(QString::fromUtf8(failure.what())));
        return;
    }
    // Removal waits until apply has returned; in the other order, a failure in between would lose
    // the notes. If removal fails, the next start reads the same entries again.
    if (!QFile::remove(pathIn(directory)))
        recoveryLog().error(QStringLiteral("the notes kept from the last run are stored, but their file could not be removed"));
    else
        recoveryLog().notice(QStringLiteral("stored %1 note(s) and %2 change(s) kept from the last run")
                                 .arg(kept->drafts.size())
                                 .arg(kept->changes.size() - setAside.size()));
    for (const NoteChange &change : setAside)
        recoveryLog().notice(QStringLiteral("a kept change (%1) was not applied: its note was changed since it was asked")
                                 .arg(change.what()));
}

NotesRecovery::QuitOutcome NotesRecovery::storeAtQuit(NotesDraftStore &drafts, const std::vector<NoteChange> &changes,
                                                      NotesStore &store, platform::DatabaseQueue &queue,
                                                      const QString &directory, double timeoutSeconds,
                                                      const FileWriter &write)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers drafts and changes: of 2 seconds, a flush taking 1.5 leaves 0.5 for the
    // changes. Writing the recovery file comes afterwards and is not counted.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    NotesRecovery unstored;
    // A failed flush may still report no unstored write, and then there is no draft to keep. The
    // inner write is a draft and hides the file writer of that name only here.
    if (!drafts.flushAndWait(timeoutSeconds))
        if (std::optional<NoteDraftWrite> write = drafts.unstoredWrite())
            unstored.drafts.push_back(*write);
    if (!changes.empty()) {
        // One transaction after whatever runs on the queue now; given up at
        // the deadline, and then never run.
        struct Outcome {
            std::mutex mutex;
            std::condition_variable ended;
            bool done = false;
            bool abandoned = false;
            std::exception_ptr failure;
        };
        // Ownership is shared because the queued functions may still run after this call has given
        // up and returned. The store is captured by reference, so it must outlive the queued work.
        auto outcome = std::make_shared<Outcome>();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        NotesRecovery asked;
        asked.changes = changes;
        queue.writeInBackground(
            [outcome, asked, &store](platform::DatabaseConnection &) {
                {
                    const std::lock_guard lock(outcome->mutex);
                    if (outcome->abandoned)
                        return;
                }
                asked.apply(store, 0); // changes only: no note is made, so no time is needed
            },
            [outcome](std::exception_ptr failure) {
                {
                    const std::lock_guard lock(outcome->mutex);
                    // Both fields are set under one lock, so the waiting thread never sees done
                    // without the failure that belongs to it.
                    outcome->done = true;
                    outcome->failure = failure;
                }
                outcome->ended.notify_all();
            },
            int(std::max<qint64>(left.count(), 0)));
        std::unique_lock lock(outcome->mutex);
        // The predicate is tested before waiting too, so an end signalled earlier is not missed.
        // wait_until returns with the lock held, even on a timeout, so work that has not yet
        // checked abandoned will find it set and return without touching the store.
        const bool ended = outcome->ended.wait_until(lock, deadline, [&] { return outcome->done; });
        if (!ended)
            outcome->abandoned = true;
        // The changes go in one transaction, so a timeout or a failure keeps the whole list, not a
        // part of it.
        if (!ended || outcome->failure)
            unstored.changes = changes;
    }
    // kept starts as true, also when nothing was left over; it turns false only when keep fails,
    // and unstored then still holds the entries for the caller.
    QuitOutcome outcome{std::move(unstored), true, {}};
    if (outcome.unstored.isEmpty())
        return outcome;
    QString error;
    if (outcome.unstored.keep(directory, &error, write)) {
        recoveryLog().notice(QStringLiteral("notes.db did not take %1 note(s) and %2 change(s) before the end; they are kept "
                                            "and stored at the next start")
                                 .arg(outcome.unstored.drafts.size())
                                 .arg(outcome.unstored.changes.size()));
        return outcome;
    }
    outcome.kept = false;
    outcome.problem = error;
    recoveryLog().error(QStringLiteral("notes.db did not take %1 note(s) and %2 change(s), and they could not be kept (%3)")
                            .arg(outcome.unstored.drafts.size())
                            .arg(outcome.unstored.changes.size())
                            .arg(error));
    return outcome;
}

} // namespace ferrick::notes
