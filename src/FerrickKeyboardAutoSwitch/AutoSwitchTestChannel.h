#pragma once

#include "FerrickKeyboardAutoSwitch/KeystrokeObserving.h"
#include "FerrickKeyboardAutoSwitch/SyntheticInputInjecting.h"

#include <QJsonObject>

#include <memory>
#include <optional>
#include <variant>

namespace ferrick::platform {
class DefaultsStore;
class DistributedNotificationCenter;
class TestControlChannel;
} // namespace ferrick::platform

namespace ferrick::autoswitch {

class AutoSwitchController;

/// The auto-switch's test channel: its arming key, commands and snapshot.
namespace AutoSwitchTestControl {
inline const QString feature = QStringLiteral("autoswitch");
inline const QString defaultsKey = QStringLiteral("FKTestAutoSwitchControl");

struct Type {
    QString text;
    friend bool operator==(const Type &, const Type &) = default;
};
struct SetEnabled {
    bool value;
    friend bool operator==(const SetEnabled &, const SetEnabled &) = default;
};
struct SetTypoFixEnabled {
    bool value;
    friend bool operator==(const SetTypoFixEnabled &, const SetTypoFixEnabled &) = default;
};
struct Reset {
    friend bool operator==(const Reset &, const Reset &) = default;
};
using Command = std::variant<Type, SetEnabled, SetTypoFixEnabled, Reset>;

/// "cmd" "reset"; "type" with a non-empty "text"; "setEnabled" or
/// "setTypoFixEnabled" with "value" exactly "true" or "false". Else none.
std::optional<Command> parse(const std::optional<QMap<QString, QString>> &info);
} // namespace AutoSwitchTestControl

/// Counts the rewrites that pass through to another injector.
class CountingSyntheticInput final : public SyntheticInputInjecting
{
public:
    explicit CountingSyntheticInput(SyntheticInputInjecting &wrapped)
        : m_wrapped(wrapped)
    {
    }
    bool isTrusted() const override { return m_wrapped.isTrusted(); }
    bool replace(int backspaceCount, const QString &insert, const std::function<bool()> &shouldContinue) override;
    void reset();

    int count = 0;
    QString last;
    QString lastInsert;
    int lastBackspaces = 0;

private:
    SyntheticInputInjecting &m_wrapped;
};

/// Counts the key presses the real observer delivers; `inject` feeds presses
/// that are not counted.
class TeeKeystrokeObserver final : public KeystrokeObserving
{
public:
    explicit TeeKeystrokeObserver(KeystrokeObserving &primary);
    ~TeeKeystrokeObserver() override;

    void setOnKey(std::function<void(const KeyEvent &)> onKey) override { m_onKey = std::move(onKey); }
    bool isInjecting() const override { return m_primary.isInjecting(); }
    void setInjecting(bool injecting) override { m_primary.setInjecting(injecting); }
    void start() override { m_primary.start(); }
    void stop() override { m_primary.stop(); }

    int keysFromTap() const { return m_keysFromTap; }
    void resetKeysFromTap() { m_keysFromTap = 0; }
    /// One plain key press per character of `text`, not counted.
    void inject(const QString &text);

private:
    KeystrokeObserving &m_primary;
    std::function<void(const KeyEvent &)> m_onKey;
    int m_keysFromTap = 0;
};

/// Drives the auto-switch from another process: turns its switches, types
/// words as if from the keyboard, resets the counters, and after each command
/// writes a snapshot. Exists only when the build allows test channels and
/// "FKTestAutoSwitchControl" is set. Main thread only.
class AutoSwitchTestChannel final
{
public:
    static std::unique_ptr<AutoSwitchTestChannel> make(bool channelsAllowed, const platform::DefaultsStore &defaults,
                                                       platform::DistributedNotificationCenter &center,
                                                       AutoSwitchController &controller, TeeKeystrokeObserver &observer,
                                                       CountingSyntheticInput &counter,
                                                       std::function<double()> wallClock,
                                                       const QString &snapshotPath = {});
    ~AutoSwitchTestChannel();

    void handle(const QMap<QString, QString> &info);
    QJsonObject snapshot() const;
    void stop();

private:
    AutoSwitchTestChannel(AutoSwitchController &controller, TeeKeystrokeObserver &observer,
                          CountingSyntheticInput &counter, std::function<double()> wallClock);
    void writeSnapshot();

    AutoSwitchController &m_controller;
    TeeKeystrokeObserver &m_observer;
    CountingSyntheticInput &m_counter;
    std::function<double()> m_wallClock;
    std::unique_ptr<platform::TestControlChannel> m_channel;
};

} // namespace ferrick::autoswitch
