#pragma once

#include <QString>
#include "BuildTree.h"
#include <QtCore/qtestsupport_core.h>

#include <functional>

namespace ferrick::platform::testsupport {

/// Runs the event loop until `predicate` holds or `timeoutMs` pass; returns
/// whether it held. For events from other processes and file watchers.
inline bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = 15000)
{
    return QTest::qWaitFor(predicate, timeoutMs);
}

/// The ondrel-defaults tool in the built application folder.
inline QString defaultsToolPath()
{
    return (ferrick::buildtree::appDir() + QStringLiteral("/Contents/MacOS/ondrel-defaults"));
}

} // namespace ferrick::platform::testsupport
