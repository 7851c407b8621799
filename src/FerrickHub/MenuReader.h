#pragma once

#include "FerrickHub/MenuReadResult.h"

#include <functional>

namespace ferrick::platform {
class MenuAXSource;
}

namespace ferrick::hub {

/// The walk over an application's menus: depth first, in menu order, bounded
/// by the limits (each read by the element timeout, each menu by its budget
/// not counting its submenus, the whole walk by the visited children and the
/// opened menus). Separators and untitled items are skipped without marking
/// the read truncated; an unreadable node, a menu out of time and either
/// limit mark it truncated. Items that open a submenu are not entries: their
/// submenu's items are, with the submenu titles in their path.
namespace MenuReader {
/// Runs the whole walk synchronously (off the main thread: every read may
/// block). `now` is a monotonic clock in seconds. `isCancelled` is asked at
/// every node; once it answers true the walk ends at once and its result is
/// incomplete (the caller drops it).
MenuReadResult read(platform::MenuAXSource &source, const MenuReadLimits &limits, const std::function<double()> &now,
                    const std::function<bool()> &isCancelled = {});
} // namespace MenuReader

} // namespace ferrick::hub
