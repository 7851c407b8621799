#include "FerrickClipboard/ClipboardDatabase.h"
#include "BuildTree.h"
#include "FerrickClipboard/ClipboardFilePayload.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/ClipboardPanelModel.h"
#include "FerrickClipboard/ClipboardMotion.h"
#include "FerrickClipboard/ClipboardPanelView.h"
#include "FerrickClipboard/ClipboardPasteBack.h"
#include "FerrickClipboard/ClipboardRowEntrance.h"
#include "FerrickClipboard/ClipboardRowStack.h"
#include "FerrickClipboard/ClipboardRowView.h"
#include "FerrickClipboard/ImageThumbnailer.h"
#include "FerrickClipboard/RowDecodeCache.h"

#include "PanelTestSupport.h"

#include "FerrickDesign/DSEmptyState.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSScrollIndicator.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickDesign/DesignEnvironment.h"
#include "Platform/fake/FakePasteKeystrokeTransport.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <optional>

using namespace ferrick::clipboard;
using ferrick::clipboard::testsupport::RecordingPanelWriter;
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
            (ferrick::buildtree::appDir() + QStringLiteral("/Contents/MacOS/Ferrick_FerrickDesign.bundle/Icons")));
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
        textId = add(text).id;
        const QByteArray png = pngOf(400, 240, QColor(40, 140, 200));
        ClipboardItem image = ClipboardItem::image(png, ImageThumbnailer::thumbnail(png, 160), 400, 240, std::nullopt,
                                                   QStringLiteral("Image Viewer"));
        image.createdAt = 300;
        imageId = add(image, png).id;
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
        saveAsDrawnNow(name);
    }

    /// Saves the page as it is drawn at this moment of its transitions.
    void saveAsDrawnNow(const QString &name)
    {
        QApplication::processEvents();
        const QString directory = (ferrick::buildtree::binaryDir() + QStringLiteral("/clipboard-panel-screenshots"));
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
    QUuid textId;
    QUuid imageId;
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

/// A change of size climbs one layout per pass of the event loop.
void settleLayouts()
{
    for (int pass = 0; pass < 6; ++pass)
        QApplication::processEvents();
}

/// The ids the page lists, in order.
std::vector<QUuid> shownIds(const ClipboardPanelView &view)
{
    std::vector<QUuid> ids;
    for (const ClipboardRowView *row : view.rowViews())
        ids.push_back(row->row().id);
    return ids;
}

std::vector<QUuid> modelIds(const ClipboardPanelModel &model)
{
    std::vector<QUuid> ids;
    for (const ClipboardRow &row : model.rows())
        ids.push_back(row.id);
    return ids;
}

/// The rectangle a widget paints into, without its shadow (drawn outside
/// onto the parent).
QRect paintedBounds(QWidget *widget)
{
    widget->setGraphicsEffect(nullptr);
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    QRect painted;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 8)
                painted |= QRect(x, y, 1, 1);
    return painted;
}

/// What a change of the list works on.
struct ListSubject {
    ClipboardHistoryStore &store;
    ClipboardPanelModel &model;
    QUuid text;
    QUuid image;
    QUuid pinned;
};

struct ListChange {
    const char *name;
    std::function<void(const ListSubject &)> change;
    int newRows;
};

void PrintTo(const ListChange &change, std::ostream *out)
{
    *out << change.name;
}

class ClipboardRowReuseTest : public ClipboardPanelViewTest, public ::testing::WithParamInterface<ListChange>
{
};

TEST_P(ClipboardRowReuseTest, EachItemKeepsItsRowAndOnlyNewRowsComeIn)
{
    fill();
    ClipboardPanelView *view = makeView();
    view->finishMotion();
    std::map<QUuid, ClipboardRowView *> before;
    for (ClipboardRowView *row : view->rowViews())
        before[row->row().id] = row;

    GetParam().change({store, model, textId, imageId, pinnedId});

    ASSERT_EQ(shownIds(*view), modelIds(model)) << "the page lists the model's rows in its order";
    int fresh = 0;
    for (ClipboardRowView *row : view->rowViews()) {
        const auto was = before.find(row->row().id);
        if (was == before.end()) {
            ++fresh;
            EXPECT_LT(row->entrance(), 1) << "a new row comes in";
            continue;
        }
        EXPECT_EQ(row, was->second) << "the same item keeps its row view";
        EXPECT_EQ(row->entrance(), 1) << "a kept row does not come in again";
        before.erase(was);
    }
    EXPECT_EQ(fresh, GetParam().newRows);
    for (const auto &[id, gone] : before)
        EXPECT_FALSE(gone->isVisible()) << "a row whose item left is gone";
    view->finishMotion();
    for (const ClipboardRowView *row : view->rowViews()) {
        EXPECT_EQ(row->entrance(), 1);
        EXPECT_EQ(row->pinAmount(), row->row().isPinned ? 1 : 0);
        EXPECT_EQ(view->rowStack()->drawnY(row), row->y()) << "every row ends in its place";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ClipboardRowReuseTest,
    ::testing::Values(
        ListChange{"NewCopyArrives",
                   [](const ListSubject &t) {
                       ClipboardItem item = ClipboardItem::text(QStringLiteral("fresh copy"));
                       item.createdAt = 500;
                       t.store.insert(item, std::nullopt);
                       t.model.refresh();
                   },
                   1},
        ListChange{"ItemDeleted", [](const ListSubject &t) { t.model.deleteItem(t.image); }, 0},
        ListChange{"PinMovesIntoThePinnedGroup", [](const ListSubject &t) { t.model.pin(t.text); }, 0},
        ListChange{"UnpinMovesOut", [](const ListSubject &t) { t.model.unpin(t.pinned); }, 0},
        ListChange{"SearchNarrows",
                   [](const ListSubject &t) {
                       t.model.setQuery(QStringLiteral("notes"));
                       t.model.refresh();
                   },
                   0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClipboardPanelViewTest, PinningSpringsTheRowOverAndSlidesItIntoThePinnedGroup)
{
    fill();
    ClipboardPanelView *view = makeView();
    view->finishMotion();
    ClipboardRowView *row = view->rowViews()[1];
    ASSERT_EQ(row->row().id, textId);
    ClipboardRowStack *stack = view->rowStack();
    const int recentPlace = stack->drawnY(row);

    row->onPinToggle();

    ASSERT_TRUE(view->rowViews().contains(row)) << "the same row view";
    EXPECT_TRUE(row->row().isPinned);
    EXPECT_EQ(stack->drawnY(row), recentPlace) << "it starts where it was";
    EXPECT_EQ(row->pinAmount(), 0);

    // The pin spring overshoots a little, then rests exactly pinned.
    double most = 0;
    QVariantAnimation *pin = row->pinAnimation();
    for (int ms = 0; ms < pin->duration(); ms += 10) {
        pin->setCurrentTime(ms);
        most = std::max(most, row->pinAmount());
    }
    EXPECT_GT(most, 1.01);
    EXPECT_LT(most, 1.2);
    pin->setCurrentTime(pin->duration());
    EXPECT_EQ(row->pinAmount(), 1);

    // The row slides up over the list's spring; it does not jump.
    QVariantAnimation *slide = stack->motion();
    slide->setCurrentTime(60);
    const int midway = stack->drawnY(row);
    saveAsDrawnNow(QStringLiteral("pin-midway.png"));
    slide->setCurrentTime(slide->duration());
    const int place = stack->drawnY(row);
    EXPECT_LT(place, recentPlace);
    EXPECT_LT(midway, recentPlace);
    EXPECT_GT(midway, place);
    EXPECT_EQ(row->y(), place);
    save(QStringLiteral("pinned-two.png"));

    // Unpinning at once springs back from where the look is drawn.
    row->onPinToggle();
    EXPECT_FALSE(row->row().isPinned);
    EXPECT_EQ(row->pinAmount(), 1);
    row->pinAnimation()->setCurrentTime(row->pinAnimation()->duration());
    EXPECT_EQ(row->pinAmount(), 0);
}

// The slot counter shows the count the model keeps: with the database held
// the page paints at once, and the counter a person (and a screen reader)
// meets follows a copy once its count comes.
TEST_F(ClipboardPanelViewTest, TheSlotCounterPaintsWithoutWaitingForTheDatabase)
{
    ferrick::clipboard::testsupport::WaitableMainQueue mainQueue;
    ClipboardPanelModel worked{store, writer, nullptr, &mainQueue};
    ClipboardPasteBack workedPasteBack{{worked, queue, &keys, nullptr, {}}};
    for (int i = 0; i < 3; ++i) {
        ClipboardItem item = ClipboardItem::text(QStringLiteral("copy %1").arg(i), std::nullopt, QStringLiteral("Terminal"));
        item.createdAt = 100 + i;
        add(item, std::nullopt, i == 0);
    }
    Backdrop page;
    auto *view = new ClipboardPanelView(worked, workedPasteBack, thumbnails, QStringLiteral("Clipboard"), [] {}, &page);
    page.layout()->addWidget(view);
    page.resize(560, 460);
    page.show();
    QApplication::processEvents();
    QWidget *counter = nullptr;
    for (QWidget *child : view->findChildren<QWidget *>()) {
        if (child->accessibleName().endsWith(QStringLiteral("slots used")))
            counter = child;
    }
    ASSERT_NE(counter, nullptr) << "no slot counter";
    const auto shows = [&](const QString &name) {
        while (counter->accessibleName() != name) {
            if (!mainQueue.runWhenPosted())
                return false;
        }
        return true;
    };
    ASSERT_TRUE(shows(QStringLiteral("2 of 50 slots used")));

    ferrick::clipboard::testsupport::Gate gate;
    ASSERT_TRUE(ferrick::clipboard::testsupport::holdDatabase(*database, gate));
    const auto asked = std::chrono::steady_clock::now();
    const QImage drawn = page.grab().toImage();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "the paint waited for the database";
    EXPECT_FALSE(drawn.isNull());
    EXPECT_EQ(counter->accessibleName(), QStringLiteral("2 of 50 slots used"));
    gate.open();

    ClipboardItem copied = ClipboardItem::text(QStringLiteral("copy 3"), std::nullopt, QStringLiteral("Terminal"));
    copied.createdAt = 200;
    add(copied);
    worked.refresh();
    EXPECT_TRUE(shows(QStringLiteral("3 of 50 slots used")));
}

/// The page over a model that reads and writes the history on its worker,
/// its answers taken by hand.
class ClipboardPanelViewWorkedTest : public ClipboardPanelViewTest
{
protected:
    ClipboardItem addText(const QString &text, double createdAt)
    {
        ClipboardItem item = ClipboardItem::text(text, std::nullopt, QStringLiteral("Terminal"));
        item.createdAt = createdAt;
        return add(item, text.toUtf8());
    }
    ClipboardPanelView *makeWorkedView()
    {
        page = std::make_unique<Backdrop>();
        auto *view = new ClipboardPanelView(worked, workedPasteBack, thumbnails, QStringLiteral("Clipboard"),
                                            [this] { ++dismissals; }, page.get());
        page->layout()->addWidget(view);
        page->resize(560, 460);
        page->show();
        QApplication::processEvents();
        EXPECT_TRUE(until([&] { return !worked.rowsPending(); })) << "the rows never came";
        view->finishMotion();
        return view;
    }
    /// Takes the model's answers until `done`.
    bool until(const std::function<bool()> &done)
    {
        while (!done()) {
            if (!mainQueue.runWhenPosted())
                return false;
            QApplication::processEvents();
        }
        return true;
    }
    void type(ClipboardPanelView *view, const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(view->searchField()->lineEdit(), &key);
        }
    }
    void pressReturn(ClipboardPanelView *view)
    {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(view->searchField()->lineEdit(), &enter);
    }
    QStringList shownRows(ClipboardPanelView *view) const
    {
        QStringList previews;
        for (ClipboardRowView *row : view->rowViews())
            previews.append(row->row().preview);
        return previews;
    }

    ferrick::clipboard::testsupport::WaitableMainQueue mainQueue;
    ClipboardPanelModel worked{store, writer, nullptr, &mainQueue};
    ClipboardPasteBack workedPasteBack{{worked, queue, &keys, nullptr, {}}};
    /// Last: the page goes before the model it shows.
    std::unique_ptr<Backdrop> page;
};

// Return pressed while the rows for the text typed are on their way (the
// database held) pastes the first row of their answer, never the first row
// still shown for the earlier text; typing on before the answer drops that
// Return.
TEST_F(ClipboardPanelViewWorkedTest, ReturnWhileASearchIsOnItsWayActsOnItsAnswer)
{
    struct Case {
        const char *name;
        QString typed;
        QString typedAfterReturn;
        std::vector<QString> written;
        int dismissals;
    };
    const Case cases[] = {
        {"Return after typing", QStringLiteral("ssh"), QString(), {QStringLiteral("text:ssh deploy@build-01")}, 1},
        {"typing on after Return", QStringLiteral("ssh"), QStringLiteral(" x"), {}, 0},
        {"a search that finds nothing", QStringLiteral("zzz"), QString(), {}, 0},
    };
    addText(QStringLiteral("ssh deploy@build-01"), 100);
    addText(QStringLiteral("git push origin main"), 200);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writer.writes.clear();
        dismissals = 0;
        worked.setQuery(QString());
        ClipboardPanelView *view = makeWorkedView();
        ASSERT_EQ(shownRows(view), (QStringList{"git push origin main", "ssh deploy@build-01"}));
        {
            ferrick::clipboard::testsupport::Gate gate;
            ASSERT_TRUE(ferrick::clipboard::testsupport::holdDatabase(*database, gate));
            type(view, c.typed);
            EXPECT_EQ(worked.query(), c.typed);
            EXPECT_TRUE(worked.rowsPending());
            pressReturn(view);
            type(view, c.typedAfterReturn);
            QApplication::processEvents();
            EXPECT_TRUE(writer.writes.empty()) << "Return acted on the rows shown for the earlier text";
        }
        ASSERT_TRUE(until([&] { return !worked.rowsPending() && !worked.isCopying(); }));
        QApplication::processEvents();
        EXPECT_EQ(writer.writes, c.written);
        EXPECT_EQ(dismissals, c.dismissals);
        page.reset();
    }
}

// The rows are replaced in place when an answer comes: the row the keyboard
// is on keeps its view and the keyboard, wherever the answer puts it.
TEST_F(ClipboardPanelViewWorkedTest, TheKeyboardStaysOnItsRowWhenTheRowsAreReplaced)
{
    addText(QStringLiteral("first"), 100);
    const ClipboardItem second = addText(QStringLiteral("second"), 200);
    ClipboardPanelView *view = makeWorkedView();
    page->activateWindow();
    QApplication::setActiveWindow(page.get());
    ASSERT_EQ(shownRows(view), (QStringList{"second", "first"}));
    ClipboardRowView *focused = view->rowViews()[0];
    ASSERT_EQ(focused->row().id, second.id);
    focused->pinButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focused->pinButton()->hasFocus());

    struct Step {
        const char *name;
        std::function<void()> change;
        QStringList rows;
    };
    const Step steps[] = {
        {"a new copy above it", [&] { addText(QStringLiteral("third"), 300); worked.refresh(); },
         {"third", "second", "first"}},
        {"another row deleted", [&] { worked.deleteItem(view->rowViews()[0]->row().id); }, {"second", "first"}},
        {"a search that keeps it", [&] { type(view, QStringLiteral("sec")); }, {"second"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        ASSERT_TRUE(until([&] { return shownRows(view) == step.rows && !worked.rowsPending(); }))
            << shownRows(view).join(u',').toStdString();
        const auto at = std::find_if(view->rowViews().begin(), view->rowViews().end(),
                                     [&](ClipboardRowView *row) { return row->row().id == second.id; });
        ASSERT_NE(at, view->rowViews().end());
        EXPECT_EQ(*at, focused) << "the row got a new view";
        if (std::string(step.name) != "a search that keeps it")
            EXPECT_TRUE(focused->pinButton()->hasFocus()) << "the keyboard left its row";
    }
}

TEST_F(ClipboardPanelViewTest, ARowsPinAndMenuAreNamedButtonsThatPressAsTheirClicksDo)
{
    fill();
    ClipboardPanelView *view = makeView();
    view->finishMotion();
    ClipboardRowView *row = view->rowViews()[1];
    ASSERT_FALSE(row->row().isPinned);
    const auto a11y = [](QWidget *widget) { return QAccessible::queryAccessibleInterface(widget); };

    QAccessibleInterface *pin = a11y(row->pinButton());
    EXPECT_EQ(pin->role(), QAccessible::Button);
    EXPECT_EQ(pin->text(QAccessible::Name), QStringLiteral("Pin"));
    EXPECT_EQ(pin->text(QAccessible::Description), QStringLiteral("Keep this at the top"));
    EXPECT_EQ(row->pinButton()->geometry(), row->pinButtonRect());
    pin->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(row->row().isPinned);
    pin = a11y(row->pinButton());
    EXPECT_EQ(pin->text(QAccessible::Name), QStringLiteral("Unpin"));
    EXPECT_EQ(pin->text(QAccessible::Description), QStringLiteral("Stop keeping this at the top"));

    std::optional<QPoint> menuAt;
    row->onMenu = [&menuAt](QPoint at) { menuAt = at; };
    QAccessibleInterface *more = a11y(row->menuButton());
    EXPECT_EQ(more->role(), QAccessible::Button);
    EXPECT_EQ(more->text(QAccessible::Name), QStringLiteral("More actions"));
    EXPECT_EQ(more->text(QAccessible::Description), QStringLiteral("Copy again, copy as plain text, pin, delete"));
    more->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(menuAt, row->mapToGlobal(row->menuButtonRect().bottomLeft())) << "the menu opens under its button";
}

TEST_F(ClipboardPanelViewTest, NoticesComeInFromTheTopAndGoAgain)
{
    fill();
    ClipboardPanelView *view = makeView();
    view->finishMotion();
    const int listTop = view->scrollArea()->y();

    model.markPasteKeyMissing(true);
    ASSERT_EQ(view->noticeTexts().size(), 1);
    QVariantAnimation *coming = view->noticeTransition(view->noticeTexts().front());
    ASSERT_NE(coming, nullptr);
    auto *notice = qobject_cast<QWidget *>(coming->parent());
    EXPECT_EQ(notice->height(), 0) << "it starts above its place";
    coming->setCurrentTime(60);
    EXPECT_GT(notice->height(), 0);
    EXPECT_LT(notice->height(), 30);
    coming->setCurrentTime(coming->duration());
    EXPECT_EQ(notice->height(), 30) << "the gap above it and its 22 points";
    settleLayouts();
    EXPECT_EQ(view->scrollArea()->y(), listTop + 30) << "the list moves down with it";
    save(QStringLiteral("notice.png"));

    model.markPasteKeyMissing(false);
    EXPECT_TRUE(view->noticeTexts().isEmpty());
    QVariantAnimation *going = view->noticeTransition(QString(notice->accessibleName()));
    ASSERT_EQ(going, coming) << "the same notice goes";
    going->setCurrentTime(60);
    EXPECT_GT(notice->height(), 0);
    EXPECT_LT(notice->height(), 30);
    QPointer<QWidget> gone(notice);
    going->setCurrentTime(going->duration());
    EXPECT_FALSE(notice->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settleLayouts();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(view->scrollArea()->y(), listTop);
}

TEST_F(ClipboardPanelViewTest, SearchOutlineFollowsTheFocusEasedOut)
{
    ClipboardPanelView *view = makeView();
    view->finishMotion();
    QLineEdit *edit = view->searchField()->lineEdit();
    edit->clearFocus();
    view->finishMotion();
    EXPECT_EQ(view->searchFocusProgress(), 0);

    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(edit, &in);
    QVariantAnimation *focus = view->searchFocusAnimation();
    EXPECT_EQ(focus->duration(), 180);
    focus->setCurrentTime(90);
    EXPECT_GT(view->searchFocusProgress(), 0.5) << "eased out: more than half way at half time";
    EXPECT_LT(view->searchFocusProgress(), 1);
    focus->setCurrentTime(180);
    EXPECT_EQ(view->searchFocusProgress(), 1);

    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
    focus->setCurrentTime(90);
    EXPECT_GT(view->searchFocusProgress(), 0);
    EXPECT_LT(view->searchFocusProgress(), 0.5);
    focus->setCurrentTime(180);
    EXPECT_EQ(view->searchFocusProgress(), 0);
}

TEST_F(ClipboardPanelViewTest, MidListWithPinnedRowsTheHoveredRowLiftsUncut)
{
    for (int i = 0; i < 16; ++i) {
        ClipboardItem item = ClipboardItem::text(QStringLiteral("Copied line number %1 from the build log").arg(i),
                                                 std::nullopt, QStringLiteral("Terminal"));
        item.createdAt = 1000 + i;
        add(item, std::nullopt, i % 5 == 0);
    }
    ClipboardPanelView *view = makeView();
    view->finishMotion();
    QApplication::processEvents();
    QScrollBar *bar = view->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list is taller than the page";
    // Scrolled so the last pinned rows and the first recent ones show.
    const int lastPinned = 3;
    ASSERT_TRUE(view->rowViews()[lastPinned]->row().isPinned);
    ASSERT_FALSE(view->rowViews()[lastPinned + 1]->row().isPinned);
    bar->setValue(view->rowViews()[lastPinned - 1]->y() - 4);
    ASSERT_GT(bar->value(), 0);
    QApplication::processEvents();

    // A row in the middle of the viewport.
    const QWidget *viewport = view->scrollArea()->viewport();
    ClipboardRowView *hovered = nullptr;
    for (ClipboardRowView *row : view->rowViews()) {
        const int y = row->mapTo(viewport, QPoint(0, row->height() / 2)).y();
        if (y > viewport->height() / 3) {
            hovered = row;
            break;
        }
    }
    ASSERT_NE(hovered, nullptr);
    const QRect rest = paintedBounds(hovered);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(hovered, &enter);
    hovered->hoverAnimation()->setCurrentTime(ClipboardRowView::hoverAnimationMs);
    save(QStringLiteral("mid-list-hovered.png"));
    EXPECT_FALSE(hovered->row().isPinned) << "a recent row below the pinned ones";

    const QRect lifted = paintedBounds(hovered);
    EXPECT_LT(lifted.left(), rest.left()) << "the lift shows";
    EXPECT_GT(lifted.right(), rest.right());
    EXPECT_GT(lifted.left(), 0) << "nothing is cut at the sides";
    EXPECT_LT(lifted.right(), hovered->width() - 1);
    EXPECT_GE(lifted.top(), 0);
    EXPECT_LE(lifted.bottom(), hovered->height() - 1);
    EXPECT_LE(hovered->mapTo(viewport, QPoint(hovered->width(), 0)).x(), viewport->width())
        << "the row and its room lie inside the viewport";
}

} // namespace

// The list scrolls with the kit's thin indicator: a 6-point handle column
// after a clear gutter, holding only the page's backdrop and the muted
// handle, never a track or arrows.
TEST_F(ClipboardPanelViewTest, ALongListScrollsWithTheThinIndicator)
{
    for (int i = 0; i < 16; ++i) {
        ClipboardItem item = ClipboardItem::text(QStringLiteral("Copied line number %1 from the build log").arg(i),
                                                 std::nullopt, QStringLiteral("Terminal"));
        item.createdAt = 1000 + i;
        add(item);
    }
    ClipboardPanelView *view = makeView();
    view->finishMotion();
    QApplication::processEvents();
    QScrollBar *bar = view->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list is taller than the page";
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), ferrick::design::DSScrollIndicator::width + ferrick::design::DSScrollIndicator::gutter);
    const auto *indicator = view->scrollArea()->findChild<ferrick::design::DSScrollIndicator *>();
    ASSERT_NE(indicator, nullptr);
    bar->setValue(bar->maximum() / 2);
    save(QStringLiteral("long-list-indicator.png"));

    const QImage image = backdrop->grab().toImage();
    const QRect column(bar->mapTo(backdrop.get(), QPoint()), bar->size());
    const QColor ground = ferrick::design::DesignEnvironment().themeColor(ferrick::design::ThemeToken::Container);
    const QColor ink = indicator->handleColor();
    const double a = ink.alphaF();
    const QColor handle = QColor::fromRgbF(ink.redF() * a + ground.redF() * (1 - a),
                                           ink.greenF() * a + ground.greenF() * (1 - a),
                                           ink.blueF() * a + ground.blueF() * (1 - a));
    const auto near = [](QRgb pixel, const QColor &colour) {
        return std::abs(qRed(pixel) - colour.red()) <= 3 && std::abs(qGreen(pixel) - colour.green()) <= 3
            && std::abs(qBlue(pixel) - colour.blue()) <= 3;
    };
    // The gutter before the handle shows the backdrop alone.
    for (int y = column.top(); y <= column.bottom(); ++y)
        ASSERT_TRUE(near(image.pixel(column.left() + ferrick::design::DSScrollIndicator::gutter / 2, y), ground))
            << "the gutter is drawn on at y " << y;
    const int x = column.right() - ferrick::design::DSScrollIndicator::width / 2;
    int handleTop = -1;
    int handleBottom = -1;
    QStringList others;
    for (int y = column.top(); y <= column.bottom(); ++y) {
        const QRgb pixel = image.pixel(x, y);
        if (near(pixel, handle)) {
            if (handleTop < 0)
                handleTop = y;
            handleBottom = y;
        } else if (!near(pixel, ground)) {
            others << QStringLiteral("%1 at y %2").arg(QColor(pixel).name()).arg(y);
        }
    }
    // Only the handle's round ends blend the two.
    EXPECT_LE(others.size(), 4) << others.join(QStringLiteral(", ")).toStdString();
    ASSERT_GE(handleTop, 0) << "the handle shows";
    EXPECT_GE(handleBottom - handleTop, 24 - 4) << "at least its least height, less the round ends";
    EXPECT_GT(handleTop, column.top() + 6) << "scrolled to the middle: backdrop above the handle, no arrow";
    EXPECT_LT(handleBottom, column.bottom() - 6) << "and below it";
}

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

TEST(ClipboardMotion, TheListSpringNeverOvershootsAndThePinSpringDoesSlightly)
{
    using namespace ClipboardMotion;
    EXPECT_EQ(list, (Spring{0.22, 1.0}));
    EXPECT_EQ(pin, (Spring{0.32, 0.62}));
    for (const Spring &spring : {list, pin}) {
        EXPECT_EQ(progress(spring, 0), 0);
        EXPECT_EQ(progress(spring, settleSeconds(spring)), 1) << "rests exactly at the target";
        EXPECT_NEAR(progress(spring, settleSeconds(spring) - 0.001), 1, 0.002) << "no jump at the end";
    }
    double listMost = 0;
    double pinMost = 0;
    for (double t = 0; t < 1.5; t += 0.002) {
        listMost = std::max(listMost, progress(list, t));
        pinMost = std::max(pinMost, progress(pin, t));
    }
    EXPECT_LE(listMost, 1);
    EXPECT_GT(pinMost, 1.05);
    EXPECT_LT(pinMost, 1.15);
    EXPECT_GT(progress(list, 0.22), 0.95) << "about one response in, the list has nearly arrived";
    EXPECT_LT(settleSeconds(list), 0.35);
    EXPECT_LT(settleSeconds(pin), 0.8);
    EXPECT_EQ(progress(Spring{0, 1}, 0.1), 1) << "no response: there at once";
}
