#pragma once

#include <QString>

namespace ferrick::platform {

/// The text GNOME Shell shows for `english` in the person's language: its
/// gettext catalogue ("gnome-shell" under `localeDirectory`) for this
/// process's message locale and LANGUAGE, as the shell itself looks it up.
/// `english` itself where there is no catalogue or no translation.
QString gnomeShellText(const QString &english, const QString &localeDirectory = QStringLiteral("/usr/share/locale"));

} // namespace ferrick::platform
