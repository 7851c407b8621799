#include "FerrickSTT/SystemCleanupModel.h"

#include "FerrickSTT/CleanupPrompt.h"

namespace ferrick::stt {

std::shared_ptr<SystemCleanupModel> SystemCleanupModel::bundled()
{
    return std::make_shared<SystemCleanupModel>(CleanupPrompt::text());
}

CleanupAvailability SystemCleanupModel::availability() const
{
    if (!m_instructions || m_instructions->isEmpty())
        return CleanupAvailability::unavailable(CleanupUnavailableReason::PromptMissing);
    return CleanupAvailability::unavailable(CleanupUnavailableReason::SystemTooOld);
}

void SystemCleanupModel::clean(const QString &, std::function<void(CleanupModelReply)> reply)
{
    reply(CleanupModelError{CleanupModelError::Kind::Refused, QStringLiteral("no on-device language model")});
}

} // namespace ferrick::stt
