#pragma once

#include <QString>

namespace ferrick::stt {

/// Whether the focused element of the front application takes typed text.
enum class FocusedTextTarget { Writable, NotWritable, Unknown };

/// The case name, as delivery logs print it ("writable", "notWritable", "unknown").
QString description(FocusedTextTarget target);

} // namespace ferrick::stt
