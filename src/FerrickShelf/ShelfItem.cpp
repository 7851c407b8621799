/*
 * Derives what the shelf shows and needs from an item: its icon, name, size in memory and current
 * file location. The answers depend on which kind the item holds, a file, a text or an image.
 * Files are tracked by a stored path plus an optional bookmark; the bookmark is tried first and
 * the path is the fallback. The remaining helpers decide which paths may be held, word the item
 * count and recognise audio and video names.
 */
#include "FerrickShelf/ShelfItem.h"

#include "FerrickClipboard/FileBookmark.h"
#include "FerrickCoreTypes/Overloaded.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace ferrick::shelf {

namespace {

using core::Overloaded;

QString firstNonEmptyLine(const QString &text)
{
    // A line feed right after a carriage return does not end a line.
    qsizetype start = 0;
    // The index runs one past the last character so that a final line without a line feed is
    // handled too. In "\n\nab\ncd" the two empty lines move start to 2, and the line feed at index
    // 4 yields "ab". A line of spaces counts as non-empty.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        if (!atEnd && (text.at(i) != QLatin1Char('\n') || (i > 0 && text.at(i - 1) == QLatin1Char('\r'))))
            continue;
        if (i > start)
            return text.mid(start, i - start);
        start = i + 1;
    }
    return {};
}

/// The last non-empty component of `path`: a folder written with a trailing
/// slash ("Documents/", as shell completion and some drops give it) is named
/// "Documents", not "". The root folder keeps its "/".
QString lastComponent(const QString &path)
{
    // For "/tmp/Docs/" end drops from 10 to 9, the slash before the name is at 4, and the 4
    // characters from index 5 are "Docs". With no slash, lastIndexOf gives -1 and the name starts
    // at 0.
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    if (end == 0)
        return path.isEmpty() ? QString() : QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

} // namespace

QString ShelfItemKinds::iconSystemName(const ShelfItemKind &kind)
{
    // The visitor needs a case for each kind, so adding a kind to the variant without one here
    // does not compile.
    return std::visit(Overloaded{[](const ShelfFile &) { return QStringLiteral("doc"); },
                                 [](const ShelfText &) { return QStringLiteral("text.alignleft"); },
                                 [](const ShelfImage &) { return QStringLiteral("photo"); }},
                      kind);
}

QString ShelfItem::displayName() const
{
    return std::visit(Overloaded{[](const ShelfFile &file) { return lastComponent(file.path); },
                                 [](const ShelfText &text) { return firstNonEmptyLine(text.text); },
                                 [](const ShelfImage &image) { return QStringLiteral("Image.") + image.ext; }},
                      kind);
}

qint64 ShelfItem::inlineByteSize() const
{
    // This is the figure ShelfStore::add holds against its limit. A file counts as 0, whatever its
    // size on disk, so the limit never refuses one. Text is measured as UTF-8, where "é" counts as
    // 2 bytes.
    return std::visit(Overloaded{[](const ShelfFile &) { return qint64(0); },
                                 [](const ShelfText &text) { return qint64(text.text.toUtf8().size()); },
                                 [](const ShelfImage &image) { return qint64(image.data.size()); }},
                      kind);
}

std::optional<QString> ShelfItem::filePath() const
{
    if (const auto *file = std::get_if<ShelfFile>(&kind))
        return file->path;
    return std::nullopt;
}

std::optional<QString>
ShelfItem::resolvedFilePath(const std::function<std::optional<QString>(const QByteArray &)> &resolve) const
{
    const std::optional<QString> stored = filePath();
    if (!stored)
        return std::nullopt;
    // The bookmark goes first because the file may have moved since it was added. Without one, or
    // when it does not resolve, the path from the time of adding is returned, with no check that
    // it still exists.
    if (fileBookmark)
        if (std::optional<QString> resolved = resolve(*fileBookmark))
            return resolved;
    return stored;
}

std::optional<ResolvedFile>
ShelfItem::resolvedFileLocation(const std::function<std::optional<ResolvedFile>(const QByteArray &)> &resolve) const
{
    const std::optional<QString> stored = filePath();
    if (!stored)
        return std::nullopt;
    if (fileBookmark)
        if (std::optional<ResolvedFile> resolved = resolve(*fileBookmark))
            return resolved;
    // The empty second value tells the caller that there is no new bookmark to store.
    return ResolvedFile{*stored, std::nullopt};
}

std::optional<QByteArray> ShelfFileLocator::bookmark(const QString &path)
{
    return clipboard::FileBookmark::make(path);
}

std::optional<QString> ShelfFileLocator::resolve(const QByteArray &bookmark)
{
    return clipboard::FileBookmark::resolve(bookmark);
}

std::optional<ResolvedFile> ShelfFileLocator::resolveWithRefresh(const QByteArray &bookmark)
{
    const std::optional<QString> path = clipboard::FileBookmark::resolve(bookmark);
    if (!path)
        return std::nullopt;
    // A bookmark made now differs from the old one when the file moved or
    // changed; the fresh one keeps its modification time and size current.
    std::optional<QByteArray> fresh = clipboard::FileBookmark::make(*path);
    // An unchanged bookmark is dropped, so the caller gets one only when there is something to
    // replace. The path is returned even if making a new bookmark fails.
    if (fresh && *fresh == bookmark)
        fresh.reset();
    return ResolvedFile{*path, fresh};
}

bool ShelfFileLocator::isShelfable(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // A path that does not exist is accepted, while other errors, such as a denied folder, refuse
    // it. stat follows links, so a link to a pipe is judged as a pipe.
    if (::stat(native.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return false;
    // /proc/kcore and its kind look like regular files of any size.
    struct statfs system {};
    // The file type cannot tell kernel files apart, so the file system that holds them is asked;
    // if it cannot be read, the path is refused.
    if (::statfs(native.constData(), &system) != 0)
        return false;
    return system.f_type != PROC_SUPER_MAGIC && system.f_type != SYSFS_MAGIC;
}

QString ShelfFormatter::countSummary(qint64 count)
{
    if (count == 0)
        return QStringLiteral("Shelf empty");
    if (count == 1)
        return QStringLiteral("1 item");
    return QString::number(count) + QStringLiteral(" items");
}

bool ShelfTranscribable::isTranscribable(const QString &path)
{
    // Built once, on the first call. The entries must be lower case, because the extension is
    // lowered before the lookup.
    static const QSet<QString> extensions{
        QStringLiteral("mp3"), QStringLiteral("wav"),  QStringLiteral("m4a"),  QStringLiteral("aac"),
        QStringLiteral("flac"), QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("caf"),
        QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("mp4"),  QStringLiteral("mov")};
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at the start marks a hidden file and one at the end leaves no extension, so ".mp3" and
    // "song." are refused. "Mix.v2.MP3" is cut at its last dot and matches "mp3". Just the name is
    // examined; the file is not opened.
    if (dot <= 0 || dot == name.size() - 1)
        return false;
    return extensions.contains(name.mid(dot + 1).toLower());
}

} // namespace ferrick::shelf
