#include "Platform/gnome/GSettingsAccessibilityDisplayOptions.h"

#include "Platform/Logger.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace ferrick::platform {

namespace {

const QString schema = QStringLiteral("org.gnome.desktop.interface");
const QString key = QStringLiteral("enable-animations");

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

GSettingsAccessibilityDisplayOptions::GSettingsAccessibilityDisplayOptions(const QString &program, QObject *parent)
    : QObject(parent)
{
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty() || !QFileInfo(path).isExecutable()) {
        logger().info(QStringLiteral("%1 not found: no reduce-motion setting").arg(program));
        return;
    }

    // The monitor starts first, so a change made while the start value is read
    // is not lost; a value it reports wins over the start value.
    m_monitor = new QProcess(this);
    m_monitor->setProcessChannelMode(QProcess::SeparateChannels);
    m_monitor->setStandardErrorFile(QProcess::nullDevice());
    connect(m_monitor, &QProcess::readyReadStandardOutput, this, [this] { readMonitorOutput(); });
    m_monitor->start(path, {QStringLiteral("monitor"), schema, key});

    m_initial = new QProcess(this);
    m_initial->setStandardErrorFile(QProcess::nullDevice());
    connect(m_initial, &QProcess::finished, this, [this] { readInitialValue(); });
    connect(m_initial, &QProcess::errorOccurred, this, [](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            logger().info(QStringLiteral("gsettings could not be started: no reduce-motion setting"));
    });
    m_initial->start(path, {QStringLiteral("get"), schema, key});
}

GSettingsAccessibilityDisplayOptions::~GSettingsAccessibilityDisplayOptions()
{
    // The monitor runs until told to stop; end it and reap it before the
    // QProcess objects go away with this object.
    for (QProcess *process : {m_monitor, m_initial}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->disconnect(this);
            process->kill();
            process->waitForFinished(2000);
        }
    }
}

core::Subscription GSettingsAccessibilityDisplayOptions::observeChanges(std::function<void()> handler)
{
    return m_changed.connect(std::move(handler));
}

bool GSettingsAccessibilityDisplayOptions::isMonitoring() const
{
    return m_monitor && m_monitor->state() != QProcess::NotRunning;
}

void GSettingsAccessibilityDisplayOptions::readMonitorOutput()
{
    m_pending += m_monitor->readAllStandardOutput();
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

void GSettingsAccessibilityDisplayOptions::readInitialValue()
{
    if (m_initial->exitStatus() != QProcess::NormalExit || m_initial->exitCode() != 0) {
        logger().info(QStringLiteral("%1 %2 is not readable: no reduce-motion setting").arg(schema, key));
        return;
    }
    const auto enabled = parseBoolean(m_initial->readAllStandardOutput());
    if (enabled && !m_monitorReported)
        apply(*enabled);
}

void GSettingsAccessibilityDisplayOptions::apply(bool animationsEnabled)
{
    const bool reduce = !animationsEnabled;
    if (m_reduceMotion.exchange(reduce) != reduce)
        m_changed.emit();
}

} // namespace ferrick::platform
