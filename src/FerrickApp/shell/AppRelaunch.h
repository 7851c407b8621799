#pragma once

#include <QString>

#include <sys/types.h>

#include <stdexcept>
#include <variant>

namespace ferrick::app {

/// Why a relaunch could not start.
class AppRelaunchError : public std::runtime_error
{
public:
    enum class Kind {
        NotAnAppBundle, ///< the path does not end in ".app"; carries the path
        CannotStart,    ///< the script could not be started; carries the reason
    };

    AppRelaunchError(Kind kind, QString detail);

    static AppRelaunchError notAnAppBundle(const QString &bundlePath) { return {Kind::NotAnAppBundle, bundlePath}; }
    static AppRelaunchError cannotStart(const QString &reason) { return {Kind::CannotStart, reason}; }

    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }

    friend bool operator==(const AppRelaunchError &a, const AppRelaunchError &b)
    {
        return a.m_kind == b.m_kind && a.m_detail == b.m_detail;
    }

private:
    Kind m_kind;
    QString m_detail;
};

/// Starts a new instance of the application once the current one has ended:
/// a small /bin/sh script (the application folder's "relaunch.sh") polls the old
/// process every 0.1 s and then runs the opener with "-n" and the folder.
namespace AppRelaunch {

/// Starts "/bin/sh -c <script> sh <pid> <bundlePath> <opener> <maxPolls>" in a
/// session of its own, standard input, output and error on the null device,
/// and returns its process id (the caller may ignore it). Throws NotAnAppBundle
/// for a path that does not end in ".app" and CannotStart when the script is
/// missing, the pid or poll count is not positive, or the shell cannot start.
/// The script gives up (status 1, nothing opened) after `maxPolls` checks.
pid_t spawn(pid_t pid, const QString &bundlePath, const QString &opener, int maxPolls);

} // namespace AppRelaunch

} // namespace ferrick::app
