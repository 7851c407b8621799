#pragma once

#include "FerrickCore/EnumTraits.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <variant>

namespace ferrick::stt {

/// Why a clean-up model cannot run. The raw values appear in log lines.
enum class CleanupUnavailableReason { SystemTooOld, DeviceNotEligible, AssistantOff, ModelNotReady, PromptMissing };

} // namespace ferrick::stt

template<>
struct ferrick::core::EnumTraits<ferrick::stt::CleanupUnavailableReason> {
    using R = ferrick::stt::CleanupUnavailableReason;
    static constexpr std::array cases = {
        EnumCase<R>{R::SystemTooOld, u"systemTooOld"},
        EnumCase<R>{R::DeviceNotEligible, u"deviceNotEligible"},
        EnumCase<R>{R::AssistantOff, u"appleIntelligenceOff"},
        EnumCase<R>{R::ModelNotReady, u"modelNotReady"},
        EnumCase<R>{R::PromptMissing, u"promptMissing"},
    };
};

namespace ferrick::stt {

/// Whether a clean-up model can run now.
struct CleanupAvailability {
    /// None: available.
    std::optional<CleanupUnavailableReason> unavailableReason;

    static CleanupAvailability available() { return {}; }
    static CleanupAvailability unavailable(CleanupUnavailableReason reason) { return {reason}; }
    bool isAvailable() const { return !unavailableReason.has_value(); }

    bool operator==(const CleanupAvailability &) const = default;
};

/// A model call that ended without a rewrite.
struct CleanupModelError {
    enum class Kind {
        /// The model declined, or one of its safety guards stopped it.
        Refused,
        /// Anything else.
        Failed,
    };
    Kind kind = Kind::Failed;
    QString message;

    bool operator==(const CleanupModelError &) const = default;
};

using CleanupModelReply = std::variant<QString, CleanupModelError>;

/// A language model that tidies a transcript.
class TranscriptCleanupModel
{
public:
    virtual ~TranscriptCleanupModel() = default;

    /// Asked afresh before every run; from any thread.
    virtual CleanupAvailability availability() const = 0;
    /// Abandons a rewrite in progress; empty when there is nothing to stop.
    using Cancel = std::function<void()>;

    /// Starts one rewrite of `text` and returns without waiting. `reply` is
    /// called once, from any thread, with the rewrite or the error, unless the
    /// returned Cancel was called first; a reply that comes after the run has
    /// ended is ignored by the run.
    virtual Cancel clean(const QString &text, std::function<void(CleanupModelReply)> reply) = 0;
};

} // namespace ferrick::stt
