#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace ferrick::e2e {
class PrivateDesktop;
}

namespace ferrick::hub::testsupport {

/// A private X desktop for one test: the end-to-end harness's PrivateDesktop
/// (Xvfb on a display number it picks itself, openbox, xcompmgr, a private bus
/// and private XDG folders; no tray host) with one monitor of `screenSize`
/// ("<width>x<height>x<depth>"). Everything is ended by process id when it goes.
class X11Desktop
{
public:
    explicit X11Desktop(const QString &screenSize = QStringLiteral("1512x982x24"));
    ~X11Desktop();

    bool isRunning() const;
    QString failure() const;
    QByteArray displayName() const;
    QProcessEnvironment environment() const;

    /// Runs xdotool with `args` on this display; true on success.
    bool xdotool(const QStringList &args) const;

    /// Tests must fail, not skip, without the desktop under CI=true.
    static bool isRequired();

private:
    std::unique_ptr<e2e::PrivateDesktop> m_desktop;
    QString m_failure;
};

/// A child program on the desktop whose standard output is read line by line.
class LineProcess
{
public:
    LineProcess(const QString &program, const QStringList &args, const QProcessEnvironment &environment);
    ~LineProcess();

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    /// Waits (event-driven, with a deadline) for a line starting with `prefix`
    /// and returns it; empty on timeout or exit. Earlier lines are consumed.
    QString waitForLine(const QString &prefix, int timeoutMs = 20000);
    void send(const QString &line);
    QStringList seenLines() const { return m_seen; }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_seen;
};

} // namespace ferrick::hub::testsupport

#define ONDREL_REQUIRE_DESKTOP(desktop)                                                                                \
    do {                                                                                                               \
        if (!(desktop).isRunning()) {                                                                                  \
            if (::ferrick::hub::testsupport::X11Desktop::isRequired())                                                     \
                FAIL() << "an X desktop is required under CI: " << (desktop).failure().toStdString();                 \
            GTEST_SKIP() << "no X desktop: " << (desktop).failure().toStdString();                                     \
        }                                                                                                              \
    } while (false)
