/*
 * Finds the bundled Fonts folder, registers its TrueType files with Qt and answers lookups by
 * family or PostScript name. registerFonts() reads each file's PostScript name and weight straight
 * from its tables, then hands the file to the font database and records the family Qt reports.
 * registerBundled() does this once, at the first lookup that needs it, and the lookups search that
 * one result. Failures are logged and leave faces out, so callers must be ready for a missing
 * family.
 */
#include "FerrickDesign/DSFontRegistry.h"

#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/FerrickDesign.h"
#include "Platform/ApplicationBundle.h"
#include "Platform/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QRawFont>
#include <QStringDecoder>

#include <algorithm>

namespace ferrick::design {
namespace {

const platform::Logger &log()
{
    // Built at first use, so it does not depend on the order in which static objects are set up.
    static const platform::Logger logger(QStringLiteral("app.ferrick"), QStringLiteral("fonts"));
    return logger;
}

quint16 be16(const QByteArray &b, qsizetype at)
{
    // The bytes pass through quint8 because char may be signed and would spread its top bit over
    // the result. The caller must make sure that both bytes lie inside the data.
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

quint32 be32(const QByteArray &b, qsizetype at)
{
    return (quint32(be16(b, at)) << 16) | be16(b, at + 2);
}

// The offset and length of a table of an sfnt file, or none.
std::optional<std::pair<quint32, quint32>> findTable(const QByteArray &data, const char tag[4])
{
    // An sfnt file opens with a 12-byte header that holds the table count at byte 4.
    if (data.size() < 12)
        return std::nullopt;
    const quint16 count = be16(data, 4);
    for (quint16 i = 0; i < count; ++i) {
        // Records take 16 bytes each: the tag first, the offset at 8 and the length at 12. The
        // second record thus starts at byte 28, with its offset at 36 and its length at 40.
        const qsizetype rec = 12 + qsizetype(i) * 16;
        if (rec + 16 > data.size())
            return std::nullopt;
        if (data.mid(rec, 4) == QByteArray(tag, 4)) {
            const quint32 offset = be32(data, rec + 8);
            const quint32 length = be32(data, rec + 12);
            // Refuses a table that runs past the end of the file, so callers may read anywhere
            // within the returned length.
            if (qsizetype(offset) + qsizetype(length) > data.size())
                return std::nullopt;
            return std::make_pair(offset, length);
        }
    }
    return std::nullopt;
}

} // namespace

// Returns the PostScript name and the weight class, or none when the file cannot be opened or
// holds no usable name. The tables are parsed by hand because the font database reports family
// names only.
std::optional<std::pair<QString, int>> DSFontRegistry::readFaceNames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    const auto name = findTable(data, "name");
    // The fixed head of the table takes 6 bytes, with the record count at 2 and the start of the
    // string area at 4.
    if (!name || name->second < 6)
        return std::nullopt;
    const qsizetype base = name->first;
    const quint16 count = be16(data, base + 2);
    const qsizetype strings = base + be16(data, base + 4);
    QString postScript;
    for (quint16 i = 0; i < count && postScript.isEmpty(); ++i) {
        // Each name record takes 12 bytes: platform at 0, name id at 6, string length at 8 and
        // string offset at 10, counted from the string area.
        const qsizetype rec = base + 6 + qsizetype(i) * 12;
        if (rec + 12 > base + qsizetype(name->second))
            break;
        const quint16 platformId = be16(data, rec);
        const quint16 nameId = be16(data, rec + 6);
        const quint16 length = be16(data, rec + 8);
        const qsizetype at = strings + be16(data, rec + 10);
        // Name id 6 is the PostScript name. A string reaching past the file is skipped, and a
        // later record may still supply the name.
        if (nameId != 6 || at + length > data.size())
            continue;
        const QByteArray raw = data.mid(at, length);
        // Unicode (0) and Windows (3) records hold big-endian UTF-16, Macintosh (1) records single
        // bytes. Latin-1 suffices for those, as PostScript names are plain ASCII.
        if (platformId == 3 || platformId == 0) {
            QStringDecoder utf16(QStringDecoder::Utf16BE);
            postScript = utf16(raw);
        } else if (platformId == 1) {
            postScript = QString::fromLatin1(raw);
        }
    }
    if (postScript.isEmpty())
        return std::nullopt;
    // The weight class sits at byte 4 of the OS/2 table, hence the minimum of 6 bytes. Without
    // that table the face counts as regular.
    int weight = 400;
    if (const auto os2 = findTable(data, "OS/2"); os2 && os2->second >= 6)
        weight = be16(data, os2->first + 4);
    return std::make_pair(postScript, weight);
}

std::optional<QString> DSFontRegistry::fontsDirectory(const QString &mainBundlePath,
                                                      const std::optional<QString> &resourceBundle)
{
    const QDir main(mainBundlePath);
    const QString bundleFonts = QLatin1String(FerrickDesign::bundleName) + QLatin1String("/Fonts");
    // The order is the precedence: the first folder that exists wins, even if it holds no fonts.
    // The last entry looks directly inside the given path, which serves a program run outside an
    // application bundle.
    for (const QString &relative : {QStringLiteral("Contents/MacOS/") + bundleFonts,
                                    QStringLiteral("Contents/Resources/") + bundleFonts, bundleFonts}) {
        const QString candidate = main.filePath(relative);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    if (resourceBundle) {
        const QString fonts = QDir(*resourceBundle).filePath(QStringLiteral("Fonts"));
        if (QFileInfo::exists(fonts))
            return fonts;
    }
    return std::nullopt;
}

std::optional<QString> DSFontRegistry::fontsDirectory()
{
    const platform::ApplicationBundle app = platform::ApplicationBundle::main();
    const QString mainPath = app.isValid() ? app.bundlePath() : QCoreApplication::applicationDirPath();
    // The design resource folder is consulted only after the three fixed
    // places; its own lookup logs when it finds nothing and never ends the program.
    if (auto direct = fontsDirectory(mainPath, std::nullopt))
        return direct;
    return fontsDirectory(mainPath, FerrickDesign::resourceBundlePath());
}

DSFontRegistry::Registration DSFontRegistry::registerFonts(const std::optional<QString> &directory)
{
    Registration result;
    const QDir dir(directory.value_or(QString()));
    // A missing folder gives an empty registration, not a failure, and families without a face
    // then fall back to the system font.
    if (!directory || !dir.exists() || !dir.isReadable()) {
        log().error(QStringLiteral("fonts: the bundled Fonts directory was not found; styles draw in the system font"));
        return result;
    }
    QStringList files;
    for (const QString &name : dir.entryList(QDir::Files)) {
        if (QFileInfo(name).suffix().toLower() == QLatin1String("ttf"))
            files.push_back(name);
    }
    // The order has an effect: qtFamily() and face() return the first match in it.
    std::sort(files.begin(), files.end()); // by UTF-16 code units: upper case before lower case

    for (const QString &name : files) {
        const QString path = dir.filePath(name);
        const auto names = readFaceNames(path);
        // A file whose names cannot be read is not handed to the font database; its id of -1 leads
        // to the same log entry as a refused file.
        const int id = names ? QFontDatabase::addApplicationFont(path) : -1;
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (families.isEmpty()) {
            log().error(QStringLiteral("fonts: %1 did not register: %2")
                            .arg(name, names ? QStringLiteral("the font database refused the file")
                                             : QStringLiteral("not a readable TrueType font")));
            continue;
        }
        // Both lists grow together, so a name and its face share an index. Only the first family
        // Qt reports for the file is kept.
        result.postScriptNames.push_back(names->first);
        result.faces.push_back({name, names->first, families.constFirst(), names->second});
    }
    return result;
}

const DSFontRegistry::Registration &DSFontRegistry::registerBundled()
{
    // The static runs the registration once per process, and later calls return the same result,
    // even an empty one. The application object must exist by then, as the font database relies on
    // it.
    static const Registration registration = registerFonts(fontsDirectory());
    return registration;
}

QString DSFontRegistry::qtFamily(DSFontFamily family)
{
    if (family == DSFontFamily::System || family == DSFontFamily::SystemMono)
        return {};
    const QString wanted = familyName(family);
    const Registration &reg = registerBundled();
    // Exact names are tried over all faces first, so a longer name earlier in the list cannot win
    // over an exact one.
    for (const Face &f : reg.faces) {
        if (f.family == wanted)
            return f.family;
    }
    // A packaged face may carry a longer family name than the family it belongs
    // to ("Big Shoulders Stencil Display Thin"); it still counts as a member.
    for (const Face &f : reg.faces) {
        // The added space ends the match at a word: for "Abc" a face named "Abc Thin" counts, but
        // "Abcd" does not.
        if (f.family.startsWith(wanted + u' '))
            return f.family;
    }
    // A family installed on the system also serves when no bundled face matches.
    if (QFontDatabase::hasFamily(wanted))
        return wanted;
    return {};
}

bool DSFontRegistry::isAvailable(DSFontFamily family)
{
    if (family == DSFontFamily::System || family == DSFontFamily::SystemMono)
        return true;
    return !qtFamily(family).isEmpty();
}

std::optional<DSFontRegistry::Face> DSFontRegistry::face(const QString &postScriptName)
{
    for (const Face &f : registerBundled().faces) {
        // The comparison is case-sensitive, and a copy is returned, so the caller holds no
        // reference into the registration.
        if (f.postScriptName == postScriptName)
            return f;
    }
    return std::nullopt;
}

bool DSFontRegistry::covers(DSFontFamily family, const QString &character)
{
    // A raw font stands for one physical face without Qt's fallback to other fonts, so a glyph
    // borrowed from elsewhere does not count as covered. Size and weight serve only to pick the
    // face.
    const QRawFont raw = QRawFont::fromFont(DSFontFactory::font(family, 13, 400));
    if (!raw.isValid())
        return false;
    // Working on code points keeps surrogate pairs whole, and a character made of several code
    // points is covered only if each one is. Empty text counts as not covered.
    for (const char32_t codePoint : character.toUcs4()) {
        if (!raw.supportsCharacter(codePoint))
            return false;
    }
    return !character.isEmpty();
}

} // namespace ferrick::design
