#include "Platform/gnome/GnomeShellCatalogue.h"

#include <QFile>

#include <libintl.h>
#include <mutex>

namespace ferrick::platform {

QString gnomeShellText(const QString &english, const QString &localeDirectory)
{
    // The binding is process-wide; the lock keeps a rebinding and a lookup apart.
    static std::mutex lock;
    const std::lock_guard guard(lock);
    static constexpr char domain[] = "gnome-shell";
    if (!::bindtextdomain(domain, QFile::encodeName(localeDirectory).constData()))
        return english;
    ::bind_textdomain_codeset(domain, "UTF-8");
    const QByteArray key = english.toUtf8();
    const char *found = ::dgettext(domain, key.constData());
    return found && found != key.constData() ? QString::fromUtf8(found) : english;
}

} // namespace ferrick::platform
