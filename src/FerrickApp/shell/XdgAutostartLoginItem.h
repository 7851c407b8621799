#pragma once

#include "FerrickCore/LoginItemControlling.h"

#include "Platform/XdgAutostartEntry.h"

namespace ferrick::platform {
class UrlOpener;
}

namespace ferrick::app {

/// Launch at login as an XDG autostart entry "<bundle identifier>.desktop" whose
/// command is the application folder's opener without "-n", so a login never
/// starts a second copy:
///   Exec="<folder>/Contents/MacOS/ondrel-open" -g "<folder>"
///
/// State: no entry, or one the user switched off in the session settings
/// (Hidden / X-GNOME-Autostart-enabled=false) → NotRegistered; an entry whose
/// program no longer exists (the folder moved or was removed) or that cannot be
/// read → NotFound; else Enabled. RequiresApproval never occurs here.
class XdgAutostartLoginItem final : public core::LoginItemControlling
{
public:
    /// `autostartFolder` defaults to $XDG_CONFIG_HOME/autostart; `urlOpener`
    /// (not owned, may be null) shows that folder for openLoginItemsSettings().
    XdgAutostartLoginItem(QString bundlePath, QString bundleIdentifier, platform::UrlOpener *urlOpener,
                          QString autostartFolder = {});

    core::LoginItemState state() const override;
    QString bundlePath() const override { return m_bundlePath; }
    void setEnabled(bool enabled) override;
    void openLoginItemsSettings() override;

    const platform::XdgAutostartEntry &entry() const { return m_entry; }
    /// What setEnabled(true) writes.
    platform::XdgAutostartEntry::Contents contents() const;

private:
    QString m_bundlePath;
    platform::UrlOpener *m_urlOpener;
    platform::XdgAutostartEntry m_entry;
};

} // namespace ferrick::app
