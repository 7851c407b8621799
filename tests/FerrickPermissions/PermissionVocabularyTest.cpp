/*
 * Pins down the rules and names that need no running coordinator: raw and wire names, display
 * texts, the action chosen for a state, the welcome rule, the stale-grant rule and the mapping of
 * input-monitoring access. Each check is a direct function call that shares no state with the
 * others, so a failure points at one rule.
 */
#include "FerrickPermissions/InputMonitoringAccess.h"
#include "FerrickPermissions/OnboardingPolicy.h"
#include "FerrickPermissions/PermissionKind.h"
#include "FerrickPermissions/PermissionPolicy.h"
#include "FerrickPermissions/PermissionState.h"
#include "FerrickPermissions/StaleGrantPolicy.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace ferrick::permissions;

// Order matters as well as spelling, since the list is compared as a whole. Parsing accepts the
// exact raw name; a different case, an underscore form or empty text gives no value.
TEST(PermissionKind, RawValuesMatchExactlyAndKeepTheirOrder)
{
    QStringList raws;
    for (const PermissionKind kind : allPermissionKinds())
        raws.append(rawValue(kind));
    EXPECT_EQ(raws, QStringList({"accessibility", "screenRecording", "inputMonitoring", "microphone", "calendar",
                                 "audioCapture"}));
    EXPECT_EQ(permissionKindFromRaw(u"audioCapture"), PermissionKind::AudioCapture);
    EXPECT_FALSE(permissionKindFromRaw(u"Accessibility"));
    EXPECT_FALSE(permissionKindFromRaw(u"screen_recording"));
    EXPECT_FALSE(permissionKindFromRaw(u""));
}

TEST(PermissionKind, DerivedTexts)
{
    EXPECT_EQ(displayName(PermissionKind::AudioCapture), QStringLiteral("Audio Recording"));
    // The spoken form has "and" where the report's feature text has a middle dot: "Focus ·
    // Calendar" becomes "Focus and Calendar". A kind with a single feature is unchanged.
    EXPECT_EQ(spokenFeature(PermissionKind::Accessibility), QStringLiteral("Dictation and Dock previews and Auto-switch"));
    EXPECT_EQ(spokenFeature(PermissionKind::Calendar), QStringLiteral("Focus and Calendar"));
    EXPECT_EQ(spokenFeature(PermissionKind::ScreenRecording), QStringLiteral("Dock previews"));
    // The anchor is plural while the raw name is calendar, so one cannot be derived from the other
    // by changing case.
    EXPECT_EQ(settingsAnchor(PermissionKind::Calendar), QStringLiteral("Privacy_Calendars"));
    EXPECT_FALSE(isPreflightable(PermissionKind::AudioCapture));
    EXPECT_TRUE(isPreflightable(PermissionKind::Calendar));
    EXPECT_TRUE(requiresRelaunch(PermissionKind::ScreenRecording));
    EXPECT_FALSE(requiresRelaunch(PermissionKind::Microphone));
    EXPECT_EQ(whyCopy(PermissionKind::Calendar), QStringLiteral("Lets Ondrel show today's events and your next meeting."));
}

TEST(PermissionState, WireNamesRoundTrip)
{
    for (const auto state : {PermissionState::NotDetermined, PermissionState::Granted, PermissionState::Denied,
                             PermissionState::GrantedPendingRelaunch, PermissionState::Unknown})
        EXPECT_EQ(permissionStateFromWireName(wireName(state)), state);
    // The round trip alone would still pass if a name changed in both directions, so one spelling
    // is fixed here as well.
    EXPECT_EQ(wireName(PermissionState::GrantedPendingRelaunch), QStringLiteral("grantedPendingRelaunch"));
    EXPECT_FALSE(permissionStateFromWireName(u"Granted"));
}

struct PolicyRow {
    const char *name;
    PermissionState state;
    // Whether the pre-prompt for the kind has been shown before.
    bool shown;
    PermissionAction action;
};
void PrintTo(const PolicyRow &row, std::ostream *out) { *out << row.name; }

class PermissionPolicyTable : public ::testing::TestWithParam<PolicyRow>
{
};

// Runs each row for all six kinds, which also asserts that the action does not depend on the kind.
// Ten rows make sixty checks.
TEST_P(PermissionPolicyTable, ChoosesTheAction)
{
    for (const PermissionKind kind : allPermissionKinds())
        EXPECT_EQ(PermissionPolicy::action(kind, GetParam().state, GetParam().shown), GetParam().action);
}

// The shown flag matters for two states. NotDetermined moves from the pre-prompt to a system
// request, and Unknown from the pre-prompt to an optimistic request; Granted, Denied and
// GrantedPendingRelaunch give the same action either way.
INSTANTIATE_TEST_SUITE_P(
    Table, PermissionPolicyTable,
    ::testing::Values(
        PolicyRow{"NotDeterminedFirstTime", PermissionState::NotDetermined, false, PermissionAction::ShowPrePrompt},
        PolicyRow{"NotDeterminedExplained", PermissionState::NotDetermined, true, PermissionAction::RequestSystem},
        PolicyRow{"GrantedFirstTime", PermissionState::Granted, false, PermissionAction::ProceedGranted},
        PolicyRow{"GrantedExplained", PermissionState::Granted, true, PermissionAction::ProceedGranted},
        PolicyRow{"DeniedFirstTime", PermissionState::Denied, false, PermissionAction::ShowDeniedGuidance},
        PolicyRow{"DeniedExplained", PermissionState::Denied, true, PermissionAction::ShowDeniedGuidance},
        PolicyRow{"PendingFirstTime", PermissionState::GrantedPendingRelaunch, false,
                  PermissionAction::ShowRelaunchNeeded},
        PolicyRow{"PendingExplained", PermissionState::GrantedPendingRelaunch, true,
                  PermissionAction::ShowRelaunchNeeded},
        PolicyRow{"UnknownFirstTime", PermissionState::Unknown, false, PermissionAction::ShowPrePrompt},
        PolicyRow{"UnknownExplained", PermissionState::Unknown, true, PermissionAction::RequestOptimistically}),
    [](const auto &info) { return std::string(info.param.name); });

// The arguments are completed, the dismissal count and the relaunch mark. Two dismissals hide the
// welcome, the mark brings it back even then, and completion outweighs the mark.
TEST(OnboardingPolicy, WelcomeRule)
{
    EXPECT_TRUE(OnboardingPolicy::shouldShowWelcome(false, 0, false));
    EXPECT_TRUE(OnboardingPolicy::shouldShowWelcome(false, 1, false));
    EXPECT_FALSE(OnboardingPolicy::shouldShowWelcome(false, 2, false));
    EXPECT_TRUE(OnboardingPolicy::shouldShowWelcome(false, 2, true));
    EXPECT_FALSE(OnboardingPolicy::shouldShowWelcome(true, 0, true));
}

// Each false case changes one input of the true one: no earlier trust, a state of Denied, or
// another kind.
TEST(StaleGrantPolicy, OnlyAnAccessibilityTrustSeenBeforeAndNowUndetermined)
{
    EXPECT_TRUE(StaleGrantPolicy::isStale(PermissionKind::Accessibility, PermissionState::NotDetermined, true));
    EXPECT_FALSE(StaleGrantPolicy::isStale(PermissionKind::Accessibility, PermissionState::NotDetermined, false));
    EXPECT_FALSE(StaleGrantPolicy::isStale(PermissionKind::Accessibility, PermissionState::Denied, true));
    EXPECT_FALSE(StaleGrantPolicy::isStale(PermissionKind::ScreenRecording, PermissionState::NotDetermined, true));
}

// Unknown access becomes NotDetermined and not PermissionState::Unknown. By the policy table, an
// explained kind then gets RequestSystem, where Unknown would give RequestOptimistically.
TEST(InputMonitoringAccess, UnknownIsNotDetermined)
{
    EXPECT_EQ(permissionState(InputMonitoringAccess::Unknown), PermissionState::NotDetermined);
    EXPECT_EQ(permissionState(InputMonitoringAccess::Denied), PermissionState::Denied);
    EXPECT_EQ(permissionState(InputMonitoringAccess::Granted), PermissionState::Granted);
}
