#pragma once

#include "FerrickPermissions/PermissionKind.h"

#include <QString>

#include <mutex>

#include <map>
#include <optional>

namespace ferrick::permissions {

/// What the person answered in Ondrel's permission dialog (or its settings).
enum class ConsentAnswer { Granted, Denied };

struct ConsentRecord {
    ConsentAnswer answer = ConsentAnswer::Denied;
    /// When it was answered, seconds since 1970.
    double answeredAt = 0;
    friend bool operator==(const ConsentRecord &, const ConsentRecord &) = default;
};

/// Ondrel's own record of privacy answers, since this system keeps none per
/// application: one JSON file (mode 0600) in the data folder, shared by the
/// application and `ondrel-privacy`. Every read goes to the file, so a change
/// made by the other program is seen at once; a write re-reads the file under
/// a lock on a sibling ".lock" file and replaces it atomically. The file must
/// be a regular file: a symbolic link or anything else there is refused.
class ConsentStore final
{
public:
    /// The store's file name inside the data folder.
    static inline const QString fileName = QStringLiteral("privacy-consent.json");

    explicit ConsentStore(QString path);
    /// The file in the data folder as this process resolves it (ONDREL_DATA_DIR,
    /// the defaults, else the XDG data folder); creates nothing.
    static QString defaultPath();

    const QString &path() const { return m_path; }

    /// The kind's answer; none when never answered, or when the file cannot be
    /// read (`problem()` then says why).
    std::optional<ConsentRecord> record(PermissionKind kind) const;
    /// Every answer on file.
    std::map<PermissionKind, ConsentRecord> records() const;
    /// Why the file could not be read at the last read; empty when it could.
    QString problem() const;

    /// Stores an answer; false with `error` when the file cannot be written
    /// (or holds something that is not a consent record, which is kept).
    bool setAnswer(PermissionKind kind, ConsentAnswer answer, double answeredAt, QString *error = nullptr);
    /// Forgets one kind's answer.
    bool reset(PermissionKind kind, QString *error = nullptr);
    /// Forgets every answer (also replaces a file that cannot be parsed).
    bool resetAll(QString *error = nullptr);

private:
    enum class Mutation { Set, Reset, ResetAll };
    bool mutate(Mutation mutation, PermissionKind kind, ConsentRecord record, QString *error);

    QString m_path;
    /// Reads may come from more than one thread (the welcome reads its rows on a worker).
    mutable std::mutex m_problemLock;
    mutable QString m_problem; // guarded by m_problemLock
};

} // namespace ferrick::permissions
