#include "FerrickNotes/NotesEntryView.h"

#include "BuildTree.h"
#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSStaggeredEntrance.h"
#include "FerrickNotes/CheckedNoteTextView.h"
#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesDraftWriting.h"
#include "FerrickNotes/NotesChangeQueue.h"
#include "FerrickNotes/NotesStore.h"
#include "FerrickNotes/NotesStoreWork.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <deque>
#include <functional>

namespace ferrick::notes {
namespace {

class NoLegacyDraft final : public NotesDraftLegacyMigrating
{
public:
    std::optional<NotesEditorState> readLegacyDraft() override { return std::nullopt; }
    void deleteLegacyDraft() override {}
};

/// The tab over an in-memory notes.db, on a dark backdrop as the panel draws it.
class NotesEntryViewTest : public testing::Test
{
protected:
    NotesEntryViewTest()
        : database(NotesDatabase::inMemoryForTesting())
        , store(database, now, [this] { return now; })
        , drafts(std::make_unique<ImmediateNotesDraftWriting>(store), std::make_unique<MainQueueNotesDraftScheduling>(queue), legacy, 1.5, [this] { return now; })
    {
    }
    void SetUp() override
    {
        backdrop = std::make_unique<QWidget>();
        backdrop->setAutoFillBackground(true);
        QPalette palette = backdrop->palette();
        palette.setColor(QPalette::Window, QColor(0x1C, 0x1C, 0x1E));
        backdrop->setPalette(palette);
        auto *layout = new QVBoxLayout(backdrop.get());
        layout->setContentsMargins(12, 8, 12, 0);
        backdrop->resize(420, 560);
    }
    /// Shows the tab; unless `settle` is false, its rows' entrance is let run to its end.
    NotesEntryView &open(bool settle = true)
    {
        view = new NotesEntryView({*viewWork, *viewChanges, queue, drafts, [this](const Note &note) { saved.push_back(note.text); },
                                   [this] { return now; }, nullptr, [this] { return reduceMotion; }});
        backdrop->layout()->addWidget(view);
        backdrop->show();
        QApplication::processEvents();
        if (settle && view->entrance()->isRunning())
            view->entrance()->clock()->setCurrentTime(view->entrance()->clock()->duration());
        return *view;
    }
    /// The row of the note titled `title`, as the list places it (its slot).
    QWidget *row(const QString &title) const
    {
        for (design::DSHoverCard *card : view->findChildren<design::DSHoverCard *>())
            if (card->isVisible() && card->accessibleName() == QStringLiteral("Edit note: ") + title)
                return card->parentWidget();
        return nullptr;
    }
    /// The panel as drawn, effects and all.
    QImage shot() const { return backdrop->grab().toImage(); }
    Note add(const QString &text, std::vector<QString> lines = {})
    {
        Note note = *Note::create(text, now++);
        for (const QString &line : lines)
            note.items.push_back(*NoteItem::create(line, qint64(note.items.size())));
        store.insert(note);
        return note;
    }
    std::vector<QString> titles() const
    {
        std::vector<QString> result;
        for (const Note &note : view->notes())
            result.push_back(note.displayTitle());
        return result;
    }
    void save(const QString &name)
    {
        QApplication::processEvents();
        const QString directory = buildtree::binaryDir() + QStringLiteral("/notes-tab-screenshots");
        QDir().mkpath(directory);
        EXPECT_TRUE(backdrop->grab().toImage().save(directory + QLatin1Char('/') + name));
    }

    double now = 1'800'000'000;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    NoLegacyDraft legacy;
    std::shared_ptr<NotesDatabase> database;
    NotesStore store;
    ImmediateNotesStoreWork work{store};
    NotesChangeQueue changes{work, queue};
    /// What the tab reads and changes through.
    NotesStoreWork *viewWork = &work;
    NotesChangeQueue *viewChanges = &changes;
    NotesDraftStore drafts;
    std::unique_ptr<QWidget> backdrop;
    NotesEntryView *view = nullptr;
    std::vector<QString> saved;
    bool reduceMotion = false;
};

TEST_F(NotesEntryViewTest, TypingSavesAfterThePauseAndTheListShowsTheNote)
{
    NotesEntryView &tab = open();
    EXPECT_EQ(tab.sectionTitle(), QStringLiteral("Notes"));
    QTest::keyClicks(tab.editor(), QStringLiteral("Buy milk"));
    EXPECT_EQ(drafts.draft(), QStringLiteral("Buy milk"));
    EXPECT_TRUE(tab.notes().empty());
    queue.advance(1.5);
    EXPECT_EQ(titles(), std::vector<QString>{QStringLiteral("Buy milk")});
    EXPECT_EQ(saved, std::vector<QString>{QStringLiteral("Buy milk")});
    EXPECT_EQ(tab.sectionTitle(), QStringLiteral("Editing"));
    tab.done();
    EXPECT_EQ(tab.editor()->toPlainText(), QString());
    EXPECT_EQ(tab.sectionTitle(), QStringLiteral("Notes"));
}

TEST_F(NotesEntryViewTest, SearchViewsAndFoldersChooseTheList)
{
    add(QStringLiteral("Иван звонил"));
    const Note filed = add(QStringLiteral("milk in folder"));
    add(QStringLiteral("milk loose"));
    NotesEntryView &tab = open();
    tab.setQuery(QStringLiteral("ив"));
    EXPECT_EQ(titles(), std::vector<QString>{QStringLiteral("Иван звонил")});
    tab.setQuery(QStringLiteral(", ."));
    EXPECT_TRUE(tab.notes().empty());
    EXPECT_EQ(tab.sectionTitle(), QStringLiteral("Results"));
    tab.setQuery(QStringLiteral("   "));
    EXPECT_EQ(tab.sectionTitle(), QStringLiteral("Notes"));
    EXPECT_EQ(tab.notes().size(), 3u);

    tab.showNewFolder(QStringLiteral("Errands & more"));
    ASSERT_TRUE(tab.addFolder());
    EXPECT_EQ(tab.currentFolderName(), QStringLiteral("Errands & more"));
    EXPECT_TRUE(tab.notes().empty());
    tab.chooseFolder(std::nullopt);
    tab.setFolder(filed, tab.folders().front().id);
    tab.chooseFolder(tab.folders().front().id);
    tab.setQuery(QStringLiteral("milk"));
    EXPECT_EQ(titles(), std::vector<QString>{QStringLiteral("milk in folder")});
    EXPECT_EQ(NotesEntryView::menuText(tab.folders().front().name), QStringLiteral("Errands && more"));

    tab.toggleArchive();
    tab.toggleTrash();
    EXPECT_FALSE(tab.showingArchive());
    EXPECT_EQ(tab.sectionTitle(), QStringLiteral("Trash"));
    tab.deleteCurrentFolder();
    EXPECT_FALSE(tab.currentFolder().has_value());
}

TEST_F(NotesEntryViewTest, RowActionsReachTheStoreAndTheTrashRowsDoNotOpen)
{
    const Note note = add(QStringLiteral("Plan"), {QStringLiteral("one"), QStringLiteral("two")});
    NotesEntryView &tab = open();
    tab.togglePin(tab.notes().front());
    tab.setColour(tab.notes().front(), NoteColour::Green);
    EXPECT_TRUE(tab.notes().front().isPinned);
    EXPECT_EQ(tab.notes().front().colour, NoteColour::Green);
    EXPECT_EQ(NotesEntryView::rowMeta(tab.notes().front()), QStringLiteral("0 of 2"));

    tab.openNote(tab.notes().front());
    QTest::keyClicks(tab.editor(), QStringLiteral("!"));
    // Archiving the note in the editor keeps what was just typed.
    tab.toggleArchived(tab.notes().front());
    EXPECT_TRUE(tab.notes().empty());
    tab.toggleArchive();
    ASSERT_EQ(tab.notes().size(), 1u);
    EXPECT_EQ(tab.notes().front().text, QStringLiteral("Plan!"));
    EXPECT_EQ(NotesEntryView::rowMeta(tab.notes().front()), QStringLiteral("0 of 2 \u00B7 edited"));
    tab.trashNote(tab.notes().front());
    tab.toggleTrash();
    ASSERT_EQ(tab.notes().size(), 1u);
    tab.openNote(tab.notes().front());
    EXPECT_FALSE(drafts.editingID().has_value());
    tab.restoreFromTrash(tab.notes().front());
    EXPECT_TRUE(tab.notes().empty());
    EXPECT_EQ(NotesEntryView::emptyMessage(QString(), true, false), QStringLiteral("Trash is empty"));
    ASSERT_EQ(store.queryArchived().size(), 1u);

    // Ticking a line of the opened list is stored after the pause; Delete Forever empties the trash.
    tab.toggleArchive();
    tab.toggleArchived(tab.notes().front());
    tab.toggleArchive();
    tab.openNote(tab.notes().front());
    drafts.toggleItem(drafts.draftItems().front().id);
    queue.advance(1.5);
    EXPECT_EQ(NotesEntryView::rowMeta(tab.notes().front()), QStringLiteral("1 of 2 \u00B7 edited"));
    EXPECT_TRUE(store.queryAll().front().items.front().isChecked);
    tab.trashNote(tab.notes().front());
    tab.toggleTrash();
    tab.deleteForever(tab.notes().front());
    EXPECT_TRUE(tab.notes().empty());
    EXPECT_EQ(store.count(), 0);
    (void)note;
}

TEST_F(NotesEntryViewTest, LeavingTheTabAddsTheHalfTypedLineAndWritesTheDraft)
{
    NotesEntryView &tab = open();
    drafts.setDraft(QStringLiteral("Groceries\napples"));
    drafts.convertToChecklist();
    tab.setNewItem(QStringLiteral("pears"));
    delete view;
    const std::vector<Note> written = store.queryAll();
    ASSERT_EQ(written.size(), 1u);
    std::vector<QString> lines;
    for (const NoteItem &item : written.front().items)
        lines.push_back(item.text);
    EXPECT_EQ(lines, (std::vector<QString>{QStringLiteral("Groceries"), QStringLiteral("apples"), QStringLiteral("pears")}));
    EXPECT_FALSE(drafts.onNoteWritten);
}

// A quit stores notes while the tab is still open (it goes only later): the
// half-typed line joins the note before that last write, not after it.
TEST_F(NotesEntryViewTest, TheLastWriteBeforeTheEndTakesTheHalfTypedLineWhileTheTabStaysOpen)
{
    NotesEntryView &tab = open();
    drafts.setDraft(QStringLiteral("Groceries\napples"));
    drafts.convertToChecklist();
    tab.setNewItem(QStringLiteral("pears"));
    ASSERT_TRUE(drafts.flushAndWait(1));
    const std::vector<Note> written = store.queryAll();
    ASSERT_EQ(written.size(), 1u);
    std::vector<QString> lines;
    for (const NoteItem &item : written.front().items)
        lines.push_back(item.text);
    EXPECT_EQ(lines, (std::vector<QString>{QStringLiteral("Groceries"), QStringLiteral("apples"), QStringLiteral("pears")}));
    EXPECT_TRUE(tab.newItem().isEmpty());
    // A tab gone adds nothing to a later last write.
    delete view;
    EXPECT_TRUE(drafts.flushAndWait(1));
}

TEST_F(NotesEntryViewTest, ANoteOnlyOpenedKeepsItsSpacesAndLineBreaksAndIsNotRewritten)
{
    const QString texts[] = {
        QStringLiteral("10\u00A0km run"),
        QStringLiteral("first\u2028second"),
        QStringLiteral("windows\r\nline ends"),
        QStringLiteral("paragraphs\u2029apart"),
    };
    NotesEntryView &tab = open();
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const Note note = add(text);
        tab.openNote(note);
        EXPECT_EQ(tab.editor()->text(), text);
        tab.done();
        const std::vector<Note> stored = store.queryAll();
        const auto found = std::find_if(stored.begin(), stored.end(), [&](const Note &n) { return n.id == note.id; });
        ASSERT_NE(found, stored.end());
        EXPECT_EQ(found->text, text);
        EXPECT_FALSE(found->updatedAt.has_value());
    }
    // Typed on, the non-breaking space and the line separator stay in what is stored.
    tab.openNote(add(QStringLiteral("a\u00A0b\u2028c")));
    QTest::keyClicks(tab.editor(), QStringLiteral("d"));
    EXPECT_EQ(drafts.draft(), QStringLiteral("a\u00A0b\u2028cd"));
}

TEST_F(NotesEntryViewTest, TheViewChoicesStayInTheColumnAndAnswerWithAFolderChosen)
{
    const NoteFolder folder = store.createFolder(QStringLiteral("A folder with quite a long name indeed"), now);
    NotesEntryView &tab = open();
    tab.chooseFolder(folder.id);
    QApplication::processEvents();
    QAbstractButton *trash = nullptr;
    for (QAbstractButton *button : tab.findChildren<QAbstractButton *>())
        if (button->accessibleName() == QStringLiteral("Show trash"))
            trash = button;
    ASSERT_NE(trash, nullptr);
    const QRect inTab(trash->mapTo(&tab, QPoint(0, 0)), trash->size());
    EXPECT_TRUE(tab.rect().contains(inTab)) << inTab.x() << "+" << inTab.width() << " in " << tab.width();
    save(QStringLiteral("folder-chosen.png"));
    // Clicked where it is drawn, it answers.
    QTest::mouseClick(tab.childAt(inTab.center()), Qt::LeftButton, {}, tab.childAt(inTab.center())->mapFrom(&tab, inTab.center()));
    EXPECT_TRUE(tab.showingTrash());
}

TEST_F(NotesEntryViewTest, AClickOnARowsPinPinsItsNote)
{
    add(QStringLiteral("older"));
    add(QStringLiteral("newer"));
    NotesEntryView &tab = open();
    QAbstractButton *pin = nullptr;
    for (QAbstractButton *button : tab.findChildren<QAbstractButton *>())
        if (button->accessibleName() == QStringLiteral("Pin note: older") && button->isVisible())
            pin = button;
    ASSERT_NE(pin, nullptr);
    QTest::mouseClick(pin, Qt::LeftButton, {}, pin->rect().center());
    QApplication::processEvents();
    EXPECT_EQ(titles(), (std::vector<QString>{QStringLiteral("older"), QStringLiteral("newer")}));
    EXPECT_FALSE(drafts.editingID().has_value());
}

// Typing, the autosave's reload and a pin pressed from the keyboard change the
// rows in place: the same widgets and accessibility objects, the keyboard kept.
TEST_F(NotesEntryViewTest, RowsChangeInPlaceAndAPinPressedFromTheKeyboardKeepsIt)
{
    add(QStringLiteral("older"));
    add(QStringLiteral("newer"));
    NotesEntryView &tab = open();
    backdrop->activateWindow();
    QWidget *older = row(QStringLiteral("older"));
    QWidget *newer = row(QStringLiteral("newer"));
    ASSERT_TRUE(older && newer);
    const auto objectOf = [](QWidget *widget) { return QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)); };
    const QAccessible::Id olderObject = objectOf(older->findChild<design::DSHoverCard *>());

    QTest::keyClicks(tab.editor(), QStringLiteral("third"));
    queue.advance(1.5);
    ASSERT_EQ(titles(), (std::vector<QString>{QStringLiteral("third"), QStringLiteral("newer"), QStringLiteral("older")}));
    EXPECT_EQ(row(QStringLiteral("older")), older);
    EXPECT_EQ(row(QStringLiteral("newer")), newer);
    EXPECT_EQ(objectOf(older->findChild<design::DSHoverCard *>()), olderObject);
    EXPECT_EQ(older->geometry().top(), 2 * (newer->geometry().top() - row(QStringLiteral("third"))->geometry().top()))
        << "the row moved to its new place";

    QAbstractButton *pin = nullptr;
    for (QAbstractButton *button : older->findChildren<QAbstractButton *>())
        if (button->accessibleName() == QStringLiteral("Pin note: older"))
            pin = button;
    ASSERT_NE(pin, nullptr);
    pin->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (!pin->hasFocus())
        GTEST_SKIP() << "this platform gives the window no keyboard focus";
    QTest::keyClick(pin, Qt::Key_Space);
    QApplication::processEvents();
    queue.advance(0);
    ASSERT_EQ(titles().front(), QStringLiteral("older"));
    EXPECT_EQ(pin->accessibleName(), QStringLiteral("Unpin note: older"));
    EXPECT_EQ(row(QStringLiteral("older")), older);
    EXPECT_TRUE(pin->hasFocus());
    QTest::keyClick(pin, Qt::Key_Return);
    queue.advance(0);
    EXPECT_EQ(titles().back(), QStringLiteral("older")) << "Return unpins";
    EXPECT_TRUE(pin->hasFocus());
}

// Tab walks the tab as it reads, from the view choices to the last row, and
// Return and Space act on the symbol buttons it reaches.
TEST_F(NotesEntryViewTest, TabWalksTheTabAsItReads)
{
    add(QStringLiteral("alpha"));
    add(QStringLiteral("beta"));
    NotesEntryView &tab = open();
    backdrop->activateWindow();
    QWidget *folders = nullptr;
    for (QWidget *widget : tab.findChildren<QWidget *>())
        if (widget->accessibleName() == QStringLiteral("All notes. Choose a folder"))
            folders = widget;
    ASSERT_NE(folders, nullptr);
    folders->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (!QApplication::focusWidget())
        GTEST_SKIP() << "this platform gives the window no keyboard focus";
    QStringList met{QApplication::focusWidget()->accessibleName()};
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        met << QApplication::focusWidget()->accessibleName();
    }
    EXPECT_EQ(met, (QStringList{QStringLiteral("All notes. Choose a folder"), QStringLiteral("Show archive"),
                                QStringLiteral("Show trash"), QStringLiteral("Search notes"), QStringLiteral("Note"),
                                QStringLiteral("Turn this note into a list"), QStringLiteral("Done"),
                                QStringLiteral("Edit note: beta"), QStringLiteral("Pin note: beta"),
                                QStringLiteral("More actions for note: beta"), QStringLiteral("Edit note: alpha"),
                                QStringLiteral("Pin note: alpha"), QStringLiteral("More actions for note: alpha")}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Pin note: alpha"));

    folders->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(tab.showingTrash());
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Show notes"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(tab.showingTrash());
}

// A screen reader meets a row as the card, then its pin and menu beside it;
// the card's texts are not heard again, and its default action opens the note.
TEST_F(NotesEntryViewTest, AScreenReaderMeetsARowAsThreeElementsAndItsDefaultActionOpensTheNote)
{
    const Note note = add(QStringLiteral("groceries"));
    open();
    QWidget *slot = row(QStringLiteral("groceries"));
    ASSERT_NE(slot, nullptr);
    QAccessibleInterface *rowObject = QAccessible::queryAccessibleInterface(slot);
    ASSERT_NE(rowObject, nullptr);
    QStringList names;
    for (int i = 0; i < rowObject->childCount(); ++i) {
        QAccessibleInterface *child = rowObject->child(i);
        names << child->text(QAccessible::Name);
        EXPECT_EQ(child->childCount(), 0) << child->text(QAccessible::Name).toStdString();
        EXPECT_EQ(child->parent()->object(), slot);
        EXPECT_EQ(rowObject->indexOfChild(child), i);
        ASSERT_NE(child->actionInterface(), nullptr);
        EXPECT_EQ(child->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction())
            << "the default action of " << child->text(QAccessible::Name).toStdString();
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Edit note: groceries"), QStringLiteral("Pin note: groceries"),
                                  QStringLiteral("More actions for note: groceries")}));

    QAccessibleActionInterface *card = rowObject->child(0)->actionInterface();
    card->doAction(card->actionNames().front());
    QApplication::processEvents();
    EXPECT_EQ(drafts.editingID(), note.id);
}

TEST_F(NotesEntryViewTest, ALongListReadsAndBuildsOnlyTheRowsScrolledIntoView)
{
    for (int i = 0; i < 150; ++i) {
        const Note note = add(QStringLiteral("note %1").arg(i));
        if (i % 40 == 0)
            store.setPinned(note.id, true);
    }
    NotesEntryView &tab = open();
    const auto rowsBuilt = [&tab] {
        int rows = 0;
        for (const QWidget *row : tab.findChildren<design::DSHoverCard *>())
            rows += row->isVisible() ? 1 : 0;
        return rows;
    };
    EXPECT_EQ(tab.listedCount(), 150u);
    EXPECT_LT(tab.notes().size(), 150u);
    EXPECT_GT(rowsBuilt(), 2);
    EXPECT_LT(rowsBuilt(), 20);

    const std::vector<Note> all = store.queryAll();
    tab.scrollToNote(149);
    QApplication::processEvents();
    // Read on in slices, the list is the store's: pinned first, then newest.
    EXPECT_TRUE(tab.notes() == all);
    EXPECT_LT(rowsBuilt(), 20);
    const QString lastRow = QStringLiteral("Edit note: ") + all.back().displayTitle();
    bool lastShows = false;
    for (const QWidget *row : tab.findChildren<design::DSHoverCard *>())
        lastShows |= row->isVisible() && row->accessibleName() == lastRow && !row->visibleRegion().isEmpty();
    EXPECT_TRUE(lastShows);

    // A search of most notes, in a folder, reads on in the same way.
    tab.setQuery(QStringLiteral("note 1"));
    tab.scrollToNote(tab.listedCount() - 1);
    EXPECT_TRUE(tab.notes() == store.search(QStringLiteral("note 1")));
}

TEST_F(NotesEntryViewTest, ANoteGoneBeforeItsRowIsReadListsTheViewAgain)
{
    for (int i = 0; i < 150; ++i)
        add(QStringLiteral("note %1").arg(i));
    NotesEntryView &tab = open();
    const Note gone = store.queryAll()[120];
    // Another writer deletes it after the listing, before the tab read it.
    store.deleteForever(gone.id);
    tab.scrollToNote(140);
    QApplication::processEvents();
    EXPECT_EQ(tab.listedCount(), 149u);
    EXPECT_GT(tab.notes().size(), 140u);
    for (const Note &note : tab.notes())
        EXPECT_NE(note.id, gone.id);
}

// The editor box grows line by line from its lower bound to its upper one,
// then the text scrolls; a checklist's heading box is lower, and turning the
// list back into text gives the note its own bounds again.
TEST_F(NotesEntryViewTest, TheEditorGrowsWithItsTextWithinItsBounds)
{
    NotesEntryView &tab = open();
    QWidget *box = tab.findChild<QWidget *>(QStringLiteral("noteEditorBox"));
    ASSERT_NE(box, nullptr);
    struct Case {
        const char *name;
        /// Leaves the editor empty, in the case's mode.
        std::function<void()> prepare;
        int lowest;
        int highest;
    };
    const std::vector<Case> cases{
        {"note", [] {}, 60, 84},
        {"checklist heading",
         [&] {
             tab.editor()->setPlainText(QStringLiteral("milk"));
             drafts.convertToChecklist();
         },
         40, 52},
        {"note again",
         [&] {
             drafts.convertToText();
             tab.editor()->setPlainText(QString());
         },
         60, 84},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        QApplication::processEvents();
        ASSERT_EQ(drafts.draft(), QString());
        std::vector<int> heights{box->height()};
        QString text = QStringLiteral("line 1");
        for (int line = 2; line <= 8; ++line) {
            tab.editor()->setPlainText(text);
            QApplication::processEvents();
            heights.push_back(box->height());
            // Below its upper bound the box shows the whole text: nothing scrolls.
            if (box->height() < c.highest)
                EXPECT_EQ(tab.editor()->verticalScrollBar()->maximum(), 0) << line - 1 << " lines, " << box->height();
            text += QStringLiteral("\nline %1").arg(line);
        }
        tab.editor()->setPlainText(QString());
        EXPECT_EQ(heights.front(), c.lowest);
        EXPECT_EQ(heights.back(), c.highest);
        EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));
        EXPECT_TRUE(std::any_of(heights.begin(), heights.end(), [&](int h) { return h > c.lowest && h < c.highest; }))
            << "a few lines stand between the bounds";
    }
    tab.editor()->setPlainText(QStringLiteral("Three lines\nof a note\nthat grew"));
    save(QStringLiteral("editor-three-lines.png"));
    // A long line wraps and grows the box as more lines would.
    tab.editor()->setPlainText(QString(400, QLatin1Char('x')).replace(QStringLiteral("xxxxx"), QStringLiteral("xxxx ")));
    QApplication::processEvents();
    EXPECT_EQ(box->height(), 84);
}

TEST(NotesEntryViewText, EmptyStatesPutTheSearchFirst)
{
    EXPECT_EQ(NotesEntryView::emptyMessage(QStringLiteral(" x "), true, false), QStringLiteral("Nothing matches \u201C x \u201D"));
    EXPECT_EQ(NotesEntryView::emptyIcon(QStringLiteral(" x "), true, false), QStringLiteral("magnifyingglass"));
    EXPECT_EQ(NotesEntryView::emptyMessage(QStringLiteral("  "), false, true), QStringLiteral("Nothing archived"));
    EXPECT_EQ(NotesEntryView::emptyIcon(QString(), false, false), QStringLiteral("tray"));
    Note plain;
    EXPECT_FALSE(NotesEntryView::rowMeta(plain).has_value());
}

TEST_F(NotesEntryViewTest, Screenshots)
{
    Note list = add(QStringLiteral("Weekend"), {QStringLiteral("bread"), QStringLiteral("coffee"), QStringLiteral("cheese")});
    store.setItemChecked(list.items[1].id, true);
    const Note teal = add(QStringLiteral("Call Müller about the offer\nsecond line"));
    store.setColour(teal.id, NoteColour::Teal);
    store.setPinned(teal.id, true);
    add(QStringLiteral("Позвонить Ивану"));
    NotesEntryView &tab = open();
    save(QStringLiteral("list.png"));
    tab.openNote(tab.notes()[1]);
    save(QStringLiteral("editing-list.png"));
    tab.done();
    tab.setQuery(QStringLiteral(", ."));
    save(QStringLiteral("empty-results.png"));
    tab.setQuery(QString());
    tab.showNewFolder(QStringLiteral("Errands"));
    save(QStringLiteral("new-folder.png"));
}

} // namespace
} // namespace ferrick::notes

namespace ferrick::notes {
namespace {

// Rows shown when the tab first opens fade and rise in, one after another
// (40 ms apart); at the end nothing is left drawing through an effect.
TEST_F(NotesEntryViewTest, RowsEnterOneAfterAnother)
{
    add(QStringLiteral("first"));
    add(QStringLiteral("second"));
    add(QStringLiteral("third"));
    NotesEntryView &tab = open(false);
    design::DSStaggeredEntrance *entrance = tab.entrance();
    ASSERT_TRUE(entrance->isRunning());
    QWidget *top = row(QStringLiteral("third"));
    QWidget *bottom = row(QStringLiteral("first"));
    ASSERT_TRUE(top && bottom);
    const QPoint bottomMiddle = bottom->mapTo(backdrop.get(), bottom->rect().center());
    const QColor backdropColour(0x1C, 0x1C, 0x1E);

    entrance->clock()->setCurrentTime(60); // the top row moves, the third has not started
    EXPECT_GT(entrance->progress(0), 0.1);
    EXPECT_LT(entrance->progress(0), 1.0);
    EXPECT_EQ(entrance->progress(2), 0.0);
    EXPECT_NE(top->graphicsEffect(), nullptr);
    EXPECT_EQ(shot().pixelColor(bottomMiddle), backdropColour) << "the last row is not drawn yet";

    entrance->clock()->setCurrentTime(entrance->clock()->duration());
    EXPECT_FALSE(entrance->isRunning());
    EXPECT_EQ(top->graphicsEffect(), nullptr);
    EXPECT_EQ(bottom->graphicsEffect(), nullptr);
    EXPECT_NE(shot().pixelColor(bottomMiddle), backdropColour);
}

TEST_F(NotesEntryViewTest, WithReducedMotionRowsAndTheOutlineShowTheirEndAtOnce)
{
    reduceMotion = true;
    add(QStringLiteral("first"));
    NotesEntryView &tab = open(false);
    EXPECT_FALSE(tab.entrance()->isRunning());
    EXPECT_EQ(row(QStringLiteral("first"))->graphicsEffect(), nullptr);
    backdrop->activateWindow();
    tab.focusSearch();
    tab.focusEditor();
    QApplication::processEvents();
    if (!tab.editor()->hasFocus())
        GTEST_SKIP() << "this platform gives the window no keyboard focus";
    EXPECT_NE(tab.editorFocusAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(tab.editorFocusAnimation()->currentValue().toDouble(), 1.0);
}

// At rest an unpinned row's pin and menu are invisible (no plate either) and
// still take clicks; the row of the note in the editor shows them and its
// leading accent marker.
TEST_F(NotesEntryViewTest, RestingRowButtonsAreInvisibleAndTheEditedRowIsMarked)
{
    const Note note = add(QStringLiteral("plain"));
    NotesEntryView &tab = open();
    QWidget *pin = nullptr;
    for (QAbstractButton *button : tab.findChildren<QAbstractButton *>())
        if (button->accessibleName() == QStringLiteral("Pin note: plain") && button->isVisible())
            pin = button;
    ASSERT_NE(pin, nullptr);
    const QPoint centre = pin->mapTo(backdrop.get(), pin->rect().center());
    const QPoint beside = centre - QPoint(pin->width(), 0);
    EXPECT_EQ(shot().pixelColor(centre), shot().pixelColor(beside)) << "no dark square where the pin waits";
    const QWidget *resting = row(QStringLiteral("plain"))->findChild<QWidget *>(QStringLiteral("editingMarker"));
    EXPECT_TRUE(!resting || !resting->isVisible());

    tab.openNote(note);
    QApplication::processEvents();
    QWidget *marker = row(QStringLiteral("plain"))->findChild<QWidget *>(QStringLiteral("editingMarker"));
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->isVisible());
    save(QStringLiteral("editing-marker.png"));
}

// Done draws its drop shadow in a style of shadows, none in one of frames,
// whichever style the panel had before the tab was made.
TEST_F(NotesEntryViewTest, DoneHasAShadowOnlyWhereTheStyleDrawsShadows)
{
    platform::MemoryDefaultsStore defaults;
    design::AccentStore accent{defaults, true};
    accent.appearance().setStyle(design::StyleKey::Manual);
    new design::AccentHouse(backdrop.get(), accent);
    NotesEntryView &tab = open();
    QWidget *done = nullptr;
    for (QWidget *widget : tab.findChildren<QWidget *>())
        if (widget->accessibleName() == QStringLiteral("Done"))
            done = widget;
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->graphicsEffect(), nullptr) << "a shadow where the style draws frames";
    accent.appearance().setStyle(design::StyleKey::Ondrel);
    QApplication::processEvents();
    EXPECT_NE(done->graphicsEffect(), nullptr);
    backdrop.reset(); // before the accent store it draws from
}

// The editor's outline eases from the border colour to the accent in 0.18 s.
TEST_F(NotesEntryViewTest, TheEditorOutlineEasesIntoFocus)
{
    NotesEntryView &tab = open();
    backdrop->activateWindow();
    tab.focusSearch();
    QApplication::processEvents();
    QVariantAnimation *outline = tab.editorFocusAnimation();
    outline->setCurrentTime(outline->duration());
    tab.focusEditor();
    QApplication::processEvents();
    if (!tab.editor()->hasFocus())
        GTEST_SKIP() << "this platform gives the window no keyboard focus";
    ASSERT_EQ(outline->state(), QAbstractAnimation::Running);
    EXPECT_EQ(outline->duration(), 180);
    outline->setCurrentTime(90);
    const double middle = outline->currentValue().toDouble();
    EXPECT_GT(middle, 0.5) << "ease-out: past half way at half time";
    EXPECT_LT(middle, 1.0);
    outline->setCurrentTime(180);
    EXPECT_EQ(outline->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(outline->currentValue().toDouble(), 1.0);
}

} // namespace
} // namespace ferrick::notes

namespace ferrick::notes {
namespace {

/// Holds each call of the tab until the test answers it: run against the
/// store, or failed as notes.db held by another program fails it.
class HeldNotesStoreWork final : public NotesStoreWork
{
public:
    explicit HeldNotesStoreWork(NotesStore &store)
        : m_store(store)
    {
    }
    void submit(Access, std::function<void(NotesStore &)> work, std::function<void(std::exception_ptr)> done) override
    {
        m_calls.push_back({std::move(work), std::move(done)});
    }
    std::size_t waiting() const { return m_calls.size(); }
    /// The oldest call runs and answers.
    void answer()
    {
        Call call = take();
        std::exception_ptr failure;
        try {
            call.work(m_store);
        } catch (...) {
            failure = std::current_exception();
        }
        call.done(failure);
    }
    /// The oldest call answers that notes.db refused it with SQLite's `code`.
    void answerFailing(int code)
    {
        take().done(std::make_exception_ptr(platform::DatabaseError(code, code, QStringLiteral("refused"))));
    }
    /// The oldest call answers that notes.db is locked.
    void answerBusy()
    {
        constexpr int sqliteBusy = 5;
        take().done(std::make_exception_ptr(platform::DatabaseError(sqliteBusy, sqliteBusy, QStringLiteral("database is locked"))));
    }

private:
    struct Call {
        std::function<void(NotesStore &)> work;
        std::function<void(std::exception_ptr)> done;
    };
    Call take()
    {
        Call call = std::move(m_calls.front());
        m_calls.pop_front();
        return call;
    }
    NotesStore &m_store;
    std::deque<Call> m_calls;
};

/// The tab whose reads and changes answer when the test says.
class NotesEntryViewHeldTest : public NotesEntryViewTest
{
protected:
    NotesEntryViewHeldTest()
    {
        viewWork = &held;
        viewChanges = &heldChanges;
    }
    /// Whether the list says that there is nothing to show.
    bool saysNothing() const
    {
        for (const QLabel *label : view->findChildren<QLabel *>())
            if (label->isVisible()
                && (label->text().startsWith(QStringLiteral("Nothing")) || label->text().startsWith(QStringLiteral("No notes"))))
                return true;
        return false;
    }
    /// The busy notice as shown on the tab; empty while hidden.
    QString shownNotice() const
    {
        for (const QLabel *label : view->findChildren<QLabel *>())
            if (label->isVisible() && label->text().startsWith(QStringLiteral("Notes are busy")))
                return label->text();
        return {};
    }

    HeldNotesStoreWork held{store};
    NotesChangeQueue heldChanges{held, queue};
};

// Reads run one at a time; the answer to a search typed on since ("al"
// answering after "alpha" was typed) never replaces the list: the newest
// search is read next and shown.
TEST_F(NotesEntryViewHeldTest, AnAnswerForASearchTypedOnIsDroppedForTheNewest)
{
    add(QStringLiteral("alps trip"));
    add(QStringLiteral("alpha"));
    add(QStringLiteral("beta"));
    NotesEntryView &tab = open(false);
    ASSERT_EQ(held.waiting(), 1u);
    EXPECT_FALSE(saysNothing()) << "before its first answer the list is not known to be empty";
    held.answer();
    EXPECT_EQ(tab.listedCount(), 3u);

    tab.setQuery(QStringLiteral("al"));
    tab.setQuery(QStringLiteral("alp"));
    tab.setQuery(QStringLiteral("alpha"));
    EXPECT_EQ(tab.query(), QStringLiteral("alpha"));
    ASSERT_EQ(held.waiting(), 1u) << "one read at a time";
    held.answer();
    EXPECT_EQ(tab.listedCount(), 3u) << "the answer for \"al\" is not shown";
    ASSERT_EQ(held.waiting(), 1u) << "the newest search is read next";
    held.answer();
    EXPECT_EQ(titles(), std::vector<QString>{QStringLiteral("alpha")});
    EXPECT_EQ(held.waiting(), 0u);
}

// While notes.db is held the tab keeps the list it shows (never "nothing
// matches"), says the notes are busy and asks again after a pause; once free
// the search's notes show and the notice goes.
TEST_F(NotesEntryViewHeldTest, WhileNotesDbIsHeldTheTabKeepsItsListSaysSoAndAsksAgain)
{
    add(QStringLiteral("alpha"));
    add(QStringLiteral("beta"));
    NotesEntryView &tab = open(false);
    // Held from the start: no list yet, and none claimed empty.
    held.answerBusy();
    EXPECT_FALSE(saysNothing());
    EXPECT_TRUE(shownNotice().startsWith(QStringLiteral("Notes are busy"))) << shownNotice().toStdString();
    queue.advance(NotesEntryView::readRetrySeconds);
    held.answer();
    EXPECT_EQ(titles(), (std::vector<QString>{QStringLiteral("beta"), QStringLiteral("alpha")}));
    EXPECT_EQ(shownNotice(), QString());

    tab.setQuery(QStringLiteral("a"));
    held.answerBusy();
    EXPECT_EQ(titles(), (std::vector<QString>{QStringLiteral("beta"), QStringLiteral("alpha")}));
    EXPECT_FALSE(saysNothing());
    EXPECT_TRUE(tab.readsBusy());
    EXPECT_EQ(shownNotice(), tab.busyNotice());
    EXPECT_TRUE(shownNotice().contains(QStringLiteral("Showing the last list"))) << shownNotice().toStdString();
    save(QStringLiteral("busy.png"));

    // Nothing is asked until the pause is over; then again while it stays held.
    EXPECT_EQ(held.waiting(), 0u);
    queue.advance(NotesEntryView::readRetrySeconds);
    ASSERT_EQ(held.waiting(), 1u);
    held.answerBusy();
    queue.advance(NotesEntryView::readRetrySeconds);
    ASSERT_EQ(held.waiting(), 1u);
    held.answer();
    EXPECT_EQ(titles(), std::vector<QString>{QStringLiteral("alpha")});
    EXPECT_FALSE(tab.readsBusy());
    EXPECT_EQ(shownNotice(), QString());
}

// A damaged notes.db is not shown as "No notes yet", and a change it refuses
// (read-only) is told and the list read again, as stored.
TEST_F(NotesEntryViewHeldTest, WhatNotesDbRefusesIsToldAndTheListReadAgain)
{
    constexpr int sqliteCorrupt = 11;
    constexpr int sqliteReadOnly = 8;
    const Note note = add(QStringLiteral("alpha"));
    NotesEntryView &tab = open(false);
    held.answerFailing(sqliteCorrupt);
    EXPECT_FALSE(saysNothing());
    EXPECT_EQ(tab.busyNotice(), QStringLiteral("Notes cannot be read: the notes database is damaged."));
    bool toldOnTab = false;
    for (const QLabel *label : tab.findChildren<QLabel *>())
        toldOnTab = toldOnTab || (label->isVisible() && label->text() == QStringLiteral("Notes cannot be read"));
    EXPECT_TRUE(toldOnTab);
    queue.advance(1);
    EXPECT_EQ(held.waiting(), 0u) << "read again when asked, not in a loop";

    // Read again (the file put right): the notes show and the message goes.
    tab.setQuery(QString(" "));
    tab.setQuery(QString());
    while (held.waiting() > 0)
        held.answer();
    EXPECT_EQ(titles(), std::vector<QString>{QStringLiteral("alpha")});
    EXPECT_EQ(tab.busyNotice(), QString());

    tab.togglePin(tab.notes().front());
    ASSERT_EQ(held.waiting(), 1u);
    held.answerFailing(sqliteReadOnly);
    EXPECT_EQ(tab.busyNotice(), QStringLiteral("Could not pin a note: the notes database is read-only."));
    ASSERT_EQ(held.waiting(), 1u) << "the list is read again";
    held.answer();
    EXPECT_FALSE(tab.notes().front().isPinned);
    EXPECT_FALSE(store.queryAll().front().isPinned);
    EXPECT_EQ(tab.notes().front().id, note.id);
}

// Row actions asked for while notes.db is held wait, are told on the tab,
// and are stored in the order asked once it is free, even after the tab went.
TEST_F(NotesEntryViewHeldTest, ChangesAskedWhileNotesDbIsHeldAreStoredInOrderOnceFree)
{
    add(QStringLiteral("alpha"));
    NotesEntryView &tab = open(false);
    held.answer();
    const Note alpha = tab.notes().front();
    tab.togglePin(alpha);
    tab.setColour(alpha, NoteColour::Green);
    tab.toggleArchived(alpha);
    ASSERT_EQ(held.waiting(), 1u) << "one change at a time";
    held.answerBusy();
    EXPECT_EQ(heldChanges.waitingCount(), 3u);
    EXPECT_TRUE(shownNotice().contains(QStringLiteral("3 changes wait"))) << shownNotice().toStdString();

    delete view;
    view = nullptr;
    EXPECT_EQ(held.waiting(), 0u);
    queue.advance(NotesChangeQueue::retrySeconds);
    held.answerBusy();
    EXPECT_EQ(heldChanges.waitingCount(), 3u);
    queue.advance(NotesChangeQueue::retrySeconds);
    for (int change = 0; change < 3; ++change) {
        ASSERT_EQ(held.waiting(), 1u);
        held.answer();
    }
    EXPECT_EQ(heldChanges.waitingCount(), 0u);
    EXPECT_FALSE(heldChanges.isBusy());
    const std::vector<Note> archived = store.queryArchived();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_TRUE(archived.front().isPinned);
    EXPECT_EQ(archived.front().colour, NoteColour::Green);
}

} // namespace
} // namespace ferrick::notes
