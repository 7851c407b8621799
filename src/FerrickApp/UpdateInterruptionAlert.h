#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace ferrick::app {

/// The question before an update's relaunch would destroy work in progress.
namespace UpdateInterruptionAlert {

inline const QString message = QStringLiteral("Update Ondrel now?");
inline const QString updateNowTitle = QStringLiteral("Update Now");
inline const QString waitTitle = QStringLiteral("Wait");

/// The reasons, then "Choose Wait to update when this work is finished.",
/// separated by one empty line.
QString informativeText(const QStringList &reasons);

/// Shows the question without blocking (the call returns first); Return means
/// Wait. `completion` gets true exactly for "Update Now" (closing is Wait).
void ask(const QStringList &reasons, std::function<void(bool updateNow)> completion);

} // namespace UpdateInterruptionAlert

} // namespace ferrick::app
