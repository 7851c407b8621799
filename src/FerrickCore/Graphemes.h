#pragma once

#include <QString>
#include <QStringList>

namespace ferrick::core {

/// The user-perceived characters (extended grapheme clusters) of `text`.
QStringList graphemes(const QString &text);
/// How many user-perceived characters `text` has.
qsizetype graphemeCount(const QString &text);

} // namespace ferrick::core
