#pragma once

#include "FerrickCore/LastExit.h"
#include "FerrickCore/LaunchRun.h"

#include <QList>
#include <QString>

#include <optional>

namespace ferrick::core {

/// The launch guard's two files in one folder: "runs" and "last-exit". Readers
/// never throw and never write; what cannot be read or parsed is skipped.
struct LaunchGuardFiles {
    /// Only this much of a file is read (its end, for the runs file, where the
    /// newest runs are); the watchdog keeps both far smaller.
    static constexpr qint64 maximumReadBytes = 256 * 1024;

    QString directory;

    /// The files in the folder "launch-guard" of the data directory (not created here).
    static LaunchGuardFiles inDataDirectory(const QString &dataDirectory);

    QString runsPath() const;
    QString lastExitPath() const;

    /// The runs that parse, in file order; empty when the file cannot be read or
    /// is not a regular file. Text after the last line feed is a torn record
    /// and skipped.
    QList<LaunchRun> readRuns() const;
    /// The last exit, or nothing when the file is missing, unreadable or malformed.
    std::optional<LastExit> readLastExit() const;

    /// Why the watchdog cannot keep its records here, or nothing: the folder
    /// exists but is not a folder, or "runs" or "last-exit" exists but is not
    /// a regular file (a folder, a named pipe, …). Symbolic links are followed.
    std::optional<QString> problem() const;

    friend bool operator==(const LaunchGuardFiles &, const LaunchGuardFiles &) = default;
};

} // namespace ferrick::core
