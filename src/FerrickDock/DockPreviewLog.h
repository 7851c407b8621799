#pragma once

#include <QString>

namespace ferrick::platform {
class Logger;
}

namespace ferrick::dock {

/// The dock previews' log ("app.ferrick", "dock-preview"). Safe from any thread.
namespace DockPreviewLog {
const platform::Logger &logger();
/// At error level: "window capture failed: domain <domain> code <code>".
void captureFailed(const QString &domain, qint64 code);
} // namespace DockPreviewLog

} // namespace ferrick::dock
