#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace ferrick::testsupport {

/// A private Xvfb for one test: started on a free display number, ready once
/// a client can connect, and ended by its process id when destroyed.
class XvfbServer
{
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    bool isRunning() const { return m_pid > 0; }
    /// The server's process id; -1 when not running.
    pid_t pid() const { return m_pid; }
    /// ":<n>"; empty when not running.
    QByteArray displayName() const { return m_display; }
    /// Why the server did not start (Xvfb missing, no free display).
    QString failure() const { return m_failure; }

    /// Runs `xdotool <args>` against this display (XTest input, like a real
    /// keyboard) and returns whether it succeeded.
    bool xdotool(const QStringList &args) const;

    /// True when tests must fail rather than skip without a server (CI=true).
    static bool isRequired();

private:
    pid_t m_pid = -1;
    QByteArray m_display;
    QString m_failure;
};

} // namespace ferrick::testsupport

/// Skips the test on a developer's machine without Xvfb; fails it under CI.
#define ONDREL_REQUIRE_XVFB(server)                                                                                    \
    do {                                                                                                               \
        if (!(server).isRunning()) {                                                                                   \
            if (::ferrick::testsupport::XvfbServer::isRequired())                                                          \
                FAIL() << "Xvfb is required under CI: " << (server).failure().toStdString();                          \
            GTEST_SKIP() << "no Xvfb: " << (server).failure().toStdString();                                           \
        }                                                                                                              \
    } while (false)
