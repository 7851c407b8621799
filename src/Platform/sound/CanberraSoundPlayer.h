#pragma once

#include "Platform/SoundPlayer.h"

#include <memory>

namespace ferrick::platform {

class SerialQueue;

/// Theme sounds through libcanberra. The context is made on first use and
/// every call runs on the player's own queue (connecting to the sound server
/// can take a moment), which the destructor drains and joins.
class CanberraSoundPlayer final : public SoundPlayer
{
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;

    void play(const QString &eventId) override;

private:
    struct Context;
    std::shared_ptr<Context> m_context;
    std::unique_ptr<SerialQueue> m_queue; // last: joined first
};

} // namespace ferrick::platform
