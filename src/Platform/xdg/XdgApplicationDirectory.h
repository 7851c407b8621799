#pragma once

#include "Platform/ApplicationDirectory.h"

#include <QStringList>

#include <memory>

namespace ferrick::platform {

/// Applications from the installed desktop entries
/// ($XDG_DATA_HOME and $XDG_DATA_DIRS, "applications/"), read once on first
/// use. A process is matched to an entry by its Flatpak id, its executable or
/// command name against the entries' Exec/TryExec programs, or the entry's
/// StartupWMClass; a process without an entry is named after its executable.
class XdgApplicationDirectory final : public ApplicationDirectory
{
public:
    /// `applicationDirs` empty: the XDG data directories' "applications".
    explicit XdgApplicationDirectory(QStringList applicationDirs = {});
    ~XdgApplicationDirectory() override;

    std::optional<ApplicationIdentity> identify(qint64 pid) override;
    QStringList programNames(qint64 pid) override;
    std::optional<EntryNames> entryNames(const QString &bundleID) override;

    /// The folders searched, most important first.
    static QStringList defaultApplicationDirs();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ferrick::platform
