/*
 * Maps clipboard content to and from named X11 targets. For reading, a caller matches the offered
 * names against the preference lists here, then passes the bytes to the decoder for the chosen
 * target. For writing, text, file lists or a stored representation become name and bytes pairs,
 * several of which may carry the same content for different readers. The functions share no state,
 * so they can be called in any order.
 */
#include "FerrickClipboard/PasteboardTypeTable.h"

#include "FerrickClipboard/RichRepUTI.h"

#include <QStringDecoder>

namespace ferrick::clipboard::PasteboardTypeTable {

QStringList textTargets()
{
    return {QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("STRING"),
            QStringLiteral("TEXT"), QStringLiteral("text/plain")};
}

QStringList rtfTargets()
{
    return {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"), QStringLiteral("text/richtext")};
}

QString htmlTarget()
{
    return QStringLiteral("text/html");
}

QString pngTarget()
{
    return QStringLiteral("image/png");
}

QString uriListTarget()
{
    return QStringLiteral("text/uri-list");
}

QString gnomeCopiedFilesTarget()
{
    return QStringLiteral("x-special/gnome-copied-files");
}

QString passwordManagerHintTarget()
{
    return QStringLiteral("x-kde-passwordManagerHint");
}

std::optional<QString> firstOffered(const QStringList &offered, const QStringList &wanted)
{
    // The order of `wanted` decides, not that of `offered`: with textTargets(), an offer of
    // text/plain then UTF8_STRING yields UTF8_STRING.
    for (const QString &target : wanted) {
        if (offered.contains(target))
            return target;
    }
    return std::nullopt;
}

std::optional<QString> otherImageTarget(const QStringList &offered)
{
    // Here the offering program's order decides, as there is no preference list.
    for (const QString &target : offered) {
        if (target.startsWith(QLatin1String("image/")) && target != pngTarget())
            return target;
    }
    return std::nullopt;
}

QString decodeText(const QString &target, const QByteArray &bytes)
{
    if (target == QLatin1String("STRING") || target == QLatin1String("TEXT"))
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(bytes);
}

QByteArray htmlAsUtf8(const QByteArray &bytes)
{
    if (bytes.size() >= 2) {
        // The unsigned casts matter: where char is signed, a byte 0xFF would compare as -1 and
        // never match.
        const auto b0 = quint8(bytes[0]), b1 = quint8(bytes[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
            // The default flags drop the byte-order mark.
            QStringDecoder decoder(b0 == 0xFF ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
            const QString text = decoder.decode(bytes);
            // A failed decode falls through to the original bytes, so nothing is dropped.
            if (!decoder.hasError())
                return text.toUtf8();
        }
    }
    return bytes;
}

QList<QUrl> fileURLs(const QByteArray &bytes)
{
    QList<QUrl> urls;
    for (QByteArray line : bytes.split('\n')) {
        // Splitting at "\n" leaves the "\r" of a CRLF line ending; trimming removes it before the
        // comparisons and the URL parse.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line == "copy" || line == "cut")
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            urls.append(url);
    }
    return urls;
}

std::vector<platform::PasteboardRepresentation> textRepresentations(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::vector<platform::PasteboardRepresentation> reps{{QStringLiteral("UTF8_STRING"), utf8},
                                                         {QStringLiteral("text/plain;charset=utf-8"), utf8},
                                                         {QStringLiteral("TEXT"), utf8}};
    // STRING is Latin-1: offered only when the text fits it.
    bool latin1 = true;
    // "é" (U+00E9) passes and becomes the single byte E9; "€" (U+20AC) fails, as does any
    // surrogate. Empty text passes, giving all five targets with empty bytes.
    for (const QChar c : text)
        latin1 = latin1 && c.unicode() < 0x100;
    if (latin1) {
        reps.push_back({QStringLiteral("STRING"), text.toLatin1()});
        reps.push_back({QStringLiteral("text/plain"), text.toLatin1()});
    }
    return reps;
}

std::vector<platform::PasteboardRepresentation> fileRepresentations(const QList<QUrl> &urls)
{
    QByteArray uriList, gnome = "copy";
    for (const QUrl &url : urls) {
        const QByteArray encoded = url.toEncoded();
        uriList += encoded + "\r\n";
        gnome += "\n" + encoded;
    }
    return {{uriListTarget(), uriList}, {gnomeCopiedFilesTarget(), gnome}};
}

std::vector<platform::PasteboardRepresentation> representationsFor(const QString &uti, const QByteArray &bytes)
{
    if (uti == RichRepUTI::plain())
        return textRepresentations(QString::fromUtf8(bytes));
    if (uti == RichRepUTI::rtf())
        return {{QStringLiteral("text/rtf"), bytes}, {QStringLiteral("application/rtf"), bytes}};
    if (uti == RichRepUTI::html())
        return {{htmlTarget(), bytes}};
    if (uti == QLatin1String("public.png"))
        return {{pngTarget(), bytes}};
    // An unrecognised name serves as the target itself, with its bytes unchanged.
    return {{uti, bytes}};
}

std::vector<platform::PasteboardRepresentation> concealedMarkers()
{
    // Empty values suffice for these two, since PrivacyFilter::isConcealed looks only at type
    // names.
    return {{QStringLiteral("org.nspasteboard.ConcealedType"), {}},
            {QStringLiteral("org.nspasteboard.TransientType"), {}},
            {passwordManagerHintTarget(), QByteArrayLiteral("secret")}};
}

} // namespace ferrick::clipboard::PasteboardTypeTable
