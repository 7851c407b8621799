/*
 * Pauses playing media for the length of a recording and resumes it afterwards. A start asks which
 * players are playing and, in the answer, pauses them and notes each in m_paused. A stop takes
 * that map away and asks each noted player for its state before resuming it. Both answers come
 * through callbacks, so m_self guards against a destroyed controller and m_generation against an
 * answer that belongs to an earlier start.
 */
#include "FerrickApp/dictation/DictationMediaPauseController.h"

#include "Platform/Logger.h"

namespace ferrick::app {

namespace {
platform::Logger log()
{
    return platform::Logger(QStringLiteral("app.ferrick"), QStringLiteral("dictation.media"));
}
} // namespace

DictationMediaPauseController::DictationMediaPauseController(platform::MediaPlayers &players,
                                                             std::function<bool()> pausesMedia,
                                                             std::function<bool()> dictationMayResume)
    : m_players(players)
    , m_pausesMedia(std::move(pausesMedia))
    , m_dictationMayResume(std::move(dictationMayResume))
    , m_self(std::make_shared<DictationMediaPauseController *>(this))
{
}

DictationMediaPauseController::~DictationMediaPauseController() = default;

void DictationMediaPauseController::recordingStarted()
{
    // Start raises the number to, say, 5 and the callback keeps 5; a stop makes it 6, so an answer
    // arriving after that no longer matches.
    const quint64 generation = ++m_generation;
    m_paused.clear();
    if (!m_pausesMedia || !m_pausesMedia())
        return;
    std::weak_ptr<DictationMediaPauseController *> weak = m_self;
    m_players.playingPlayers([weak, generation](std::vector<platform::MediaPlayerIdentity> playing) {
        const auto self = weak.lock();
        // A recording that stopped before the players answered pauses nothing.
        if (!self || (*self)->m_generation != generation)
            return;
        DictationMediaPauseController &controller = **self;
        for (const platform::MediaPlayerIdentity &player : playing) {
            stt::DictationMediaPause &pause = controller.m_paused[player];
            if (pause.recordingStarted(true, true) == stt::DictationMediaPause::Action::Pause)
                controller.m_players.pause(player);
        }
    });
}

void DictationMediaPauseController::recordingStopped()
{
    ++m_generation;
    // Emptying the member first lets a new recording fill its own map while these answers are
    // pending.
    auto paused = std::exchange(m_paused, {});
    std::weak_ptr<DictationMediaPauseController *> weak = m_self;
    for (auto &[player, pause] : paused) {
        // The pause state is copied into the callback because the local map is gone once this
        // method returns.
        m_players.isPlaying(player, [weak, player = player, pause = pause](std::optional<bool> playing) mutable {
            const auto self = weak.lock();
            // A player that is gone, or did not answer, is left alone.
            if (!self || !playing)
                return;
            DictationMediaPauseController &controller = **self;
            if (pause.recordingStopped(*playing) != stt::DictationMediaPause::Action::Resume)
                return;
            if (controller.m_dictationMayResume && !controller.m_dictationMayResume()) {
                log().info(QStringLiteral("a call is in progress; %1 stays paused until it ends").arg(player.busName));
                return;
            }
            controller.m_players.play(player);
        });
    }
}

} // namespace ferrick::app
