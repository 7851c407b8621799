#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardFilePayload.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/ClipboardPanelModel.h"
#include "FerrickClipboard/ClipboardPanelView.h"
#include "FerrickClipboard/ClipboardPasteBack.h"
#include "FerrickClipboard/ClipboardRowEntrance.h"
#include "FerrickClipboard/ClipboardRowView.h"
#include "FerrickClipboard/ImageThumbnailer.h"
#include "FerrickClipboard/RowDecodeCache.h"

#include "PanelTestSupport.h"

#include "FerrickDesign/DSEmptyState.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickDesign/DesignEnvironment.h"
#include "Platform/fake/FakePasteKeystrokeTransport.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ferrick::clipboard;
using ferrick::clipboard::testing::RecordingPanelWriter;
using Section = ClipboardPanelView::SectionKind;

namespace {

QByteArray pngOf(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::white);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// The hub panel's backdrop, so the page is seen as it is in the panel.
class Backdrop final : public QWidget
{
public:
    Backdrop()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ferrick::design::DesignEnvironment().themeColor(ferrick::design::ThemeToken::Container));
    }
};

class ClipboardPanelViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ferrick::design::DSFontRegistry::registerBundled();
        ferrick::design::DSSymbolCatalogue::setIconDirectoryForTesting(
            QStringLiteral(ONDREL_APP_DIR "/Contents/MacOS/Ferrick_FerrickDesign.bundle/Icons"));
    }

    ClipboardItem add(ClipboardItem item, std::optional<QByteArray> payload = {}, bool pinned = false)
    {
        store.insert(item, payload);
        if (pinned)
            store.setPinned(true, item.id);
        return item;
    }

    void fill()
    {
        ClipboardItem text = ClipboardItem::text(QStringLiteral("Meeting notes: ship the clipboard panel on Friday, "
                                                                "then review the paste road with the team and write "
                                                                "down what the end-to-end run shows."),
                                                 std::nullopt, QStringLiteral("Text Editor"));
        text.createdAt = 400;
        add(text);
        const QByteArray png = pngOf(400, 240, QColor(40, 140, 200));
        ClipboardItem image = ClipboardItem::image(png, ImageThumbnailer::thumbnail(png, 160), 400, 240, std::nullopt,
                                                   QStringLiteral("Image Viewer"));
        image.createdAt = 300;
        add(image, png);
        QFile file(files.filePath(QStringLiteral("report.pdf")));
        file.open(QIODevice::WriteOnly);
        file.write("%PDF");
        file.close();
        const auto payload = ClipboardFilePayload::fromURLs({QUrl::fromLocalFile(file.fileName())});
        ClipboardItem files = ClipboardItem::file(*payload, std::nullopt, std::nullopt, QStringLiteral("Files"));
        files.createdAt = 200;
        add(files, payload->serialized());
        ClipboardItem html = ClipboardItem::rich(QByteArray("<b>Bold</b> words"), ClipboardItemKind::Html,
                                                 QStringLiteral("Bold words"));
        html.createdAt = 150;
        add(html, QByteArray("<b>Bold</b> words"));
        ClipboardItem pinned = ClipboardItem::text(QStringLiteral("ssh deploy@build-01"), std::nullopt,
                                                   QStringLiteral("Terminal"));
        pinned.createdAt = 100;
        pinnedId = add(pinned, std::nullopt, true).id;
    }

    /// The page in the hub panel's backdrop, shown.
    ClipboardPanelView *makeView()
    {
        backdrop = std::make_unique<Backdrop>();
        auto *view = new ClipboardPanelView(model, pasteBack, thumbnails, QStringLiteral("Clipboard"),
                                            [this] { ++dismissals; }, backdrop.get());
        backdrop->layout()->addWidget(view);
        backdrop->resize(560, 460);
        backdrop->show();
        QApplication::processEvents();
        panel = view;
        return view;
    }

    /// Ends the rows' entrance, as a person sees the page after it.
    void finishEntrance()
    {
        QVariantAnimation *entrance = panel->entranceAnimation();
        entrance->setCurrentTime(entrance->duration());
    }

    /// Saves the page as a person sees it once every transition has ended.
    void save(const QString &name)
    {
        panel->finishMotion();
        QApplication::processEvents();
        const QString directory = QStringLiteral(ONDREL_BINARY_DIR "/clipboard-panel-screenshots");
        QDir().mkpath(directory);
        EXPECT_TRUE(backdrop->grab().toImage().save(directory + QLatin1Char('/') + name));
    }

    QTemporaryDir files;
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue{clock};
    std::shared_ptr<ClipboardDatabase> database = ClipboardDatabase::inMemoryForTesting();
    ClipboardHistoryStore store{database};
    RecordingPanelWriter writer;
    ClipboardPanelModel model{store, writer};
    ferrick::platform::FakePasteKeystrokeTransport keys;
    ClipboardPasteBack pasteBack{{model, queue, &keys, nullptr, {}}};
    RowDecodeCache thumbnails;
    QUuid pinnedId;
    int dismissals = 0;
    ClipboardPanelView *panel = nullptr;
    /// Last: the page goes before what it shows.
    std::unique_ptr<Backdrop> backdrop;
};

TEST_F(ClipboardPanelViewTest, ShowsEveryKindWithPinnedFirstAndSavesScreenshots)
{
    fill();
    ClipboardPanelView *view = makeView();
    ASSERT_EQ(view->rowViews().size(), 5);
    EXPECT_EQ(view->rowViews().front()->row().id, pinnedId);
    const auto *image = view->rowViews()[2];
    EXPECT_EQ(image->row().kind, ClipboardItemKind::Image);
    EXPECT_TRUE(image->hasThumbnail());
    EXPECT_EQ(ClipboardRowView::kindBadge(view->rowViews()[4]->row()), QStringLiteral("HTML"));
    EXPECT_TRUE(view->searchField()->lineEdit()->hasFocus() || !QApplication::focusWindow());
    save(QStringLiteral("history.png"));

    model.pin(pinnedId); // a 21st pin is not needed to see a notice: mark the paste key missing
    model.markPasteKeyMissing(true);
    view->searchField()->lineEdit()->setText(QStringLiteral("notes"));
    Q_EMIT view->searchField()->textEdited(QStringLiteral("notes"));
    EXPECT_EQ(view->rowViews().size(), 1);
    EXPECT_EQ(view->noticeTexts().size(), 1);
    save(QStringLiteral("search-with-notice.png"));

    view->searchField()->lineEdit()->setText(QStringLiteral("zebra "));
    Q_EMIT view->searchField()->textEdited(QStringLiteral("zebra "));
    ASSERT_NE(view->emptyState(), nullptr);
    EXPECT_EQ(view->emptyState()->message(), QStringLiteral("No results for \"zebra \""));
    save(QStringLiteral("no-results.png"));
}

TEST_F(ClipboardPanelViewTest, RowsRiseInOneAfterAnotherAndLiftUnderThePointer)
{
    fill();
    ClipboardPanelView *view = makeView();
    QVariantAnimation *entrance = view->entranceAnimation();
    const QList<ClipboardRowView *> &rows = view->rowViews();
    ASSERT_EQ(rows.size(), 5);
    entrance->setCurrentTime(0);
    EXPECT_EQ(rows[0]->entrance(), 0);
    entrance->setCurrentTime(60);
    EXPECT_GT(rows[0]->entrance(), rows[1]->entrance());
    EXPECT_EQ(rows[2]->entrance(), 0) << "the third row starts 70 ms in";
    finishEntrance();
    for (const ClipboardRowView *row : rows)
        EXPECT_EQ(row->entrance(), 1);

    // A row under the pointer lifts over 0.15 s and settles back when it leaves.
    ClipboardRowView *row = rows[1];
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isHovering());
    row->hoverAnimation()->setCurrentTime(ClipboardRowView::hoverAnimationMs / 2);
    EXPECT_GT(row->hoverProgress(), 0);
    EXPECT_LT(row->hoverProgress(), 1);
    row->hoverAnimation()->setCurrentTime(ClipboardRowView::hoverAnimationMs);
    EXPECT_EQ(row->hoverProgress(), 1);
    save(QStringLiteral("hovered-row.png"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    row->hoverAnimation()->setCurrentTime(ClipboardRowView::hoverAnimationMs);
    EXPECT_EQ(row->hoverProgress(), 0);
}

TEST_F(ClipboardPanelViewTest, ReturnPastesTheFirstRowAndEscapeCloses)
{
    fill();
    ClipboardPanelView *view = makeView();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view->searchField()->lineEdit(), &escape);
    EXPECT_EQ(dismissals, 0) << "the panel closes after the key press, not inside it";
    QApplication::processEvents();
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(writer.writes.empty());

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view->searchField()->lineEdit(), &enter);
    EXPECT_EQ(writer.writes, std::vector<QString>{QStringLiteral("text:ssh deploy@build-01")});
    QApplication::processEvents();
    EXPECT_EQ(dismissals, 2);
    queue.runPending();
    EXPECT_EQ(keys.posted.size(), std::size_t(1));
}

TEST_F(ClipboardPanelViewTest, AClickOnARowCopiesWithoutAKeystroke)
{
    fill();
    ClipboardPanelView *view = makeView();
    ClipboardRowView *row = view->rowViews()[1];
    row->onClick();
    queue.runPending();
    QApplication::processEvents();
    EXPECT_EQ(writer.writes.size(), std::size_t(1));
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(keys.posted.empty());
}

TEST_F(ClipboardPanelViewTest, AnEmptyHistorySaysSo)
{
    ClipboardPanelView *view = makeView();
    ASSERT_NE(view->emptyState(), nullptr);
    EXPECT_EQ(view->emptyState()->message(), QStringLiteral("No clipboard history yet"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view->searchField()->lineEdit(), &enter);
    QApplication::processEvents();
    EXPECT_EQ(dismissals, 0);
    save(QStringLiteral("empty.png"));
}

TEST(ClipboardPanelViewSections, LabelsStandBeforeEachRunOfPinnedOrRecentRows)
{
    const auto rows = [](std::initializer_list<bool> pinned) {
        std::vector<ClipboardRow> list;
        for (bool p : pinned)
            list.push_back(ClipboardRow{QUuid::createUuid(), ClipboardItemKind::Text, {}, {}, p, false, {}, 0});
        return list;
    };
    const auto mixed = rows({true, false, true, true, false});
    EXPECT_EQ(ClipboardPanelView::sectionHeader(mixed, 0), Section::Pinned);
    EXPECT_EQ(ClipboardPanelView::sectionHeader(mixed, 1), Section::Recent);
    EXPECT_EQ(ClipboardPanelView::sectionHeader(mixed, 2), Section::Pinned);
    EXPECT_EQ(ClipboardPanelView::sectionHeader(mixed, 3), std::nullopt);
    EXPECT_EQ(ClipboardPanelView::sectionHeader(mixed, 4), Section::Recent);
    EXPECT_EQ(ClipboardPanelView::sectionHeader(mixed, 5), std::nullopt);
    EXPECT_EQ(ClipboardPanelView::sectionHeader(rows({false, false}), 0), Section::Recent);
}

TEST(ClipboardPanelViewMenus, PlainTextCopyOnlyForRichRows)
{
    ClipboardRow row{QUuid::createUuid(), ClipboardItemKind::Text, {}, {}, false, false, {}, 0};
    EXPECT_FALSE(ClipboardPanelView::menuTitles(row).contains(QStringLiteral("Copy as plain text")));
    row.kind = ClipboardItemKind::Multi;
    row.isPinned = true;
    EXPECT_EQ(ClipboardPanelView::menuTitles(row),
              (QStringList{"Copy again", "Copy as plain text", "Unpin", "-", "Delete"}));
}

} // namespace

TEST(ClipboardRowEntrance, EachRowArrivesAStaggerAfterTheOneAbove)
{
    EXPECT_EQ(ClipboardRowEntrance::progress(0, 0), 0);
    EXPECT_EQ(ClipboardRowEntrance::progress(3, 3 * ClipboardRowEntrance::staggerSeconds), 0);
    EXPECT_GT(ClipboardRowEntrance::progress(3, 3 * ClipboardRowEntrance::staggerSeconds + 0.05), 0);
    double previous = 0;
    for (double t = 0; t <= 0.6; t += 0.01) {
        const double p = ClipboardRowEntrance::progress(0, t);
        EXPECT_GE(p, previous) << "critically damped: no overshoot, at " << t;
        EXPECT_LE(p, 1);
        previous = p;
    }
    for (int rows : {1, 5, 70})
        EXPECT_EQ(ClipboardRowEntrance::progress(rows - 1, ClipboardRowEntrance::duration(rows)), 1) << rows;
    EXPECT_LT(ClipboardRowEntrance::progress(4, ClipboardRowEntrance::duration(4)), 1)
        << "a fifth row is still on its way when four have arrived";
}
