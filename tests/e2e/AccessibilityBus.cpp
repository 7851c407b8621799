/*
 * Brings up an accessibility bus on a private desktop and learns its address. The constructor
 * starts the launcher, asks org.a11y.Bus through gdbus until an address comes back, and then turns
 * the session's accessibility on if wanted. A step that fails leaves its reason in m_failure, from
 * which isRunning() is told, so callers check that before they use address().
 */
#include "AccessibilityBus.h"

#include "PrivateDesktop.h"

#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <optional>
#include <thread>

namespace ferrick::e2e {

namespace {

/// Runs gdbus on the desktop's session bus; its output, or none on failure.
std::optional<QString> gdbus(const PrivateDesktop &desktop, const QStringList &arguments)
{
    // The desktop's environment makes --session mean its own bus and not that of whoever runs the
    // tests.
    QProcess process;
    process.setProcessEnvironment(desktop.environment());
    process.start(QStringLiteral("gdbus"), arguments);
    // Also false when gdbus cannot be started, so that case needs no check of its own.
    if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

QString AccessibilityBus::launcherPath()
{
    return QStringLiteral("/usr/libexec/at-spi-bus-launcher");
}

AccessibilityBus::AccessibilityBus(const PrivateDesktop &desktop, bool enableForSession)
{
    // Looked at before the start, so that a missing package can be told from a launcher that
    // fails.
    if (!QFileInfo(launcherPath()).isExecutable()) {
        m_failure = QStringLiteral("at-spi-bus-launcher is not installed (at-spi2-core)");
        m_lacksProgram = true;
        return;
    }
    QString error;
    m_launcher = desktop.startProgram(launcherPath(), {QStringLiteral("--launch-immediately")},
                                      QStringLiteral("at-spi-bus-launcher"), {}, &error);
    if (!m_launcher) {
        m_failure = error;
        return;
    }
    const QStringList getAddress{QStringLiteral("call"),        QStringLiteral("--session"),
                                 QStringLiteral("--dest"),      QStringLiteral("org.a11y.Bus"),
                                 QStringLiteral("--object-path"), QStringLiteral("/org/a11y/bus"),
                                 QStringLiteral("--method"),    QStringLiteral("org.a11y.Bus.GetAddress")};
    // The launcher owns its name once its bus is up; ask until it answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The deadline is looked at only between calls, and one call may take 15 seconds, so the wait
    // can run past 30.
    while (std::chrono::steady_clock::now() < deadline) {
        if (const std::optional<QString> answer = gdbus(desktop, getAddress)) {
            // gdbus prints the reply as a tuple: ('unix:path=…,guid=…',)
            const qsizetype first = answer->indexOf(QLatin1Char('\''));
            const qsizetype last = answer->lastIndexOf(QLatin1Char('\''));
            // Takes what lies between the outer quotes: in ('unix:path=/a',) they are at 1 and 14,
            // which leaves 12 characters from 2. Output without quotes is kept whole.
            m_address = first >= 0 && last > first ? answer->mid(first + 1, last - first - 1) : *answer;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (m_address.isEmpty()) {
        m_failure = QStringLiteral("the accessibility bus did not answer");
        return;
    }
    // A failure here leaves m_address set but isRunning() false. The <true> is GVariant text for a
    // boolean inside a variant, the type Properties.Set takes.
    if (enableForSession
        && !gdbus(desktop, {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                            QStringLiteral("org.a11y.Bus"), QStringLiteral("--object-path"),
                            QStringLiteral("/org/a11y/bus"), QStringLiteral("--method"),
                            QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("org.a11y.Status"),
                            QStringLiteral("IsEnabled"), QStringLiteral("<true>")}))
        m_failure = QStringLiteral("the session's accessibility could not be turned on");
}

AccessibilityBus::~AccessibilityBus()
{
    if (m_launcher)
        m_launcher->stop();
}

} // namespace ferrick::e2e
