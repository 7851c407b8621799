#pragma once

#include "FerrickSTT/ModelDownloadState.h"
#include "FerrickSTT/ParakeetModelCatalog.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::stt {

class EngineProcessLauncher;

/// The result of installing one downloaded file.
struct InstallOutcome {
    /// The user-facing reason; empty when the model was installed.
    std::optional<QString> failure;

    bool isInstalled() const { return !failure; }
    static InstallOutcome installed() { return {}; }
    static InstallOutcome failed(QString message) { return {std::move(message)}; }
    bool operator==(const InstallOutcome &) const = default;
};

/// Verifies and installs downloaded model files. Every function here blocks
/// (digests of files up to 1.6 GB, unpacking): call them off the main thread.
namespace ModelInstaller {

/// SHA-256 of the regular file at `path` (symbolic links are not followed) as 64
/// lower-case hexadecimal characters, read in pieces of 1 MiB. None when it
/// cannot be opened or is not a regular file.
std::optional<QString> sha256(const QString &path);

/// Installs the staged Whisper file: its size and digest must match, then it
/// replaces `destination` in one rename (the staged file must be on the same
/// file system, so it is staged in the models folder).
InstallOutcome installWhisper(const QString &staged, qint64 expectedBytes, const QString &expectedSHA256,
                              const QString &destination);

/// Installs a staged Parakeet archive: its size and digest must match; it is
/// unpacked with tar into a scratch folder beside `destination`, each model
/// file's digest is checked, and the verified files replace the installed
/// folder in one exchange of names (a failure keeps the installed copy).
/// `onUnpacking` is called once the archive's digest matched. The scratch
/// folder is always removed.
InstallOutcome installParakeet(const ParakeetModel &model, const QString &staged, const QString &destination,
                               const std::function<void()> &onUnpacking, EngineProcessLauncher &launcher);

/// Removes what a download or install interrupted by a crash or a quit left in
/// the models folder of `dataDirectory`: staged downloads
/// ("ferrick-model-*.part") last modified before `before` (seconds since 1970,
/// so a download another running copy has just begun stays) and scratch folders
/// ("parakeet/*-unpacking-*"). Staged files whose name begins with
/// "ferrick-model-<runToken>-" belong to this run and always stay: file times
/// come from a coarser clock and can read earlier than `before`. Returns how
/// many were removed.
int sweepLeftovers(const QString &dataDirectory, double before, const QString &runToken = {});

} // namespace ModelInstaller

} // namespace ferrick::stt
