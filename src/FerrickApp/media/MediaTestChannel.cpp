/*
 * Lets an outside test drive and inspect now playing: named commands arrive through a platform
 * control channel, and a JSON snapshot goes back out through the same channel. Each command asks
 * `m_sources` afresh, so a tab or reader assembly that comes and goes is found as it stands at
 * that moment. `readers` must be set, since it is called without a check; the other sources may be
 * empty.
 */
#include "FerrickApp/media/MediaTestChannel.h"

#include "FerrickApp/media/MediaTab.h"
#include "FerrickMedia/MediaController.h"
#include "FerrickMedia/MediaReaderAssembly.h"
#include "FerrickMedia/MediaReaderSettings.h"
#include "Platform/TestControlChannel.h"

#include <QJsonObject>

namespace ferrick::app {

MediaTestChannel::MediaTestChannel(Sources sources)
    : m_sources(std::move(sources))
{
}

MediaTestChannel::~MediaTestChannel() = default;

std::unique_ptr<MediaTestChannel> MediaTestChannel::make(Sources sources, bool channelsAllowed,
                                                         const platform::DefaultsStore &defaults,
                                                         platform::DistributedNotificationCenter &center)
{
    // The constructor is private, so `make_unique` cannot reach it. The callback keeps the heap
    // object's address, which stays the same when the returned pointer is moved.
    std::unique_ptr<MediaTestChannel> channel(new MediaTestChannel(std::move(sources)));
    MediaTestChannel *self = channel.get();
    channel->m_channel = platform::TestControlChannel::make(
        feature, channelsAllowed, defaults, armingKey, center, [self](const platform::NotificationUserInfo &command) {
            const QString name = command.value(QStringLiteral("command"));
            // With an empty source the command matches no later name either and does nothing, like
            // an unknown one.
            if (name == QStringLiteral("open") && self->m_sources.open) {
                self->m_sources.open();
            } else if (name == QStringLiteral("close") && self->m_sources.close) {
                self->m_sources.close();
            } else if (name == QStringLiteral("speed")) {
                // A rate that is not a number becomes 0 and is still passed on.
                if (media::MediaReaderAssembly *readers = self->m_sources.readers())
                    readers->controller().setSpeed(command.value(QStringLiteral("rate")).toDouble());
            } else if (name == QStringLiteral("snapshot")) {
                self->writeSnapshot();
            }
        });
    if (!channel->m_channel)
        return nullptr;
    return channel;
}

void MediaTestChannel::writeSnapshot()
{
    QJsonObject snapshot;
    const std::optional<QString> glance = m_sources.glance ? m_sources.glance() : std::nullopt;
    // No glance and an empty glance both come out as an empty string.
    snapshot.insert(QStringLiteral("glance"), glance.value_or(QString()));
    snapshot.insert(QStringLiteral("panelOpen"), m_sources.panelOpen && m_sources.panelOpen());
    if (media::MediaReaderAssembly *readers = m_sources.readers()) {
        // Without a track "current" is left out, while "running" and "refusal" are still written.
        const std::optional<media::TrackInfo> &track = readers->controller().current();
        if (track)
            snapshot.insert(QStringLiteral("current"),
                            QJsonObject{{QStringLiteral("title"), track->title},
                                        {QStringLiteral("artist"), track->artist},
                                        {QStringLiteral("playing"), track->isPlaying},
                                        {QStringLiteral("player"), track->bundleIdentifier}});
        snapshot.insert(QStringLiteral("running"), readers->controller().isRunning());
        const auto refusal = readers->settings().refusal();
        snapshot.insert(QStringLiteral("refusal"), refusal ? media::message(*refusal) : QString());
    }
    if (const MediaTab *tab = m_sources.tab ? m_sources.tab() : nullptr)
        snapshot.insert(QStringLiteral("tab"), tab->describe());
    m_channel->writeSnapshot(snapshot);
}

} // namespace ferrick::app
