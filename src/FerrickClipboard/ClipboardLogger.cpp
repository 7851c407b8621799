/*
 * Provides one logger per area of the clipboard feature, each made on first use and shared by all
 * callers.
 */
#include "FerrickClipboard/ClipboardLogger.h"

namespace ferrick::clipboard::ClipboardLogger {

QString subsystem()
{
    return QStringLiteral("app.ferrick.clipboard");
}

// The function's static logger is initialised once even when threads call it together, and the
// returned reference stays valid until the program's statics are destroyed. `category` must be a
// string literal because QStringLiteral needs one.
#define ONDREL_CLIPBOARD_LOGGER(function, category)                              \
    const platform::Logger &function()                                           \
    {                                                                            \
        static const platform::Logger logger(subsystem(), QStringLiteral(category)); \
        return logger;                                                           \
    }

ONDREL_CLIPBOARD_LOGGER(capture, "capture")
ONDREL_CLIPBOARD_LOGGER(sync, "sync")
ONDREL_CLIPBOARD_LOGGER(hotkey, "hotkey")
ONDREL_CLIPBOARD_LOGGER(bootstrap, "bootstrap")
ONDREL_CLIPBOARD_LOGGER(ui, "ui")

#undef ONDREL_CLIPBOARD_LOGGER

} // namespace ferrick::clipboard::ClipboardLogger
