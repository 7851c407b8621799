/*
 * Declares the welcome's progress store, which keeps a copy of three values beside a reference to
 * the defaults. Getters touch only the copy, while setters write both, so reads are cheap and two
 * objects over the same defaults can disagree.
 */
#pragma once

#include "FerrickPermissions/Seams.h"

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::permissions {

/// The welcome's progress in the defaults ("permissions.hasCompletedWelcome",
/// "permissions.welcomeStep", "permissions.welcomeDismissCount"), read once when
/// created and written through on every assignment.
class UserDefaultsOnboardingStore final : public OnboardingStore
{
public:
    // These names tie the object to values saved by earlier launches; renaming one makes its
    // progress start again from false or 0.
    static inline const QString hasCompletedWelcomeKey = QStringLiteral("permissions.hasCompletedWelcome");
    static inline const QString welcomeStepKey = QStringLiteral("permissions.welcomeStep");
    static inline const QString welcomeDismissCountKey = QStringLiteral("permissions.welcomeDismissCount");

    explicit UserDefaultsOnboardingStore(platform::DefaultsStore &defaults);
    bool hasCompletedWelcome() const override { return m_hasCompletedWelcome; }
    void setHasCompletedWelcome(bool value) override;
    int welcomeStep() const override { return m_welcomeStep; }
    void setWelcomeStep(int value) override;
    int welcomeDismissCount() const override { return m_welcomeDismissCount; }
    void setWelcomeDismissCount(int value) override;

private:
    // Not owned; it must outlive this object, as every setter writes through it.
    platform::DefaultsStore &m_defaults;
    bool m_hasCompletedWelcome = false;
    int m_welcomeStep = 0;
    int m_welcomeDismissCount = 0;
};

} // namespace ferrick::permissions
