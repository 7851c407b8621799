#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::platform {
class ChildProcessLauncher;
class Clock;
class DefaultsStore;
class MainQueue;
} // namespace ferrick::platform

namespace ferrick::media {

class AdaptiveMediaReader;
class MediaController;
class MediaReaderSettings;
class MediaReading;
class RefusableMediaReading;

/// Everything now playing needs at run time, built in one step: the reader
/// settings, the streaming helper's reader (also the carrier of every
/// command), the one-shot reader with its runner and triggers, the reader that
/// chooses between them and the controller over it. A change of the reader
/// setting restarts the controller. Starts nothing. Main thread.
class MediaReaderAssembly
{
public:
    struct LiveInputs {
        platform::DefaultsStore &defaults;
        platform::MainQueue &mainQueue;
        const platform::Clock &clock;
        platform::ChildProcessLauncher &launcher;
        /// The helper program; none when it is missing.
        std::function<std::optional<QString>()> helperPath;
    };

    static std::unique_ptr<MediaReaderAssembly> live(const LiveInputs &inputs);
    /// Over given readers (kept by the caller). The settings' onChanged is replaced.
    static std::unique_ptr<MediaReaderAssembly> make(std::shared_ptr<MediaReaderSettings> settings,
                                                     RefusableMediaReading &oneShot, MediaReading &stream,
                                                     const platform::Clock &clock);
    ~MediaReaderAssembly();

    MediaReaderSettings &settings() const { return *m_settings; }
    const std::shared_ptr<MediaReaderSettings> &sharedSettings() const { return m_settings; }
    MediaController &controller() const { return *m_controller; }
    /// Brings the shown player's window forward; nothing without the helper's reader.
    void raiseSource() const;

private:
    MediaReaderAssembly() = default;

    // Destroyed from the bottom up: the controller first, the parts it reads through last.
    std::vector<std::shared_ptr<void>> m_parts;
    std::shared_ptr<MediaReaderSettings> m_settings;
    std::unique_ptr<AdaptiveMediaReader> m_adaptive;
    std::shared_ptr<MediaController> m_controller;
    class MprisAdapterReader *m_helper = nullptr;
};

} // namespace ferrick::media
