#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace ferrick::hub::testing {

/// A private X desktop for one test: Xvfb on a display number it picks itself
/// (-displayfd), openbox as window manager and xcompmgr as compositor. Every
/// child is started here and ended by its own process id when the desktop goes.
class X11Desktop
{
public:
    explicit X11Desktop(const QString &screenSize = QStringLiteral("1512x982x24"));
    ~X11Desktop();

    bool isRunning() const { return !m_display.isEmpty() && m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    QByteArray displayName() const { return m_display; }
    QProcessEnvironment environment() const;

    /// Runs xdotool with `args` on this display; true on success.
    bool xdotool(const QStringList &args) const;

    /// Tests must fail, not skip, without the desktop under CI=true.
    static bool isRequired();

private:
    bool waitForWindowManager();

    std::vector<std::unique_ptr<QProcess>> m_children;
    QByteArray m_display;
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

} // namespace ferrick::hub::testing

#define ONDREL_REQUIRE_DESKTOP(desktop)                                                                                \
    do {                                                                                                               \
        if (!(desktop).isRunning()) {                                                                                  \
            if (::ferrick::hub::testing::X11Desktop::isRequired())                                                     \
                FAIL() << "an X desktop is required under CI: " << (desktop).failure().toStdString();                 \
            GTEST_SKIP() << "no X desktop: " << (desktop).failure().toStdString();                                     \
        }                                                                                                              \
    } while (false)
