#pragma once

#include <QString>

#include <gtest/gtest.h>

namespace ferrick::testsupport {

/// A folder that the case's own process cannot write, for cases about code
/// that meets such a folder. Without root, the folder's write permission is
/// taken away. Root writes whatever the permissions say, so as root the case
/// runs again in a child process with a private mount namespace (the
/// `unshare` program), where the folder is bound onto itself read-only; the
/// parent then only reports how the child's run ended. Everything is put back
/// when the object goes.
class ReadOnlyFolder
{
public:
    enum class State {
        Locked,     ///< the folder is read-only here: the case goes on
        RanElsewhere, ///< the case ran in a child, whose failure (if any) is reported
        Unavailable ///< no way to make the folder read-only (see failure())
    };

    explicit ReadOnlyFolder(QString path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    State state() const { return m_state; }
    /// The system's words for a write refused in the folder.
    QString refusal() const { return m_refusal; }
    QString failure() const { return m_failure; }

private:
    void lockHere();
    void runInPrivateMounts();

    QString m_path;
    State m_state = State::Unavailable;
    bool m_mounted = false;
    QString m_refusal;
    QString m_failure;
};

} // namespace ferrick::testsupport

/// Declares `name`, a ReadOnlyFolder over `path`, and returns from the case
/// when the case ran in a child instead; without a way to lock the folder the
/// case is skipped, or failed under CI (CI=true), which runs as root.
#define ONDREL_READ_ONLY_FOLDER(name, path)                                                                            \
    ::ferrick::testsupport::ReadOnlyFolder name(path);                                                                 \
    if (name.state() == ::ferrick::testsupport::ReadOnlyFolder::State::RanElsewhere)                                   \
        return;                                                                                                        \
    if (name.state() == ::ferrick::testsupport::ReadOnlyFolder::State::Unavailable) {                                  \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                       \
            FAIL() << "a read-only folder is required under CI: " << name.failure().toStdString();                     \
        GTEST_SKIP() << "no read-only folder: " << name.failure().toStdString();                                       \
    }
