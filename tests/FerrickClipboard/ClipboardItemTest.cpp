/*
 * Checks how clipboard items are made from raw content and how they pass through JSON. The
 * factories shorten the preview but record the full size in bytes, and the tests hold those two
 * apart. Lengths are counted in UTF-8 bytes, not characters, which is why the inputs mix one-,
 * three- and four-byte characters.
 */
#include "FerrickClipboard/ClipboardFilePayload.h"
#include "FerrickClipboard/ClipboardItem.h"
#include "FerrickClipboard/MultiRepresentationPayload.h"

#include <gtest/gtest.h>

using namespace ferrick::clipboard;

namespace {

TEST(ClipboardItemTest, TruncateKeepsWholeCodePointsWithinTheLimit)
{
    struct Row {
        const char *name;
        QString text;
        int limit;
        QString expected;
    };
    const QString euro = QStringLiteral("\u20AC"); // 3 UTF-8 bytes
    // The limit is in bytes. 1022 letters and a three-byte euro sign make 1025, so at 1024 the
    // sign goes entirely; with 1021 letters it ends exactly at 1024 and stays, and the "b" after
    // it goes. An accent that combines with "e" is a code point of its own, so it can be cut off
    // alone.
    const std::vector<Row> table = {
        {"short text unchanged", QStringLiteral("hello"), 1024, QStringLiteral("hello")},
        {"exactly the limit stays whole", QString(1024, QLatin1Char('a')), 1024, QString(1024, QLatin1Char('a'))},
        {"cut inside a 3-byte character drops it", QString(1022, QLatin1Char('a')) + euro, 1024, QString(1022, QLatin1Char('a'))},
        {"cut after a whole character keeps it", QString(1021, QLatin1Char('a')) + euro + QStringLiteral("b"), 1024,
         QString(1021, QLatin1Char('a')) + euro},
        {"cut inside an emoji (4 bytes)", QStringLiteral("ab\U0001F600"), 4, QStringLiteral("ab")},
        {"nothing fits", euro, 2, QString()},
        {"empty", QString(), 1024, QString()},
        {"combining mark may be lost", QStringLiteral("e\u0301"), 2, QStringLiteral("e")},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        const QString result = ClipboardItem::truncate(row.text, row.limit);
        EXPECT_EQ(result, row.expected);
        EXPECT_LE(result.toUtf8().size(), row.limit);
    }
}

TEST(ClipboardItemTest, FactoriesFillPreviewAndSize)
{
    const QString long1025 = QString(1022, QLatin1Char('a')) + QStringLiteral("\u20AC");
    const auto text = ClipboardItem::text(long1025, QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
    EXPECT_EQ(text.kind, ClipboardItemKind::Text);
    // The size is that of the whole text, though the preview below stops at 1022 bytes. The
    // difference tells that a preview is incomplete.
    EXPECT_EQ(text.byteSize, 1025);
    EXPECT_EQ(text.preview, QString(1022, QLatin1Char('a')));
    EXPECT_EQ(text.sourceAppName, QStringLiteral("Editor"));
    EXPECT_FALSE(text.isPinned || text.isPrivate);
    EXPECT_FALSE(text.id.isNull());
    // Equal content still gives separate items, each with its own id.
    EXPECT_NE(text.id, ClipboardItem::text(long1025).id);

    const auto empty = ClipboardItem::text(QString());
    EXPECT_EQ(empty.preview, QString());
    EXPECT_EQ(empty.byteSize, 0);

    const auto image = ClipboardItem::image(QByteArray(12345, 'x'), QByteArray("png"), 640, 480);
    EXPECT_EQ(image.preview, QStringLiteral("Image 640\u00D7480"));
    EXPECT_EQ(image.byteSize, 12345);
    EXPECT_EQ(image.thumbnailBlob, QByteArray("png"));

    const ClipboardFilePayload files({{QStringLiteral("a.txt"), QStringLiteral("/x/a.txt"), QByteArray("b1")},
                                      {QStringLiteral("b.txt"), QStringLiteral("/x/b.txt"), QByteArray("b2")}});
    const auto file = ClipboardItem::file(files, std::nullopt);
    EXPECT_EQ(file.kind, ClipboardItemKind::FileURL);
    EXPECT_EQ(file.preview, QStringLiteral("a.txt, b.txt"));
    // The size of a file item is that of its stored list, not of the files named in it.
    EXPECT_EQ(file.byteSize, files.serialized().size());

    const MultiRepresentationPayload multi({{QStringLiteral("public.rtf"), QByteArray(100, 'r')},
                                            {QStringLiteral("public.html"), QByteArray(200, 'h')},
                                            {QStringLiteral("public.utf8-plain-text"), QByteArray(10, 't')}});
    const auto multiItem = ClipboardItem::multi(multi, QStringLiteral("plain"));
    // The sum over the representations: 100 + 200 + 10.
    EXPECT_EQ(multiItem.byteSize, 310);
    EXPECT_EQ(multiItem.preview, QStringLiteral("plain"));

    const auto rich = ClipboardItem::rich(QByteArray(77, 'r'), ClipboardItemKind::Rtf, QStringLiteral("Rich"));
    EXPECT_EQ(rich.kind, ClipboardItemKind::Rtf);
    EXPECT_EQ(rich.byteSize, 77);

    const auto secret = ClipboardItem::privateText(QStringLiteral("hunter2"));
    EXPECT_TRUE(secret.isPrivate);
    EXPECT_EQ(secret.preview, QString());
    // The length is kept even though the text is not: seven bytes with an empty preview.
    EXPECT_EQ(secret.byteSize, 7);
}

TEST(ClipboardItemTest, KeyedFormRoundTripsAndRejectsUnknownKinds)
{
    // The thumbnail starts with a byte that is not valid UTF-8, so it survives the round trip only
    // if it is encoded as binary data. The missing app name must leave its key out.
    auto item = ClipboardItem::image(QByteArray("img"), QByteArray("\x89PNG thumb"), 2, 3, QStringLiteral("b.id"), std::nullopt);
    item.isPinned = true;
    const QJsonObject object = item.toJson();
    EXPECT_FALSE(object.contains(QStringLiteral("sourceAppName")));
    EXPECT_EQ(object.value(QStringLiteral("kind")).toString(), QStringLiteral("image"));
    EXPECT_EQ(ClipboardItem::fromJson(object), item);

    for (const auto &kind : {QStringLiteral("file_url"), QStringLiteral("multi")}) {
        QJsonObject known = object;
        known.insert(QStringLiteral("kind"), kind);
        EXPECT_TRUE(ClipboardItem::fromJson(known)) << kind.toStdString();
    }
    QJsonObject unknown = object;
    unknown.insert(QStringLiteral("kind"), QStringLiteral("sticker"));
    // This form refuses a kind it does not know, whereas the history store reads such a row as
    // text.
    EXPECT_FALSE(ClipboardItem::fromJson(unknown));
    QJsonObject missing = object;
    missing.remove(QStringLiteral("preview"));
    EXPECT_FALSE(ClipboardItem::fromJson(missing));
}

} // namespace
