#pragma once

#include "FerrickSTT/TranscriptCleanupModel.h"

#include <QString>

#include <memory>
#include <optional>

namespace ferrick::stt {

/// The production clean-up model. This system has no on-device language model,
/// so it is never available: without its instructions it reports
/// PromptMissing, otherwise SystemTooOld; a direct call is refused.
class SystemCleanupModel final : public TranscriptCleanupModel
{
public:
    explicit SystemCleanupModel(std::optional<QString> instructions)
        : m_instructions(std::move(instructions))
    {
    }

    /// With CleanupPrompt::text().
    static std::shared_ptr<SystemCleanupModel> bundled();

    CleanupAvailability availability() const override;
    void clean(const QString &text, std::function<void(CleanupModelReply)> reply) override;

private:
    std::optional<QString> m_instructions;
};

} // namespace ferrick::stt
