#pragma once

#include "Platform/Pasteboard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

/// The one table between the clipboard's own type names (the names its
/// stored payloads and the privacy rules use) and the X11 targets that carry
/// them, with the decoding each target needs.
namespace ferrick::clipboard::PasteboardTypeTable {

/// Plain-text targets, in the order a reader prefers them.
QStringList textTargets();
/// RTF targets, preferred first.
QStringList rtfTargets();
QString htmlTarget();
QString pngTarget();
QString uriListTarget();
QString gnomeCopiedFilesTarget();
/// KDE's marker whose value "secret" says the copy must not be kept.
QString passwordManagerHintTarget();

/// The first target of `offered` that is in `wanted`, if any.
std::optional<QString> firstOffered(const QStringList &offered, const QStringList &wanted);
/// The first offered image target other than PNG (image/*).
std::optional<QString> otherImageTarget(const QStringList &offered);

/// Text of a text target: STRING and TEXT are Latin-1, the rest UTF-8.
QString decodeText(const QString &target, const QByteArray &bytes);
/// HTML bytes as UTF-8: a UTF-16 document with a byte-order mark (as browsers
/// write it) is converted; anything else is kept as it is.
QByteArray htmlAsUtf8(const QByteArray &bytes);
/// File URLs of a text/uri-list or x-special/gnome-copied-files value, in
/// order; comments, the gnome action line and non-file URLs are left out.
QList<QUrl> fileURLs(const QByteArray &bytes);

/// The representations a plain text is written as.
std::vector<platform::PasteboardRepresentation> textRepresentations(const QString &text);
/// The representations a list of files is written as (uri-list and the gnome form).
std::vector<platform::PasteboardRepresentation> fileRepresentations(const QList<QUrl> &urls);
/// The targets for a stored representation name (public.rtf, public.html,
/// public.utf8-plain-text) when written back.
std::vector<platform::PasteboardRepresentation> representationsFor(const QString &uti, const QByteArray &bytes);
/// The concealed and transient markers Ondrel puts on its own secret writes.
std::vector<platform::PasteboardRepresentation> concealedMarkers();

} // namespace ferrick::clipboard::PasteboardTypeTable
