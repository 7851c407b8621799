#pragma once

#include "FerrickMedia/RefusableMediaReading.h"

#include <memory>
#include <optional>

namespace ferrick::media {

class MediaReaderSettings;

/// The reader the controller talks to: runs the one-shot reader when the
/// settings allow it and the streaming helper otherwise, or once the one-shot
/// reader gives up (its refusal is noted in the settings and the controller
/// does not notice). Commands always go to the streaming helper's reader.
/// Callbacks of a reader started before the latest start or stop do nothing.
/// Main thread.
class AdaptiveMediaReader final : public MediaReading
{
public:
    enum class Active { OneShot, Stream };

    AdaptiveMediaReader(RefusableMediaReading &oneShot, MediaReading &stream, MediaReaderSettings &settings);
    ~AdaptiveMediaReader() override;

    void start(std::function<void(const QString &)> onLine, std::function<void()> onTerminate) override;
    void stop() override;
    void send(MediaCommand command) override;
    void setSpeed(double rate) override;
    void seek(double seconds) override;
    void refreshNow() override;
    void refreshSoon() override;
    void setPanelOpen(bool open) override;

    std::optional<Active> active() const { return m_active; }

private:
    void startStream(std::function<void(const QString &)> onLine, std::function<void()> onTerminate);
    MediaReading *activeReader() const;

    RefusableMediaReading &m_oneShot;
    MediaReading &m_stream;
    MediaReaderSettings &m_settings;
    std::optional<Active> m_active;
    quint64 m_generation = 0;
    bool m_isPanelOpen = false;
    std::shared_ptr<AdaptiveMediaReader *> m_alive;
};

} // namespace ferrick::media
