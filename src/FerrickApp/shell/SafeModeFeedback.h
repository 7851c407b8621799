#pragma once

#include "FerrickCore/LastExit.h"

#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace ferrick::app {

/// The feature lines of the feedback report sent from safe mode.
namespace SafeModeFeedback {

/// "Safe mode: 3 launches in a row ended within 30 s", then, with a last exit,
/// "<label>: <value>" of its settings row in `timeZone` and the POSIX English locale.
QStringList features(const std::optional<core::LastExit> &lastExit, const QTimeZone &timeZone);

} // namespace SafeModeFeedback

} // namespace ferrick::app
