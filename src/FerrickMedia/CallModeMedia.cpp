/*
 * Answers whether media is playing and passes pause and play on to a controller that is fetched
 * anew for each call. The module check comes first, and an empty function counts as module off or
 * no controller.
 */
#include "FerrickMedia/CallModeMedia.h"

#include "FerrickMedia/MediaController.h"

namespace ferrick::media {

MediaControllerCallModeAdapter::MediaControllerCallModeAdapter(std::function<MediaController *()> controller,
                                                               std::function<bool()> isMediaModuleOn)
    : m_controller(std::move(controller))
    , m_isMediaModuleOn(std::move(isMediaModuleOn))
{
}

MediaController *MediaControllerCallModeAdapter::available() const
{
    if (!m_isMediaModuleOn || !m_isMediaModuleOn())
        return nullptr;
    return m_controller ? m_controller() : nullptr;
}

bool MediaControllerCallModeAdapter::isPlaying() const
{
    const MediaController *controller = available();
    return controller && controller->current() && controller->current()->isPlaying;
}

bool MediaControllerCallModeAdapter::playbackKnown() const
{
    // With the module off, "not playing" is a known answer. With it on, a missing controller or
    // track means unknown, so available() cannot be used: its null covers both cases.
    if (!m_isMediaModuleOn || !m_isMediaModuleOn())
        return true;
    const MediaController *controller = m_controller ? m_controller() : nullptr;
    return controller && controller->current().has_value();
}

void MediaControllerCallModeAdapter::pause()
{
    if (MediaController *controller = available())
        controller->pause();
}

void MediaControllerCallModeAdapter::play()
{
    if (MediaController *controller = available())
        controller->play();
}

} // namespace ferrick::media
