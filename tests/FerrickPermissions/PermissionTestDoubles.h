/*
 * Implements the permission seams in memory, so that tests control states, answers, stored values
 * and time-outs. The checker and stores return what their public fields hold, while the requester
 * and the timeouts keep callbacks until a test releases them with answer() or fire().
 */
#pragma once

#include "FerrickPermissions/Seams.h"

#include <QList>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ferrick::permissions::testsupport {

/// States set by the test; unread kinds are NotDetermined. Counts reads.
class FakeChecker final : public PermissionChecking
{
public:
    PermissionState state(PermissionKind kind) const override
    {
        ++reads;
        const auto found = states.find(kind);
        return found == states.end() ? PermissionState::NotDetermined : found->second;
    }
    std::map<PermissionKind, PermissionState> states;
    mutable int reads = 0;
};

/// Keeps every request's completion for the test to answer.
class FakeRequester final : public PermissionRequesting
{
public:
    void request(PermissionKind kind, Completion completion) override
    {
        requests.append(kind);
        // When set, the completion runs before request() returns, which imitates a system that
        // answers at once.
        if (answerAtOnce)
            completion(*answerAtOnce);
        else
            pending.emplace_back(kind, std::move(completion));
    }
    /// Answers the oldest unanswered request.
    void answer(PermissionState state)
    {
        // Needs at least one pending request. The entry is taken out before its completion runs,
        // because the completion may make a new request and change the vector.
        auto [kind, completion] = std::move(pending.front());
        pending.erase(pending.begin());
        completion(state);
    }
    QList<PermissionKind> requests;
    std::vector<std::pair<PermissionKind, Completion>> pending;
    std::optional<PermissionState> answerAtOnce;
};

class MemoryOnboardingStore final : public OnboardingStore
{
public:
    bool hasCompletedWelcome() const override { return completed; }
    void setHasCompletedWelcome(bool value) override { completed = value; }
    int welcomeStep() const override { return step; }
    void setWelcomeStep(int value) override { step = value; }
    int welcomeDismissCount() const override { return dismissals; }
    void setWelcomeDismissCount(int value) override { dismissals = value; }
    // Starts as true so that a test must opt in to the welcome.
    bool completed = true;
    int step = 0;
    int dismissals = 0;
};

class MemoryRelaunchFlag final : public WelcomeRelaunchFlag
{
public:
    bool relaunchForGrant() const override { return flag; }
    void setRelaunchForGrant(bool value) override { flag = value; }
    bool flag = false;
};

class MemoryGrantMemory final : public AccessibilityGrantMemory
{
public:
    bool wasEverTrusted() const override { return trusted; }
    void setWasEverTrusted(bool value) override { trusted = value; }
    bool trusted = false;
};

/// Timeouts the test fires by hand.
struct ManualTimeouts {
    std::vector<std::pair<double, std::function<void()>>> scheduled;
    auto scheduler()
    {
        // The closure points at this object, which must outlive it and stay in place.
        return [this](double seconds, std::function<void()> fire) { scheduled.emplace_back(seconds, std::move(fire)); };
    }
    // The entry stays in the list after firing, so indexes keep their meaning; an index out of
    // range throws.
    void fire(std::size_t index) { scheduled.at(index).second(); }
};

} // namespace ferrick::permissions::testsupport
