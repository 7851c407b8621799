#pragma once

#include <optional>
#include <utility>

namespace ferrick::audio {

/// What one read of the sound server found. A read that failed or ran out of
/// time is unknown, which is not "there is none": nothing may be concluded
/// from it, and what was known before still stands.
template<typename T>
struct ServerReading {
    bool known = false;
    /// The value read; none when the server has none (only meaningful when known).
    std::optional<T> value;

    static ServerReading unknown() { return {}; }
    static ServerReading of(std::optional<T> v) { return {true, std::move(v)}; }
    friend bool operator==(const ServerReading &, const ServerReading &) = default;
};

} // namespace ferrick::audio
