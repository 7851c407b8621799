/*
 * Maps the login item calls onto one desktop entry file: setEnabled() writes or removes it, and
 * state() reads it on each call and then checks the program it names. Failed writes and removals
 * come out as core::LoginItemError, while state() reports trouble as NotFound.
 */
#include "FerrickApp/shell/XdgAutostartLoginItem.h"

#include "FerrickApp/shell/ApplicationEntry.h"
#include "FerrickApp/shell/ShellResources.h"

#include "Platform/UrlOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace ferrick::app {

XdgAutostartLoginItem::XdgAutostartLoginItem(QString bundlePath, QString bundleIdentifier,
                                             platform::UrlOpener *urlOpener, QString autostartFolder)
    : m_bundlePath(std::move(bundlePath))
    , m_urlOpener(urlOpener)
    , m_entry(autostartFolder.isEmpty() ? platform::XdgAutostartEntry::defaultFolder() : autostartFolder,
              ApplicationEntry::desktopId(bundleIdentifier) + QStringLiteral(".desktop"))
{
}

platform::XdgAutostartEntry::Contents XdgAutostartLoginItem::contents() const
{
    return {QStringLiteral("Ondrel"), QStringLiteral("Start Ondrel when you log in"),
            {ShellResources::opener(m_bundlePath), QStringLiteral("-g"), m_bundlePath}};
}

core::LoginItemState XdgAutostartLoginItem::state() const
{
    using Status = platform::XdgAutostartEntry::Status;
    const platform::XdgAutostartEntry::Reading reading = m_entry.read();
    switch (reading.status) {
    case Status::Missing:
    case Status::Disabled:
        return core::LoginItemState::NotRegistered;
    case Status::Unreadable:
        return core::LoginItemState::NotFound;
    case Status::Enabled:
        break;
    }
    // An empty command makes value(0) an empty string, which is no file, so the result is
    // NotFound. Only the program is tested, not whether it belongs to m_bundlePath.
    const QFileInfo program(reading.command.value(0));
    return program.isFile() && program.isExecutable() ? core::LoginItemState::Enabled
                                                      : core::LoginItemState::NotFound;
}

void XdgAutostartLoginItem::setEnabled(bool enabled)
{
    QString error;
    if (enabled) {
        // Checked before writing, so a refused call leaves an existing entry as it was. The match
        // is exact: "/opt/Ondrel.app" passes, "/opt/Ondrel.app/" does not. Removal has no such
        // condition.
        if (!m_bundlePath.endsWith(QStringLiteral(".app")))
            throw core::LoginItemError("Ondrel can start at login only from its application folder, not from "
                                 + m_bundlePath.toStdString());
        if (!m_entry.write(contents(), &error))
            throw core::LoginItemError("cannot write " + m_entry.filePath().toStdString() + ": " + error.toStdString());
    } else if (!m_entry.remove(&error)) {
        throw core::LoginItemError("cannot remove " + m_entry.filePath().toStdString() + ": " + error.toStdString());
    }
}

void XdgAutostartLoginItem::openLoginItemsSettings()
{
    // The folder may not exist before a first entry is written, so it is created for the opener to
    // show.
    QDir().mkpath(m_entry.folder());
    if (m_urlOpener)
        m_urlOpener->open(QUrl::fromLocalFile(m_entry.folder()));
}

} // namespace ferrick::app
