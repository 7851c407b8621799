#include "FerrickNotes/NotesRecovery.h"

#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesStore.h"
#include "Platform/database/DatabaseQueue.h"
#include "Platform/Logger.h"
#include "Platform/posix/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace ferrick::notes {

namespace {

const platform::Logger &recoveryLog()
{
    static const platform::Logger log(QStringLiteral("app.ferrick.notes"), QStringLiteral("recovery"));
    return log;
}

/// A recovery holds a few notes and changes; anything larger is not one.
constexpr qint64 maxBytes = 16 * 1024 * 1024;

QString pathIn(const QString &directory)
{
    return QDir(directory).filePath(NotesRecovery::fileName());
}

} // namespace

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

bool NotesRecovery::keep(const QString &directory, QString *error) const
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // What an earlier run kept and could not apply yet comes first.
    QString unreadable;
    std::optional<NotesRecovery> all = load(directory, &unreadable);
    if (!all)
        return fail(QStringLiteral("the recovery kept already cannot be read (%1)").arg(unreadable));
    all->drafts.insert(all->drafts.end(), drafts.begin(), drafts.end());
    all->changes.insert(all->changes.end(), changes.begin(), changes.end());
    QJsonArray draftArray;
    for (const NoteDraftWrite &write : all->drafts)
        draftArray.append(write.toJson());
    QJsonArray changeArray;
    for (const NoteChange &change : all->changes)
        changeArray.append(change.toJson());
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("drafts"), draftArray},
                                                       {QStringLiteral("changes"), changeArray}})
                                 .toJson(QJsonDocument::Compact);
    const QString path = pathIn(directory);
    // Never written through a link: its target could be any file of the person's.
    QString refusal;
    const platform::RegularFile::Status existing = platform::RegularFile::inspect(path, &refusal);
    if (existing != platform::RegularFile::Status::Ok && existing != platform::RegularFile::Status::Missing)
        return fail(refusal);
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(file.errorString());
    return true;
}

void NotesRecovery::apply(NotesStore &store) const
{
    store.inTransaction([&] {
        for (const NoteDraftWrite &write : drafts) {
            if (write.kind == NoteDraftWrite::Kind::Insert && store.contains(write.noteID)) {
                NoteDraftWrite update = write;
                update.kind = NoteDraftWrite::Kind::Update;
                update.apply(store);
            } else {
                write.apply(store);
            }
        }
        for (const NoteChange &change : changes) {
            try {
                change.apply(store);
            } catch (const NotesStore::FolderError &) {
                // A folder gone meanwhile: the note stays where it is, as in the tab.
            }
        }
    });
}

void NotesRecovery::applyKept(const QString &directory, NotesStore &store)
{
    QString error;
    const std::optional<NotesRecovery> kept = load(directory, &error);
    if (!kept) {
        recoveryLog().error(QStringLiteral("the notes kept from the last run cannot be read (%1); the file stays").arg(error));
        return;
    }
    if (kept->isEmpty())
        return;
    try {
        kept->apply(store);
    } catch (const std::exception &failure) {
        recoveryLog().error(QStringLiteral("the notes kept from the last run could not be stored yet (%1); they are kept")
                                .arg(QString::fromUtf8(failure.what())));
        return;
    }
    if (!QFile::remove(pathIn(directory)))
        recoveryLog().error(QStringLiteral("the notes kept from the last run are stored, but their file could not be removed"));
    else
        recoveryLog().notice(QStringLiteral("stored %1 note(s) and %2 change(s) kept from the last run")
                                 .arg(kept->drafts.size())
                                 .arg(kept->changes.size()));
}

NotesRecovery NotesRecovery::storeAtQuit(NotesDraftStore &drafts, const std::vector<NoteChange> &changes, NotesStore &store,
                                         platform::DatabaseQueue &queue, const QString &directory, double timeoutSeconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    NotesRecovery unstored;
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
                asked.apply(store);
            },
            [outcome](std::exception_ptr failure) {
                {
                    const std::lock_guard lock(outcome->mutex);
                    outcome->done = true;
                    outcome->failure = failure;
                }
                outcome->ended.notify_all();
            },
            int(std::max<qint64>(left.count(), 0)));
        std::unique_lock lock(outcome->mutex);
        const bool ended = outcome->ended.wait_until(lock, deadline, [&] { return outcome->done; });
        if (!ended)
            outcome->abandoned = true;
        if (!ended || outcome->failure)
            unstored.changes = changes;
    }
    if (unstored.isEmpty())
        return unstored;
    QString error;
    if (unstored.keep(directory, &error))
        recoveryLog().notice(QStringLiteral("notes.db did not take %1 note(s) and %2 change(s) before the end; they are kept "
                                            "and stored at the next start")
                                 .arg(unstored.drafts.size())
                                 .arg(unstored.changes.size()));
    else
        recoveryLog().error(QStringLiteral("notes.db did not take %1 note(s) and %2 change(s), and they could not be kept (%3)")
                                .arg(unstored.drafts.size())
                                .arg(unstored.changes.size())
                                .arg(error));
    return unstored;
}

} // namespace ferrick::notes
