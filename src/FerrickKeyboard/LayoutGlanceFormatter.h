#pragma once

#include "Platform/KeyboardLayouts.h"

/// The short text the compact hub shows for a layout switch.
namespace ferrick::keyboard::LayoutGlanceFormatter {

/// "EN" for "us", "RU" for "ru"; otherwise the first two letters (or marks) of
/// the layout's name in upper case; "?" when the name holds no letter.
QString pill(const platform::KeyboardLayout &layout);

} // namespace ferrick::keyboard::LayoutGlanceFormatter
