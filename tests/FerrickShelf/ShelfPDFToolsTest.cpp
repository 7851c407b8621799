/*
 * Runs the PDF tools on real files and reads the results back with qpdf. Builders at the top make
 * the sources: makePDF() from a DocSpec, makeImagePDF() with an image inside nested forms, and raw
 * PDF text for streams that inflate to far more than they store. Most tests then call one
 * operation, compare the error sentence through errorOf(), and list the folder, hidden entries
 * included, to show that neither output nor staging is left where it should not be. The last tests
 * cover the staging record, a journal that lets the next start remove folders a killed job left.
 */
#include "FerrickShelf/ShelfPDFTools.h"
#include "FerrickShelf/HeifDecoding.h"

#include "FerrickShelf/ShelfPDFModule.h"
#include "FerrickShelf/ShelfPDFStagingRecord.h"

#include "Platform/fake/MissingModules.h"
#include "ReadOnlyFolder.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

using namespace ferrick::shelf;

// The fixtures below name only the fields a case sets; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Handle = QPDFObjectHandle;

// Gives [0 0 width height], a PDF rectangle whose lower left corner is the origin.
Handle box(int width, int height)
{
    return Handle::newArray(std::vector<Handle>{Handle::newInteger(0), Handle::newInteger(0),
                                                Handle::newInteger(width), Handle::newInteger(height)});
}

/// One page of a generated PDF.
struct PageSpec {
    /// Content streams; none: no /Contents at all; one: a single stream; more: an array.
    std::vector<std::string> contents{"BT /F1 12 Tf 10 10 Td (page) Tj ET"};
    // When unset, the page gets no /Rotate key at all and takes whatever rotation it inherits.
    std::optional<int> rotate;
    bool annotation = false;
    /// A content stream marked as JPEG data, which a reader cannot decode as text.
    bool jpegContent = false;
};

// The defaults describe an unencrypted document with no pages, which is itself a case the tools
// must refuse.
struct DocSpec {
    std::vector<PageSpec> pages;
    std::string userPassword;
    /// Rotation on the page tree's root, inherited by the pages.
    std::optional<int> inheritedRotate;
    std::string title;
    bool outline = false;
    // Writes the file about as tightly as qpdf can, so that a later rewrite has nothing left to
    // gain.
    bool compact = false;
    // False stores content streams as plain bytes, which leaves plenty for a compression job to
    // save.
    bool compressStreams = true;
};

// Writes `pdf` with the storage options of `spec`; the pages and keys must already be in place.
// Callers use it to decide how much a later compression can win, or whether the file opens without
// a password.
void writeDoc(QPDF &pdf, const QString &path, const DocSpec &spec)
{
    // The writer keeps the file name's pointer until it has written.
    const QByteArray fileName = QFile::encodeName(path);
    QPDFWriter writer(pdf, fileName.constData());
    writer.setCompressStreams(spec.compressStreams);
    if (spec.compact) {
        // This level is a setting of the whole process, not of this writer, so it is set back to
        // zlib's default (-1) after the write. Otherwise later documents would come out at level 9
        // too.
        Pl_Flate::setCompressionLevel(9);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setDecodeLevel(qpdf_dl_generalized);
        writer.setRecompressFlate(true);
    }
    // The user password is the one needed to open the file, so setting it makes the source locked
    // for the tools.
    if (!spec.userPassword.empty())
        writer.setR6EncryptionParameters(spec.userPassword.c_str(), "owner", true, true, true, true, true, true,
                                         qpdf_r3p_full, true);
    writer.write();
    Pl_Flate::setCompressionLevel(-1);
}

/// Writes a PDF of 200×200 pages as `spec` describes; gives its path.
QString makePDF(const QString &path, const DocSpec &spec)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    for (const PageSpec &pageSpec : spec.pages) {
        Handle page = Handle::newDictionary();
        page.replaceKey("/Type", Handle::newName("/Page"));
        page.replaceKey("/MediaBox", box(200, 200));
        page.replaceKey("/Resources", Handle::newDictionary());
        if (pageSpec.jpegContent) {
            Handle stream = Handle::newStream(&pdf, std::string("\xff\xd8 not really a picture"));
            // Replacing the data is what sets the /Filter key, so the bytes count as already JPEG
            // encoded. This branch comes before the content strings, which are ignored for such a
            // page.
            stream.replaceStreamData("\xff\xd8 not really a picture", Handle::newName("/DCTDecode"), Handle::newNull());
            page.replaceKey("/Contents", stream);
        } else if (pageSpec.contents.size() == 1) {
            page.replaceKey("/Contents", Handle::newStream(&pdf, pageSpec.contents.front()));
        } else if (pageSpec.contents.size() > 1) {
            Handle array = Handle::newArray();
            for (const std::string &part : pageSpec.contents)
                array.appendItem(Handle::newStream(&pdf, part));
            page.replaceKey("/Contents", array);
        }
        if (pageSpec.rotate)
            page.replaceKey("/Rotate", Handle::newInteger(*pageSpec.rotate));
        if (pageSpec.annotation)
            page.replaceKey("/Annots", Handle::parse("[<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] "
                                                     "/Contents (note) >>]"));
        // `false` appends the page instead of putting it first, so the page order follows the
        // spec.
        pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    // /Rotate is an inheritable page attribute, so a value on the page tree's root applies to
    // every page that has none of its own.
    if (spec.inheritedRotate)
        pdf.getRoot().getKey("/Pages").replaceKey("/Rotate", Handle::newInteger(*spec.inheritedRotate));
    if (!spec.title.empty()) {
        Handle info = pdf.makeIndirectObject(Handle::newDictionary());
        info.replaceKey("/Title", Handle::newUnicodeString(spec.title));
        pdf.getTrailer().replaceKey("/Info", info);
    }
    if (spec.outline && !spec.pages.empty()) {
        Handle outlines = pdf.makeIndirectObject(Handle::newDictionary());
        Handle item = pdf.makeIndirectObject(Handle::newDictionary());
        item.replaceKey("/Title", Handle::newUnicodeString("Chapter"));
        item.replaceKey("/Parent", outlines);
        item.replaceKey("/Dest", Handle::newArray(std::vector<Handle>{pages.getAllPages().back().getObjectHandle(),
                                                                      Handle::newName("/Fit")}));
        outlines.replaceKey("/Type", Handle::newName("/Outlines"));
        outlines.replaceKey("/First", item);
        outlines.replaceKey("/Last", item);
        outlines.replaceKey("/Count", Handle::newInteger(1));
        pdf.getRoot().replaceKey("/Outlines", outlines);
    }
    writeDoc(pdf, path, spec);
    return path;
}

// Gives each page a text of its own, numbered from 1: marked(2, "a") shows "a1" and "a2". Tests
// can then tell where a page ended up after a split or a merge.
std::vector<PageSpec> marked(int count, const std::string &prefix)
{
    std::vector<PageSpec> pages;
    for (int i = 1; i <= count; ++i)
        pages.push_back({.contents = {"BT (" + prefix + std::to_string(i) + ") Tj ET"}});
    return pages;
}

// The page helpers refer to objects owned by the QPDF, so both are kept together. Handles taken
// from the pages are of use only while this value lives.
struct Opened {
    std::shared_ptr<QPDF> pdf = QPDF::create();
    std::vector<QPDFPageObjectHelper> pages;
};

Opened open(const QString &path)
{
    Opened opened;
    opened.pdf->processFile(QFile::encodeName(path).constData());
    opened.pages = QPDFPageDocumentHelper(*opened.pdf).getAllPages();
    return opened;
}

/// The decoded text of each page's content, in page order.
std::vector<std::string> pageTexts(const QString &path)
{
    Opened opened = open(path);
    std::vector<std::string> texts;
    for (QPDFPageObjectHelper &page : opened.pages) {
        // This expects /Contents to be a single stream, as marked() builds it. A page whose
        // content is an array of streams cannot be read this way.
        auto buffer = page.getObjectHandle().getKey("/Contents").getStreamData();
        texts.emplace_back(reinterpret_cast<const char *>(buffer->getBuffer()), buffer->getSize());
    }
    return texts;
}

// Only ShelfPDFError is turned into text. Any other exception passes through and fails the test,
// so an error from qpdf that escapes the tools does not go unnoticed.
std::string errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ShelfPDFError &error) {
        return error.message().toStdString();
    }
    return "(no error)";
}

class ShelfPDFToolsTest : public testing::Test
{
protected:
    QTemporaryDir dir;
    QString at(const QString &name) const { return dir.filePath(name); }
    /// Everything in the folder, hidden entries included.
    QStringList entries(const QString &folder = {}) const
    {
        // QDir::System is needed as well: on Unix it covers named pipes and broken links, which
        // would otherwise be missing from the list. An empty argument means the test's own folder.
        return QDir(folder.isEmpty() ? dir.path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Width and height are the stored pixels. The transformation is only noted in the file's
    // metadata, so a 400 × 300 JPEG marked as turned by 90 degrees should be shown as 300 × 400.
    QString makeImage(const QString &name, int width, int height, QImageIOHandler::Transformations transform = {},
                      bool alpha = false)
    {
        QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // The alpha of 120 makes every pixel half transparent, so the transparency has to survive
        // in the output.
        image.fill(alpha ? QColor(200, 40, 40, 120) : QColor(40, 120, 200));
        QImageWriter writer(at(name));
        writer.setTransformation(transform);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return at(name);
    }
};

// MARK: Names

struct KindRow {
    const char *name;
    const char *path;
    bool pdf;
    bool image;
};

class ShelfPDFFileKindTest : public testing::TestWithParam<KindRow>
{
};

// None of these paths exists, so the answer cannot come from the file's contents. Case is ignored,
// and a file simply called "pdf" has no extension.
TEST_P(ShelfPDFFileKindTest, TheExtensionAloneDecides)
{
    EXPECT_EQ(ShelfPDFFiles::isPDF(QString::fromUtf8(GetParam().path)), GetParam().pdf);
    EXPECT_EQ(ShelfPDFFiles::isImage(QString::fromUtf8(GetParam().path)), GetParam().image);
}

INSTANTIATE_TEST_SUITE_P(Names, ShelfPDFFileKindTest,
                         testing::Values(KindRow{"UpperPdf", "/x/SCAN.PDF", true, false},
                                         KindRow{"Jpeg", "/x/Photo.JPEG", false, true},
                                         KindRow{"Heic", "/x/a.heic", false, true},
                                         KindRow{"Webp", "/x/photo.webp", false, false},
                                         KindRow{"Text", "/x/notes.txt", false, false},
                                         KindRow{"NoExtension", "/x/pdf", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ShelfPDFActionsTest, RawValuesReadBackExactly)
{
    // Every action has to survive the trip to its raw string and back, so a new case without a
    // matching name is caught here.
    for (const ShelfPDFAction action : ShelfPDFActions::allCases())
        EXPECT_EQ(ShelfPDFActions::fromRaw(ShelfPDFActions::rawValue(action)), action);
    EXPECT_EQ(ShelfPDFActions::rawValue(ShelfPDFAction::CombineImages), QStringLiteral("combineImages"));
    // Raw values are matched with their case, and "Rotate" is not the stored spelling.
    EXPECT_EQ(ShelfPDFActions::fromRaw(QStringLiteral("Rotate")), std::nullopt);
    EXPECT_EQ(ShelfPDFActions::title(ShelfPDFAction::Split), QStringLiteral("Split into pages"));
}

TEST_F(ShelfPDFToolsTest, FreshNamesCountFromTwoForFilesAndFolders)
{
    EXPECT_EQ(ShelfPDFTools::freshURL(dir.path(), QStringLiteral("Report rotated"), QStringLiteral("pdf")),
              at(QStringLiteral("Report rotated.pdf")));
    // Opening the temporary QFile creates an empty file, which is closed again at the end of the
    // statement. With the plain name and number 2 taken, the next free one is 3.
    QFile(at(QStringLiteral("Report rotated.pdf"))).open(QIODevice::WriteOnly);
    QFile(at(QStringLiteral("Report rotated 2.pdf"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(ShelfPDFTools::freshURL(dir.path(), QStringLiteral("Report rotated"), QStringLiteral("pdf")),
              at(QStringLiteral("Report rotated 3.pdf")));
    QDir(dir.path()).mkdir(QStringLiteral("Report pages"));
    // An empty extension adds no dot, so a folder gets the bare name and the same counting.
    EXPECT_EQ(ShelfPDFTools::freshURL(dir.path(), QStringLiteral("Report pages"), QString()),
              at(QStringLiteral("Report pages 2")));
    // A dangling link takes its name too.
    QFile::link(at(QStringLiteral("gone")), at(QStringLiteral("Link.pdf")));
    // QFile::exists() follows links and reports a dangling one as absent. The name is still
    // occupied on disk, so the search has to look at the link itself.
    EXPECT_EQ(ShelfPDFTools::freshURL(dir.path(), QStringLiteral("Link"), QStringLiteral("pdf")),
              at(QStringLiteral("Link 2.pdf")));
}

// MARK: Reading sources

struct SourceRow {
    // Describes one source document and the exact sentence rotate() must fail with.
    const char *name;
    DocSpec spec;
    /// Empty: the source is accepted.
    std::string error;
};

class ShelfPDFSourceTest : public testing::TestWithParam<SourceRow>
{
};

TEST_P(ShelfPDFSourceTest, OnlyReadableUnlockedPagesWithContentAreTaken)
{
    QTemporaryDir dir;
    const QString source = makePDF(dir.filePath(QStringLiteral("In.pdf")), GetParam().spec);
    // Rotation stands in for the shared source check, because it accepts whatever passes that
    // check.
    const std::string error = errorOf([&] { ShelfPDFTools::rotate(source, dir.filePath(QStringLiteral("Out.pdf"))); });
    EXPECT_EQ(error, GetParam().error.empty() ? "(no error)" : GetParam().error);
    // The output must exist exactly when no error is expected. The count below then allows source
    // and output, or the source alone.
    EXPECT_EQ(QFile::exists(dir.filePath(QStringLiteral("Out.pdf"))), GetParam().error.empty());
    // Nothing staged is left behind either way.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
              GetParam().error.empty() ? 2 : 1);
}

// One page with something on it is enough. "q" and "Q" only save and restore state, so pages made
// of these and white space count as blank, even when split over several streams. "qQ" without a
// space is a single unknown token and counts as content. An annotation does too, and so does a
// stream that cannot be decoded as text.
INSTANTIATE_TEST_SUITE_P(
    Sources, ShelfPDFSourceTest,
    testing::Values(
        SourceRow{"Text", {.pages = {PageSpec{}}}, ""},
        SourceRow{"Locked", {.pages = {PageSpec{}}, .userPassword = "secret"},
                  "In.pdf is locked. Open it with its password and save an unlocked copy first."},
        SourceRow{"NoPages", {}, "In.pdf has no PDF pages."},
        SourceRow{"OnlySaveRestore", {.pages = {{.contents = {"q\n\tQ\r\n q Q\f"}}, {.contents = {"qQ"}}}}, ""},
        SourceRow{"SaveRestoreEverywhere", {.pages = {{.contents = {"q\n\tQ\r\n q Q\f"}}, {.contents = {"q", "Q q"}}}},
                  "In.pdf has no PDF page content."},
        SourceRow{"BlankWithNote", {.pages = {{.contents = {"q Q"}}, {.contents = {"q Q"}, .annotation = true}}}, ""},
        SourceRow{"JpegContent", {.pages = {{.contents = {}, .jpegContent = true}}}, ""},
        SourceRow{"NoContents", {.pages = {{.contents = {}}}}, "In.pdf has no PDF page content."},
        SourceRow{"EmptyContentArray", {.pages = {{.contents = {}}, {.contents = {"", ""}}}}, "In.pdf has no PDF page content."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShelfPDFToolsTest, ADamagedOrMissingSourceIsNamed)
{
    // The name ends in .pdf, so only reading the file can show that it is no document.
    QFile text(at(QStringLiteral("Notes.pdf")));
    text.open(QIODevice::WriteOnly);
    text.write("just some words, not a document\n");
    text.close();
    EXPECT_EQ(errorOf([&] { ShelfPDFTools::rotate(at(QStringLiteral("Notes.pdf")), at(QStringLiteral("Out.pdf"))); }),
              "Could not read PDF pages from Notes.pdf. The file may be damaged.");
    // A missing file gives the same sentence as a damaged one.
    EXPECT_EQ(errorOf([&] { ShelfPDFTools::rotate(at(QStringLiteral("Gone.pdf")), at(QStringLiteral("Out.pdf"))); }),
              "Could not read PDF pages from Gone.pdf. The file may be damaged.");
}

// MARK: Page operations

TEST_F(ShelfPDFToolsTest, RotateTurnsEveryPageAQuarterClockwiseAndLeavesTheSource)
{
    // Each page starts differently: unset, 90, 270 and -90. Adding 90 and wrapping at 360 gives
    // 90, 180, 0 and 0, which covers both the wrap and a negative start.
    DocSpec spec{.pages = {PageSpec{}, PageSpec{}, PageSpec{}, PageSpec{}}};
    spec.pages[1].rotate = 90;
    spec.pages[2].rotate = 270;
    spec.pages[3].rotate = -90;
    spec.title = "Quarterly";
    const QString source = makePDF(at(QStringLiteral("Report.pdf")), spec);
    const QByteArray before = [&] {
        QFile file(source);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    ShelfPDFTools::rotate(source, at(QStringLiteral("Report rotated.pdf")));

    Opened out = open(at(QStringLiteral("Report rotated.pdf")));
    std::vector<long long> rotations;
    for (QPDFPageObjectHelper &page : out.pages)
        rotations.push_back(page.getObjectHandle().getKey("/Rotate").getIntValue());
    EXPECT_EQ(rotations, (std::vector<long long>{90, 180, 0, 0}));
    // The document information has to survive the rewrite along with the pages.
    EXPECT_EQ(out.pdf->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Quarterly");
    QFile file(source);
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), before);
    // Only the source and the output remain, so the staging folder has been removed.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Report rotated.pdf"), QStringLiteral("Report.pdf")}));
}

TEST_F(ShelfPDFToolsTest, RotateStartsFromTheRotationAPageInherits)
{
    DocSpec spec{.pages = {PageSpec{}}, .inheritedRotate = 90};
    const QString source = makePDF(at(QStringLiteral("Tree.pdf")), spec);
    ShelfPDFTools::rotate(source, at(QStringLiteral("Out.pdf")));
    Opened out = open(at(QStringLiteral("Out.pdf")));
    // getAttribute() also looks up the page tree, so the test does not care where the result is
    // stored. What counts is that it starts from the inherited 90 and not from 0.
    EXPECT_EQ(out.pages.front().getAttribute("/Rotate", false).getIntValue(), 180);
}

TEST_F(ShelfPDFToolsTest, AnOccupiedDestinationIsRefusedBeforeAnythingIsStaged)
{
    const QString source = makePDF(at(QStringLiteral("Report.pdf")), {.pages = {PageSpec{}}});
    QFile taken(at(QStringLiteral("Taken.pdf")));
    taken.open(QIODevice::WriteOnly);
    taken.write("mine");
    taken.close();
    // The existing file must keep its bytes. The folder listing that follows shows that the
    // refusal came without any staging left behind.
    EXPECT_EQ(errorOf([&] { ShelfPDFTools::rotate(source, at(QStringLiteral("Taken.pdf"))); }),
              "Could not write Taken.pdf: a file or folder already exists there.");
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Report.pdf"), QStringLiteral("Taken.pdf")}));
    taken.open(QIODevice::ReadOnly);
    EXPECT_EQ(taken.readAll(), QByteArray("mine"));
}

TEST_F(ShelfPDFToolsTest, AReadOnlyFolderGivesTheSystemsReason)
{
    const QString source = makePDF(at(QStringLiteral("Report.pdf")), {.pages = {PageSpec{}}});
    QDir(dir.path()).mkdir(QStringLiteral("locked"));
    ONDREL_READ_ONLY_FOLDER(locked, at(QStringLiteral("locked")));
    // The expected reason is taken from the `locked` helper, so the system's wording is not fixed
    // in this test.
    EXPECT_EQ(errorOf([&] { ShelfPDFTools::rotate(source, at(QStringLiteral("locked/Out.pdf"))); }),
              ("Could not write Out.pdf: " + locked.refusal()).toStdString());
}

TEST_F(ShelfPDFToolsTest, SplitGivesOneNamedFilePerPageInANewFolder)
{
    const QString source = makePDF(at(QStringLiteral("Report.pdf")), {.pages = marked(3, "page ")});
    const QString folder = at(QStringLiteral("Report pages"));
    const QStringList files = ShelfPDFTools::split(source, folder);
    // The names come from the source's base name and the page number, and the list is in page
    // order.
    EXPECT_EQ(files, (QStringList{folder + QStringLiteral("/Report - 1.pdf"), folder + QStringLiteral("/Report - 2.pdf"),
                                  folder + QStringLiteral("/Report - 3.pdf")}));
    EXPECT_EQ(entries(folder).size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pageTexts(files[i]), std::vector<std::string>{"BT (page " + std::to_string(i + 1) + ") Tj ET"});
    // The listing shows that the staging folder is gone and that the pages folder sits beside the
    // source.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Report pages"), QStringLiteral("Report.pdf")}));
}

TEST_F(ShelfPDFToolsTest, MergeKeepsSourceOrderAndStopsAtALockedSource)
{
    const QString first = makePDF(at(QStringLiteral("A.pdf")), {.pages = marked(2, "a")});
    const QString second = makePDF(at(QStringLiteral("B.pdf")), {.pages = marked(3, "b")});
    // B is passed first on purpose: the result must follow the argument order and not the names.
    ShelfPDFTools::merge({second, first}, at(QStringLiteral("AB.pdf")));
    EXPECT_EQ(pageTexts(at(QStringLiteral("AB.pdf"))),
              (std::vector<std::string>{"BT (b1) Tj ET", "BT (b2) Tj ET", "BT (b3) Tj ET", "BT (a1) Tj ET",
                                        "BT (a2) Tj ET"}));

    DocSpec locked{.pages = marked(1, "x"), .userPassword = "pw"};
    const QString third = makePDF(at(QStringLiteral("Locked.pdf")), locked);
    // The first source is readable and the second is locked. The whole merge fails, so no partial
    // output with only the first file's pages may appear.
    EXPECT_EQ(errorOf([&] { ShelfPDFTools::merge({first, third}, at(QStringLiteral("Out.pdf"))); }),
              "Locked.pdf is locked. Open it with its password and save an unlocked copy first.");
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("Out.pdf"))));
    EXPECT_EQ(errorOf([&] { ShelfPDFTools::merge({}, at(QStringLiteral("Out.pdf"))); }),
              "Choose at least one PDF to merge.");
}

TEST_F(ShelfPDFToolsTest, CombineMakesUprightPagesAtEachImagesPixelSize)
{
    // The pixels are stored as 400 × 300 with a note to turn them by 90 degrees, so the upright
    // page is 300 wide and 400 high.
    const QString turned = makeImage(QStringLiteral("Photo.jpg"), 400, 300, QImageIOHandler::TransformationRotate90);
    const QString clear = makeImage(QStringLiteral("Clear.png"), 20, 10, {}, true);
    ShelfPDFTools::combineImages({turned, clear}, at(QStringLiteral("Photo combined.pdf")));

    Opened out = open(at(QStringLiteral("Photo combined.pdf")));
    ASSERT_EQ(out.pages.size(), 2u);
    // Entries 2 and 3 of the box are the page's width and height, at one unit per pixel.
    EXPECT_EQ(out.pages[0].getMediaBox().getArrayAsVector().at(2).getIntValue(), 300);
    EXPECT_EQ(out.pages[0].getMediaBox().getArrayAsVector().at(3).getIntValue(), 400);
    Handle photo = out.pages[0].getImages().begin()->second;
    // The image itself is stored upright too; the turn is not left to the page's rotation.
    EXPECT_EQ(photo.getDict().getKey("/Width").getIntValue(), 300);
    // Stored losslessly.
    EXPECT_FALSE(photo.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    Handle withAlpha = out.pages[1].getImages().begin()->second;
    EXPECT_EQ(withAlpha.getDict().getKey("/Width").getIntValue(), 20);
    // PDF images carry no alpha channel of their own, so the transparency has to sit in a separate
    // soft mask.
    EXPECT_TRUE(withAlpha.getDict().getKey("/SMask").isStream());
}

TEST_F(ShelfPDFToolsTest, ALargePhotoCombinesAndOneOverTheBoundIsRefusedSayingSo)
{
    // 48 megapixels: more than Qt's readers take by default, well within the job's bound.
    const int limitBefore = QImageReader::allocationLimit();
    // 8000 × 6000 pixels at four bytes each are 192 million bytes, more than Qt 6 readers allow by
    // default.
    const QString photo = makeImage(QStringLiteral("Large.jpg"), 8000, 6000);
    const QString small = makeImage(QStringLiteral("Small.png"), 20, 10);
    ShelfPDFTools::combineImages({photo, small}, at(QStringLiteral("Large combined.pdf")));
    {
        Opened out = open(at(QStringLiteral("Large combined.pdf")));
        ASSERT_EQ(out.pages.size(), 2u);
        Handle picture = out.pages[0].getImages().begin()->second;
        EXPECT_EQ(picture.getDict().getKey("/Width").getIntValue(), 8000);
        EXPECT_EQ(picture.getDict().getKey("/Height").getIntValue(), 6000);
        EXPECT_EQ(out.pages[1].getMediaBox().getArrayAsVector().at(2).getIntValue(), 20);
    }
    // The limit belongs to the whole process, so a job that raises it must put it back, or image
    // loading everywhere else would change.
    EXPECT_EQ(QImageReader::allocationLimit(), limitBefore) << "the readers' own limit is back after the job";
    QFile::remove(photo);

    // A small JPEG whose frame header says 20000 × 20000: refused from its header, before any decoding.
    const QString claimed = makeImage(QStringLiteral("Huge.jpg"), 16, 16);
    QFile file(claimed);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // FF C0 starts the baseline frame header. After the marker come two length bytes and one
    // precision byte, which puts the height at offset 5 and the width at offset 7.
    const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(frame, 0);
    for (const int offset : {5, 7}) { // height, then width, big-endian
        // 20000 is 0x4E20, so the two bytes written are 0x4E and 0x20. The picture data still
        // holds 16 × 16 pixels; only the claimed size changes.
        bytes[frame + offset] = char(20000 >> 8);
        bytes[frame + offset + 1] = char(20000 & 0xff);
    }
    // Reading left the position at the end. The patched bytes have the same length, so writing
    // from the start replaces the whole file.
    file.seek(0);
    file.write(bytes);
    file.close();
    // The claimed 400 megapixels exceed the bound of 67. The small image before it is fine, yet no
    // output may be written.
    EXPECT_EQ(errorOf([&] { ShelfPDFTools::combineImages({small, claimed}, at(QStringLiteral("Huge.pdf"))); }),
              "Huge.jpg is too large to combine: 20000 × 20000 pixels is more than the 67 megapixels a picture "
              "may have.");
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("Huge.pdf"))));
}

TEST_F(ShelfPDFToolsTest, HeicAndTiffPhotosCombineIntoPagesOfTheirSize)
{
    // The HEIC photo is encoded here from a PNG by libheif's own encoder.
    const QString encoder = QStandardPaths::findExecutable(QStringLiteral("heif-enc"));
    // A developer's machine without the encoder skips this test. In CI that would hide the loss of
    // HEIC coverage, so there it counts as a failure.
    if (encoder.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "heif-enc (libheif-examples) is missing";
        GTEST_SKIP() << "heif-enc (libheif-examples) is not installed";
    }
    const QString png = makeImage(QStringLiteral("source.png"), 64, 48);
    QProcess encode;
    encode.start(encoder, {QStringLiteral("-o"), at(QStringLiteral("Photo.heic")), png});
    ASSERT_TRUE(encode.waitForFinished(60'000) && encode.exitCode() == 0) << encode.readAllStandardError().toStdString();
    const QString tiff = makeImage(QStringLiteral("Scan.tiff"), 30, 50);

    for (const QString &source : {at(QStringLiteral("Photo.heic")), tiff}) {
        // Each source gets an output name of its own, "Photo combined.pdf" and "Scan
        // combined.pdf", because an occupied destination is refused.
        const QString output = at(QFileInfo(source).completeBaseName() + QStringLiteral(" combined.pdf"));
        ShelfPDFTools::combineImages({source}, output);
        Opened out = open(output);
        ASSERT_EQ(out.pages.size(), 1u) << source.toStdString();
        const QSize expected = source == tiff ? QSize(30, 50) : QSize(64, 48);
        EXPECT_EQ(out.pages[0].getMediaBox().getArrayAsVector().at(2).getIntValue(), expected.width());
        EXPECT_EQ(out.pages[0].getMediaBox().getArrayAsVector().at(3).getIntValue(), expected.height());
        Handle picture = out.pages[0].getImages().begin()->second;
        EXPECT_EQ(picture.getDict().getKey("/Width").getIntValue(), expected.width());
    }

    // A file that only begins like a HEIC photo is named as unreadable.
    QFile photo(at(QStringLiteral("Photo.heic")));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    QFile broken(at(QStringLiteral("Broken.heic")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Forty bytes keep the start that marks the file as HEIC and drop the picture that should
    // follow.
    broken.write(photo.read(40));
    broken.close();
    EXPECT_EQ(errorOf([&] { ShelfPDFTools::combineImages({broken.fileName()}, at(QStringLiteral("Broken.pdf"))); }),
              "Could not read Broken.heic as an image.");
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("Broken.pdf"))));

    // A photo whose header says 10000 × 10000 is refused as too large, from
    // its header, as every other format is (not named as unreadable).
    ASSERT_TRUE(photo.seek(0));
    // The earlier read of 40 bytes moved the position, so it was set back to the start before
    // reading the whole photo.
    QByteArray bytes = photo.readAll();
    // Every image extent box (the encoder may write more than one).
    int extents = 0;
    // `extent` points at the box's type. Four bytes of type and four of version and flags come
    // before the width, hence offsets 8 and 12. The search goes on after each match and ends when
    // indexOf() gives -1.
    for (qsizetype extent = bytes.indexOf("ispe"); extent > 0; extent = bytes.indexOf("ispe", extent + 4), ++extents) {
        for (const int offset : {8, 12}) { // width, then height, big-endian, after version and flags
            const quint32 side = 10000;
            // Writes `side` as four bytes, highest first: 10000 is 0x00002710, so they are 00, 00,
            // 27 and 10.
            for (int i = 0; i < 4; ++i)
                bytes[extent + offset + i] = char((side >> (24 - 8 * i)) & 0xff);
        }
    }
    // Without this check a file with no such box would go through unpatched and the size test
    // would mean nothing.
    ASSERT_GT(extents, 0);
    QFile huge(at(QStringLiteral("Huge.heic")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(bytes);
    huge.close();
    // 100 megapixels are over the bound of 67, and the sentence matches the one for JPEG, so the
    // size is judged before decoding.
    EXPECT_EQ(errorOf([&] { ShelfPDFTools::combineImages({huge.fileName()}, at(QStringLiteral("Huge.pdf"))); }),
              "Huge.heic is too large to combine: 10000 × 10000 pixels is more than the 67 megapixels a picture "
              "may have.");
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("Huge.pdf"))));
}

TEST_F(ShelfPDFToolsTest, AnUnreadableImageIsNamedAndNothingIsWritten)
{
    const QString good = makeImage(QStringLiteral("Good.png"), 10, 10);
    QFile bad(at(QStringLiteral("Bad.png")));
    bad.open(QIODevice::WriteOnly);
    // The bytes begin like a PNG signature but do not complete it, so the extension is right and
    // the picture is not there.
    bad.write("\x89PNG but then nothing");
    bad.close();
    EXPECT_EQ(errorOf([&] { ShelfPDFTools::combineImages({good, bad.fileName()}, at(QStringLiteral("Out.pdf"))); }),
              "Could not read Bad.png as an image.");
    // The good image came first and had been accepted, yet neither an output nor a staging folder
    // is left.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Bad.png"), QStringLiteral("Good.png")}));
    EXPECT_EQ(errorOf([&] { ShelfPDFTools::combineImages({}, at(QStringLiteral("Out.pdf"))); }),
              "Choose at least one image to combine.");
}

TEST_F(ShelfPDFToolsTest, WithoutHeifSupportAHeicPhotoNamesTheMissingSupportAndNothingIsWritten)
{
    // Only the files' first box is read: without the module nothing decodes them.
    const auto write = [&](const QString &name, const QByteArray &brand) {
        QFile file(at(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The box is 0x18 = 24 bytes long: size, "ftyp", main brand, a zero version, and the
        // brands "mif1" and `brand`, four bytes each. The first literal is split because "\x18f"
        // would be read as one longer hex escape, and its length is given because it contains zero
        // bytes.
        file.write(QByteArray("\0\0\0\x18" "ftyp", 8) + brand + QByteArray(4, '\0') + "mif1" + brand
                   + QByteArray(64, '\x5a'));
        return file.fileName();
    };
    const QString photo = write(QStringLiteral("Photo.heic"), "heic");
    // This file differs from the photo only in its brand; the extension and the "mif1" entry are
    // the same. The main brand therefore decides which of the two errors appears.
    const QString clip = write(QStringLiteral("Clip.heic"), "mp42");
    const QString scan = makeImage(QStringLiteral("Scan.png"), 10, 10);
    // The module has to be made unavailable before the calls below, since they decide by its
    // presence.
    const ferrick::platform::MissingModules missing({QString::fromLatin1(HeifDecoding::moduleFileName)});

    EXPECT_EQ(errorOf([&] { ShelfPDFTools::combineImages({scan, photo}, at(QStringLiteral("Out.pdf"))); }),
              "Could not read Photo.heic: HEIC and other HEIF pictures need HEIF support, and its module "
              "ondrel-heif.so is missing from this installation.");
    // A file of another kind in the same box is no HEIF picture: it is just unreadable.
    EXPECT_EQ(errorOf([&] { ShelfPDFTools::combineImages({clip}, at(QStringLiteral("Out.pdf"))); }),
              "Could not read Clip.heic as an image.");
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Clip.heic"), QStringLiteral("Photo.heic"),
                                      QStringLiteral("Scan.png")}));
}

TEST_F(ShelfPDFToolsTest, AJobWithoutSourcesFailsForEveryAction)
{
    // Merge and combine called directly have their own sentences for an empty list. Through
    // perform() the shared check comes first, so every action gives the same one.
    for (const ShelfPDFAction action : ShelfPDFActions::allCases())
        EXPECT_EQ(errorOf([&] { ShelfPDFTools::perform({action, {}, at(QStringLiteral("Out.pdf"))}); }),
                  "No input files were selected.")
            << ShelfPDFActions::rawValue(action).toStdString();
}

TEST_F(ShelfPDFToolsTest, WithoutItsModuleAJobFailsNamingTheModuleAndWritesNothing)
{
    const QString source = makePDF(at(QStringLiteral("Report.pdf")), DocSpec{.pages = {PageSpec{}}});
    ShelfPDFModule::Call call;
    call.job = {ShelfPDFAction::Rotate, {source}, at(QStringLiteral("Report rotated.pdf"))};
    // The call goes straight to the module loader with a file name that does not exist. A string
    // in the outcome means failure, and its text is what the user would see.
    const ShelfPDFModule::Outcome outcome = ShelfPDFModule::run(QStringLiteral("ondrel-missing.so"), call);
    ASSERT_TRUE(std::holds_alternative<QString>(outcome));
    EXPECT_EQ(std::get<QString>(outcome),
              QStringLiteral("The PDF tools are not available: their module ondrel-missing.so is missing from this "
                             "installation."));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Report.pdf")});
}

// MARK: Compression

/// A page that shows a noisy JPEG through two nested forms.
QString makeImagePDF(const QString &path, bool selfReferencingFormOnly = false)
{
    // The page draws /Fm1, the outer form, whose /Fm0 is the inner form, whose own /Fm0 is the
    // image. The same name means something else at each level, because every form looks it up in
    // its own resources. A search that used only the page's resources would miss the image.
    QPDF pdf;
    pdf.emptyPDF();
    Handle resources = Handle::newDictionary();
    // The matrix scales the forms' 1 × 1 box to 200 × 200, so the image covers the whole page.
    std::string drawing = "q 200 0 0 200 0 0 cm /Fm1 Do Q";
    Handle form = Handle::newStream(&pdf, std::string("/Fm0 Do"));
    form.getDict().replaceKey("/Type", Handle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", Handle::newName("/Form"));
    form.getDict().replaceKey("/BBox", box(1, 1));
    Handle formResources = Handle::newDictionary();
    Handle formObjects = Handle::newDictionary();
    // The inner form's /Fm0 is the form itself in this case, so there is no image and a walk
    // through the forms would go round without end.
    if (selfReferencingFormOnly) {
        formObjects.replaceKey("/Fm0", form);
    } else {
        // Random red and green values make the JPEG large for its size, so scaling it down and
        // encoding it again has much to save.
        QImage noise(600, 600, QImage::Format_RGB888);
        auto *random = QRandomGenerator::global();
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb(int(random->bounded(256)), int(random->bounded(256)), x % 256));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "JPEG", 95);
        Handle image = Handle::newStream(&pdf, jpeg.toStdString());
        // The bytes are already a JPEG, so they are stored as they are, with /DCTDecode naming the
        // encoding.
        image.replaceStreamData(jpeg.toStdString(), Handle::newName("/DCTDecode"), Handle::newNull());
        Handle dict = image.getDict();
        dict.replaceKey("/Type", Handle::newName("/XObject"));
        dict.replaceKey("/Subtype", Handle::newName("/Image"));
        dict.replaceKey("/Width", Handle::newInteger(600));
        dict.replaceKey("/Height", Handle::newInteger(600));
        dict.replaceKey("/ColorSpace", Handle::newName("/DeviceRGB"));
        dict.replaceKey("/BitsPerComponent", Handle::newInteger(8));
        formObjects.replaceKey("/Fm0", image);
    }
    formResources.replaceKey("/XObject", formObjects);
    form.getDict().replaceKey("/Resources", formResources);
    Handle outer = Handle::newStream(&pdf, std::string("/Fm0 Do"));
    outer.getDict().replaceKey("/Type", Handle::newName("/XObject"));
    outer.getDict().replaceKey("/Subtype", Handle::newName("/Form"));
    outer.getDict().replaceKey("/BBox", box(1, 1));
    Handle outerResources = Handle::newDictionary();
    Handle outerObjects = Handle::newDictionary();
    outerObjects.replaceKey("/Fm0", form);
    outerResources.replaceKey("/XObject", outerObjects);
    outer.getDict().replaceKey("/Resources", outerResources);
    Handle pageObjects = Handle::newDictionary();
    pageObjects.replaceKey("/Fm1", outer);
    resources.replaceKey("/XObject", pageObjects);

    Handle page = Handle::newDictionary();
    page.replaceKey("/Type", Handle::newName("/Page"));
    page.replaceKey("/MediaBox", box(200, 200));
    page.replaceKey("/Contents", Handle::newStream(&pdf, drawing));
    // The rotation and the link are there so that a test can see them survive compression.
    page.replaceKey("/Rotate", Handle::newInteger(90));
    page.replaceKey("/Annots", Handle::parse("[<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] "
                                             "/A << /S /URI /URI (https://example.org) >> >>]"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    // Resources sit on the page tree, inherited by the page.
    pdf.getRoot().getKey("/Pages").replaceKey("/Resources", resources);
    Handle info = pdf.makeIndirectObject(Handle::newDictionary());
    info.replaceKey("/Title", Handle::newUnicodeString("Scan"));
    pdf.getTrailer().replaceKey("/Info", info);
    // Everything except the image is already tight, so any real saving has to come from the image.
    writeDoc(pdf, path, {.compact = true});
    return path;
}

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

TEST_F(ShelfPDFToolsTest, ARewriteThatShrinksIsWrittenWithBothSizes)
{
    // 20000 spaces stored without compression shrink to almost nothing, so a plain rewrite of the
    // streams is enough here.
    DocSpec loose{.pages = {{.contents = {std::string(20000, ' ') + "BT (wide) Tj ET"}}}, .compressStreams = false};
    const QString source = makePDF(at(QStringLiteral("Loose.pdf")), loose);
    const ShelfPDFCompressOutcome outcome = ShelfPDFTools::compress(source, at(QStringLiteral("Out.pdf")));
    ASSERT_TRUE(std::holds_alternative<ShelfPDFWritten>(outcome));
    EXPECT_EQ(std::get<ShelfPDFWritten>(outcome).before, sizeOf(source));
    EXPECT_EQ(std::get<ShelfPDFWritten>(outcome).after, sizeOf(at(QStringLiteral("Out.pdf"))));
    EXPECT_LT(std::get<ShelfPDFWritten>(outcome).after, std::get<ShelfPDFWritten>(outcome).before);
    // The leading spaces are still there after the rewrite: the content is stored more tightly but
    // not edited.
    EXPECT_EQ(pageTexts(at(QStringLiteral("Out.pdf"))).front().substr(20000), "BT (wide) Tj ET");
}

TEST_F(ShelfPDFToolsTest, ACompactTextOnlyFileIsAlreadySmall)
{
    DocSpec compact{.pages = {PageSpec{}}, .compact = true};
    const QString source = makePDF(at(QStringLiteral("Small.pdf")), compact);
    const ShelfPDFResult result =
        ShelfPDFTools::perform({ShelfPDFAction::Compress, {source}, at(QStringLiteral("Out.pdf"))});
    // A rewrite that would not be smaller gives this outcome instead of a file. The empty list and
    // the folder listing show that the attempt was discarded.
    EXPECT_EQ(result.compressOutcome, ShelfPDFCompressOutcome(ShelfPDFAlreadySmall{}));
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Small.pdf")});
}

TEST_F(ShelfPDFToolsTest, ImagesFoundThroughNestedFormsAreShrunkKeepingRotationNotesAndInfo)
{
    const QString source = makeImagePDF(at(QStringLiteral("Scan.pdf")));
    const ShelfPDFCompressOutcome outcome = ShelfPDFTools::compress(source, at(QStringLiteral("Out.pdf")));
    ASSERT_TRUE(std::holds_alternative<ShelfPDFWritten>(outcome));
    // The output has to be less than half the source's size.
    EXPECT_LT(std::get<ShelfPDFWritten>(outcome).after * 2, std::get<ShelfPDFWritten>(outcome).before);

    Opened out = open(at(QStringLiteral("Out.pdf")));
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(out.pages[0].getAttribute("/Rotate", false).getIntValue(), 90);
    EXPECT_EQ(out.pages[0].getObjectHandle().getKey("/Annots").getArrayNItems(), 1);
    EXPECT_EQ(out.pdf->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Scan");
    int images = 0;
    // Goes through all objects instead of the page's resources, so an image is found however deep
    // it sits. A count of one also shows that the original was not kept beside the smaller copy.
    for (Handle object : out.pdf->getAllObjects())
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
            ++images;
            // The source image is 600 pixels wide, so it was reduced to half.
            EXPECT_EQ(object.getDict().getKey("/Width").getIntValue(), 300);
        }
    EXPECT_EQ(images, 1);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Out.pdf"), QStringLiteral("Scan.pdf")}));
}

TEST_F(ShelfPDFToolsTest, AFormThatLeadsBackToItselfEndsTheImageSearch)
{
    const QString source = makeImagePDF(at(QStringLiteral("Loop.pdf")), true);
    // A search that did not remember the forms it had visited would never return from this call.
    // With no image to shrink and a tight file, nothing is saved.
    EXPECT_EQ(ShelfPDFTools::compress(source, at(QStringLiteral("Out.pdf"))),
              ShelfPDFCompressOutcome(ShelfPDFAlreadySmall{}));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Loop.pdf")});
}

// MARK: Hostile sources

TEST_F(ShelfPDFToolsTest, ANamedPipeIsRefusedWithoutWaitingForAWriter)
{
    const QString pipe = at(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Should the tools wait on the pipe, this writer comes once and goes, so the test ends either way.
    std::thread writer([&] {
        // Opening a pipe for writing blocks until someone opens it for reading, so this thread
        // stays here when the tools refuse the pipe without opening it.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
    const std::string error = errorOf([&] { ShelfPDFTools::rotate(pipe, at(QStringLiteral("Out.pdf"))); });
    // The writer waits for a reader before it can go.
    const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The non-blocking open just above succeeds even without a writer and gives the waiting thread
    // its reader. Without it this join would hang.
    writer.join();
    ::close(reader);
    EXPECT_EQ(error, "Could not read pipe.pdf: it is not a regular file.");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("pipe.pdf")});
}

/// Flate data of `head` followed by `fillBytes` spaces, made a piece at a time.
std::string deflatedWithFill(const std::string &head, qint64 fillBytes)
{
    // Compresses in a loop so that the whole fill is never in memory. The first round takes
    // `head`, and each later one takes up to 1 MiB of spaces. For 64 MiB that makes 65 rounds, the
    // last with Z_FINISH because `left` has reached 0.
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_BEST_SPEED), Z_OK);
    std::string out;
    std::string input = head;
    const std::string fill(1 << 20, ' ');
    char buffer[1 << 16];
    for (qint64 left = fillBytes;;) {
        z.next_in = reinterpret_cast<Bytef *>(input.data());
        z.avail_in = uInt(input.size());
        const int flush = left > 0 ? Z_NO_FLUSH : Z_FINISH;
        int status = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            status = deflate(&z, flush);
            // Appends only what this call produced. A completely filled buffer means that more
            // output may be waiting, so the inner loop goes on until some room is left over.
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        if (flush == Z_FINISH) {
            EXPECT_EQ(status, Z_STREAM_END);
            break;
        }
        const qint64 piece = std::min<qint64>(left, qint64(fill.size()));
        input = fill.substr(0, size_t(piece));
        left -= piece;
    }
    deflateEnd(&z);
    return out;
}

/// A small PDF whose page content and 10×10 image each inflate to `fillBytes` and more.
QString makeBombPDF(const QString &path, qint64 fillBytes)
{
    // The drawing command comes before the fill, so a content check can stop right at the start of
    // the stream.
    const std::string content = deflatedWithFill("0 0 m 200 200 l S\n", fillBytes);
    // The 300 bytes are exactly the 10 × 10 samples at three bytes each; everything after them is
    // surplus that the image does not need.
    const std::string image = deflatedWithFill(std::string(300, '\x7f'), fillBytes);
    std::string pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                      "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R"
                      "/Resources<</XObject<</Im0 5 0 R>>>>>>endobj\n";
    // The length comes from the compressed data, which is binary and may contain anything, so a
    // reader has to rely on it to find the stream's end.
    pdf += "4 0 obj<</Length " + std::to_string(content.size()) + "/Filter/FlateDecode>>stream\n" + content
        + "\nendstream endobj\n";
    pdf += "5 0 obj<</Type/XObject/Subtype/Image/Width 10/Height 10/ColorSpace/DeviceRGB/BitsPerComponent 8/Length "
        + std::to_string(image.size()) + "/Filter/FlateDecode>>stream\n" + image + "\nendstream endobj\n";
    pdf += "trailer<</Root 1 0 R/Size 6>>\n%%EOF\n";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf.data(), qint64(pdf.size()));
    return path;
}

TEST_F(ShelfPDFToolsTest, StreamsThatInflateFarAreCheckedOnlyAsFarAsNeeded)
{
    constexpr qint64 fill = qint64(64) << 20;
    const QString bomb = makeBombPDF(at(QStringLiteral("Bomb.pdf")), fill);
    // Shows that the source really is tiny compared with what it inflates to; without that the
    // limits below would prove little.
    ASSERT_LT(sizeOf(bomb), fill / 100);

    // Rotate: the content check stops at the first drawing command.
    qint64 before = ShelfPDFTools::inflatedBytesOnThisThread();
    ShelfPDFTools::rotate(bomb, at(QStringLiteral("Turned.pdf")));
    // The counter only grows and belongs to this thread, so the difference is what the rotation
    // inflated: under 1 MiB out of 64.
    EXPECT_LT(ShelfPDFTools::inflatedBytesOnThisThread() - before, qint64(1) << 20);
    Opened turned = open(at(QStringLiteral("Turned.pdf")));
    ASSERT_EQ(turned.pages.size(), 1u);
    EXPECT_EQ(turned.pages[0].getAttribute("/Rotate", false).getIntValue(), 90);

    // Compress: an image is decoded no further than its 10×10 samples; it is left as it is. What
    // the rewrite recompresses (both streams, within its bound) is counted as well.
    before = ShelfPDFTools::inflatedBytesOnThisThread();
    const ShelfPDFCompressOutcome outcome = ShelfPDFTools::compress(bomb, at(QStringLiteral("Small.pdf")));
    // The bound is 2 × (64 + 1) = 130 MiB, room for each of the two streams to be inflated once
    // with some margin.
    EXPECT_LT(ShelfPDFTools::inflatedBytesOnThisThread() - before, 2 * (fill + (qint64(1) << 20)));
    // Either outcome is accepted here; what matters is the work done and that a written file still
    // has its page.
    if (std::holds_alternative<ShelfPDFWritten>(outcome))
        EXPECT_EQ(open(at(QStringLiteral("Small.pdf"))).pages.size(), 1u);
    EXPECT_FALSE(entries().join(u' ').contains(QStringLiteral(".shelf-pdf-")));
}

/// A zlib stream of `mebibytes` MiB of zeros, made in moments: one fully
/// flushed piece (it refers to nothing before it) repeated, its checksum
/// combined.
std::string zerosDeflated(int mebibytes)
{
    const std::string zeros(1 << 20, '\0');
    z_stream z{};
    // The negative window size gives raw deflate data without header or checksum, so that copies
    // can be joined into one stream.
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string piece(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
    z.avail_in = uInt(zeros.size());
    z.next_out = reinterpret_cast<Bytef *>(piece.data());
    z.avail_out = uInt(piece.size());
    // A full flush ends the piece on a byte boundary and forgets earlier data, which is what makes
    // it repeatable. The check after it confirms that the whole 1 MiB was taken in this one call.
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    EXPECT_EQ(z.avail_in, 0u);
    piece.resize(piece.size() - z.avail_out);
    deflateEnd(&z);
    const uLong pieceSum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(zeros.data()), uInt(zeros.size()));
    uLong sum = adler32(0, nullptr, 0);
    std::string out = "\x78\xda";
    for (int i = 0; i < mebibytes; ++i) {
        out += piece;
        // Works out the checksum of the joined data from the two parts' checksums and the second
        // part's length, so no zeros have to be read again.
        sum = adler32_combine(sum, pieceSum, z_off_t(zeros.size()));
    }
    out += std::string("\x03\x00", 2); // an empty last block
    // A zlib stream ends with its checksum, highest byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((sum >> shift) & 0xff));
    return out;
}

/// One page that draws a form whose stream, under `filters`, holds `data`;
/// the page's own content is loose text, so any compact rewrite is smaller.
QString makeFormPDF(const QString &path, const std::string &filters, const std::string &data)
{
    // Stored without compression, this content alone lets a rewrite come out smaller. Compress
    // then writes a file, and a test can look at what became of the form.
    const std::string content = std::string(20000, ' ') + "q /Fm0 Do Q\n";
    std::string pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                      "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R"
                      "/Resources<</XObject<</Fm0 5 0 R>>>>>>endobj\n";
    pdf += "4 0 obj<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream endobj\n";
    pdf += "5 0 obj<</Type/XObject/Subtype/Form/BBox[0 0 200 200]/Filter" + filters + "/Length "
        + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream endobj\n";
    pdf += "trailer<</Root 1 0 R/Size 6>>\n%%EOF\n";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf.data(), qint64(pdf.size()));
    return path;
}

/// The form's filters and a digest of its stream as the file stores it.
std::pair<std::string, QByteArray> storedForm(const QString &path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true); // the test's files have no cross-reference table
    pdf.processFile(QFile::encodeName(path).constData());
    Handle form = QPDFPageDocumentHelper(pdf).getAllPages().front().getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Fm0");
    // The raw data is still encoded, so equal digests mean that the stream was copied byte for
    // byte and not unpacked and packed again.
    const auto raw = form.getRawStreamData();
    return {form.getDict().getKey("/Filter").unparse(),
            QCryptographicHash::hash(QByteArrayView(raw->getBuffer(), qsizetype(raw->getSize())),
                                     QCryptographicHash::Sha256)
                .toHex()};
}

TEST_F(ShelfPDFToolsTest, StreamsThatExpandFarAreWrittenAsTheyAreAndSmallerOnesRecompressed)
{
    const auto deflated = [](const std::string &data, int level) {
        // compressBound() gives the worst-case size. compress2() then sets `size` to the bytes
        // really used, and the string is cut to that.
        uLongf size = compressBound(uLong(data.size()));
        std::string out(size, '\0');
        EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
                            uLong(data.size()), level),
                  Z_OK);
        out.resize(size);
        return out;
    };
    // 4 GiB behind two layers of Flate in a file of a few kilobytes.
    const QString far = makeFormPDF(at(QStringLiteral("Far.pdf")), "[/FlateDecode/FlateDecode]",
                                    deflated(zerosDeflated(4096), Z_BEST_COMPRESSION));
    // 4096 repeated pieces compress well a second time, which is why 4 GiB fit in less than 1 MiB.
    ASSERT_LT(sizeOf(far), 1 << 20);

    // Rotate, split and merge copy streams as they are stored.
    ShelfPDFTools::rotate(far, at(QStringLiteral("Far rotated.pdf")));
    // Compares the filter list and the digest together, so a stream with one of its layers removed
    // would fail as well.
    EXPECT_EQ(storedForm(at(QStringLiteral("Far rotated.pdf"))), storedForm(far));

    // Compress reads no further than its bound and keeps those streams' encoding.
    const qint64 before = ShelfPDFTools::inflatedBytesOnThisThread();
    const ShelfPDFCompressOutcome outcome = ShelfPDFTools::compress(far, at(QStringLiteral("Far compressed.pdf")));
    // One extra MiB is allowed on top of the bound for whatever else the job inflates.
    EXPECT_LE(ShelfPDFTools::inflatedBytesOnThisThread() - before, ShelfPDFTools::maxRecompressedBytes + (1 << 20));
    ASSERT_TRUE(std::holds_alternative<ShelfPDFWritten>(outcome));
    EXPECT_EQ(storedForm(at(QStringLiteral("Far compressed.pdf"))), storedForm(far));

    // Within the bound, a stream stored without compression is compressed.
    std::string drawing;
    // Each line has 18 bytes, so the loop stops at 58255 lines, 1048590 bytes, just over 1 MiB.
    while (drawing.size() < (1u << 20))
        drawing += "0 0 m 200 200 l S\n";
    // Level 0 wraps the data in a Flate stream without making it smaller. The filter already says
    // /FlateDecode, so the tools have to recompress such streams and not skip them.
    const QString near = makeFormPDF(at(QStringLiteral("Near.pdf")), "/FlateDecode", deflated(drawing, Z_NO_COMPRESSION));
    ASSERT_TRUE(std::holds_alternative<ShelfPDFWritten>(
        ShelfPDFTools::compress(near, at(QStringLiteral("Near compressed.pdf")))));
    const auto [filter, digest] = storedForm(at(QStringLiteral("Near compressed.pdf")));
    EXPECT_EQ(filter, "/FlateDecode");
    // The filter is unchanged, so only the digest shows that the stream was really encoded again.
    EXPECT_NE(digest, storedForm(near).second);
    EXPECT_LT(sizeOf(at(QStringLiteral("Near compressed.pdf"))), sizeOf(near) / 10);
}

// MARK: Staging left by a killed job

TEST_F(ShelfPDFToolsTest, AJobListsItsStagingFolderOnlyWhileItExists)
{
    const QString journal = at(QStringLiteral("staging-journal"));
    const QString source = makePDF(at(QStringLiteral("In.pdf")), {.pages = marked(3, "p")});
    {
        ShelfPDFStagingRecord record(journal);
        // A split and a rotation share one record, so both ways of staging have to clear their
        // entries.
        ShelfPDFTools::perform({ShelfPDFAction::Split, {source}, at(QStringLiteral("In pages"))}, &record);
        ShelfPDFTools::perform({ShelfPDFAction::Rotate, {source}, at(QStringLiteral("In rotated.pdf"))}, &record);
    }
    EXPECT_TRUE(ShelfPDFStagingRecord(journal).leftovers().isEmpty());
    // The journal is empty on disk, so finished jobs do not make it grow.
    EXPECT_EQ(QFileInfo(journal).size(), 0);
}

// Adds builders for what a killed job leaves on disk. The journal lies in the same temporary
// folder as the staging folders it lists.
class ShelfPDFStagingSweepTest : public ShelfPDFToolsTest
{
protected:
    /// A staging folder as a job leaves it when killed: staged page files inside.
    QString leftBehind(const QString &folder)
    {
        const QString path = at(folder);
        EXPECT_TRUE(QDir().mkpath(path));
        // The names cover a file named by a UUID and files named as split pages.
        for (const char *name : {"0C9E5A7E-6F0B-4A53-9A0D-2D5F1E3B7C11.pdf", "Report - 1.pdf", "Report - 2.pdf"}) {
            QFile file(path + QLatin1Char('/') + QString::fromLatin1(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        return path;
    }
    const QString journal = at(QStringLiteral("staging-journal"));
    // The letters are upper case, as in the tools' own staging names; the sweep test uses a
    // lower-case copy as a name of the wrong form.
    const QString uuid = QStringLiteral("6B1F4C2A-9D3E-4F5A-8B7C-0E1D2C3B4A59");
};

TEST_F(ShelfPDFStagingSweepTest, TheNextStartRemovesOnlyListedStagingFoldersOfTheToolsOwnForm)
{
    // What a run listed before it was killed.
    const QString killed = leftBehind(QStringLiteral(".shelf-pdf-") + uuid);
    const QString unlisted = leftBehind(QStringLiteral(".shelf-pdf-7A2B3C4D-1E2F-4A5B-9C8D-7E6F5A4B3C2D"));
    // Listed in the journal but spelled in lower case, so its name does not match the tools' form
    // and it has to stay.
    const QString wrongForm = leftBehind(QStringLiteral(".shelf-pdf-") + uuid.toLower());
    const QString person = leftBehind(QStringLiteral("Person"));
    const QString linked = at(QStringLiteral(".shelf-pdf-1A2B3C4D-1E2F-4A5B-9C8D-7E6F5A4B3C2D"));
    // The link is listed and its name has the right form, but it leads to a folder that is not the
    // tools' own. Following it would delete someone's files.
    ASSERT_TRUE(QFile::link(person, linked));
    const QString holding = leftBehind(QStringLiteral(".shelf-pdf-2A2B3C4D-1E2F-4A5B-9C8D-7E6F5A4B3C2D"));
    // A staging folder made by a job holds only files, so one with a folder inside is left alone
    // completely.
    ASSERT_TRUE(QDir().mkpath(holding + QStringLiteral("/inner")));
    {
        ShelfPDFStagingRecord run(journal);
        // The folders are reported as opened and never as closed, which is what a run that was
        // killed leaves in the journal.
        for (const QString &folder : {killed, wrongForm, linked, holding})
            run.opened(folder);
    }

    ShelfPDFStagingRecord next(journal);
    EXPECT_EQ(next.leftovers().size(), 4);
    // All four entries are read back, but only the one that passes every check is removed and
    // returned.
    EXPECT_EQ(next.sweepLeftovers(), QStringList{killed});
    EXPECT_FALSE(QFileInfo::exists(killed));
    // `holding` has three files and the inner folder, so 4 means that it was not even partly
    // emptied before being passed over.
    for (const QString &kept : {unlisted, wrongForm, person, holding})
        EXPECT_EQ(entries(kept).size(), kept == holding ? 4 : 3) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    // Each leftover is tried once: the list is empty afterwards.
    EXPECT_TRUE(ShelfPDFStagingRecord(journal).leftovers().isEmpty());
}

TEST_F(ShelfPDFStagingSweepTest, AFolderWithANewlineInItsPathIsListedWhole)
{
    const QString parent = at(QStringLiteral("two\nlines"));
    ASSERT_TRUE(QDir().mkpath(parent));
    const QString killed = leftBehind(QStringLiteral("two\nlines/.shelf-pdf-") + uuid);
    // This record lives for one statement, and the next line opens a new one, so the path has to
    // travel through the file.
    ShelfPDFStagingRecord(journal).opened(killed);
    // A journal that simply kept one path per line would read this entry as two wrong paths and
    // find nothing to remove.
    EXPECT_EQ(ShelfPDFStagingRecord(journal).sweepLeftovers(), QStringList{killed});
    EXPECT_TRUE(entries(parent).isEmpty());
}

} // namespace
