/*
 * Checks four small stores that keep permission and onboarding state in user defaults, here an
 * in-memory one. They differ in when they read: the onboarding store takes a copy when constructed
 * and writes changes through, while the relaunch flag reads the defaults on each call. Tests
 * therefore build two stores on the same defaults and look at what the second one sees. The
 * pre-prompt log keeps an array of kind names and has to cope with contents it does not recognise.
 */
#include "FerrickPermissions/UserDefaultsAccessibilityGrantMemory.h"
#include "FerrickPermissions/UserDefaultsOnboardingStore.h"
#include "FerrickPermissions/UserDefaultsPrePromptLog.h"
#include "FerrickPermissions/UserDefaultsWelcomeRelaunchFlag.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

using namespace ferrick::permissions;
using ferrick::platform::MemoryDefaultsStore;
using K = PermissionKind;

// With no keys set, the getters fall back to false or 0 and need no setup step.
TEST(UserDefaultsStores, FreshDefaultsReadAsNothingDone)
{
    MemoryDefaultsStore defaults;
    const UserDefaultsOnboardingStore onboarding(defaults);
    EXPECT_FALSE(onboarding.hasCompletedWelcome());
    EXPECT_EQ(onboarding.welcomeStep(), 0);
    EXPECT_EQ(onboarding.welcomeDismissCount(), 0);
    const UserDefaultsPrePromptLog log(defaults);
    for (const K kind : allPermissionKinds())
        EXPECT_FALSE(log.hasShownPrePrompt(kind));
    EXPECT_FALSE(UserDefaultsWelcomeRelaunchFlag(defaults).relaunchForGrant());
    EXPECT_FALSE(UserDefaultsAccessibilityGrantMemory(defaults).wasEverTrusted());
}

TEST(UserDefaultsStores, OnboardingWritesThroughButKeepsItsOwnCopy)
{
    MemoryDefaultsStore defaults;
    UserDefaultsOnboardingStore first(defaults);
    // Has to be constructed before the writes below, because the test is about the copy it takes
    // at this moment.
    const UserDefaultsOnboardingStore second(defaults);
    first.setWelcomeDismissCount(1);
    first.setHasCompletedWelcome(true);
    first.setWelcomeStep(4);
    EXPECT_EQ(defaults.value(UserDefaultsOnboardingStore::welcomeDismissCountKey), QVariant(qint64(1)));
    EXPECT_EQ(defaults.value(UserDefaultsOnboardingStore::hasCompletedWelcomeKey), QVariant(true));
    // The older store still answers 0 although the defaults already hold 1. A store constructed
    // after the writes sees them, as the next line shows with step 4.
    EXPECT_EQ(second.welcomeDismissCount(), 0);
    EXPECT_EQ(UserDefaultsOnboardingStore(defaults).welcomeStep(), 4);
}

TEST(UserDefaultsStores, PrePromptLogKeepsStringsThatNameNoKind)
{
    // "futureKind" matches no known kind. Marking another kind rewrites the array, and the unknown
    // string must survive that, or the log would lose entries it cannot interpret.
    MemoryDefaultsStore defaults({{UserDefaultsPrePromptLog::key, QVariantList{"accessibility", "futureKind"}}});
    UserDefaultsPrePromptLog log(defaults);
    EXPECT_TRUE(log.hasShownPrePrompt(K::Accessibility));
    EXPECT_FALSE(log.hasShownPrePrompt(K::Calendar));
    log.markPrePromptShown(K::Microphone);
    EXPECT_EQ(defaults.stringArrayValue(UserDefaultsPrePromptLog::key),
              QStringList({"accessibility", "futureKind", "microphone"}));
}

TEST(UserDefaultsStores, APrePromptValueOfAnotherTypeStartsEmptyAndIsReplaced)
{
    // A bare string is not read as a list of one, so the microphone counts as not shown. The next
    // mark replaces the value with a proper array holding just the new kind.
    MemoryDefaultsStore defaults({{UserDefaultsPrePromptLog::key, QStringLiteral("microphone")}});
    UserDefaultsPrePromptLog log(defaults);
    EXPECT_FALSE(log.hasShownPrePrompt(K::Microphone));
    log.markPrePromptShown(K::Calendar);
    EXPECT_EQ(defaults.stringArrayValue(UserDefaultsPrePromptLog::key), QStringList({"calendar"}));
}

TEST(UserDefaultsStores, FlagAndMemoryReadTheDefaultsEveryTime)
{
    MemoryDefaultsStore defaults;
    UserDefaultsWelcomeRelaunchFlag first(defaults);
    // Constructed before the flag is set and still sees it, unlike the onboarding store, which
    // would answer from its copy.
    const UserDefaultsWelcomeRelaunchFlag second(defaults);
    first.setRelaunchForGrant(true);
    EXPECT_TRUE(second.relaunchForGrant());
    UserDefaultsAccessibilityGrantMemory memory(defaults);
    memory.setWasEverTrusted(true);
    EXPECT_EQ(defaults.value(UserDefaultsAccessibilityGrantMemory::key), QVariant(true));
}
