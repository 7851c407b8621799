#pragma once

#include "Platform/DistributedNotificationCenter.h"
#include "Platform/MainQueue.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace ferrick::platform {
class DefaultsStore;
class TestControlChannel;
} // namespace ferrick::platform

namespace ferrick::audio {

class MixerController;
class PerAppMixer;

/// The mixer test channel's names and commands.
namespace MixerTestControl {
inline const QString feature = QStringLiteral("mixer");
inline const QString defaultsKey = QStringLiteral("FKTestMixerControl");

struct Mix {
    QString pid;
    float volume = 0;
    friend bool operator==(const Mix &, const Mix &) = default;
};
struct Unmix {
    QString pid;
    friend bool operator==(const Unmix &, const Unmix &) = default;
};
struct SuppressAutoRecovery {
    bool value = false;
    friend bool operator==(const SuppressAutoRecovery &, const SuppressAutoRecovery &) = default;
};
struct UnmixAll {
    friend bool operator==(const UnmixAll &, const UnmixAll &) = default;
};
/// Opens the hub panel on the Audio tab.
struct ShowTab {
    friend bool operator==(const ShowTab &, const ShowTab &) = default;
};
/// Moves the mixer's clock ahead, so a finished program's minute of
/// lingering passes without waiting for it.
struct AdvanceClock {
    double seconds = 0;
    friend bool operator==(const AdvanceClock &, const AdvanceClock &) = default;
};
using Command = std::variant<Mix, Unmix, SuppressAutoRecovery, UnmixAll, ShowTab, AdvanceClock>;

std::optional<Command> parse(const std::optional<platform::NotificationUserInfo> &info);
} // namespace MixerTestControl

/// Lets a test harness drive the mixer (mix, unmix, suppress automatic
/// recovery, unmix all, move the mixer's clock ahead) and writes the engine's state to the snapshot file
/// after every command and every `sampleInterval` seconds. Main thread.
class MixerTestChannel
{
public:
    struct Inputs {
        MixerController &controller;
        PerAppMixer &mixer;
        platform::MainQueue &mainQueue;
        std::function<double()> now;
        double sampleInterval = 0.1;
        /// What the Audio tab shows, as compact JSON (empty: no tab exists), written as "tab".
        std::function<QByteArray()> describeTab = nullptr;
        /// Opens the panel on the Audio tab (the "showTab" command); empty: ignored.
        std::function<void()> showTab = nullptr;
        /// Moves the mixer's clock ahead by so many seconds ("advanceClock"); empty: ignored.
        std::function<void(double)> advanceClock = nullptr;
    };
    /// Null unless channels are allowed and the arming key is set.
    static std::unique_ptr<MixerTestChannel> make(Inputs inputs, bool channelsAllowed,
                                                  const platform::DefaultsStore &defaults,
                                                  platform::DistributedNotificationCenter &center,
                                                  const QString &snapshotPath = {});
    ~MixerTestChannel();

    void stop();
    void handle(const platform::NotificationUserInfo &info);
    /// The snapshot's text: keys in a fixed order, no blanks.
    QByteArray snapshot() const;
    void writeSnapshot();

private:
    explicit MixerTestChannel(Inputs inputs);
    void schedule();

    Inputs m;
    std::unique_ptr<platform::TestControlChannel> m_channel;
    platform::ScheduledTask m_tick;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrick::audio
