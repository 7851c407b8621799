#pragma once

#include "FerrickClipboard/ClipboardItemKind.h"

#include <QByteArray>
#include <QString>

#include <optional>

/// Plain text out of rich copies, for previews and for pasting a rich item as
/// plain text. Pure functions over bytes; safe on any thread.
namespace ferrick::clipboard::RichTextPayload {

/// The visible text of an RTF document (paragraph marks become line breaks;
/// font, colour and style tables, pictures and field instructions are left
/// out); none when the data is not RTF.
std::optional<QString> plainTextFromRTF(const QByteArray &data);
/// The visible text of an HTML document decoded as UTF-8 (scripts, styles and
/// the head left out, block elements on their own lines, character references
/// decoded); none for empty data or bytes that are not UTF-8.
std::optional<QString> plainTextFromHTML(const QByteArray &data);
/// By kind: html and rtf as above; every other kind gives none.
std::optional<QString> plainText(const QByteArray &data, ClipboardItemKind kind);

} // namespace ferrick::clipboard::RichTextPayload
