#include "X11Desktop.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

namespace ferrick::hub::testing {

namespace {
std::unique_ptr<QProcess> start(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program, args);
    return process;
}
} // namespace

X11Desktop::X11Desktop(const QString &screenSize)
{
    for (const char *tool : {"Xvfb", "openbox", "xcompmgr", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            m_failure = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
            return;
        }
    }
    // -displayfd 1: Xvfb chooses a free display number and writes it to its
    // standard output once it accepts clients.
    auto xvfb = start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                       screenSize, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("+extension"),
                       QStringLiteral("RANDR"), QStringLiteral("+extension"), QStringLiteral("Composite")},
                      QProcessEnvironment::systemEnvironment());
    QProcess &server = *xvfb;
    m_children.push_back(std::move(xvfb));
    QByteArray number;
    const QDeadlineTimer deadline(20000);
    while (!number.contains('\n') && !deadline.hasExpired() && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(int(deadline.remainingTime()));
        number += server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_failure = QStringLiteral("Xvfb did not start");
        return;
    }
    m_display = ":" + number.trimmed();
    m_children.push_back(start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, environment()));
    if (!waitForWindowManager()) {
        m_failure = QStringLiteral("openbox did not start");
        return;
    }
    m_children.push_back(start(QStringLiteral("xcompmgr"), {}, environment()));
    if (!m_children.back()->waitForStarted(10000))
        m_failure = QStringLiteral("xcompmgr did not start");
}

X11Desktop::~X11Desktop()
{
    // The last started ends first; each by its own process id.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        QProcess &p = **it;
        if (p.state() == QProcess::NotRunning)
            continue;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
}

bool X11Desktop::waitForWindowManager()
{
    Display *display = XOpenDisplay(m_display.constData());
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    XSelectInput(display, root, PropertyChangeMask);
    const auto present = [&] {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        const bool found = XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                                              &after, &data)
                == Success
            && items == 1;
        if (data)
            XFree(data);
        return found;
    };
    bool ready = present();
    const QDeadlineTimer deadline(20000);
    while (!ready && !deadline.hasExpired()) {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, int(std::min<qint64>(deadline.remainingTime(), 1000)));
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        ready = present();
    }
    XCloseDisplay(display);
    return ready;
}

QProcessEnvironment X11Desktop::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

bool X11Desktop::xdotool(const QStringList &args) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("xdotool"), args);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool X11Desktop::isRequired()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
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

} // namespace ferrick::hub::testing
