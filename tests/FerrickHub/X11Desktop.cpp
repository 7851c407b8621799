/*
 * Runs a private desktop for a test and talks to a child program on it through its standard
 * streams. X11Desktop wraps a PrivateDesktop and keeps a failure text of its own for a missing
 * tool, in which case no desktop is made. LineProcess starts the child in the environment it is
 * given, sends it lines, and picks awaited lines out of its output.
 */
#include "X11Desktop.h"

#include "PrivateDesktop.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace ferrick::hub::testsupport {

X11Desktop::X11Desktop(const QString &screenSize)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        // m_desktop stays null on this path, so the other methods test it before use.
        m_failure = QStringLiteral("xdotool is not installed");
        return;
    }
    const QStringList size = screenSize.split(QLatin1Char('x'));
    e2e::PrivateDesktop::Options options;
    // The third part, the colour depth, is not used: "1512x982x24" gives 1512 by 982. A missing
    // part reads as 0.
    options.monitorSize = QSize(size.value(0).toInt(), size.value(1).toInt());
    options.trayHost = false;
    m_desktop = std::make_unique<e2e::PrivateDesktop>(options);
}

// Defined here because unique_ptr needs the complete PrivateDesktop to delete it, and the header
// only declares that class.
X11Desktop::~X11Desktop() = default;

bool X11Desktop::isRunning() const
{
    return m_desktop && m_desktop->isRunning() && m_failure.isEmpty();
}

QByteArray X11Desktop::displayName() const
{
    return m_desktop ? m_desktop->displayName() : QByteArray();
}

QString X11Desktop::failure() const
{
    if (!m_failure.isEmpty() || !m_desktop)
        return m_failure;
    return m_desktop->failure();
}

QProcessEnvironment X11Desktop::environment() const
{
    return m_desktop ? m_desktop->environment() : QProcessEnvironment::systemEnvironment();
}

bool X11Desktop::xdotool(const QStringList &args) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("xdotool"), args);
    // The exit code means something only after a normal exit, so a crash is ruled out first. A
    // failed start or 20 seconds without an end also gives false.
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool X11Desktop::isRequired()
{
    return e2e::PrivateDesktop::isRequired();
}

LineProcess::LineProcess(const QString &program, const QStringList &args, const QProcessEnvironment &environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, args);
    m_process.waitForStarted(10000);
}

LineProcess::~LineProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("quit\n");
    // Closing the input also ends a child that reads to the end of file; one that outlasts five
    // seconds is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString LineProcess::waitForLine(const QString &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        qsizetype newline = -1;
        // Buffered lines are used up before the deadline and the process state are looked at, so
        // output that has already arrived still counts after an exit. With "ready\npar" in the
        // buffer, "ready" is taken and "par" waits for its newline, in a later call if need be.
        while ((newline = m_buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(m_buffer.left(newline));
            m_buffer.remove(0, newline + 1);
            m_seen.append(line);
            if (line.startsWith(prefix))
                return line;
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return {};
        m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        m_buffer += m_process.readAllStandardOutput();
    }
}

void LineProcess::send(const QString &line)
{
    m_process.write((line + QLatin1Char('\n')).toLocal8Bit());
    m_process.waitForBytesWritten(5000);
}

} // namespace ferrick::hub::testsupport
