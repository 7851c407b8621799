#pragma once

#include <QString>

#include <optional>

namespace ferrick::update {

/// Replacing the application folder with a new one without a moment in which
/// neither exists: the new folder is staged next to the old one (same file
/// system) and the two are exchanged with renameat2(RENAME_EXCHANGE).
namespace UpdateBundleSwap {

/// Why `bundlePath` cannot be replaced by this user, or nothing when it can:
/// it must be a real folder (not a link) whose parent folder is writable.
/// Checked before anything is downloaded.
std::optional<QString> whyNotReplaceable(const QString &bundlePath);

/// A new, empty, private folder next to `bundlePath` for the unpacked update
/// (".<name>.update-XXXXXX"); empty on failure.
QString makeStagingFolder(const QString &bundlePath);

struct Result {
    bool ok = false;
    QString error;
};

/// Exchanges `newBundlePath` (inside a staging folder next to the old one)
/// with `bundlePath`, then removes the old folder, now at `newBundlePath`.
/// When the exchange fails nothing changed.
Result exchange(const QString &newBundlePath, const QString &bundlePath);

/// Removes a folder tree without following links; best effort.
void removeTree(const QString &path);

} // namespace UpdateBundleSwap

} // namespace ferrick::update
