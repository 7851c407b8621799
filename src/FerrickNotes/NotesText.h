#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace ferrick::notes {

/// The text rules every part of the notes shares.
namespace NotesText {

/// `text` without the white space and line breaks at both ends (tabs, U+0085
/// and every Unicode separator included).
QString trimmed(const QString &text);
/// Whether nothing is left of `text` once trimmed.
bool isBlank(const QString &text);
/// The lines of `text`: the pieces between line breaks (LF, VT, FF, CR, CR LF
/// as one, NEL, U+2028, U+2029), empty pieces dropped. A piece of spaces only
/// is a line.
QStringList lines(const QString &text);
/// The 36-character upper-case hyphenated text of an identifier, as notes.db stores it.
QString identifierText(const QUuid &id);
/// The identifier written in `text`; none when it does not parse.
std::optional<QUuid> parseIdentifier(const QString &text);
/// The same for UTF-8 text as a database row holds it.
std::optional<QUuid> parseIdentifier(QByteArrayView utf8);

} // namespace NotesText

} // namespace ferrick::notes
