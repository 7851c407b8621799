/*
 * Lets a test driver command one feature of the running program and read its state back from a
 * JSON file. make() is the way in: it checks the gates and the name, fixes the notification name
 * and snapshot path in the constructor, then subscribes through start(). Commands go straight from
 * the notification centre to the caller's handler, while snapshots travel the other way through
 * SnapshotWriter. The two subscriptions held as members are the listening state, which stop() or
 * destruction ends.
 */
#include "Platform/TestControlChannel.h"

#include "Platform/DefaultsStore.h"
#include "Platform/Logger.h"
#include "Platform/SnapshotWriter.h"

#include <QDir>
#include <QRegularExpression>

namespace ferrick::platform {

namespace {

const Logger &logger()
{
    static const Logger log(QStringLiteral("app.ferrick"), QStringLiteral("testcontrol"));
    return log;
}

bool isArmingValue(const QVariant &value)
{
    // The stored type picks the rule, so text is judged by its words: " No " is trimmed and
    // lowered to "no" and does not arm, while "yes" does.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // An unsigned value above the signed range turns negative here, still not zero, so it
        // arms.
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed().toLower();
        return !text.isEmpty() && text != QLatin1String("0") && text != QLatin1String("false")
            && text != QLatin1String("no");
    }
    default:
        return false;
    }
}

} // namespace

std::unique_ptr<TestControlChannel> TestControlChannel::make(const QString &feature, bool channelsAllowed,
                                                             const DefaultsStore &defaults, const QString &armingKey,
                                                             DistributedNotificationCenter &center,
                                                             CommandHandler onCommand, const QString &snapshotPath)
{
    // Either closed gate returns null without a log line, and the defaults are not read when
    // channels are disallowed. A bad name is logged only once both gates are open.
    if (!channelsAllowed || !isArmed(defaults, armingKey))
        return nullptr;
    if (!isValidFeatureName(feature)) {
        logger().error(QStringLiteral("test channel not created: \"%1\" is not a valid feature name").arg(feature));
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<TestControlChannel> channel(
        new TestControlChannel(feature, snapshotPath.isEmpty() ? defaultSnapshotPath(feature) : snapshotPath));
    channel->start(center, std::move(onCommand));
    logger().notice(QStringLiteral("test %1 control ARMED — this build accepts commands over local IPC").arg(feature));
    return channel;
}

bool TestControlChannel::isArmed(const DefaultsStore &defaults, const QString &armingKey)
{
    return isArmingValue(defaults.value(armingKey));
}

bool TestControlChannel::isValidFeatureName(const QString &feature)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9-]*$"));
    return pattern.match(feature).hasMatch();
}

QString TestControlChannel::commandNotificationName(const QString &feature)
{
    return QStringLiteral("app.ferrick.test.%1.command").arg(feature);
}

QString TestControlChannel::snapshotFolder()
{
    // QDir::tempPath() is empty when $TMPDIR names a folder that does not exist.
    const QString folder = QDir::tempPath();
    return folder.isEmpty() ? QStringLiteral("/tmp") : folder;
}

QString TestControlChannel::snapshotPathIn(const QString &folder, const QString &feature)
{
    // One arg call fills both places, so a "%2" within the folder name stays as it is.
    return QStringLiteral("%1/ferrick-test-%2.json").arg(folder, feature);
}

QString TestControlChannel::defaultSnapshotPath(const QString &feature)
{
    return snapshotPathIn(snapshotFolder(), feature);
}

// The command name is built from m_feature because the parameter has been moved from by then; this
// relies on m_feature being declared before m_commandName.
TestControlChannel::TestControlChannel(QString feature, QString snapshotPath)
    : m_feature(std::move(feature))
    , m_commandName(commandNotificationName(m_feature))
    , m_snapshotPath(std::move(snapshotPath))
{
}

TestControlChannel::~TestControlChannel() = default;

void TestControlChannel::start(DistributedNotificationCenter &center, CommandHandler onCommand)
{
    m_commands = center.observe(m_commandName, std::move(onCommand));
    // The lambda keeps a bare this, so its subscription must not outlive the channel; holding it
    // as a member ties the two together.
    m_malformedCommands = center.observeMalformed(m_commandName, [this](const QString &reason) {
        logger().notice(QStringLiteral("test %1 control: ignored a command whose payload is not a string map (%2)")
                            .arg(m_feature, reason));
    });
}

void TestControlChannel::stop()
{
    // Clearing this one also turns isListening() false.
    m_commands.reset();
    m_malformedCommands.reset();
}

void TestControlChannel::writeSnapshot(const QJsonObject &snapshot) const
{
    // Read by a test driver while the program runs: replaced whole, off the
    // calling thread (a rename on a busy disk can take a second), never flushed.
    SnapshotWriter::writeInBackground(m_snapshotPath, snapshot, SnapshotWriter::Durability::Replaced);
}

} // namespace ferrick::platform
