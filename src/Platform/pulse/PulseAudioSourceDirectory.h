#pragma once

#include "Platform/AudioSourceDirectory.h"

namespace ferrick::platform {

/// Capture sources of the PulseAudio server: a short connection per call, so
/// every answer reflects the sources present at that moment.
class PulseAudioSourceDirectory final : public AudioSourceDirectory
{
public:
    /// `server` empty: the default server.
    explicit PulseAudioSourceDirectory(QString server = {});
    std::optional<QList<AudioSourceInfo>> sources() override;
    std::optional<QString> defaultSource() override;

private:
    QString m_server;
};

} // namespace ferrick::platform
