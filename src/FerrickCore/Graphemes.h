#pragma once

#include <QString>
#include <QStringList>

namespace ferrick::core {

/// The user-perceived characters (extended grapheme clusters) of `text`.
QStringList graphemes(const QString &text);
/// How many user-perceived characters `text` has.
qsizetype graphemeCount(const QString &text);
/// Whether a user-perceived character of `text` begins or ends at `position`
/// (a UTF-16 offset); the text's two ends are boundaries, offsets outside it
/// are not.
bool isGraphemeBoundary(QStringView text, qsizetype position);

} // namespace ferrick::core
