#include "Platform/gnome/GSettingsKeyWatch.h"

#include "Platform/ChildProcess.h"
#include "Platform/ChildProcessLauncher.h"
#include "Platform/Logger.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>

#include <mutex>

namespace ferrick::platform {

namespace {

constexpr qsizetype initialOutputLimit = 65536;

Logger logger()
{
    return Logger(QStringLiteral("app.ferrick"), QStringLiteral("platform.gsettings"));
}

} // namespace

/// What the launcher's and the readers' threads share with the object: the
/// helpers once started, and whether the object is going.
struct GSettingsKeyWatch::Helpers {
    std::mutex mutex;
    bool stopped = false;
    std::shared_ptr<ChildProcess> monitor;
    std::shared_ptr<ChildProcess> initial;

    /// Keeps a started helper; ends it at once, and answers false, when the
    /// object has gone.
    bool adopt(std::shared_ptr<ChildProcess> Helpers::*slot, std::shared_ptr<ChildProcess> child)
    {
        {
            const std::lock_guard lock(mutex);
            if (!stopped) {
                this->*slot = std::move(child);
                return true;
            }
        }
        child->stopOutput();
        child->terminate();
        return false;
    }
};

GSettingsKeyWatch::GSettingsKeyWatch(const QString &schema, const QString &key, const QString &program,
                                     ChildProcessLauncher *launcher, QObject *parent)
    : QObject(parent)
    , m_schema(schema)
    , m_key(key)
    , m_helpers(std::make_shared<Helpers>())
{
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty() || !QFileInfo(path).isExecutable()) {
        logger().info(QStringLiteral("%1 not found: %2 %3 is not read").arg(program, schema, key));
        return;
    }
    ChildProcessLauncher &helpers = launcher ? *launcher : ChildProcessLauncher::shared();

    // Both helpers start on the launcher's thread without the main thread
    // waiting: until the start value arrives the setting reads off.
    //
    // Output arrives on each helper's reader thread and is handed to the main
    // thread while the object still stands: the destructor marks the shared
    // state stopped under its lock before stopping delivery, and what was
    // posted to the object by then is dropped with it.
    //
    // The monitor starts first, so a change made while the start value is read
    // is not lost; a value it reports wins over the start value.
    //
    // Both run at the lowest priority: at launch they would otherwise take a
    // good part of the processor from the first window, and nothing waits for
    // their answer.
    const auto run = [path, schema, key](const QString &command) {
        ChildProcess::Options options;
        options.executable = path;
        options.arguments = {command, schema, key};
        options.lowPriority = true;
        return options;
    };
    const std::shared_ptr<Helpers> shared = m_helpers;
    const auto deliver = [this, shared](auto handle) {
        const std::lock_guard lock(shared->mutex);
        if (!shared->stopped)
            QMetaObject::invokeMethod(
                this, [this, handle = std::move(handle)] { handle(this); }, Qt::QueuedConnection);
    };
    auto output = std::make_shared<QByteArray>();
    auto readInitial = [deliver, output](const QByteArray &chunk) {
        if (!chunk.isEmpty()) {
            // One word is expected; more is not a value.
            if (output->size() < initialOutputLimit)
                output->append(chunk);
            return;
        }
        deliver([bytes = *output](GSettingsKeyWatch *self) { self->readInitialValue(bytes); });
    };
    helpers.startAsync(
        run(QStringLiteral("monitor")),
        [deliver](const QByteArray &chunk) {
            if (!chunk.isEmpty())
                deliver([chunk](GSettingsKeyWatch *self) { self->readMonitorOutput(chunk); });
        },
        [launcher = &helpers, shared, run,
         readInitial = std::move(readInitial)](std::shared_ptr<ChildProcess> monitor, const QString &error) mutable {
            if (!monitor) {
                logger().info(QStringLiteral("gsettings could not be started (%1)").arg(error));
                return;
            }
            if (!shared->adopt(&Helpers::monitor, std::move(monitor)))
                return;
            launcher->startAsync(run(QStringLiteral("get")), std::move(readInitial),
                                 [shared](std::shared_ptr<ChildProcess> initial, const QString &error) {
                                     if (!initial) {
                                         logger().info(
                                             QStringLiteral("gsettings could not be started (%1): no start value")
                                                 .arg(error));
                                         return;
                                     }
                                     shared->adopt(&Helpers::initial, std::move(initial));
                                 });
        });
}

GSettingsKeyWatch::~GSettingsKeyWatch()
{
    // The monitor runs until told to stop. No output reaches this object once
    // the state is marked stopped and stopOutput() returns; a helper started
    // after that is ended as it starts. A helper that ignores SIGTERM is
    // killed 2 s later and reaped even after its ChildProcess is gone.
    std::shared_ptr<ChildProcess> monitor;
    std::shared_ptr<ChildProcess> initial;
    {
        const std::lock_guard lock(m_helpers->mutex);
        m_helpers->stopped = true;
        monitor = std::move(m_helpers->monitor);
        initial = std::move(m_helpers->initial);
    }
    for (const std::shared_ptr<ChildProcess> &process : {monitor, initial}) {
        if (process) {
            process->stopOutput();
            process->terminate();
        }
    }
}

core::Subscription GSettingsKeyWatch::observeChanges(std::function<void()> handler)
{
    return m_changed.connect(std::move(handler));
}

bool GSettingsKeyWatch::isMonitoring() const
{
    const std::lock_guard lock(m_helpers->mutex);
    return m_helpers->monitor && m_helpers->monitor->isRunning();
}

void GSettingsKeyWatch::readMonitorOutput(const QByteArray &chunk)
{
    m_pending += chunk;
    qsizetype newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(newline);
        m_pending.remove(0, newline + 1);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != m_key.toUtf8())
            continue;
        m_monitorReported = true;
        apply(line.mid(colon + 1).trimmed());
    }
    // A monitor that prints without line ends would grow this without bound.
    if (m_pending.size() > 65536)
        m_pending.clear();
}

void GSettingsKeyWatch::readInitialValue(const QByteArray &output)
{
    // Its output has ended; a failing `get` (no such schema or key) prints
    // nothing there and ends with a non-zero status.
    std::shared_ptr<ChildProcess> initial;
    {
        const std::lock_guard lock(m_helpers->mutex);
        initial = m_helpers->initial;
    }
    const std::optional<ChildExitStatus> status = initial ? initial->exitStatus() : std::nullopt;
    const bool failed = status && *status != ChildExitStatus{ChildExitStatus::Kind::Exited, 0};
    const QByteArray value = output.trimmed();
    if (failed || value.isEmpty()) {
        logger().info(QStringLiteral("%1 %2 is not readable").arg(m_schema, m_key));
        return;
    }
    if (!m_monitorReported)
        apply(value);
}

void GSettingsKeyWatch::apply(const QByteArray &value)
{
    if (m_value == value)
        return;
    m_value = value;
    m_changed.emit();
}

std::optional<bool> GSettingsKeyWatch::parseBoolean(const QByteArray &text)
{
    const QByteArray word = text.trimmed();
    if (word == "true")
        return true;
    if (word == "false")
        return false;
    return std::nullopt;
}

} // namespace ferrick::platform
