#pragma once

#include "Platform/x11/X11KeyTranslation.h"

#include <X11/Xlib.h>

#include <QString>

#include <initializer_list>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

namespace ferrick::platform::x11 {

/// The first 32-bit value of a window property of `type` (CARDINAL, WINDOW, …),
/// or none when the property is missing, of another type or empty. Errors are
/// the caller's to trap.
std::optional<unsigned long> readLongProperty(Display *display, Window window, Atom property, Atom type);

/// Every 32-bit value of a list property of `type` (ATOM, WINDOW, …), up to
/// 4096 of them; empty when the property is missing or of another type.
/// Errors are the caller's to trap.
std::vector<unsigned long> readLongList(Display *display, Window window, Atom property, Atom type);

/// WM_CLASS: the instance and the class name (empty when missing). Errors are the caller's to trap.
std::pair<QString, QString> readClassHint(Display *display, Window window);

/// Selects the XInput2 raw `events` (XI_RawMotion, …) of every master device
/// on the root window; the extension's opcode, or none without XInput2 2.0.
std::optional<int> selectRawInput(Display *display, std::initializer_list<int> events);

/// The process of the client that made `window`, as the X Resource extension
/// knows it (a local client only); none when unknown. The caller checks that
/// the server has the extension and traps errors.
std::optional<qint64> resourceProcessId(Display *display, Window window);

/// Which modifier bits carry Alt, Super and NumLock on the display, from its
/// modifier mapping; the usual bits when the mapping cannot be read.
X11ModifierMasks readModifierMasks(Display *display);

} // namespace ferrick::platform::x11
