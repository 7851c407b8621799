/*
 * Runs the desktop's settings tool to learn whether notifications are on for one application, and
 * hands the answer to callbacks through the main queue. isEnabled() stores its callback and starts
 * a child process unless a read is already running; the child's output, a failed start or a
 * timeout then leads to finish(), which answers all the waiting callbacks together. A Read holds
 * what the object and the launcher's callbacks share, under its mutex, and a generation number
 * tells the current read from earlier ones.
 */
#include "Platform/gnome/GSettingsApplicationNotificationSwitch.h"

#include "Platform/ChildProcess.h"
#include "Platform/ChildProcessLauncher.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace ferrick::platform {

namespace {

const QString schema = QStringLiteral("org.gnome.desktop.notifications.application");
const QString key = QStringLiteral("enable");
// Tested before a chunk is appended, so the buffer can pass this by part of one chunk: with 4000
// bytes held, a chunk of 500 still goes in and the next is dropped.
constexpr qsizetype outputLimit = 4096;

const Logger &logger()
{
    static const Logger log(QStringLiteral("app.ferrick"), QStringLiteral("platform.user-notifications"));
    return log;
}

} // namespace

/// One running `gsettings get`, shared with the launcher's and the reader's
/// threads: the child once started, and whether its answer is still wanted.
struct GSettingsApplicationNotificationSwitch::Read {
    std::mutex mutex;
    bool abandoned = false;
    std::shared_ptr<ChildProcess> child;
    QByteArray output;

    void abandon()
    {
        std::shared_ptr<ChildProcess> running;
        {
            const std::lock_guard lock(mutex);
            abandoned = true;
            running = std::move(child);
        }
        if (running) {
            running->stopOutput();
            running->terminate();
        }
    }
};

GSettingsApplicationNotificationSwitch::GSettingsApplicationNotificationSwitch(const QString &desktopId,
                                                                               MainQueue &queue,
                                                                               const QString &program,
                                                                               ChildProcessLauncher *launcher,
                                                                               double timeoutSeconds)
    : m_queue(queue)
    , m_desktopId(desktopId)
    , m_launcher(launcher ? *launcher : ChildProcessLauncher::shared())
    , m_timeoutSeconds(timeoutSeconds)
{
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (!path.isEmpty() && QFileInfo(path).isExecutable())
        m_program = path;
    else
        logger().info(QStringLiteral("%1 not found: the desktop's notification switch is not read").arg(program));
}

GSettingsApplicationNotificationSwitch::~GSettingsApplicationNotificationSwitch()
{
    *m_alive = false;
    if (m_read)
        m_read->abandon();
}

QString GSettingsApplicationNotificationSwitch::settingsPath(const QString &desktopId)
{
    QString id;
    id.reserve(desktopId.size());
    // Lower-casing first lets capital letters through as letters. "Foo..Bar_1" gives "foo-bar-1":
    // the first dot becomes '-', the second is skipped because id already ends in one, and '_'
    // becomes '-'.
    for (const QChar c : desktopId.toLower()) {
        const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                          || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
        const QChar next = kept ? c : QLatin1Char('-');
        if (next == QLatin1Char('-') && id.endsWith(QLatin1Char('-')))
            continue;
        id += next;
    }
    return QStringLiteral("/org/gnome/desktop/notifications/application/%1/").arg(id);
}

void GSettingsApplicationNotificationSwitch::isEnabled(std::function<void(bool enabled)> completion)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (m_program.isEmpty() || m_desktopId.isEmpty()) {
        // With no tool or no id there is nothing to ask, so the answer is on. It goes through the
        // queue like the others, but does not depend on this object still standing.
        m_queue.post([completion = std::move(completion)] { completion(true); });
        return;
    }
    m_waiting.push_back(std::move(completion));
    if (m_read)
        return;

    // finish() raises the number too, so successive reads get 1, 3, 5. The timer of read 1 is not
    // cancelled; if it fires during read 3, its number no longer matches.
    const quint64 generation = ++m_generation;
    auto read = std::make_shared<Read>();
    m_read = read;
    // Everything reaches this object through the main queue, and only while
    // it stands and this read is still the current one.
    const auto deliver = [this, alive, generation](bool enabled) {
        m_queue.post([this, alive, generation, enabled] {
            if (const auto flag = alive.lock(); flag && *flag)
                finish(generation, enabled);
        });
    };

    ChildProcess::Options options;
    options.executable = m_program;
    options.arguments = {QStringLiteral("get"), schema + QLatin1Char(':') + settingsPath(m_desktopId), key};
    m_launcher.startAsync(
        std::move(options),
        [read, deliver](const QByteArray &chunk) {
            // Held through deliver() below: the destructor has to take the same lock to abandon
            // the read, so it cannot complete while this handler still uses the object.
            const std::lock_guard lock(read->mutex);
            if (read->abandoned)
                return;
            if (!chunk.isEmpty()) {
                // One word is expected; more is not a value.
                if (read->output.size() < outputLimit)
                    read->output.append(chunk);
                return;
            }
            // A failing `get` (no such schema or key) prints nothing here.
            deliver(read->output.trimmed() != "false");
        },
        [read, deliver](std::shared_ptr<ChildProcess> child, const QString &error) {
            if (!child) {
                logger().info(QStringLiteral("gsettings could not be started (%1): notifications count as on")
                                  .arg(error));
                deliver(true);
                return;
            }
            {
                // The read may have been given up before its child started. abandon() then had no
                // child to stop, so this callback has to end it.
                const std::lock_guard lock(read->mutex);
                if (!read->abandoned) {
                    read->child = std::move(child);
                    return;
                }
            }
            // Stopped outside the lock: the output handler may be waiting for it.
            child->stopOutput();
            child->terminate();
        });
    m_queue.postAfter(m_timeoutSeconds, [this, alive, generation] {
        if (const auto flag = alive.lock(); flag && *flag && generation == m_generation && m_read) {
            logger().info(QStringLiteral("gsettings did not answer: notifications count as on"));
            finish(generation, true);
        }
    });
}

void GSettingsApplicationNotificationSwitch::finish(quint64 generation, bool enabled)
{
    if (generation != m_generation || !m_read)
        return;
    m_read->abandon();
    m_read.reset();
    // The generation moves on, so a late answer of this read is dropped.
    ++m_generation;
    // The list is moved out first and m_read is already empty, so a callback that calls
    // isEnabled() again starts a new read instead of joining the one just answered.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto &completion : waiting)
        completion(enabled);
}

} // namespace ferrick::platform
