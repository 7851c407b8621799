#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace ferrick::e2e {

/// The lines of a file without their line ends (a last line without one
/// counts); empty when it cannot be read.
QStringList readFileLines(const QString &path);

/// Waits until the file at `path` has a line for which `matches` holds (the
/// file and its folder may not exist yet) and returns the first such line;
/// none at the deadline. Re-reads the file whenever its folder changes
/// (inotify), and at least every 100 ms while the folder does not exist yet.
std::optional<QString> waitForLineInFile(const QString &path, const std::function<bool(const QString &)> &matches,
                                         std::chrono::milliseconds timeout);

/// The first line matching `pattern` (QRegularExpression::match, anywhere in the line).
std::optional<QString> waitForLineInFile(const QString &path, const QRegularExpression &pattern,
                                         std::chrono::milliseconds timeout);

} // namespace ferrick::e2e
