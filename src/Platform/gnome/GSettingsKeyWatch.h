#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace ferrick::platform {

class ChildProcessLauncher;

/// One GSettings key as the `gsettings` tool prints it: one `get` for the
/// start value and a long-running `monitor` for changes, both started at the
/// lowest priority and read asynchronously (the constructor never waits for
/// them; the value is none until the start value arrives). Both run as
/// helpers of a ChildProcessLauncher, so they end with Ondrel even when it is
/// killed. Where the tool, the schema or the key is missing, the value stays
/// none. A value the monitor reports wins over the start value. Main thread.
class GSettingsKeyWatch final : public QObject
{
    Q_OBJECT

public:
    /// `program` is the gsettings tool to run (a name on PATH or a path); tests
    /// pass a stand-in script. `launcher` starts it; null means the process-wide one.
    GSettingsKeyWatch(const QString &schema, const QString &key, const QString &program = QStringLiteral("gsettings"),
                      ChildProcessLauncher *launcher = nullptr, QObject *parent = nullptr);
    ~GSettingsKeyWatch() override;

    /// The key's value as printed (GVariant text, trimmed); none until known.
    const std::optional<QByteArray> &value() const { return m_value; }
    /// Called after each change of value().
    [[nodiscard]] core::Subscription observeChanges(std::function<void()> handler);
    /// Whether the tool was found and the monitor runs (false until it has started).
    bool isMonitoring() const;

    /// The value of a GVariant boolean's text ("true"/"false"); none otherwise.
    static std::optional<bool> parseBoolean(const QByteArray &text);

private:
    void readMonitorOutput(const QByteArray &chunk);
    void readInitialValue(const QByteArray &output);
    void apply(const QByteArray &value);

    struct Helpers;
    QString m_schema;
    QString m_key;
    std::shared_ptr<Helpers> m_helpers;
    QByteArray m_pending;
    bool m_monitorReported = false;
    std::optional<QByteArray> m_value;
    core::Signal<> m_changed;
};

} // namespace ferrick::platform
