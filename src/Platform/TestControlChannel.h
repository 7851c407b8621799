#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "Platform/DistributedNotificationCenter.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

namespace ferrick::platform {

class DefaultsStore;

/// The part every feature's test-control channel shares: the two gates, the
/// command notification and the snapshot file.
///
/// A channel exists only when the build allows test channels (the caller's
/// reading of the Info.plist gate) and the feature's arming key is set in the
/// defaults. Once made it listens for "app.ferrick.test.<feature>.command" and
/// hands each command's user info to the handler on the main thread, until it
/// is stopped or destroyed. A command whose payload is not a string map is
/// ignored with a log line (subsystem "app.ferrick", category "testcontrol").
/// Used on the main thread only.
class TestControlChannel
{
public:
    using CommandHandler = std::function<void(const NotificationUserInfo &command)>;

    /// The channel, already listening, or null when the build does not allow
    /// channels, the key is not armed (see isArmed()), or `feature` is not a
    /// valid feature name (see isValidFeatureName(); logged).
    /// `snapshotPath` empty means defaultSnapshotPath(feature).
    static std::unique_ptr<TestControlChannel> make(const QString &feature, bool channelsAllowed,
                                                    const DefaultsStore &defaults, const QString &armingKey,
                                                    DistributedNotificationCenter &center, CommandHandler onCommand,
                                                    const QString &snapshotPath = {});

    /// Whether the arming key is set: a bool true; a number other than zero;
    /// a string that is not empty (after trimming) and not "0", "false" or "no"
    /// in any case. An absent key and every other type (data, array,
    /// dictionary) read as not armed.
    static bool isArmed(const DefaultsStore &defaults, const QString &armingKey);

    /// Lower-case ASCII letters, digits and hyphens, starting with a letter:
    /// the name becomes part of a file path and a notification name.
    static bool isValidFeatureName(const QString &feature);

    /// "app.ferrick.test.<feature>.command"
    static QString commandNotificationName(const QString &feature);
    /// The folder of every test snapshot and launch report ("<temp>" in their
    /// descriptions): the temporary folder (QDir::tempPath(): $TMPDIR when
    /// set, else /tmp; /tmp also when $TMPDIR names no folder). Each private
    /// test desktop gives its programs their own $TMPDIR, so desktops running
    /// at once never share a snapshot.
    static QString snapshotFolder();
    /// "<folder>/ferrick-test-<feature>.json"
    static QString snapshotPathIn(const QString &folder, const QString &feature);
    /// snapshotPathIn(snapshotFolder(), feature)
    static QString defaultSnapshotPath(const QString &feature);

    TestControlChannel(const TestControlChannel &) = delete;
    TestControlChannel &operator=(const TestControlChannel &) = delete;
    ~TestControlChannel();

    const QString &feature() const { return m_feature; }
    const QString &commandName() const { return m_commandName; }
    const QString &snapshotPath() const { return m_snapshotPath; }
    bool isListening() const { return m_commands.isActive(); }

    /// Stops listening; no handler call follows. The snapshot can still be written.
    void stop();

    /// Replaces the snapshot file through SnapshotWriter (sorted keys, atomic,
    /// never through a symbolic link), on its writer thread: returns at once;
    /// a write that fails is logged.
    void writeSnapshot(const QJsonObject &snapshot) const;

private:
    TestControlChannel(QString feature, QString snapshotPath);
    void start(DistributedNotificationCenter &center, CommandHandler onCommand);

    QString m_feature;
    QString m_commandName;
    QString m_snapshotPath;
    core::Subscription m_commands;
    core::Subscription m_malformedCommands;
};

} // namespace ferrick::platform
