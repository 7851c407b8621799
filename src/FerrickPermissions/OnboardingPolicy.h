#pragma once

namespace ferrick::permissions::OnboardingPolicy {

/// How often the welcome may be dismissed before it stops appearing by itself.
inline constexpr int maxAutomaticDismissals = 2;

/// Not completed, and either dismissed fewer than twice or a relaunch made
/// for a grant is pending.
constexpr bool shouldShowWelcome(bool hasCompletedWelcome, int dismissCount, bool relaunchForGrant)
{
    return !hasCompletedWelcome && (dismissCount < maxAutomaticDismissals || relaunchForGrant);
}

} // namespace ferrick::permissions::OnboardingPolicy
