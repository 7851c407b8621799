#pragma once

#include <QString>

/// Names of the representations a multi-representation copy keeps.
namespace ferrick::clipboard::RichRepUTI {

inline QString rtf() { return QStringLiteral("public.rtf"); }
inline QString html() { return QStringLiteral("public.html"); }
inline QString plain() { return QStringLiteral("public.utf8-plain-text"); }

} // namespace ferrick::clipboard::RichRepUTI
