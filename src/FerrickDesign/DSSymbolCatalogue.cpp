/*
 * Turns a symbol name into a coloured icon on a painter. Painting maps the name to an icon file
 * stem, resolves that to an SVG file in the override folder or in the resource bundle's "Icons",
 * reads the file once into a cache, then tints and renders the source again for each draw. The
 * override and the cache are static state shared by all callers without a lock, so calls must not
 * overlap across threads. A step that fails ends the draw with false before the painter is
 * touched.
 */
#include "FerrickDesign/DSSymbolCatalogue.h"

#include "FerrickDesign/FerrickDesign.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace ferrick::design {

namespace {

// Returned by reference so that the setter can write the same string that iconPath reads. An empty
// string means no override.
QString &iconDirectoryOverride()
{
    static QString directory;
    return directory;
}

// Maps a full file path to the SVG source as read, still untinted, so one entry serves the icon in
// whatever colour it is drawn.
QHash<QString, QByteArray> &sourceCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

} // namespace

// Several symbols may share one icon: "doc.on.doc" and "rectangle.on.rectangle" both give "copy".
// Symbol names must stay unique, because iconName loads the table into a hash where a later
// duplicate would replace the earlier one.
const std::vector<std::pair<const char *, const char *>> &DSSymbolCatalogue::entries()
{
    // Keep in step with the icon list in kit.cmake, which the build copies.
    static const std::vector<std::pair<const char *, const char *>> table = {
        {"accessibility", "accessibility"},
        {"airplayaudio", "airplay"},
        {"app.dashed", "square-dashed"},
        {"arrow.clockwise", "rotate-cw"},
        {"arrow.clockwise.circle", "refresh-cw"},
        {"arrow.down.circle", "circle-arrow-down"},
        {"arrow.down.right.and.arrow.up.left", "minimize-2"},
        {"arrow.right", "arrow-right"},
        {"archivebox", "archive"},
        {"arrow.up.forward.app", "square-arrow-out-up-right"},
        {"arrow.uturn.backward", "undo-2"},
        {"backward.fill", "rewind"},
        {"battery.100percent", "battery-full"},
        {"bell", "bell"},
        {"bolt.fill", "zap"},
        {"bookmark", "bookmark"},
        {"cable.connector", "cable"},
        {"calendar", "calendar"},
        {"checklist", "list-checks"},
        {"checkmark", "check"},
        {"checkmark.circle.fill", "circle-check"},
        {"checkmark.square.fill", "square-check"},
        {"chevron.down", "chevron-down"},
        {"chevron.left", "chevron-left"},
        {"chevron.left.forwardslash.chevron.right", "code-xml"},
        {"chevron.right", "chevron-right"},
        {"chevron.up", "chevron-up"},
        {"chevron.up.chevron.down", "chevrons-up-down"},
        {"circle", "circle"},
        {"clipboard", "clipboard"},
        {"clock", "clock"},
        {"clock.arrow.circlepath", "history"},
        {"command", "command"},
        {"cup.and.saucer", "coffee"},
        {"cursorarrow.click.2", "mouse-pointer-click"},
        {"display", "monitor"},
        {"doc", "file"},
        {"doc.on.clipboard", "clipboard-copy"},
        {"doc.on.doc", "copy"},
        {"doc.on.doc.fill", "copy"},
        {"doc.richtext", "file-text"},
        {"doc.text", "file-text"},
        {"dock.rectangle", "panel-bottom"},
        {"dot.radiowaves.left.and.right", "radio"},
        {"ellipsis", "ellipsis"},
        {"ellipsis.circle", "circle-ellipsis"},
        {"exclamationmark.shield", "shield-alert"},
        {"exclamationmark.triangle", "triangle-alert"},
        {"exclamationmark.triangle.fill", "triangle-alert"},
        {"eye", "eye"},
        {"eye.slash", "eye-off"},
        {"folder", "folder"},
        {"folder.badge.plus", "folder-plus"},
        {"folder.fill", "folder"},
        {"forward.fill", "fast-forward"},
        {"gauge.with.dots.needle.33percent", "gauge"},
        {"gearshape", "settings"},
        {"gearshape.fill", "settings"},
        {"globe", "globe"},
        {"hand.raised", "hand"},
        {"hifispeaker", "speaker"},
        {"headphones", "headphones"},
        {"info.circle", "info"},
        {"keyboard", "keyboard"},
        {"largecircle.fill.circle", "circle-dot"},
        {"line.3.horizontal.decrease.circle", "list-filter"},
        {"link", "link"},
        {"list.bullet", "list"},
        {"lock", "lock"},
        {"lock.fill", "lock"},
        {"lock.shield", "shield-check"},
        {"magnifyingglass", "search"},
        {"mic", "mic"},
        {"mic.fill", "mic"},
        {"mic.slash", "mic-off"},
        {"minus", "minus"},
        {"moon", "moon"},
        {"music.note", "music"},
        {"note.text", "notepad-text"},
        {"paintbrush", "paintbrush"},
        {"paintpalette", "palette"},
        {"paperclip", "paperclip"},
        {"pause.fill", "pause"},
        {"person.crop.circle", "circle-user"},
        {"photo", "image"},
        {"photo.fill", "image"},
        {"photo.on.rectangle", "images"},
        {"pin", "pin"},
        {"pin.fill", "pin"},
        {"pin.slash", "pin-off"},
        {"play.circle", "circle-play"},
        {"play.fill", "play"},
        {"plus", "plus"},
        {"plus.circle", "circle-plus"},
        {"power", "power"},
        {"questionmark.circle", "circle-help"},
        {"rectangle.dashed.badge.record", "square-dashed"},
        {"rectangle.on.rectangle", "copy"},
        {"record.circle.fill", "circle-dot"},
        {"repeat", "repeat"},
        {"rotate.right", "rotate-cw"},
        {"slider.horizontal.3", "sliders-horizontal"},
        {"sparkles", "sparkles"},
        {"speaker", "speaker"},
        {"speaker.slash", "volume-x"},
        {"speaker.slash.fill", "volume-x"},
        {"speaker.wave.2", "volume-2"},
        {"speaker.wave.2.circle", "volume-2"},
        {"speaker.wave.2.fill", "volume-2"},
        {"square", "square"},
        {"square.and.arrow.up", "share"},
        {"square.grid.2x2", "layout-grid"},
        {"square.stack.3d.up", "layers"},
        {"star", "star"},
        {"sun.max", "sun"},
        {"testtube.2", "test-tubes"},
        {"text.alignleft", "align-left"},
        {"text.quote", "quote"},
        {"textformat", "type"},
        {"timer", "timer"},
        {"trash", "trash-2"},
        {"trash.fill", "trash-2"},
        {"tray", "inbox"},
        {"tray.2", "inbox"},
        {"tray.and.arrow.down", "download"},
        {"tray.fill", "inbox"},
        {"tray.full", "inbox"},
        {"video.fill", "video"},
        {"wave.3.right", "audio-waveform"},
        {"waveform", "audio-waveform"},
        {"waveform.and.mic", "mic-vocal"},
        {"xmark", "x"},
        {"xmark.circle", "circle-x"},
        {"xmark.circle.fill", "circle-x"},
    };
    return table;
}

std::optional<QString> DSSymbolCatalogue::iconName(const QString &symbolName)
{
    // Built from the table on the first call and kept, so later lookups don't scan the list. The
    // names are read as Latin-1, so table entries must stay within that character set.
    static const QHash<QString, QString> lookup = [] {
        QHash<QString, QString> map;
        for (const auto &[symbol, icon] : entries())
            map.insert(QString::fromLatin1(symbol), QString::fromLatin1(icon));
        return map;
    }();
    // The match is exact and case-sensitive: "bell" is found, "Bell" is not.
    const auto it = lookup.constFind(symbolName);
    if (it == lookup.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> DSSymbolCatalogue::iconPath(const QString &symbolName)
{
    const auto icon = iconName(symbolName);
    if (!icon)
        return std::nullopt;
    // Read on each call, so a changed override takes effect at the next lookup.
    QString directory = iconDirectoryOverride();
    if (directory.isEmpty()) {
        // The bundle is consulted only without an override. An override folder that lacks an icon
        // therefore gives none, with no second try in the bundle.
        const auto bundle = FerrickDesign::resourceBundlePath();
        if (!bundle)
            return std::nullopt;
        directory = QDir(*bundle).filePath(QStringLiteral("Icons"));
    }
    const QString path = QDir(directory).filePath(*icon + QStringLiteral(".svg"));
    // Checked on each call and not remembered, so an icon file added later is found, and one that
    // was removed stops drawing even while its source is still cached.
    if (!QFile::exists(path))
        return std::nullopt;
    return path;
}

QByteArray DSSymbolCatalogue::tinted(const QByteArray &svg, const QColor &color)
{
    // The icon set draws a dot as a stroke 0.01 long with round caps; at the
    // small sizes the views use Qt's SVG renderer leaves such a stroke out,
    // so "…" in a circle showed as an empty circle. Each dot becomes a filled
    // disc a little wider than the stroke, so it still reads at 12 points.
    static const QRegularExpression dot(
        QStringLiteral(R"(<path d="M(-?[0-9.]+)[ ,](-?[0-9.]+)h\.01"\s*/>)"));
    // The discs must be put in before the colour replacement below, since they are written with
    // `currentColor` themselves. A path of "M8 12h.01" becomes a disc centred at 8, 12. A path
    // with further attributes or further drawing commands doesn't match and stays a stroke.
    QString source = QString::fromUtf8(svg);
    source.replace(dot, QStringLiteral(R"(<circle cx="\1" cy="\2" r="1.75" fill="currentColor" stroke="none" />)"));
    QByteArray out = source.toUtf8();
    // The HexRgb name leaves the alpha out, so transparency has to travel separately as the
    // opacity attributes below. A red with alpha 128 gives "#ff0000" here and an opacity of
    // "0.502" there.
    out.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    if (color.alphaF() < 1) {
        const QByteArray opacity = QByteArray::number(color.alphaF(), 'f', 3);
        // Set on the root element, from which shapes inherit both values unless they carry their
        // own. Strokes need the one, the filled discs the other.
        out.replace("<svg", "<svg stroke-opacity=\"" + opacity + "\" fill-opacity=\"" + opacity + "\"");
    }
    return out;
}

bool DSSymbolCatalogue::paint(QPainter &painter, const QRectF &rect, const QString &symbolName, const QColor &color)
{
    const auto path = iconPath(symbolName);
    if (!path)
        return false;
    // Indexing inserts an empty entry for a new path, and the reference lets the read below fill
    // it in place. It stays valid because nothing else is inserted into the cache before its last
    // use.
    QByteArray &source = sourceCache()[*path];
    // Empty stands for "not read yet". If the file can't be opened the entry stays empty, so the
    // next draw tries again.
    if (source.isEmpty()) {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        source = file.readAll();
    }
    QSvgRenderer renderer(tinted(source, color));
    // Source that doesn't parse is refused here, but it stays in the cache and fails again on
    // later draws until the cache is cleared.
    if (!renderer.isValid())
        return false;
    // The shorter side sets the size, so the icon is never stretched. A 20 × 12 rectangle at the
    // origin gives a side of 12 and a target starting at 4, 0.
    const double side = std::min(rect.width(), rect.height());
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // Save and restore keep the antialiasing hint and whatever the renderer changes from leaking
    // into the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer.render(&painter, target);
    painter.restore();
    return true;
}

void DSSymbolCatalogue::setIconDirectoryForTesting(const QString &directory)
{
    iconDirectoryOverride() = directory;
    // Entries are keyed by path, so a different folder would not collide. Clearing matters when
    // files in the same folder have been rewritten, as their old source would otherwise still be
    // drawn.
    sourceCache().clear();
}

} // namespace ferrick::design
