#pragma once

#include "Platform/Logger.h"

/// The clipboard feature's log areas, all under the subsystem "app.ferrick.clipboard".
namespace ferrick::clipboard::ClipboardLogger {

QString subsystem();

/// The capture service.
const platform::Logger &capture();
/// Store maintenance, hub sync, retention sweep and clearing the history.
const platform::Logger &sync();
/// The clipboard shortcut.
const platform::Logger &hotkey();
/// Start-up of the clipboard chain.
const platform::Logger &bootstrap();
/// The clipboard panel model.
const platform::Logger &ui();

} // namespace ferrick::clipboard::ClipboardLogger
