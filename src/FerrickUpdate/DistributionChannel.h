#pragma once

namespace ferrick::update {

/// How this copy of Ondrel was installed.
enum class DistributionChannel {
    /// A normally installed application folder: updates allowed.
    Direct,
    /// No usable application folder: update controls hidden, automatic checks off.
    Unknown,
};

} // namespace ferrick::update
