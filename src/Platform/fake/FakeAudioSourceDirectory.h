#pragma once

#include "Platform/AudioSourceDirectory.h"

namespace ferrick::platform {

/// Sources set by the test; `reachable` false answers like a missing server.
class FakeAudioSourceDirectory final : public AudioSourceDirectory
{
public:
    QList<AudioSourceInfo> list;
    std::optional<QString> defaultName;
    bool reachable = true;

    std::optional<QList<AudioSourceInfo>> sources() override
    {
        if (!reachable)
            return std::nullopt;
        return list;
    }
    std::optional<QString> defaultSource() override { return reachable ? defaultName : std::nullopt; }
};

} // namespace ferrick::platform
