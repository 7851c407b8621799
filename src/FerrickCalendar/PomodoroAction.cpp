/*
 * Works out which timer actions a state offers, what each is called and which ones are emphasised.
 * A caller takes the list from available() and passes the chosen action to
 * PomodoroController::perform(). No state is kept here, so the list has to be asked for again
 * whenever the timer's phase or segment changes.
 */
#include "FerrickCalendar/PomodoroAction.h"

namespace ferrick::calendar::PomodoroActions {

std::vector<PomodoroAction> allCases()
{
    return {PomodoroAction::start, PomodoroAction::pause, PomodoroAction::resume, PomodoroAction::reset,
            PomodoroAction::skip};
}

QString title(PomodoroAction action)
{
    switch (action) {
    case PomodoroAction::start:
        return QStringLiteral("Start");
    case PomodoroAction::pause:
        return QStringLiteral("Pause");
    case PomodoroAction::resume:
        return QStringLiteral("Resume");
    case PomodoroAction::reset:
        return QStringLiteral("Reset");
    case PomodoroAction::skip:
        return QStringLiteral("Skip");
    }
    return {};
}

bool isPrimary(PomodoroAction action, const PomodoroState &state)
{
    switch (action) {
    case PomodoroAction::start:
    case PomodoroAction::skip:
        return true;
    // On a paused rest, available() also offers Skip, which is primary, so Resume steps back; a
    // paused work segment has no Skip, and Resume takes that place.
    case PomodoroAction::resume:
        return state.segment() == PomodoroState::Segment::work;
    case PomodoroAction::pause:
    case PomodoroAction::reset:
        return false;
    }
    return false;
}

std::vector<PomodoroAction> available(const PomodoroState &state)
{
    const bool rest = PomodoroState::isRest(state.segment());
    if (std::holds_alternative<PomodoroState::Idle>(state.phase()))
        return {PomodoroAction::start};
    if (state.isRunning())
        return rest ? std::vector{PomodoroAction::skip, PomodoroAction::pause, PomodoroAction::reset}
                    : std::vector{PomodoroAction::pause, PomodoroAction::reset};
    if (state.isPaused())
        return rest ? std::vector{PomodoroAction::skip, PomodoroAction::resume, PomodoroAction::reset}
                    : std::vector{PomodoroAction::resume, PomodoroAction::reset};
    // Reached when the timer is neither idle, running nor paused, that is completed or stopped.
    // Reset is offered here but not in idle.
    return {PomodoroAction::start, PomodoroAction::reset};
}

} // namespace ferrick::calendar::PomodoroActions
