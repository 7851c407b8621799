/*
 * Drives the note entry view with real key events against an in-memory database, a manual clock
 * and queue, and a stub text checker that knows two mistakes. Text typed in the editor reaches the
 * check session, whose findings come back as underlines, rows with Replace buttons and menu items.
 * A check starts once the queue has been advanced by the 0.6 pause, or at once after a fix is
 * applied. A separate test needs no session: it renders the text view to an image and measures the
 * red underline pixel by pixel.
 */
#include "FerrickNotes/NotesEntryView.h"

#include "BuildTree.h"
#include "FerrickNotes/CheckedNoteTextView.h"
#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesDraftWriting.h"
#include "FerrickNotes/NotesChangeQueue.h"
#include "FerrickNotes/NotesStore.h"
#include "FerrickNotes/NotesStoreWork.h"
#include "FerrickTextCheck/TextCheckSession.h"
#include "FerrickTextCheck/TextCheckSettings.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace ferrick::notes {
namespace {

using textcheck::FindingClass;
using textcheck::TextFinding;

// Reports no earlier draft, so nothing is migrated and the tests start without old text.
class NoLegacyDraft final : public NotesDraftLegacyMigrating
{
public:
    std::optional<NotesEditorState> readLegacyDraft() override { return std::nullopt; }
    void deleteLegacyDraft() override {}
};

/// Runs each check at once, on the calling thread.
struct InlineDispatching final : textcheck::TextCheckDispatching {
    explicit InlineDispatching(int &count)
        : count(count)
    {
    }
    // The completion runs before dispatch returns, so the findings are already in place when
    // queue.advance() or a click comes back, and tests need no waiting. The counter rises once per
    // check, whatever the check finds.
    void dispatch(std::function<std::optional<textcheck::TextFindings>()> work,
                  std::function<void(std::optional<textcheck::TextFindings>)> completion) override
    {
        ++count;
        completion(work());
    }
    // Refers to the fixture's counter, which must outlive this object.
    int &count;
};

/// "speling" with its fix and "eror" without one, wherever they stand.
struct MistakeSource final : textcheck::TextCheckSource {
    QString name() const override { return QStringLiteral("test"); }
    std::vector<TextFinding> findings(const QString &text, textcheck::TextCheckLanguage) const override
    {
        std::vector<TextFinding> found;
        const auto add = [&](const QString &word, std::optional<QString> fix, const QString &message) {
            // indexOf gives -1 when the word is not found, which ends the loop. Restarting at at +
            // 1 moves past the match just recorded, so the loop makes progress.
            for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
                found.push_back({{at, word.size()}, FindingClass::spelling, message, fix, name(), word});
        };
        // "spelling" does not contain "speling", so applying the fix really removes the finding
        // and a second check can't report it again.
        add(QStringLiteral("speling"), QStringLiteral("spelling"), QStringLiteral("Did you mean to spell it this way?"));
        add(QStringLiteral("eror"), std::nullopt, QStringLiteral("misspelled word"));
        return found;
    }
};

// Gives the same language for any text, so short or misspelled samples can't make the outcome
// depend on detection.
struct EnglishOnly final : textcheck::LanguageDetecting {
    std::optional<textcheck::TextCheckLanguage> detectLanguage(const QString &,
                                                               const std::vector<textcheck::TextCheckLanguage> &) const override
    {
        return textcheck::TextCheckLanguage::en;
    }
};

// Member order matters here. The settings, queue and counter that the session takes are declared
// before it, and the backdrop comes after the session and the draft store. Members are destroyed
// in reverse, so the widgets go first, while everything they point to still exists.
class NotesTextCheckTest : public testing::Test
{
protected:
    NotesTextCheckTest()
        : database(NotesDatabase::inMemoryForTesting())
        , store(database, now, [this] { return now; })
        , drafts(std::make_unique<ImmediateNotesDraftWriting>(store), std::make_unique<MainQueueNotesDraftScheduling>(queue), legacy, 1.5, [this] { return now; })
        , session(textcheck::TextChecker({std::make_shared<MistakeSource>()}), settings, std::make_shared<EnglishOnly>(),
                  std::make_unique<textcheck::MainQueueTextCheckScheduling>(queue),
                  std::make_unique<InlineDispatching>(checks), 0.6)
    {
        // Switched on explicitly, so the tests do not rest on the default setting.
        settings.setEnabled(true);
    }
    // Must run before any helper that uses view, which is null until then. The backdrop owns the
    // view through its layout, so the raw pointer stays valid for as long as the backdrop lives.
    NotesEntryView &open()
    {
        backdrop = std::make_unique<QWidget>();
        // A filled, dark background gives the saved screenshots a defined colour behind the entry
        // view.
        backdrop->setAutoFillBackground(true);
        QPalette palette = backdrop->palette();
        palette.setColor(QPalette::Window, QColor(0x1C, 0x1C, 0x1E));
        backdrop->setPalette(palette);
        auto *layout = new QVBoxLayout(backdrop.get());
        layout->setContentsMargins(12, 8, 12, 0);
        backdrop->resize(420, 420);
        view = new NotesEntryView({work, changes, queue, drafts, nullptr, [this] { return now; }, &session});
        layout->addWidget(view);
        backdrop->show();
        // Lets the pending show and layout events run, so the view has its real geometry before a
        // test types into it.
        QApplication::processEvents();
        return *view;
    }
    std::vector<CheckedNoteTextView::Span> underlined() const { return view->editor()->underlinedSpans(); }
    QList<QAbstractButton *> replaceButtons() const
    {
        QList<QAbstractButton *> buttons;
        // isHidden() rather than isVisible(): a button in a row scrolled out of sight still
        // counts, while one that was explicitly hidden, with its row still in place, does not.
        for (QAbstractButton *button : view->findingsList()->findChildren<QAbstractButton *>())
            if (button->accessibleName().startsWith(QStringLiteral("Replace: ")) && !button->isHidden())
                buttons.append(button);
        return buttons;
    }
    /// The items the editor's menu hook puts into an empty menu at `index`.
    QStringList menuAt(int index, QMenu &menu) const
    {
        // Calls the hook directly, so no context menu has to pop up. The hook adds to whatever the
        // menu already holds, which lets a test check where its items land.
        view->editor()->menuHook(index, menu);
        QStringList titles;
        for (QAction *action : menu.actions())
            titles.append(action->isSeparator() ? QStringLiteral("—") : action->text() + (action->isEnabled() ? "" : " (off)"));
        return titles;
    }

    double now = 1'800'000'000;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    NoLegacyDraft legacy;
    std::shared_ptr<NotesDatabase> database;
    NotesStore store;
    ImmediateNotesStoreWork work{store};
    NotesChangeQueue changes{work, queue};
    NotesDraftStore drafts;
    platform::MemoryDefaultsStore defaults;
    textcheck::TextCheckSettings settings{defaults};
    int checks = 0;
    textcheck::TextCheckSession session;
    std::unique_ptr<QWidget> backdrop;
    NotesEntryView *view = nullptr;
};

// "speling" starts at 8 and is 7 long, "eror" starts at 16 and is 4 long; the expected spans and
// menu positions below come from these. Changing the text means recomputing them.
const QString typed = QStringLiteral("I has a speling eror");

TEST_F(NotesTextCheckTest, TypedMistakesAreUnderlinedAndListedAfterThePause)
{
    open();
    QTest::keyClicks(view->editor(), typed);
    EXPECT_TRUE(underlined().empty());
    EXPECT_EQ(checks, 0) << "checked only after the pause";
    // The manual clock stands still during typing, so the twenty key presses end in a single
    // check.
    queue.advance(0.6);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(underlined(), (std::vector<CheckedNoteTextView::Span>{{8, 7}, {16, 4}}));
    EXPECT_TRUE(view->findingsList()->isVisible());
    EXPECT_EQ(replaceButtons().size(), 1) << "a finding without a fix has no Replace button";

    // Typing over a finding takes its underline away before the next check.
    QTest::keyClick(view->editor(), Qt::Key_Backspace);
    // No queue.advance() here: the edit itself drops the span of the word it touched, "eror" now
    // being "ero", and leaves the untouched one alone.
    EXPECT_EQ(underlined(), (std::vector<CheckedNoteTextView::Span>{{8, 7}}));
}

TEST_F(NotesTextCheckTest, ReplaceAppliesTheFixAndChecksTheNewTextAtOnce)
{
    open();
    QTest::keyClicks(view->editor(), typed);
    queue.advance(0.6);
    ASSERT_EQ(replaceButtons().size(), 1);
    replaceButtons().front()->click();
    EXPECT_EQ(drafts.draft(), QStringLiteral("I has a spelling eror"));
    EXPECT_EQ(view->editor()->toPlainText(), QStringLiteral("I has a spelling eror"));
    EXPECT_EQ(checks, 2) << "checked again without the pause";
    // The fix is one letter longer, so "eror" moves from 16 to 17. The old span would be off by
    // one, which is why the new text is checked at once.
    EXPECT_EQ(underlined(), (std::vector<CheckedNoteTextView::Span>{{17, 4}}));
    // The fix also changes the draft, which could start the usual delayed check. Letting a whole
    // pause go by shows that none follows.
    queue.advance(0.6);
    EXPECT_EQ(checks, 2) << "the draft's change is not checked twice";
}

// Typing on and the next check give the findings' rows their new texts in
// place: a "Replace" the keyboard is on stays, and stays focused.
TEST_F(NotesTextCheckTest, FindingRowsChangeInPlaceAsTheNoteIsTyped)
{
    open();
    backdrop->activateWindow();
    QTest::keyClicks(view->editor(), typed);
    queue.advance(0.6);
    ASSERT_EQ(replaceButtons().size(), 1);
    // The pointer is kept to compare identity later: a rebuilt row could look the same and yet
    // lose the keyboard focus.
    QAbstractButton *replace = replaceButtons().front();
    replace->setFocus(Qt::TabFocusReason);
    // The new text arrives through the draft store instead of the keyboard, so the view has to
    // follow the store. It adds a second "speling" at 25.
    drafts.setDraft(typed + QStringLiteral(" and speling"));
    queue.advance(0.6);
    ASSERT_EQ(replaceButtons().size(), 2);
    EXPECT_EQ(replaceButtons().front(), replace);
    // Some test platforms never activate a window, and then no widget has focus; the check is made
    // only where focus exists.
    if (QApplication::focusWidget())
        EXPECT_TRUE(replace->hasFocus());
    // The kept button must still belong to the first finding: the word at 8 changes and the one at
    // 25 stays.
    replace->click();
    EXPECT_EQ(drafts.draft(), QStringLiteral("I has a spelling eror and speling"));
}

TEST_F(NotesTextCheckTest, TheMenuOffersTheFixOnTopAndExplainsAFindingWithoutOne)
{
    open();
    QTest::keyClicks(view->editor(), typed);
    queue.advance(0.6);
    QMenu plain;
    plain.addAction(QStringLiteral("Copy"));
    // Position 10 lies inside "speling" (8 to 14), 17 inside "eror" (16 to 19) and 2 inside "has",
    // which has no finding.
    EXPECT_EQ(menuAt(10, plain), (QStringList{QStringLiteral("Replace with \u201cspelling\u201d"), QStringLiteral("—"),
                                              QStringLiteral("Copy")}));
    QMenu bare;
    EXPECT_EQ(menuAt(17, bare), QStringList{QStringLiteral("misspelled word (off)")});
    QMenu outside;
    EXPECT_TRUE(menuAt(2, outside).isEmpty());
    // Triggered after the hook has filled two other menus, so the action must carry its own
    // finding rather than rely on the latest one asked for.
    plain.actions().front()->trigger();
    EXPECT_EQ(drafts.draft(), QStringLiteral("I has a spelling eror"));
}

TEST_F(NotesTextCheckTest, CheckingOffOrAnEmptiedNoteLeavesNoUnderline)
{
    open();
    QTest::keyClicks(view->editor(), typed);
    queue.advance(0.6);
    // Both switches take effect without advancing the queue: off clears the underlines and hides
    // the list, on brings both findings back.
    settings.setEnabled(false);
    EXPECT_TRUE(underlined().empty());
    EXPECT_FALSE(view->findingsList()->isVisible());
    settings.setEnabled(true);
    EXPECT_EQ(underlined().size(), 2u);
    view->editor()->selectAll();
    // Emptying the note also needs no pause, and it clears the session's findings as well as the
    // underlines.
    QTest::keyClick(view->editor(), Qt::Key_Delete);
    EXPECT_TRUE(underlined().empty());
    EXPECT_TRUE(session.findings().empty());
}

TEST_F(NotesTextCheckTest, AFullNotesFindingsKeepTheirHeightAndScrollInTheirBox)
{
    open();
    // A fixed size keeps the layout from growing the window to fit its content, so the list has to
    // scroll.
    backdrop->setFixedSize(420, 420);
    // Six copies with two mistakes each make 12 findings, 6 of them with a fix.
    QTest::keyClicks(view->editor(), (typed + QStringLiteral(". ")).repeated(6));
    queue.advance(0.6);
    // Row heights are settled by queued layout events, so measuring earlier could read stale
    // geometry.
    QApplication::processEvents();
    ASSERT_EQ(session.findings().size(), 12u);
    EXPECT_EQ(replaceButtons().size(), 6) << "every finding keeps its row";
    auto *scroll = view->findingsList()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    const QWidget *rows = scroll->widget();
    int shown = 0;
    // Direct children only, so the labels and buttons inside a row are not measured as rows.
    for (const QWidget *row : rows->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (row->isHidden())
            continue;
        EXPECT_GE(row->height(), row->sizeHint().height()) << "a row is squeezed";
        // Row positions are relative to the scrolled widget, so this counts the rows that fit
        // completely while the box is scrolled to the top.
        if (row->geometry().bottom() <= scroll->viewport()->height())
            ++shown;
    }
    EXPECT_EQ(shown, NotesEntryView::visibleFindingRows) << "the box shows five rows and scrolls to the rest";
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

// A finding is marked by one straight red line under its word (the same for
// every kind of finding), not a wave nor a double line.
TEST(CheckedNoteTextViewLook, AFindingIsUnderlinedOnceAndStraightInRed)
{
    CheckedNoteTextView view;
    QFont font = view.font();
    font.setPointSize(14);
    view.setFont(font);
    view.setFrameStyle(QFrame::NoFrame);
    view.resize(320, 60);
    view.setPlainText(QStringLiteral("Helo world"));
    view.setUnderlinedSpans({{0, 4}});
    const QImage image = view.grab().toImage();
    ASSERT_FALSE(image.isNull());

    // Rows holding red, and how much of each row is red.
    const auto isRed = [](QRgb pixel) {
        // Compares red with the stronger of the other two channels. Grey, black and white give 0,
        // so plain text and background don't count, while a pale red such as 255, 128, 128 gives
        // 127 and does.
        const QColor c(pixel);
        return c.red() - std::max(c.green(), c.blue()) > 60;
    };
    std::map<int, int> redPerRow;
    // Both start outside the image, so the first red pixel sets them.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isRed(image.pixel(x, y))) {
                ++redPerRow[y];
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Has to stop the test here, because reading the first and last entry of an empty map is
    // undefined.
    ASSERT_FALSE(redPerRow.empty()) << "nothing is underlined";
    // The map is sorted by row, so its ends are the top and bottom red rows. Two lines at rows 10
    // and 13 would give 4 here but only 2 entries in the map, which the next checks catch.
    const int rows = redPerRow.rbegin()->first - redPerRow.begin()->first + 1;
    EXPECT_LE(rows, 2) << "the underline spans " << rows << " rows: not one straight line";
    EXPECT_EQ(int(redPerRow.size()), rows) << "the red rows are not together: more than one line";
    int fullest = 0;
    for (const auto &[row, count] : redPerRow)
        fullest = std::max(fullest, count);
    // A word 30 pixels wide needs 27 red pixels in one row. A wave spreads its red over several
    // rows and falls short.
    EXPECT_GE(fullest, (right - left + 1) * 9 / 10) << "no row is red along the whole word: the line is not straight";
}

TEST_F(NotesTextCheckTest, Screenshot)
{
    open();
    QTest::keyClicks(view->editor(), typed);
    queue.advance(0.6);
    QApplication::processEvents();
    const QString directory = buildtree::binaryDir() + QStringLiteral("/notes-tab-screenshots");
    // QImage::save() does not create directories, so the folder must exist first. An existing
    // folder is fine.
    QDir().mkpath(directory);
    EXPECT_TRUE(backdrop->grab().toImage().save(directory + QStringLiteral("/text-check.png")));

    // A full note: more findings than the tab has room for (the panel keeps its height).
    backdrop->setFixedSize(420, 420);
    // With everything selected, the first key typed replaces the old text.
    view->editor()->selectAll();
    QTest::keyClicks(view->editor(), (typed + QStringLiteral(". ")).repeated(6));
    queue.advance(0.6);
    QApplication::processEvents();
    EXPECT_TRUE(backdrop->grab().toImage().save(directory + QStringLiteral("/text-check-full.png")));
}

} // namespace
} // namespace ferrick::notes
