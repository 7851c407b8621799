#pragma once

#include <QString>

#include <functional>
#include <optional>

/// The copies a drag out of the shelf hands to other programs: one private
/// folder per drag under "app.ferrick.shelf-dragout" in a root folder (the
/// shell passes the user's runtime folder), and the sweep of old ones. The
/// namespace folder must be a real folder of this user with no access for
/// others; when it is anything else (a link, someone else's) nothing is
/// copied into it and nothing in it is swept. Links are copied, and swept,
/// as links; nothing is ever followed. Safe on any thread.
namespace ferrick::shelf::ShelfDragOutPolicy {

QString namespaceRoot(const QString &root);
/// The namespace folder, made (mode 0700) when missing; none when it is not a private folder of this user.
std::optional<QString> privateNamespace(const QString &root);
/// A fresh upper-case UUID.
QString defaultUniqueName();
/// Copies `source` (a file, a folder with its contents, or a link) into a new
/// folder named by `makeUniqueName` and returns the copy's path (same file
/// name). Nothing is left behind when it fails.
std::optional<QString> materialize(const QString &source, const QString &root,
                                   const std::function<QString()> &makeUniqueName = defaultUniqueName);
/// Removes every entry of the namespace folder last modified at least
/// `olderThan` seconds before `now`; errors are ignored.
void cleanupStaleCopies(const QString &root, double olderThan, double now);

} // namespace ferrick::shelf::ShelfDragOutPolicy
