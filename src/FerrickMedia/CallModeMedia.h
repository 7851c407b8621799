#pragma once

#include <functional>

namespace ferrick::media {

class MediaController;

/// The media control call mode pauses playback with for a meeting and resumes afterwards.
class CallModeMedia
{
public:
    virtual ~CallModeMedia() = default;
    virtual bool isPlaying() const = 0;
    /// Whether the answer of isPlaying() is known.
    virtual bool playbackKnown() const { return true; }
    virtual void pause() = 0;
    virtual void play() = 0;
};

/// Call mode's media control over the media controller: while the media module
/// is off, or there is no controller, it reports nothing playing and does nothing.
class MediaControllerCallModeAdapter final : public CallModeMedia
{
public:
    MediaControllerCallModeAdapter(std::function<MediaController *()> controller, std::function<bool()> isMediaModuleOn);

    bool isPlaying() const override;
    bool playbackKnown() const override;
    void pause() override;
    void play() override;

private:
    MediaController *available() const;

    std::function<MediaController *()> m_controller;
    std::function<bool()> m_isMediaModuleOn;
};

} // namespace ferrick::media
