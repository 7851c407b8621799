#pragma once

#include "FerrickPermissions/PermissionKind.h"
#include "FerrickPermissions/PermissionState.h"

#include <functional>

namespace ferrick::permissions {

/// Reads a grant's current state, synchronously and cheaply, never asking.
class PermissionChecking
{
public:
    virtual ~PermissionChecking() = default;
    virtual PermissionState state(PermissionKind kind) const = 0;
};

/// Asks for a grant. The completion runs exactly once on the main thread,
/// before `request` returns or later.
class PermissionRequesting
{
public:
    using Completion = std::function<void(PermissionState)>;
    virtual ~PermissionRequesting() = default;
    virtual void request(PermissionKind kind, Completion completion) = 0;
    /// The welcome's road; the same as `request` unless a requester says otherwise.
    virtual void requestFromWelcome(PermissionKind kind, Completion completion)
    {
        request(kind, std::move(completion));
    }
};

/// The welcome's progress. Reads and writes cannot fail.
class OnboardingStore
{
public:
    virtual ~OnboardingStore() = default;
    virtual bool hasCompletedWelcome() const = 0;
    virtual void setHasCompletedWelcome(bool value) = 0;
    virtual int welcomeStep() const = 0;
    virtual void setWelcomeStep(int value) = 0;
    virtual int welcomeDismissCount() const = 0;
    virtual void setWelcomeDismissCount(int value) = 0;
};

/// Which kinds were explained in Ondrel's own words before their first request.
class PrePromptLog
{
public:
    virtual ~PrePromptLog() = default;
    virtual bool hasShownPrePrompt(PermissionKind kind) const = 0;
    virtual void markPrePromptShown(PermissionKind kind) = 0;
};

/// Marks that Ondrel restarted itself for a grant.
class WelcomeRelaunchFlag
{
public:
    virtual ~WelcomeRelaunchFlag() = default;
    virtual bool relaunchForGrant() const = 0;
    virtual void setRelaunchForGrant(bool value) = 0;
};

/// Remembers that Accessibility was once granted.
class AccessibilityGrantMemory
{
public:
    virtual ~AccessibilityGrantMemory() = default;
    virtual bool wasEverTrusted() const = 0;
    virtual void setWasEverTrusted(bool value) = 0;
};

} // namespace ferrick::permissions
