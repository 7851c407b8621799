/*
 * Test doubles that let a test play the system's side of keeping awake: power assertions, battery,
 * lid and agent activity. The readers return whatever the test last stored and note that they were
 * asked. The assertion double keeps what is held now apart from the log of calls, so a test can
 * check both the state and the way to it.
 */
#pragma once

#include "FerrickAwake/AgentActivity.h"
#include "Platform/PowerAssertions.h"
#include "Platform/PowerSource.h"

#include <QStringList>

#include <set>

namespace ferrick::awake::testsupport {

/// Records assertions; refuses a kind while told to.
class RecordingAssertions final : public platform::PowerAssertionProviding
{
public:
    std::optional<std::uint32_t> create(platform::AwakeAssertionKind kind, const QString &reason) override
    {
        // Logged before the refusal check, so a refused attempt shows up in the log too.
        log << QStringLiteral("create %1").arg(kind == platform::AwakeAssertionKind::PreventIdleSystemSleep ? "system"
                                                                                                             : "display");
        reasons << reason;
        if (refused.contains(kind))
            return std::nullopt;
        // Ids start at 1 and are not reused, so a new id proves that a new assertion was made.
        const std::uint32_t id = ++nextId;
        held[id] = kind;
        return id;
    }
    void release(std::uint32_t id) override
    {
        log << QStringLiteral("release %1").arg(id);
        held.erase(id);
    }
    /// The system turns down a held assertion of `kind` after create() returned.
    void refuseLater(platform::AwakeAssertionKind kind)
    {
        for (const auto &[id, k] : held) {
            if (k == kind) {
                // The id is copied because erasing destroys the map entry it refers to. The entry
                // goes before the callback runs, so the listener finds the assertion already gone,
                // and the return keeps the loop off a map the listener may have changed.
                const std::uint32_t refusedId = id;
                held.erase(refusedId);
                if (onRefused)
                    onRefused(refusedId);
                return;
            }
        }
    }
    bool holds(platform::AwakeAssertionKind kind) const
    {
        for (const auto &[id, k] : held)
            if (k == kind)
                return true;
        return false;
    }

    std::set<platform::AwakeAssertionKind> refused;
    std::map<std::uint32_t, platform::AwakeAssertionKind> held;
    QStringList log;
    QStringList reasons;
    std::uint32_t nextId = 0;
};

class FakeBattery final : public platform::BatteryReading
{
public:
    platform::PowerSourceSnapshot read() override
    {
        ++reads;
        return snapshot;
    }
    platform::PowerSourceSnapshot snapshot;
    int reads = 0;
};

class FakeLid final : public platform::LidEnvironmentReading
{
public:
    platform::LidEnvironment read() override
    {
        ++reads;
        return environment;
    }
    platform::LidEnvironment environment;
    int reads = 0;
};

class FakeAgents final : public AgentActivityReading
{
public:
    bool isWorking(double date) override
    {
        asked.push_back(date);
        return working;
    }
    bool working = false;
    std::vector<double> asked;
};

} // namespace ferrick::awake::testsupport
