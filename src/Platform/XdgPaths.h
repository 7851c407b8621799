#pragma once

#include <QString>

/// The XDG base directories. An environment value is used only when it is an
/// absolute path; an unset, empty or relative value falls back to the default
/// under the home directory ($HOME when absolute, else the password database).
/// Paths come back cleaned (no trailing slash). Nothing is created except the
/// runtime directory's fallback.
namespace ferrick::platform::xdg {

/// $XDG_CONFIG_HOME, else ~/.config.
QString configHome();
/// $XDG_DATA_HOME, else ~/.local/share.
QString dataHome();
/// $XDG_CACHE_HOME, else ~/.cache.
QString cacheHome();
/// $XDG_RUNTIME_DIR. Without one, a private folder "ondrel-runtime-<uid>" in the
/// temporary folder, created with mode 0700; when that path exists but is not
/// a real folder owned by this user and closed to others, the result is empty
/// (and logged), since another user could read or plant files there.
QString runtimeDir();

/// The home directory used by the fallbacks.
QString homeDir();

} // namespace ferrick::platform::xdg
