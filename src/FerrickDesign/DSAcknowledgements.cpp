/*
 * Builds the font licence notices from a fixed table of families and the licence files in a
 * directory. Each row starts as a "not found" notice and is filled in only once its file has been
 * read and decoded, so a bad file never drops a family from the list. The licence's name comes
 * from the file's own wording, not from the table.
 */
#include "FerrickDesign/DSAcknowledgements.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace ferrick::design {
namespace {

struct Entry {
    DSFontFamily family;
    const char *name;
    const char *file;
};

constexpr Entry entries[] = {
    {DSFontFamily::Archivo, "Archivo", "Archivo-OFL.txt"},
    {DSFontFamily::PlexMono, "IBM Plex Mono", "IBMPlexMono-OFL.txt"},
    {DSFontFamily::Stencil, "Big Shoulders Stencil Display", "BigShouldersStencilDisplay-OFL.txt"},
    {DSFontFamily::Syncopate, "Syncopate", "Syncopate-LICENSE.txt"},
};

std::optional<QString> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder returns a lazy proxy, and storing it as a `QString` is what runs the decoding.
    // With `auto` here, `hasError()` would be asked before any byte was decoded.
    const QString text = decoder(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString DSAcknowledgements::licenseName(const QString &text)
{
    // `\s+` also matches line breaks, so the name and its version may stand on separate lines.
    static const QRegularExpression ofl(QStringLiteral(R"(SIL OPEN FONT LICENSE\s+Version\s+(\d+(?:\.\d+)?))"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression apache(QStringLiteral(R"(Apache License\s+Version\s+(\d+(?:\.\d+)?))"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (const auto m = ofl.match(text); m.hasMatch())
        return QStringLiteral("SIL Open Font License ") + m.captured(1);
    if (const auto m = apache.match(text); m.hasMatch())
        return QStringLiteral("Apache License ") + m.captured(1);
    return QStringLiteral("License text");
}

std::vector<DSLicenseNotice> DSAcknowledgements::fontNotices(const std::optional<QString> &directory)
{
    std::vector<DSLicenseNotice> notices;
    for (const Entry &e : entries) {
        DSLicenseNotice notice{e.family, QString::fromLatin1(e.name), QStringLiteral("License file not found"), std::nullopt};
        if (directory) {
            if (auto text = readUtf8(QDir(*directory).filePath(QLatin1String(e.file)))) {
                // Must come before the move below, which gives the text away.
                notice.licenseName = licenseName(*text);
                notice.text = std::move(text);
            }
        }
        notices.push_back(std::move(notice));
    }
    // The table is not in name order: sorting puts "Big Shoulders Stencil Display" ahead of "IBM
    // Plex Mono".
    std::sort(notices.begin(), notices.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return notices;
}

} // namespace ferrick::design
