/*
 * These tests check how dropped or pasted data becomes shelf items. A mapper turns a list of
 * items, each a set of types with their bytes, into files, images and texts, and a router passes
 * such a list on to a controller. The mapper tests compare the whole result at once, so both the
 * order and the left-out items count. One of them makes a pipe, a socket and a link on disk,
 * because the mapper looks at what a path really is.
 */
#include "FerrickShelf/ShelfController.h"
#include "FerrickShelf/ShelfDrop.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstring>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ferrick::shelf;

namespace {

// Lets a test write an item as pairs of type and bytes; the type names are read as Latin-1.
ShelfPasteboardItem item(std::initializer_list<std::pair<const char *, QByteArray>> reps)
{
    ShelfPasteboardItem result;
    for (const auto &[type, bytes] : reps)
        result.insert(QString::fromLatin1(type), bytes);
    return result;
}

TEST(PasteboardShelfMapperTest, ReadsEachItemByTheFirstRuleThatMatches)
{
    const QList<ShelfPasteboardItem> items{
        // A file manager's item: file URL and its text; one file.
        item({{"text/uri-list", "file:///home/u/a%20b.txt\r\n"}, {"text/plain", "/home/u/a b.txt"}}),
        item({{"image/png", "PNG"}, {"image/tiff", "TIFF"}}),
        item({{"image/tiff", "TIFF"}}),
        item({{"text/plain;charset=utf-8", "  "}}),
        item({{"text/plain", ""}}),
        item({{"application/x-other", "x"}}),
        // Two file lines in one value: two files, in order.
        item({{"text/uri-list", "# comment\nfile:///c\nfile:///d\n"}}),
    };
    // Seven items give six payloads: the first yields one file despite its two types, PNG wins
    // over TIFF, blanks count as text, the empty text and the unknown type yield nothing, and the
    // last item yields two files.
    EXPECT_EQ(PasteboardShelfMapper::payloads(items),
              (std::vector<DroppedPayload>{ShelfFile{QStringLiteral("/home/u/a b.txt")},
                                           ShelfImage{"PNG", QStringLiteral("png")},
                                           ShelfImage{"TIFF", QStringLiteral("tiff")}, ShelfText{QStringLiteral("  ")},
                                           ShelfFile{QStringLiteral("/c")}, ShelfFile{QStringLiteral("/d")}}));
}

TEST(PasteboardShelfMapperTest, AWebLinkNeverBecomesAFile)
{
    // A browser's link drag: the address beside its text gives one text.
    EXPECT_EQ(PasteboardShelfMapper::payloads({item({{"text/uri-list", "https://example.org/x\r\n"},
                                                     {"text/plain", "https://example.org/x"}})}),
              (std::vector<DroppedPayload>{ShelfText{QStringLiteral("https://example.org/x")}}));
    // Nothing but the address: the address as text.
    EXPECT_EQ(PasteboardShelfMapper::payloads({item({{"text/uri-list", "https://example.org/y"}})}),
              (std::vector<DroppedPayload>{ShelfText{QStringLiteral("https://example.org/y")}}));
}

TEST(PasteboardShelfMapperTest, OnlyRegularFilesAndFoldersBecomeFiles)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.pdf"));
    // The pipe and the socket carry a .pdf ending, so a mapper that judged by name alone would let
    // them through.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString socketPath = dir.filePath(QStringLiteral("s.pdf"));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zero-filled and one byte is held back, so the path always ends in a zero
    // byte.
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path - 1);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    const QString file = dir.filePath(QStringLiteral("a.pdf"));
    // Opening for writing creates the empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(file).open(QIODevice::WriteOnly);
    const QString linkToPipe = dir.filePath(QStringLiteral("link.pdf"));
    // The link must be judged by the pipe it leads to, not accepted for being a link.
    ASSERT_TRUE(QFile::link(pipe, linkToPipe));

    QList<ShelfPasteboardItem> items;
    // Entries under /proc can report themselves as regular files, so the file type alone is not
    // enough to turn them down.
    for (const QString &path : {pipe, socketPath, QStringLiteral("/dev/zero"), QStringLiteral("/proc/self/status"),
                                QStringLiteral("/sys/kernel/notes"), linkToPipe, file, dir.path(),
                                dir.filePath(QStringLiteral("not yet there.pdf"))})
        items.append(item({{"text/uri-list", QUrl::fromLocalFile(path).toEncoded()}}));
    // Of nine paths three remain: the plain file, the folder and the path with nothing at it yet.
    // A missing file is therefore kept, unlike one of the wrong kind.
    EXPECT_EQ(PasteboardShelfMapper::payloads(items),
              (std::vector<DroppedPayload>{ShelfFile{file}, ShelfFile{dir.path()},
                                           ShelfFile{dir.filePath(QStringLiteral("not yet there.pdf"))}}));
    ::close(server);
}

TEST(ShelfDropRouterTest, AddsInOrderAndAnswersWhetherAnythingWasUsable)
{
    ferrick::platform::MemoryDefaultsStore defaults;
    // The inline limit is 4 bytes here, so the image of 5 bytes at the end is too large.
    ShelfController controller([] { return 0.0; }, 50, 4, defaults);
    EXPECT_FALSE(ShelfDropRouter::receive({}, controller));
    EXPECT_FALSE(ShelfDropRouter::receive({item({{"text/plain", ""}})}, controller));
    // Neither an empty drop nor an empty text reached the controller as an add.
    EXPECT_EQ(controller.changeVersion(), 0);

    EXPECT_TRUE(ShelfDropRouter::receive({item({{"text/uri-list", "file:///one"}}),
                                          item({{"text/uri-list", "file:///two"}}),
                                          item({{"text/uri-list", "file:///three"}})},
                                         controller));
    // Items are added in the order they were dropped, and each goes to the front, so the last one
    // dropped comes first.
    EXPECT_EQ(controller.items().front().kind, ShelfItemKind(ShelfFile{QStringLiteral("/three")}));
    // Over the inline limit: usable, but not taken.
    EXPECT_TRUE(ShelfDropRouter::receive({item({{"image/png", "12345"}})}, controller));
    // The count stays at the three files although receive answered true: the answer tells whether
    // the drop held something usable, not whether the shelf took it.
    EXPECT_EQ(controller.count(), 3);
}

} // namespace
