/*
 * Checks scaling, orientation, size reading and PNG conversion of encoded images, and the
 * thumbnails made for files on disk. Inputs are drawn in memory and encoded by the helpers here,
 * so the tests bring no picture files of their own. Results are decoded again and judged by size
 * and colour, and bytes that are no image must give an empty optional.
 */
#include "FerrickClipboard/ImageThumbnailer.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::clipboard;

namespace {

// The transformation goes to the writer, which for JPEG records it as an orientation tag and
// leaves the stored pixels unturned. EXPECT is used because ASSERT works only in functions
// returning void, so a failed write is reported and the caller goes on with whatever bytes there
// are.
QByteArray encode(const QImage &image, const char *format, QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transform);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// Unreadable bytes give a null image of size 0 by 0, so a later size check fails in the ordinary
// way.
QImage decode(const QByteArray &bytes)
{
    return QImage::fromData(bytes, "PNG");
}

QImage solid(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(ImageThumbnailerTest, ThumbnailsFitTheLimitAndAreNeverEnlarged)
{
    struct Row {
        const char *name;
        QByteArray data;
        QSize expected;
    };
    // The longer side decides the scale: 4000 shrinks to 160, a factor of 0.04, so 3000 becomes
    // 120; 600 shrinks to 160, so 300 becomes 80. At 100 by 40 the last image is already within
    // the limit and keeps its size.
    const std::vector<Row> table = {
        {"large photograph", encode(solid(4000, 3000), "jpeg"), QSize(160, 120)},
        {"portrait png", encode(solid(300, 600), "png"), QSize(80, 160)},
        {"small image kept", encode(solid(100, 40), "png"), QSize(100, 40)},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // The fractional limit must be cut down to 160; rounding it would give a longer side of
        // 161.
        const auto thumb = ImageThumbnailer::thumbnail(row.data, 160.9);
        ASSERT_TRUE(thumb);
        EXPECT_TRUE(thumb->startsWith("\x89PNG"));
        EXPECT_EQ(decode(*thumb).size(), row.expected);
    }
}

TEST(ImageThumbnailerTest, OrientationIsApplied)
{
    // Stored landscape (left half red, right half blue) with a tag saying "turn a quarter clockwise".
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 200; ++y)
        for (int x = 200; x < 400; ++x)
            image.setPixelColor(x, y, Qt::blue);
    // Turned upright, the 400 by 200 picture is 200 by 400, which a limit of 160 scales to 80 by
    // 160. Without the turn it would come out as 160 by 80.
    const QByteArray jpeg = encode(image, "jpeg", QImageIOHandler::TransformationRotate90);
    const auto thumb = ImageThumbnailer::thumbnail(jpeg, 160);
    ASSERT_TRUE(thumb);
    const QImage upright = decode(*thumb);
    EXPECT_EQ(upright.size(), QSize(80, 160));
    // After a clockwise quarter turn the red half is on top.
    EXPECT_GT(upright.pixelColor(40, 20).red(), 200);
    // The colours meet at y = 80, so rows 20 and 140 lie well inside their halves, and the
    // threshold of 200 leaves room for JPEG loss.
    EXPECT_GT(upright.pixelColor(40, 140).blue(), 200);
}

TEST(ImageThumbnailerTest, SizeAndPngConversion)
{
    const QByteArray png = encode(solid(640, 480), "png");
    const QByteArray jpeg = encode(solid(64, 48), "jpeg");
    EXPECT_EQ(ImageThumbnailer::pixelSize(png), (ImageThumbnailer::PixelSize{640, 480}));
    EXPECT_EQ(ImageThumbnailer::pngData(png), png); // byte for byte
    const auto converted = ImageThumbnailer::pngData(jpeg);
    ASSERT_TRUE(converted);
    EXPECT_TRUE(converted->startsWith("\x89PNG"));
    EXPECT_EQ(decode(*converted).size(), QSize(64, 48));

    const QByteArray junk("definitely not an image");
    EXPECT_FALSE(ImageThumbnailer::thumbnail(junk, 160));
    EXPECT_FALSE(ImageThumbnailer::pixelSize(junk));
    EXPECT_FALSE(ImageThumbnailer::pngData(junk));
}

TEST(FileIconThumbnailerTest, ImageFilesShowThemselvesOthersAnIconWhenInstalled)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(solid(320, 320).save(picture));
    const auto thumb = FileIconThumbnailer::thumbnail(picture, 160);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(decode(*thumb).size(), QSize(160, 160));
    // A path with no file gives nothing, even though its suffix might have an icon.
    EXPECT_FALSE(FileIconThumbnailer::thumbnail(dir.filePath(QStringLiteral("missing.txt")), 160));

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    // Closing flushes the text, so the thumbnailer finds the file complete on disk.
    file.close();
    // Whether there is an icon depends on what the machine has installed, so its absence passes
    // and a found one is held just to the size limit.
    if (const auto icon = FileIconThumbnailer::thumbnail(text, 160)) {
        const QSize size = decode(*icon).size();
        EXPECT_LE(std::max(size.width(), size.height()), 160);
        EXPECT_GT(size.width(), 0);
    }
}

} // namespace
