#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

namespace ferrick::platform {

/// What a power assertion keeps from happening.
enum class AwakeAssertionKind {
    /// The system does not go to idle sleep.
    PreventIdleSystemSleep,
    /// The screen does not blank or power down while idle.
    PreventIdleDisplaySleep,
};

/// Creates and releases power assertions. Each create() makes a new,
/// independent assertion that must be released. create() never waits on the
/// system: one that asks it answers with an identifier at once and may report
/// a refusal later through onRefused. Main thread only.
class PowerAssertionProviding
{
public:
    PowerAssertionProviding() = default;
    PowerAssertionProviding(const PowerAssertionProviding &) = delete;
    PowerAssertionProviding &operator=(const PowerAssertionProviding &) = delete;
    virtual ~PowerAssertionProviding() = default;

    /// A new assertion of `kind` named by `reason`; none when the system refused it.
    virtual std::optional<std::uint32_t> create(AwakeAssertionKind kind, const QString &reason) = 0;
    /// Releases an assertion created earlier; an unknown identifier does nothing.
    virtual void release(std::uint32_t id) = 0;

    /// Called on the main thread when the system turns down an assertion after
    /// create() returned its identifier; the identifier then holds nothing.
    std::function<void(std::uint32_t id)> onRefused;
};

} // namespace ferrick::platform
