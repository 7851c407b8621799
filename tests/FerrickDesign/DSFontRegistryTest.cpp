/*
 * Follows the bundled fonts from the built application folder to the font Qt ends up drawing with,
 * and checks the license notices read from the same folder. Font tests use either the shared
 * registration of the bundled faces or a separate registerFonts call on a folder of their own.
 * Those that expect problems swap in a capturing log sink and put the old one back before
 * checking. A built application tree is needed, since the font files are taken from it.
 */
#include "FerrickDesign/DSAcknowledgements.h"
#include "BuildTree.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/FerrickDesign.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/Logger.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>

using namespace ferrick::design;

namespace {

// Set during static initialisation, so appDir() has to work before main has created anything.
const QString builtFonts = (ferrick::buildtree::appDir() + QStringLiteral("/Contents/MacOS/Ferrick_FerrickDesign.bundle/Fonts"));

} // namespace

// The shipped faces, registered from the built application folder.
TEST(DSFontRegistry, FourFamiliesRegisterFromTheApplicationFolder)
{
    // The rest depends on this folder, so a wrong path stops the test here instead of producing a
    // string of font failures.
    ASSERT_EQ(DSFontRegistry::fontsDirectory(ferrick::buildtree::appDir(), std::nullopt), builtFonts);
    const DSFontRegistry::Registration &reg = DSFontRegistry::registerBundled();
    for (const char *ps : {"IBMPlexMono-Regular", "IBMPlexMono-Medium", "IBMPlexMono-SemiBold", "Syncopate-Bold",
                           "Archivo-Regular", "Archivo-SemiBold"})
        EXPECT_TRUE(reg.postScriptNames.contains(QLatin1String(ps))) << ps;
    EXPECT_EQ(&reg, &DSFontRegistry::registerBundled()) << "registered once";

    for (DSFontFamily family : {DSFontFamily::Archivo, DSFontFamily::PlexMono, DSFontFamily::Stencil,
                                DSFontFamily::Syncopate, DSFontFamily::System, DSFontFamily::SystemMono})
        EXPECT_TRUE(DSFontRegistry::isAvailable(family)) << familyName(family).toStdString();
    EXPECT_EQ(DSFontRegistry::qtFamily(DSFontFamily::Archivo), "Archivo");
    EXPECT_EQ(DSFontRegistry::qtFamily(DSFontFamily::PlexMono), "IBM Plex Mono");
    EXPECT_EQ(DSFontRegistry::qtFamily(DSFontFamily::Syncopate), "Syncopate");
    EXPECT_TRUE(DSFontRegistry::qtFamily(DSFontFamily::Stencil).startsWith("Big Shoulders Stencil Display"));

    // The faces Qt actually draws with.
    EXPECT_EQ(QFontInfo(DSFontFactory::font(DSFontFamily::PlexMono, 12, 450)).family(), "IBM Plex Mono");
    EXPECT_EQ(DSFontRegistry::face("IBMPlexMono-Medium")->weight, 500);
    // QFontInfo reports the font Qt matched, while QFont::family() would only echo the request.
    // Asking for weight 300 from a family registered with a bold face must still give Syncopate
    // and not a substitute.
    EXPECT_EQ(QFontInfo(DSFontFactory::font(DSFontFamily::Syncopate, 12, 300)).family(), "Syncopate");
    EXPECT_EQ(QFontInfo(DSFontFactory::font(DSFontFamily::Archivo, 12, 600)).family(), "Archivo");
    EXPECT_TRUE(QFontInfo(DSFontFactory::font(DSFontFamily::Stencil, 12, 900)).family().startsWith("Big Shoulders"));
    const DSStyledFont label = DSFontFactory::styled(DSFont::label, StyleKey::Manual);
    EXPECT_EQ(QFontInfo(label.font).family(), "Archivo");
    EXPECT_TRUE(label.uppercase);
    EXPECT_FALSE(DSFontFactory::styled(DSFont::body, StyleKey::Ondrel).uppercase);

    // Coverage is asked per family: Syncopate lacks the Cyrillic letter and Stencil the Chinese
    // one, so such text needs another font.
    EXPECT_TRUE(DSFontRegistry::covers(DSFontFamily::Archivo, "A"));
    EXPECT_FALSE(DSFontRegistry::covers(DSFontFamily::Syncopate, QString::fromUtf8("ж")));
    EXPECT_FALSE(DSFontRegistry::covers(DSFontFamily::Stencil, QString::fromUtf8("\u4E2D")));
}

TEST(DSFontRegistry, PlexMonoFaceByWeight)
{
    struct Row {
        int weight;
        const char *face;
    };
    // The rows sit on the borders between faces: 449 still gives Regular, 450 and 550 give Medium,
    // and 551 gives SemiBold.
    for (const Row &r : {Row{449, "IBMPlexMono-Regular"}, Row{450, "IBMPlexMono-Medium"},
                         Row{550, "IBMPlexMono-Medium"}, Row{551, "IBMPlexMono-SemiBold"}}) {
        const QFont f = DSFontFactory::font(DSFontFamily::PlexMono, 12, r.weight);
        EXPECT_EQ(f.weight(), DSFontRegistry::face(QLatin1String(r.face))->weight) << r.weight;
    }
    // At these points the weight goes to the nearest hundred, with halves going up: 149 gives 100
    // (Thin), 150 gives 200 (ExtraLight) and 850 gives 900 (Black).
    EXPECT_EQ(DSFontFactory::qtWeight(149), QFont::Thin);
    EXPECT_EQ(DSFontFactory::qtWeight(150), QFont::ExtraLight);
    EXPECT_EQ(DSFontFactory::qtWeight(850), QFont::Black);
    EXPECT_EQ(DSFontFactory::qtWeight(449), QFont::Normal);
}

TEST(DSFontRegistry, RegistersTtfInAnyCaseSortedAndSkipsTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file names are chosen for the order: capital B sorts before small a by character code,
    // so Syncopate comes first although a case-blind sort would put it second. The file c.otf
    // holds a valid font and is left out for its extension alone.
    ASSERT_TRUE(QFile::copy(builtFonts + "/Syncopate_700Bold.ttf", dir.filePath("B.TTF")));
    ASSERT_TRUE(QFile::copy(builtFonts + "/IBMPlexMono_400Regular.ttf", dir.filePath("a.ttf")));
    ASSERT_TRUE(QFile::copy(builtFonts + "/Archivo_400Regular.ttf", dir.filePath("c.otf")));
    QFile broken(dir.filePath("d.ttf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    broken.close();

    auto sink = std::make_shared<ferrick::platform::CaptureLogSink>();
    auto previous = ferrick::platform::Logger::setSink(sink);
    const auto reg = DSFontRegistry::registerFonts(dir.path());
    // Restored before the checks, because a failing ASSERT leaves the test at once and would keep
    // the capturing sink in place for later tests.
    ferrick::platform::Logger::setSink(previous);
    EXPECT_EQ(reg.postScriptNames, (QStringList{"Syncopate-Bold", "IBMPlexMono-Regular"}));
    ASSERT_EQ(sink->records().size(), 1);
    EXPECT_TRUE(sink->records().front().message.startsWith("fonts: d.ttf did not register"));
}

// A missing design folder never ends the program: it logs and registers nothing.
TEST(DSFontRegistry, MissingFolderLogsAndFallsBack)
{
    auto sink = std::make_shared<ferrick::platform::CaptureLogSink>();
    auto previous = ferrick::platform::Logger::setSink(sink);
    const auto reg = DSFontRegistry::registerFonts(std::nullopt);
    const auto bundle = FerrickDesign::findResourceBundle("/nonexistent/Ondrel.app", "/nonexistent/build/bundle");
    ferrick::platform::Logger::setSink(previous);
    EXPECT_TRUE(reg.postScriptNames.isEmpty());
    EXPECT_FALSE(bundle);
    ASSERT_EQ(sink->records().size(), 2);
    EXPECT_EQ(sink->records()[0].message,
              "fonts: the bundled Fonts directory was not found; styles draw in the system font");
    // The message names both places tried: the bundle name is appended to the first path, while
    // the second is used as given.
    EXPECT_EQ(sink->records()[1].message,
              "could not load resource bundle: from /nonexistent/Ondrel.app/Ferrick_FerrickDesign.bundle or "
              "/nonexistent/build/bundle");
    EXPECT_FALSE(DSFontRegistry::fontsDirectory("/nonexistent/Ondrel.app", std::nullopt));
}

TEST(DSAcknowledgements, NoticesFromTheBuiltFolder)
{
    const auto notices = DSAcknowledgements::fontNotices(builtFonts);
    ASSERT_EQ(notices.size(), 4u);
    const std::pair<const char *, const char *> expected[] = {
        {"Archivo", "SIL Open Font License 1.1"},
        {"Big Shoulders Stencil Display", "SIL Open Font License 1.1"},
        {"IBM Plex Mono", "SIL Open Font License 1.1"},
        {"Syncopate", "Apache License 2.0"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(notices[i].name, expected[i].first);
        EXPECT_EQ(notices[i].licenseName, expected[i].second) << expected[i].first;
        ASSERT_TRUE(notices[i].text);
        // More than 1000 characters shows that the body of the license was loaded, not just its
        // title.
        EXPECT_GT(notices[i].text->size(), 1000);
    }
    for (const auto &n : DSAcknowledgements::fontNotices(std::nullopt)) {
        EXPECT_EQ(n.licenseName, "License file not found");
        EXPECT_FALSE(n.text);
    }
}

TEST(DSAcknowledgements, LicenseName)
{
    // Matching ignores case and accepts a line break before Version, but a comma between the name
    // and Version gives the fallback. The number is taken from the text while the name gets fixed
    // capitals, so SIL OPEN FONT LICENSE Version 2 yields SIL Open Font License 2.
    const std::pair<const char *, const char *> rows[] = {
        {"sil open font license\n    Version 1.1", "SIL Open Font License 1.1"},
        {"Apache License, Version 2.0", "License text"},
        {"Apache License\n  Version 2.0", "Apache License 2.0"},
        {"licensed under the SIL Open Font License, Version 1.1.", "License text"},
        {"MIT License", "License text"},
        {"SIL OPEN FONT LICENSE Version 2", "SIL Open Font License 2"},
    };
    for (const auto &[text, name] : rows)
        EXPECT_EQ(DSAcknowledgements::licenseName(QString::fromUtf8(text)), name) << text;
}
