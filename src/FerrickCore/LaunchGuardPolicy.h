#pragma once

#include "FerrickCore/LaunchMode.h"
#include "FerrickCore/LaunchRun.h"

#include <QList>
#include <QString>

namespace ferrick::core {

/// The crash-loop rule: three short unexpected runs of this build in a row,
/// within the last day, start safe mode.
namespace LaunchGuardPolicy {

inline constexpr double shortRunSeconds = 30;
inline constexpr int shortRunsBeforeSafeMode = 3;
/// The watchdog relaunches a crashed run no sooner than this after it started.
inline constexpr int restartIntervalSeconds = 60;
inline constexpr double forgetAfterSeconds = 86400;

/// Keeps the runs of `build` that ended no earlier than a day before `now`,
/// newest start first (equal starts keep file order); Safe when the first three
/// all ended unexpectedly and each lasted under 30 s, else Normal.
LaunchMode mode(const QList<LaunchRun> &runs, const QString &build, double now);

} // namespace LaunchGuardPolicy

} // namespace ferrick::core
