#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

/// Which character the same key types on the other layout (US English and the
/// standard Russian arrangement), both ways. Characters here are single
/// UTF-16 units: every mapped character is one.
namespace ferrick::autoswitch::LayoutTransposition {

/// The 32 unshifted keys: US character to Russian character.
const QHash<QChar, QChar> &usToRu();
/// `usToRu` and its reverse (64 entries).
const QHash<QChar, QChar> &bidirectional();
/// ; ' [ ] , . : US keys whose Russian counterparts are letters.
const QSet<QChar> &ambiguousBoundaryCharacters();

/// The counterpart of `c`; an upper-case letter maps through its lower case
/// and back to upper case (so Ж gives ;); none when it has no counterpart.
std::optional<QChar> transpose(QChar c);
/// Each character transposed where it has a counterpart, else kept.
QString transposeWord(const QString &word);

} // namespace ferrick::autoswitch::LayoutTransposition
