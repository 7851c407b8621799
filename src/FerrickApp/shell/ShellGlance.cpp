/*
 * Picks what a glance shows: an unexpired flash first, else the policy's decision.
 */
#include "FerrickApp/shell/ShellGlance.h"

namespace ferrick::app::ShellGlance {

ShownGlance compose(const std::optional<GlanceFlash> &flash, const core::GlanceState &state,
                    const core::GlancePolicy &policy, double now)
{
    // A flash that expires at 10 shows at 9.9 but no longer at 10.
    if (flash && now < flash->expiresAt)
        return {flash->text, false};
    const core::GlanceDecision decision = policy.decide(state, now);
    return {decision.text, decision.text.has_value() && policy.isAmbient(state, now)};
}

} // namespace ferrick::app::ShellGlance
