#pragma once

#include "FerrickSTT/DictationMediaPause.h"

#include "Platform/MediaPlayers.h"

#include <functional>
#include <map>
#include <memory>

namespace ferrick::app {

/// Pauses the players that play when a dictation starts and, when it stops,
/// resumes exactly those this dictation paused and only when they are not
/// playing again (the person may have started one meanwhile). During a call
/// they stay paused and call mode resumes them after it. Main thread.
class DictationMediaPauseController final
{
public:
    /// `pausesMedia`: the person's setting, read at each start.
    /// `dictationMayResume`: asked before each resume; false hands the resume
    /// to call mode (empty: always resume).
    DictationMediaPauseController(platform::MediaPlayers &players, std::function<bool()> pausesMedia,
                                  std::function<bool()> dictationMayResume = {});
    ~DictationMediaPauseController();
    DictationMediaPauseController(const DictationMediaPauseController &) = delete;
    DictationMediaPauseController &operator=(const DictationMediaPauseController &) = delete;

    void recordingStarted();
    void recordingStopped();

    /// The players this dictation paused and has not resumed yet.
    std::size_t pausedCount() const { return m_paused.size(); }

private:
    platform::MediaPlayers &m_players;
    std::function<bool()> m_pausesMedia;
    std::function<bool()> m_dictationMayResume;
    std::map<platform::MediaPlayerIdentity, stt::DictationMediaPause> m_paused;
    quint64 m_generation = 0;
    std::shared_ptr<DictationMediaPauseController *> m_self;
};

} // namespace ferrick::app
