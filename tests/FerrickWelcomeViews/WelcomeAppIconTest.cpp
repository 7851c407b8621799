/*
 * Checks where the welcome's app icon comes from: the icon file inside an app bundle when it can
 * be read as an image, and a drawn seal otherwise. The fixture builds a bundle folder without an
 * icon, and a test that needs one writes it at iconFile() before calling live(). What was resolved
 * is then rendered through the view and judged by single pixels.
 */
#include "FerrickWelcomeViews/WelcomeAppIcon.h"

#include "WelcomeViewsTesting.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ferrick::welcome {
namespace {

using Source = WelcomeAppIcon::Source;

class WelcomeAppIconTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString resources() const { return dir.filePath(QStringLiteral("Ondrel.app/Contents/Resources")); }
    QString iconFile() const { return resources() + QStringLiteral("/AppIcon.icns"); }
    // A fatal failure in SetUp keeps gtest from running the test body, so no test works on a
    // folder that is not there.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(resources())); }
};

TEST_F(WelcomeAppIconTest, ABundleWithoutTheIconGivesTheSeal)
{
    const WelcomeAppIcon::Resolved icon = WelcomeAppIcon::live(dir.filePath(QStringLiteral("Ondrel.app")));
    EXPECT_EQ(icon.source, Source::SealFallback);
    EXPECT_EQ(icon.accessibleDescription, QStringLiteral("Ondrel"));
    EXPECT_EQ(WelcomeAppIcon::live(QString()).source, Source::SealFallback);
}

TEST_F(WelcomeAppIconTest, AnIconFileThatIsNoImageGivesTheSeal)
{
    // Empty, plain text, and a bare eight bytes with no image in them. The length is passed for
    // the last one because it contains zero bytes, at which a C string would end.
    for (const QByteArray &contents : {QByteArray(), QByteArray("icns but not really"), QByteArray("icns\0\0\0\x08", 8)}) {
        QFile file(iconFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        EXPECT_EQ(WelcomeAppIcon::live(dir.filePath(QStringLiteral("Ondrel.app"))).source, Source::SealFallback)
            << contents.toStdString();
    }
}

TEST_F(WelcomeAppIconTest, AnIcnsIconIsShownInItsOwnColours)
{
    if (!QImageWriter::supportedImageFormats().contains("icns"))
        GTEST_SKIP() << "no icns image format here (qt6-image-formats-plugins)";
    QImage source(64, 64, QImage::Format_ARGB32);
    source.fill(QColor(0x20, 0x90, 0xE0));
    QImageWriter writer(iconFile(), "icns");
    ASSERT_TRUE(writer.write(source)) << writer.errorString().toStdString();

    const WelcomeAppIcon::Resolved icon = WelcomeAppIcon::live(dir.filePath(QStringLiteral("Ondrel.app")));
    ASSERT_EQ(icon.source, Source::BundleIcon);
    EXPECT_EQ(icon.image.pixelColor(32, 32).rgb(), QColor(0x20, 0x90, 0xE0).rgb());

    WelcomeAppIconView view(icon);
    const QImage drawn = welcometest::render(view, {28, 28});
    EXPECT_EQ(drawn.pixelColor(14, 14).rgb(), QColor(0x20, 0x90, 0xE0).rgb());
}

TEST_F(WelcomeAppIconTest, TheSealIsASquareWithTheGlyphCutOutInTheTextColour)
{
    const QPainterPath seal = WelcomeAppIcon::sealPath(WelcomeAppIcon::sealSide);
    // The square is grown by 0.01 on each side so that floating-point rounding in the path does
    // not decide the result.
    EXPECT_TRUE(seal.boundingRect().adjusted(-0.01, -0.01, 0.01, 0.01).contains(QRectF(1.5, 1.5, 15, 15)));
    EXPECT_TRUE(seal.contains(QPointF(3, 3)));
    // The glyph's centre is cut out of the square.
    EXPECT_FALSE(seal.contains(QPointF(9, 9.5)));

    WelcomeAppIconView view(WelcomeAppIcon::resolve(std::nullopt));
    const QImage drawn = welcometest::render(view, {28, 28});
    // Only the opacity is checked, because the seal's colour follows the text colour and is not
    // fixed.
    EXPECT_GT(qAlpha(drawn.pixel(4, 4)), 0);
    EXPECT_TRUE(view.property("dsAccessibleHidden").toBool());
}

} // namespace
} // namespace ferrick::welcome
