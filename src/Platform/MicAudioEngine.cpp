/*
 * Builds the exception an input engine throws, and its printable text.
 */
#include "Platform/MicAudioEngine.h"

namespace ferrick::platform {

MicEngineFailure::MicEngineFailure(QString op, std::optional<int> st)
    : std::runtime_error(op.toStdString())
    , operation(std::move(op))
    , status(st)
{
}

QString MicEngineFailure::description() const
{
    // Tests for absence, so a status of 0 still prints as a status.
    if (!status)
        return QStringLiteral("input validation: ") + operation;
    return QStringLiteral("input %1: status %2").arg(operation).arg(*status);
}

} // namespace ferrick::platform
