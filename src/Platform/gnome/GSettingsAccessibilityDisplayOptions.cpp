#include "Platform/gnome/GSettingsAccessibilityDisplayOptions.h"

#include "Platform/ChildProcess.h"
#include "Platform/ChildProcessLauncher.h"
#include "Platform/Logger.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>

#include <optional>

namespace ferrick::platform {

namespace {

const QString schema = QStringLiteral("org.gnome.desktop.interface");
const QString key = QStringLiteral("enable-animations");
constexpr qsizetype initialOutputLimit = 4096;

Logger logger()
{
    return Logger(QStringLiteral("app.ferrick"), QStringLiteral("platform.accessibility.gsettings"));
}

/// "true"/"false", as printed by `get`, or after "enable-animations: " by `monitor`.
std::optional<bool> parseBoolean(QByteArray text)
{
    text = text.trimmed();
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return std::nullopt;
}

} // namespace

GSettingsAccessibilityDisplayOptions::GSettingsAccessibilityDisplayOptions(const QString &program,
                                                                           ChildProcessLauncher *launcher,
                                                                           QObject *parent)
    : QObject(parent)
{
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty() || !QFileInfo(path).isExecutable()) {
        logger().info(QStringLiteral("%1 not found: no reduce-motion setting").arg(program));
        return;
    }
    ChildProcessLauncher &helpers = launcher ? *launcher : ChildProcessLauncher::shared();

    // Output arrives on each helper's reader thread and is handed to the main
    // thread. The destructor stops delivery before this object goes, and what
    // was posted to it by then is dropped with it.
    //
    // The monitor starts first, so a change made while the start value is read
    // is not lost; a value it reports wins over the start value.
    const auto run = [&path](const QString &command) {
        ChildProcess::Options options;
        options.executable = path;
        options.arguments = {command, schema, key};
        return options;
    };
    QString error;
    m_monitor = helpers.start(run(QStringLiteral("monitor")),
                              [this](const QByteArray &chunk) {
                                  if (!chunk.isEmpty())
                                      QMetaObject::invokeMethod(
                                          this, [this, chunk] { readMonitorOutput(chunk); }, Qt::QueuedConnection);
                              },
                              &error);
    if (!m_monitor) {
        logger().info(QStringLiteral("gsettings could not be started (%1): no reduce-motion setting").arg(error));
        return;
    }

    auto output = std::make_shared<QByteArray>();
    m_initial = helpers.start(run(QStringLiteral("get")),
                              [this, output](const QByteArray &chunk) {
                                  if (!chunk.isEmpty()) {
                                      // One word is expected; more is not a value.
                                      if (output->size() < initialOutputLimit)
                                          output->append(chunk);
                                      return;
                                  }
                                  QMetaObject::invokeMethod(
                                      this, [this, bytes = *output] { readInitialValue(bytes); },
                                      Qt::QueuedConnection);
                              },
                              &error);
    if (!m_initial)
        logger().info(QStringLiteral("gsettings could not be started (%1): no start value").arg(error));
}

GSettingsAccessibilityDisplayOptions::~GSettingsAccessibilityDisplayOptions()
{
    // The monitor runs until told to stop. No output reaches this object once
    // stopOutput() returns; a helper that ignores SIGTERM is killed 2 s later
    // and reaped even after its ChildProcess is gone.
    for (const std::shared_ptr<ChildProcess> &process : {m_monitor, m_initial}) {
        if (process) {
            process->stopOutput();
            process->terminate();
        }
    }
}

core::Subscription GSettingsAccessibilityDisplayOptions::observeChanges(std::function<void()> handler)
{
    return m_changed.connect(std::move(handler));
}

bool GSettingsAccessibilityDisplayOptions::isMonitoring() const
{
    return m_monitor && m_monitor->isRunning();
}

void GSettingsAccessibilityDisplayOptions::readMonitorOutput(const QByteArray &chunk)
{
    m_pending += chunk;
    qsizetype newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(newline);
        m_pending.remove(0, newline + 1);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != key.toUtf8())
            continue;
        if (const auto enabled = parseBoolean(line.mid(colon + 1))) {
            m_monitorReported = true;
            apply(*enabled);
        }
    }
    // A monitor that prints without line ends would grow this without bound.
    if (m_pending.size() > 4096)
        m_pending.clear();
}

void GSettingsAccessibilityDisplayOptions::readInitialValue(const QByteArray &output)
{
    // Its output has ended; a failing `get` (no such schema or key) prints
    // nothing there and ends with a non-zero status.
    const std::optional<ChildExitStatus> status = m_initial ? m_initial->exitStatus() : std::nullopt;
    const bool failed = status && *status != ChildExitStatus{ChildExitStatus::Kind::Exited, 0};
    const auto enabled = failed ? std::nullopt : parseBoolean(output);
    if (!enabled) {
        logger().info(QStringLiteral("%1 %2 is not readable: no reduce-motion setting").arg(schema, key));
        return;
    }
    if (!m_monitorReported)
        apply(*enabled);
}

void GSettingsAccessibilityDisplayOptions::apply(bool animationsEnabled)
{
    const bool reduce = !animationsEnabled;
    if (m_reduceMotion.exchange(reduce) != reduce)
        m_changed.emit();
}

} // namespace ferrick::platform
