/*
 * Switches a drag between stretching at the edge and floating free, reporting each switch once.
 */
#include "FerrickHub/TearOffMachine.h"

namespace ferrick::hub {

std::optional<TearOffEvent> TearOffMachine::move(double pointerDepth, double dropGap, double at)
{
    switch (mode) {
    case Mode::Idle:
        return std::nullopt;
    case Mode::Stretching:
        if (pointerDepth - originDepth >= tearDistance) {
            form = BubbleForm::Button;
            mode = Mode::Free;
            tornAt = at;
            return TearOffEvent::TornOff;
        }
        return std::nullopt;
    case Mode::Free:
        // After a tear at 1.0 s a merge has to wait until 1.25 s; with no recorded tear there is
        // no wait.
        if (dropGap <= mergeGap && (!tornAt || at - *tornAt >= mergeGuardSeconds)) {
            form = BubbleForm::EdgeNotch;
            mode = Mode::Stretching;
            // The next tear is measured from here: merging at 20 means tearing again at 84.
            originDepth = pointerDepth;
            tornAt.reset();
            return TearOffEvent::Merged;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace ferrick::hub
