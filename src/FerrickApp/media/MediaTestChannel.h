#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::media {
class MediaReaderAssembly;
}
namespace ferrick::platform {
class DefaultsStore;
class DistributedNotificationCenter;
class TestControlChannel;
} // namespace ferrick::platform

namespace ferrick::app {

class MediaTab;

/// End-to-end control of now playing, in test builds only (the build gate
/// plus the arming key "FKTestMediaControl"): "open" shows the Media tab,
/// "close" dismisses the panel, "speed" with "rate" sets the speed as the
/// menu does; "snapshot" writes the compact glance, whether the hub panel is
/// open, the current track, the reader in use, the refusal and the Media tab
/// while it exists (texts, artwork pixel,
/// controls with their screen places) to "<temp>/ferrick-test-media.json".
class MediaTestChannel final
{
public:
    static inline const QString armingKey = QStringLiteral("FKTestMediaControl");
    static inline const QString feature = QStringLiteral("media");

    struct Sources {
        std::function<media::MediaReaderAssembly *()> readers;
        std::function<MediaTab *()> tab;
        std::function<std::optional<QString>()> glance;
        std::function<void()> open;
        std::function<void()> close;
        std::function<bool()> panelOpen;
    };

    /// Null unless allowed and armed.
    static std::unique_ptr<MediaTestChannel> make(Sources sources, bool channelsAllowed,
                                                  const platform::DefaultsStore &defaults,
                                                  platform::DistributedNotificationCenter &center);
    ~MediaTestChannel();

    void writeSnapshot();

private:
    explicit MediaTestChannel(Sources sources);

    Sources m_sources;
    std::unique_ptr<platform::TestControlChannel> m_channel;
};

} // namespace ferrick::app
