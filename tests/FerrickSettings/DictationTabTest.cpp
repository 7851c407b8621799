/*
 * Drives the dictation tab through its named buttons and reads back its entries, problem text,
 * labels and focus. A real history database in a temporary folder stands behind the tab, while
 * time, the main queue, the defaults and the clipboard are objects the test controls. An erase
 * answers through that queue, so a test clicks, calls settle() and only then looks at the list. A
 * derived fixture adds a spool of kept recordings whose recognition stays open until the test
 * calls the stored callback. The last fixture builds on both and saves pictures of the tab to a
 * folder.
 */
#include "FerrickSettings/DictationTab.h"
#include "TargetPaths.h"

#include "FerrickSettings/DictationSettingsView.h"

#include "FerrickCoreTypes/Signal.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickSTT/DictationHistoryDatabase.h"
#include "FerrickSTT/DictationHistoryStore.h"
#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/RecordingSpool.h"
#include "FerrickSTT/RecoveredRecordings.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/fake/ReadOnlyDatabaseFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVariantAnimation>

#include <cmath>
#include <map>

#include <gtest/gtest.h>

namespace ferrick::settings {
namespace {

/// A tab over a real history store in a temporary folder, a manual clock and
/// queue, and a clipboard that records what was put on it.
class DictationTabViewTest : public testing::Test
{
protected:
    // The database is opened before the store, which is built on it. The fatal assertions end the
    // set-up before a null database could be dereferenced in making the store.
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        database = stt::DictationHistoryDatabase::open(data.path());
        ASSERT_NE(database, nullptr);
        store = std::make_unique<stt::DictationHistoryStore>(*database, stt::DictationHistoryStore::defaultLimit);
    }

    // Dates the entry back from the manual clock, so 120 is an older entry than 60, and returns it
    // so that a test can compare its id and text. It writes straight to the store, whatever the
    // history setting says.
    stt::DictationEntry record(const QString &text, double secondsAgo)
    {
        const stt::DictationEntry entry{QUuid::createUuid(), text, clock.now() - secondsAgo};
        store->record(entry);
        return entry;
    }

    // The closures capture the fixture, so a change to storeOpens or recording reaches a tab that
    // was made earlier. The file, recording and settings-page callbacks stay unset; a test that
    // needs them adds them to the returned value before it makes its tab.
    DictationTab::Inputs inputs()
    {
        DictationTab::Inputs in;
        in.settings = &settings;
        // Looked up at each call and not bound to one store, so the tab can be told there is no
        // store while the test still reads the real one.
        in.history = [this]() -> stt::DictationHistoryStore * { return storeOpens ? store.get() : nullptr; };
        in.isRecording = [this] { return recording; };
        in.engineAvailable = true;
        in.shortcut = QStringLiteral("Ctrl+Alt+D");
        in.shortcutSpoken = QStringLiteral("Ctrl Alt D");
        in.copyText = [this](const QString &text) { clipboard << text; };
        in.mainQueue = &queue;
        // The same clock dates the entries in record() and drives the queue, so the age of an
        // entry and the tab's timers agree.
        in.now = [this] { return clock.now(); };
        // A fixed zone and locale keep the dates and times in the tab the same on any machine.
        in.timeZone = QTimeZone::utc();
        in.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        return in;
    }

    // The id in the form used in the names of the row buttons; QUuid would otherwise put braces
    // around it.
    static QString key(const stt::DictationEntry &entry) { return entry.id.toString(QUuid::WithoutBraces); }

    /// Lets the background writes end (a waiting read queues behind them) and
    /// runs their answers; the rows stored then.
    qint64 settle()
    {
        // The count comes first: it returns only after the queued writes have ended, so their
        // answers are there for runPending() to deliver. In the other order an answer could arrive
        // after the queue had been run, and the tab would still be waiting.
        const qint64 rows = store->count();
        queue.runPending();
        return rows;
    }

    /// Opens the history again on its file made read-only.
    void reopenReadOnly()
    {
        // The store goes before the database it was built on, and both are gone before the file is
        // made read-only. What was recorded earlier stays in the file and is read back by the new
        // store.
        store.reset();
        database.reset();
        ASSERT_TRUE(platform::testsupport::makeDatabaseReadOnly(data.filePath(stt::DictationHistoryDatabase::fileName())));
        database = stt::DictationHistoryDatabase::open(data.path());
        store = std::make_unique<stt::DictationHistoryStore>(*database, stt::DictationHistoryStore::defaultLimit);
    }

    // isVisibleTo() asks whether a label would show with the tab on screen, so a label that is
    // hidden itself, or sits in a hidden parent below the tab, is left out.
    static QStringList visibleTexts(const QWidget &tab)
    {
        QStringList texts;
        for (QLabel *label : tab.findChildren<QLabel *>())
            if (label->isVisibleTo(&tab))
                texts << label->text();
        return texts;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // store goes before its database and the database before the folder is deleted; settings and
    // queue likewise go before the defaults and the clock they were built on.
    QTemporaryDir data;
    std::unique_ptr<stt::DictationHistoryDatabase> database;
    std::unique_ptr<stt::DictationHistoryStore> store;
    // False makes the history input answer null, while the fixture's own store stays open for
    // checks.
    bool storeOpens = true;
    platform::MemoryDefaultsStore defaults;
    stt::DictationSettings settings{defaults};
    platform::ManualClock clock{double(::time(nullptr))}; // spool files carry the real time
    platform::ManualMainQueue queue{clock};
    // The answer of the isRecording input. Setting it notifies nobody, so a test with a shown tab
    // must also emit the signal it passed as observeRecording.
    bool recording = false;
    // Each copy is appended, not put in place of the last, so a test sees how many copies were
    // made and in what order.
    QStringList clipboard;
};

// The stored rows are read when the tab is shown, not when it is made or when an entry is stored.
// That is why the list is empty before the first show() and later keeps its two rows until the tab
// is hidden and shown again.
TEST_F(DictationTabViewTest, ListsTheStoredHistoryNewestFirstOnceShown)
{
    settings.setKeepsHistory(true);
    const stt::DictationEntry older = record(QStringLiteral("first words"), 120);
    const stt::DictationEntry newer = record(QStringLiteral("second words here"), 60);
    DictationTab tab(inputs());
    EXPECT_TRUE(tab.entries().empty()) << "the list is a snapshot taken when the tab comes on screen";

    tab.show();
    ASSERT_EQ(tab.entries().size(), 2u);
    EXPECT_EQ(tab.entries()[0].id, newer.id);
    EXPECT_EQ(tab.entries()[1].id, older.id);
    // Rows are looked up by entry id, so this check does not lean on the order tested just above.
    QAbstractButton *row = tab.button(QStringLiteral("history:") + key(newer));
    ASSERT_NE(row, nullptr);
    // Only the start and the end of the name are compared. The count at the end comes from the
    // text: "second words here" gives 3 words.
    EXPECT_TRUE(row->accessibleName().startsWith(QStringLiteral("Copy this dictation. ")));
    EXPECT_TRUE(row->accessibleName().endsWith(QStringLiteral("3 words: second words here")))
        << row->accessibleName().toStdString();
    EXPECT_EQ(tab.button(QStringLiteral("clearAll"))->accessibleName(),
              QStringLiteral("Clear the whole dictation history"));

    // A dictation made while the tab stays open shows the next time it comes on screen.
    record(QStringLiteral("third"), 0);
    // The store holds three entries by now, but the list is still the one read at the first show.
    EXPECT_EQ(tab.entries().size(), 2u);
    tab.hide();
    tab.show();
    EXPECT_EQ(tab.entries().size(), 3u);
}

TEST_F(DictationTabViewTest, ACopyPutsTheWholeTextOnTheClipboardAndTheMarkFollowsTheLastCopy)
{
    settings.setKeepsHistory(true);
    const stt::DictationEntry first = record(QStringLiteral("heading line\n\nand the rest of it"), 60);
    const stt::DictationEntry second = record(QStringLiteral("short"), 30);
    DictationTab tab(inputs());
    tab.show();

    tab.button(QStringLiteral("history:") + key(first))->click();
    // The line breaks go to the clipboard too, although the row shows the dictation on a single
    // line.
    EXPECT_EQ(clipboard, QStringList{first.text});
    EXPECT_EQ(tab.justCopied(), first.id);

    // A second copy within the time moves the mark; the first copy's timer leaves it alone.
    queue.advance(1.0);
    // This click comes 1.0 second after the first one, while the mark of the first copy is still
    // up.
    tab.button(QStringLiteral("history:") + key(second))->click();
    EXPECT_EQ(tab.justCopied(), second.id);
    // The two checks that follow fall 1.6 and 2.5 seconds after the first copy, which is 0.6 and
    // 1.5 seconds after the second. At the earlier one the mark must still stand on the second
    // row; at the later one it must be gone.
    queue.advance(0.6);
    EXPECT_EQ(tab.justCopied(), second.id);
    queue.advance(0.9);
    EXPECT_EQ(tab.justCopied(), std::nullopt);
    EXPECT_EQ(clipboard, (QStringList{first.text, second.text}));
}

TEST_F(DictationTabViewTest, ClearAllEmptiesTheStoreAndTheList)
{
    settings.setKeepsHistory(true);
    record(QStringLiteral("to be erased"), 10);
    DictationTab tab(inputs());
    tab.show();
    ASSERT_EQ(tab.entries().size(), 1u);

    tab.button(QStringLiteral("clearAll"))->click();
    EXPECT_EQ(tab.entries().size(), 1u) << "the rows stay until the erase has ended";
    // The button is disabled while the erase is under way, so it can't be asked for twice.
    EXPECT_FALSE(tab.button(QStringLiteral("clearAll"))->isEnabled());
    // settle() does two things here: its count shows that the store is empty, and the queue it
    // runs gives the tab the answer that empties the list.
    EXPECT_EQ(settle(), 0);
    EXPECT_TRUE(tab.entries().empty());
    EXPECT_EQ(tab.historyProblem(), std::nullopt);
    EXPECT_EQ(tab.button(QStringLiteral("clearAll")), nullptr) << "nothing left to clear";
}

// An erase that fails changes nothing: the rows stay listed and the tab says
// why, whether "Clear all" or the switch asked for it.
TEST_F(DictationTabViewTest, AnEraseThatFailsKeepsTheRowsAndSaysWhy)
{
    settings.setKeepsHistory(true);
    record(QStringLiteral("still here"), 10);
    // Reopened before the tab is made, so the tab can still read its row from the file and the
    // erase is the step that fails.
    reopenReadOnly();
    DictationTab tab(inputs());
    tab.show();
    ASSERT_EQ(tab.entries().size(), 1u);

    tab.button(QStringLiteral("clearAll"))->click();
    // One row is left in the store, and by now the answer about the failure has reached the tab.
    EXPECT_EQ(settle(), 1);
    ASSERT_EQ(tab.entries().size(), 1u);
    EXPECT_EQ(tab.entries()[0].text, QStringLiteral("still here"));
    const QString why = QStringLiteral("Nothing was erased: the history file is read-only.");
    EXPECT_EQ(tab.historyProblem(), why);
    EXPECT_TRUE(visibleTexts(tab).contains(why));
    // The text for an empty history must not appear next to a row that is still there.
    EXPECT_FALSE(visibleTexts(tab).contains(DictationTab::emptyHistoryText));
    ASSERT_NE(tab.button(QStringLiteral("clearAll")), nullptr);
    // Enabled again after the failure, so the user can try once more.
    EXPECT_TRUE(tab.button(QStringLiteral("clearAll"))->isEnabled());

    // Switching off asks for the same erase as "Clear all", so it meets the same read-only file
    // and must leave the row and the message in place.
    tab.setKeepsHistory(false);
    EXPECT_EQ(settle(), 1);
    EXPECT_TRUE(visibleTexts(tab).contains(why)) << "switching history off erases nothing either";
}

TEST_F(DictationTabViewTest, WithHistoryOffOnlyTheSwitchShowsAndTurningItOnLoadsTheStoredEntries)
{
    // Stored while the setting is off. The entry is in the file, but the tab must not list it
    // until the switch is turned on.
    record(QStringLiteral("kept from before"), 10);
    DictationTab tab(inputs());
    tab.show();
    EXPECT_TRUE(tab.entries().empty());
    EXPECT_EQ(tab.button(QStringLiteral("clearAll")), nullptr);
    // The switch is a control of the off state: it is present here and gone once history is on, as
    // the check after the click shows.
    QAbstractButton *toggle = tab.button(QStringLiteral("historySwitch"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isChecked());

    toggle->click();
    EXPECT_TRUE(settings.keepsHistory());
    ASSERT_EQ(tab.entries().size(), 1u);
    EXPECT_EQ(tab.entries()[0].text, QStringLiteral("kept from before"));
    EXPECT_EQ(tab.button(QStringLiteral("historySwitch")), nullptr);

    // Switching it off (here through the tab's own path) erases the stored history.
    tab.setKeepsHistory(false);
    // The setting changes at once, before the erase has answered; the stored rows are checked
    // after settle().
    EXPECT_FALSE(settings.keepsHistory());
    EXPECT_EQ(settle(), 0);
    EXPECT_TRUE(tab.entries().empty());
}

TEST_F(DictationTabViewTest, WithoutAStoreTheHistoryReadsEmptyAndClearingOnlyEmptiesTheList)
{
    settings.setKeepsHistory(true);
    record(QStringLiteral("unreachable"), 10);
    // Set before the tab is made, so the tab never gets to see the store that holds the row.
    storeOpens = false;
    DictationTab tab(inputs());
    tab.show();
    EXPECT_TRUE(tab.entries().empty());
    EXPECT_EQ(tab.button(QStringLiteral("clearAll")), nullptr);
    // Called directly, since with no rows listed there is no "Clear all" button to click.
    tab.clearHistory();
    // Read from the fixture's own store: the entry is still there, because the tab had no store to
    // erase.
    EXPECT_EQ(store->count(), 1);
}

TEST_F(DictationTabViewTest, TheFileButtonFollowsTheEngineAndTheTranscriptionState)
{
    bool busy = false;
    int picks = 0;
    // The signal, the flag and the counter are declared before the tabs, so they outlive the tabs
    // whose closures refer to them.
    core::Signal<> changed;
    DictationTab::Inputs in = inputs();
    in.isTranscribingFile = [&] { return busy; };
    in.observeFileTranscription = [&](std::function<void()> handler) { return changed.connect(std::move(handler)); };
    in.onTranscribeFile = [&] { ++picks; };
    DictationTab tab(in);
    QAbstractButton *file = tab.button(QStringLiteral("fileButton"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->text(), QStringLiteral("Transcribe an audio file\u2026"));
    EXPECT_EQ(file->accessibleName(), QStringLiteral("Transcribe an audio file"));
    file->click();
    EXPECT_EQ(picks, 1);

    // The flag changes before the signal is emitted, because the tab's handler reads
    // isTranscribingFile when it is called.
    busy = true;
    changed.emit();
    // Looked up again after the change, so this test doesn't depend on the button staying the same
    // object; another test below checks that.
    file = tab.button(QStringLiteral("fileButton"));
    EXPECT_EQ(file->text(), QStringLiteral("Transcribing a file\u2026"));
    EXPECT_FALSE(file->isEnabled());
    EXPECT_TRUE(tab.startStopButton()->isEnabled()) << "dictating stays possible while a file is transcribed";

    // No engine: the button is disabled; with no coordinator at all it is
    // there and does nothing.
    busy = false;
    in.engineAvailable = false;
    DictationTab withoutEngine(in);
    EXPECT_FALSE(withoutEngine.button(QStringLiteral("fileButton"))->isEnabled());
    // With these inputs onTranscribeFile is an empty std::function, and calling one throws. The
    // click must therefore end before any call is made.
    DictationTab::Inputs bare = inputs();
    DictationTab withoutCoordinator(bare);
    withoutCoordinator.button(QStringLiteral("fileButton"))->click();
}

// However long a dictation, its row in the tab is one line: a paragraph or a
// text of several lines takes the height of a two-word one.
TEST_F(DictationTabViewTest, EveryHistoryRowIsOneLineHoweverLongTheDictation)
{
    settings.setKeepsHistory(true);
    const stt::DictationEntry shortOne = record(QStringLiteral("hello world"), 180);
    const stt::DictationEntry paragraph =
        record(QStringLiteral("Please send the quarterly report to the whole team before Friday, with the figures for "
                              "every region, the notes from the last meeting and the plan for the next quarter"),
               120);
    const stt::DictationEntry lines = record(QStringLiteral("first line\nsecond line\nthird line"), 60);
    DictationTab tab(inputs());
    // Narrow enough that the paragraph can't fit in its row, which the last check of this test
    // relies on.
    tab.resize(320, 900);
    tab.show();
    // Lets the layout run, so the heights read below are the final ones.
    QApplication::processEvents();

    QAbstractButton *reference = tab.button(QStringLiteral("history:") + key(shortOne));
    ASSERT_NE(reference, nullptr);
    // Guards the comparison below, which rows that were never laid out would pass with equal
    // heights of 0.
    ASSERT_GT(reference->height(), 0);
    for (const stt::DictationEntry &entry : {paragraph, lines}) {
        QAbstractButton *row = tab.button(QStringLiteral("history:") + key(entry));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->height(), reference->height()) << entry.text.toStdString();
    }
    // The full width of the text on one line is measured in the row's font; a row narrower than
    // that can show only a part of it.
    EXPECT_LT(tab.button(QStringLiteral("history:") + key(paragraph))->width(),
              QFontMetrics(reference->font()).horizontalAdvance(paragraph.text))
        << "the paragraph is wider than its row, so it is cut";
}

// "Transcribe an audio file…" dims to 0.7 while pressed, eased in over the
// kit's press time, and comes back the same way when let go: the button is
// rendered over a plain ground at each step and its fill compared.
TEST_F(DictationTabViewTest, TheFileButtonDimsWhilePressedEasedInAndOut)
{
    DictationTab::Inputs in = inputs();
    in.isTranscribingFile = [] { return false; };
    in.onTranscribeFile = [] {};
    DictationTab tab(in);
    tab.show();
    QApplication::processEvents();
    QAbstractButton *file = tab.button(QStringLiteral("fileButton"));
    ASSERT_NE(file, nullptr);
    // The animation is found by its object name and moved by hand below, so no step depends on how
    // much real time has passed.
    auto *dim = file->findChild<QVariantAnimation *>(QStringLiteral("pressDim"));
    ASSERT_NE(dim, nullptr);

    // The ground is a strong colour, so a fill drawn at less than full opacity shifts visibly
    // towards it.
    const QRgb ground = qRgb(255, 0, 255);
    // A pixel of the fill, clear of the outline and the symbol.
    const QPoint probe(4, file->height() / 2);
    // Rendered with DrawChildren and without DrawWindowBackground, so Qt does not paint the
    // widget's background over the ground first and the ground can show through the fill.
    const auto drawn = [&] {
        QImage image(file->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        file->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixel(probe);
    };
    // The fill drawn at `opacity` over the ground, from the fill drawn whole.
    const auto at = [&](QRgb whole, double opacity) {
        // A linear mix for one channel, rounded to a whole value. A fill of 55 over a ground of
        // 255 at opacity 0.7 gives 255 + (55 - 255) * 0.7 = 115.
        const auto mix = [&](int w, int g) { return int(std::lround(g + (w - g) * opacity)); };
        return qRgb(mix(qRed(whole), qRed(ground)), mix(qGreen(whole), qGreen(ground)), mix(qBlue(whole), qBlue(ground)));
    };
    // Allows a difference of 2 in each channel, as blending and this calculation may round
    // differently.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    // The fill of the button at rest, needed at the end to show that the release brings the same
    // look back. The assertion after it proves that the probe hits the fill and not the bare
    // ground.
    const QRgb rest = drawn();
    ASSERT_NE(rest, ground);

    QTest::mousePress(file, Qt::LeftButton, {}, file->rect().center());
    ASSERT_TRUE(file->isDown());
    dim->setCurrentTime(0);
    // Taken at the very start of the dim. The pressed fill may differ from the one at rest, so the
    // mixes up to the release are worked out from this colour.
    const QRgb pressedWhole = drawn();
    EXPECT_NE(pressedWhole, at(pressedWhole, 0.7)) << "the dim does not jump at the press";
    dim->setCurrentTime(dim->duration() / 2);
    // OutQuad reaches 0.75 at half the time, so the expected opacity is 1 - 0.3 * 0.75 = 0.775.
    // The halfway colour must therefore differ from both the whole fill and the final 0.7.
    const QRgb halfway = drawn();
    EXPECT_FALSE(near(halfway, pressedWhole));
    EXPECT_FALSE(near(halfway, at(pressedWhole, 0.7)));
    // Eased out: past the middle of the dim at half the time.
    EXPECT_TRUE(near(halfway, at(pressedWhole, 1 - 0.3 * QEasingCurve(QEasingCurve::OutQuad).valueForProgress(0.5))))
        << std::hex << halfway;
    dim->setCurrentTime(dim->duration());
    EXPECT_TRUE(near(drawn(), at(pressedWhole, 0.7))) << std::hex << drawn();

    QTest::mouseRelease(file, Qt::LeftButton, {}, file->rect().center());
    ASSERT_FALSE(file->isDown());
    dim->setCurrentTime(0);
    // After the release the fill is the resting one again, while the opacity still starts at 0.7;
    // that is why this mix is made from rest and not from pressedWhole.
    EXPECT_TRUE(near(drawn(), at(rest, 0.7))) << "let go, it starts from the dimmed look";
    dim->setCurrentTime(dim->duration());
    EXPECT_TRUE(near(drawn(), rest));
}

TEST_F(DictationTabViewTest, TheSettingsPageBelowLeavesItsHistoryGroupOut)
{
    settings.setKeepsHistory(true);
    DictationTab::Inputs in = inputs();
    // The page gets the same settings object as the tab, and its model folder lies in the
    // temporary folder, away from the user's own data.
    in.makeSettings = [this] {
        DictationSettingsView::Inputs page;
        page.settings = &settings;
        page.models.dataDirectory = data.path();
        return new DictationSettingsView(page);
    };
    DictationTab tab(in);
    ASSERT_NE(tab.settingsPage(), nullptr);
    // Checked in two ways: the page reports that its history group is hidden, and the row for
    // keeping history is missing from its labels.
    EXPECT_TRUE(tab.settingsPage()->hidesHistory());
    EXPECT_FALSE(tab.settingsPage()->rowLabels().contains(DictationSettingsView::keepHistoryTitle));
}

/// Kept recordings in a real spool folder.
class DictationTabRecoveredTest : public DictationTabViewTest
{
protected:
    // Adds the spool and its list on top of the base set-up. The list is given the same manual
    // queue as the tab.
    void SetUp() override
    {
        DictationTabViewTest::SetUp();
        ASSERT_TRUE(spoolDir.isValid());
        // The spool stamps its recordings with the real time, while the tab reads the manual clock
        // that was started at the real time.
        spool = std::make_shared<stt::RecordingSpool>(spoolDir.path(), [] { return double(::time(nullptr)); },
                                                      std::make_shared<platform::PosixExtendedAttributes>());
        // The first callback only stores the answer function, so a recognition stays under way
        // until the test calls it. The second reports success at once, and the last ignores the
        // text it is given.
        recovered = std::make_unique<stt::RecoveredRecordings>(
            spool, queue,
            [this](const QString &, std::function<void(stt::RecoveredRecordings::TranscribeResult)> done) {
                pendingDone = std::move(done);
            },
            [](const QString &, const stt::RecoveredRecording &, std::function<void(bool)> done) { done(true); },
            [](const QString &) {});
    }

    // Writes a recording of the given number of samples and keeps it. For an incomplete one the
    // failure hook answers true for index 0 alone, and a short extra append goes ahead of the
    // requested samples; the tab then says of this recording that only its start was saved.
    QUuid keep(int frames, bool incomplete = false)
    {
        if (incomplete)
            spool->setWriteFailureForTesting([](std::int64_t i) { return i == 0; });
        auto r = spool->begin();
        if (incomplete)
            r->append(std::vector<float>(10, 0.1f));
        r->append(std::vector<float>(std::size_t(frames), 0.1f));
        r->finish(stt::SpoolDisposition::Keep);
        // The hook belongs to the spool, not to one recording. It is cleared so that the next
        // recording is written whole.
        spool->setWriteFailureForTesting({});
        return r->id();
    }

    // Hides the base function and does not override it, as that one isn't virtual. A test that
    // wants the tab without recordings calls DictationTabViewTest::inputs() by its full name.
    DictationTab::Inputs inputs()
    {
        DictationTab::Inputs in = DictationTabViewTest::inputs();
        in.recovered = recovered.get();
        return in;
    }

    // Declared before the spool and the list, so the folder is deleted after both have gone.
    QTemporaryDir spoolDir;
    std::shared_ptr<stt::RecordingSpool> spool;
    std::unique_ptr<stt::RecoveredRecordings> recovered;
    // The answer function of the recognition asked for last; empty until the first one is asked
    // for, and replaced by the next request.
    std::function<void(stt::RecoveredRecordings::TranscribeResult)> pendingDone;
};

TEST_F(DictationTabRecoveredTest, WhileOneIsRecognisedEveryRowWaitsAndAFailureShowsUnderItsRow)
{
    const QUuid first = keep(16000);
    const QUuid second = keep(32000, true);
    DictationTab tab(inputs());
    tab.show();
    ASSERT_EQ(recovered->items.value().size(), 2);
    const auto named = [&](const QString &what, const QUuid &id) {
        return tab.button(what + QLatin1Char(':') + id.toString(QUuid::WithoutBraces));
    };
    ASSERT_NE(named(QStringLiteral("recognize"), first), nullptr);
    EXPECT_TRUE(named(QStringLiteral("discard"), second)->accessibleName().endsWith(
        QStringLiteral(", not recognized, only the start was saved")))
        << named(QStringLiteral("discard"), second)->accessibleName().toStdString();

    named(QStringLiteral("recognize"), first)->click();
    // Just the row being recognised changes its text. The other keeps "Recognize again" but is
    // disabled all the same, as one recognition runs at a time.
    EXPECT_EQ(named(QStringLiteral("recognize"), first)->text(), QStringLiteral("Recognizing\u2026"));
    EXPECT_EQ(named(QStringLiteral("recognize"), second)->text(), QStringLiteral("Recognize again"));
    for (const QUuid &id : {first, second}) {
        EXPECT_FALSE(named(QStringLiteral("recognize"), id)->isEnabled());
        EXPECT_FALSE(named(QStringLiteral("discard"), id)->isEnabled());
    }

    // Set by the click above. Without this check a click that asked for nothing would end in a
    // call of an empty function.
    ASSERT_TRUE(pendingDone);
    pendingDone(stt::RecoveredRecordings::Failure{QStringLiteral("No speech in this file.")});
    EXPECT_TRUE(named(QStringLiteral("recognize"), first)->isEnabled());
    const QStringList captions = [&] {
        QStringList texts;
        for (QLabel *label : tab.findChildren<QLabel *>())
            if (label->isVisibleTo(&tab))
                texts << label->text();
        return texts;
    }();
    EXPECT_TRUE(captions.contains(QStringLiteral("No speech in this file.")));
    // This warning belongs to the second recording, so the failure shown for the first has not
    // pushed it out.
    EXPECT_TRUE(captions.contains(stt::RecoveredRecordingPresentation::incompleteWarning));

    // Discarding the last ones leaves no section at all.
    named(QStringLiteral("discard"), first)->click();
    named(QStringLiteral("discard"), second)->click();
    // The queue is not run between the clicks and this check, so both recordings leave the list at
    // once.
    EXPECT_TRUE(recovered->items.value().isEmpty());
    EXPECT_EQ(named(QStringLiteral("discard"), second), nullptr);
}

// Every change the tab hears keeps the controls that still show something:
// the pressed button, the row copied, the buttons of a recording being
// recognised are the same objects afterwards (a screen reader's place and a
// press under way stay on them); only their texts and states change.
TEST_F(DictationTabRecoveredTest, EveryControlIsTheSameObjectAcrossTheChangesThatKeepIt)
{
    settings.setKeepsHistory(true);
    const stt::DictationEntry entry = record(QStringLiteral("kept words"), 60);
    const QUuid first = keep(16000);
    const QUuid second = keep(32000);
    // The flag and both signals come before the tab, so they are still there while the tab holds
    // connections to them.
    bool busy = false;
    core::Signal<> recordingChanged;
    core::Signal<> fileChanged;
    DictationTab::Inputs in = inputs();
    in.isTranscribingFile = [&] { return busy; };
    in.observeRecording = [&](std::function<void()> handler) { return recordingChanged.connect(std::move(handler)); };
    in.observeFileTranscription = [&](std::function<void()> handler) { return fileChanged.connect(std::move(handler)); };
    DictationTab tab(in);
    tab.show();

    const auto id = [](const QUuid &uuid) { return uuid.toString(QUuid::WithoutBraces); };
    const QString row = QStringLiteral("history:") + key(entry);
    const QStringList names{QStringLiteral("fileButton"),           QStringLiteral("clearAll"),
                            row,                                    QStringLiteral("recognize:") + id(first),
                            QStringLiteral("discard:") + id(first), QStringLiteral("recognize:") + id(second),
                            QStringLiteral("discard:") + id(second)};
    // The addresses taken before the first change. Each later lookup by name must give the same
    // pointer, so a button that was rebuilt with the same text would still be found out.
    std::map<QString, QAbstractButton *> made;
    for (const QString &name : names) {
        made[name] = tab.button(name);
        ASSERT_NE(made[name], nullptr) << name.toStdString();
    }
    QAbstractButton *start = tab.startStopButton();

    // One step and the name that a failure is reported under.
    struct Change {
        const char *what;
        std::function<void()> act;
    };
    // The order counts, as the steps build on each other: the mark clears after the copy that set
    // it, the failure answers the recognition started just before it, and the last step ends the
    // dictation and the file begun earlier.
    const Change changes[] = {
        {"a row is copied", [&] { tab.button(row)->click(); }},
        {"its mark clears", [&] { queue.advance(DictationTab::copiedMarkSeconds + 0.1); }},
        {"a dictation starts", [&] { recording = true, recordingChanged.emit(); }},
        {"a file is being transcribed", [&] { busy = true, fileChanged.emit(); }},
        {"a kept recording is recognised again", [&] { tab.button(QStringLiteral("recognize:") + id(first))->click(); }},
        {"that recognition fails",
         [&] { pendingDone(stt::RecoveredRecordings::Failure{QStringLiteral("No speech in this file.")}); }},
        {"the tab comes on screen again", [&] { tab.hide(), tab.show(); }},
        {"another recording is kept", [&] { keep(8000), recovered->refresh(); }},
        {"the dictation and the file end", [&] { recording = busy = false, recordingChanged.emit(), fileChanged.emit(); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        change.act();
        EXPECT_EQ(tab.startStopButton(), start);
        // All the controls are compared after each step, including those the step has nothing to
        // do with.
        for (const QString &name : names)
            EXPECT_EQ(tab.button(name), made[name]) << name.toStdString() << " was made anew";
    }
    // The kept controls show the last state.
    EXPECT_EQ(tab.button(QStringLiteral("fileButton"))->text(), DictationTab::fileButtonTitle(false));
    EXPECT_TRUE(tab.button(QStringLiteral("fileButton"))->isEnabled());
    EXPECT_EQ(tab.button(QStringLiteral("recognize:") + id(first))->text(), QStringLiteral("Recognize again"));
    // The two recordings made at the start and the one kept during the changes.
    EXPECT_EQ(recovered->items.value().size(), 3);
    EXPECT_TRUE(visibleTexts(tab).contains(QStringLiteral("No speech in this file.")));
    // With no dictation under way the header goes back to the shortcut hint, built from the text
    // passed as in.shortcut.
    EXPECT_EQ(tab.statusText(), QStringLiteral("Press Ctrl+Alt+D anywhere"));
}

// What a keyboard user meets: a control that goes, or can no longer take the
// focus, hands it to its nearest neighbour in the tab (the one before first),
// never to nothing; and Tab walks the tab as it reads, the header's Start first.
TEST_F(DictationTabRecoveredTest, AControlThatGoesHandsTheFocusToItsNeighbourAndTabFollowsReadingOrder)
{
    // History is off but an entry is stored, so the tab starts with the switch and gets a row and
    // "Clear all" once the switch is clicked.
    settings.setKeepsHistory(false);
    record(QStringLiteral("from before"), 60);
    keep(16000);
    keep(32000);
    DictationTab tab(inputs());
    tab.show();
    // Qt gives the keyboard focus to widgets of the active window; without this focusWidget()
    // could stay null.
    QApplication::setActiveWindow(&tab);
    // The recordings as listed, top to bottom.
    ASSERT_EQ(recovered->items.value().size(), 2);
    // Taken from the list and not from keep(), because the test is about the order on screen.
    const QUuid upper = recovered->items.value()[0].id;
    const QUuid lower = recovered->items.value()[1].id;
    const auto named = [&](const QString &what, const QUuid &uuid) {
        return tab.button(what + QLatin1Char(':') + uuid.toString(QUuid::WithoutBraces));
    };
    // Used in the failure messages, and safe to call when nothing has the focus.
    const auto focusName = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("(nothing)");
    };

    // The switch goes once the history is on: the focus goes to the control before it.
    QAbstractButton *discardLower = named(QStringLiteral("discard"), lower);
    tab.button(QStringLiteral("historySwitch"))->setFocus(Qt::TabFocusReason);
    tab.button(QStringLiteral("historySwitch"))->click();
    ASSERT_EQ(tab.button(QStringLiteral("historySwitch")), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), discardLower) << focusName().toStdString();

    // "Clear all" waits disabled for the erase, then goes with the rows.
    tab.button(QStringLiteral("clearAll"))->setFocus(Qt::TabFocusReason);
    tab.button(QStringLiteral("clearAll"))->click();
    // A disabled button can't keep the focus, so it moves on at the click and not only when the
    // erase has ended.
    EXPECT_EQ(QApplication::focusWidget(), discardLower) << focusName().toStdString();
    EXPECT_EQ(settle(), 0);
    EXPECT_EQ(QApplication::focusWidget(), discardLower) << focusName().toStdString();

    // A discarded recording's row goes: the focus goes to the row above it.
    discardLower->click();
    EXPECT_EQ(QApplication::focusWidget(), named(QStringLiteral("discard"), upper)) << focusName().toStdString();
    // The focus was passed on by the tab and not by a key, yet the new control must still be
    // marked as reached from the keyboard.
    EXPECT_TRUE(QApplication::focusWidget()->property("dsKeyboardFocus").toBool()) << "the focus ring went";

    // Tab from the header's Start goes on into the page, in reading order.
    QStringList chain;
    // Follows Qt's focus chain, a ring that also holds widgets Tab skips. The filter keeps those
    // inside the tab that take Tab, are enabled and visible. The walk ends on coming back to Start
    // or at 5 names, one more than expected, so an extra control would show up in the joined text.
    QWidget *w = tab.startStopButton();
    do {
        if (tab.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(&tab))
            chain << (w->objectName().isEmpty() ? w->accessibleName() : w->objectName());
        w = w->nextInFocusChain();
    } while (w && w != tab.startStopButton() && chain.size() < 5);
    // One recording is left, and the history is on but empty, so neither the switch nor "Clear
    // all" nor a row appears. Both %1 are filled by the single arg() call.
    EXPECT_EQ(chain.join(u'|'), QStringLiteral("Start dictating|fileButton|recognize:%1|discard:%1")
                                    .arg(upper.toString(QUuid::WithoutBraces)));
}

/// Renders of the tab for a person to look at, in the panel's colours.
class DictationTabRenderTest : public DictationTabRecoveredTest
{
protected:
    /// `act` (may be empty) runs on the shown tab before the picture is taken.
    void render(DictationTab::Inputs in, const QString &name, const std::function<void(DictationTab &)> &act = {})
    {
        // The bundled fonts are registered before any widget is made, so the tab is built and
        // measured with them.
        design::DSFontRegistry::registerBundled();
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(12, 12, 12, 12);
        // Made with new because the layout gives it to the host, which deletes it at the end of
        // the function.
        auto *tab = new DictationTab(std::move(in));
        layout->addWidget(tab);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, design::DesignScope::environment(&host).themeColor(design::DSColor::bg));
        host.setPalette(palette);
        host.resize(480, 520);
        host.show();
        // Lays out the shown window before act looks at it; the second call below lets the effects
        // of act reach the picture.
        QApplication::processEvents();
        if (act) {
            act(*tab);
            QApplication::processEvents();
        }
        // The macro must expand to a string literal, as QStringLiteral takes nothing else.
        const QString directory = QStringLiteral(ONDREL_SETTINGS_SCREENSHOT_DIR);
        QDir().mkpath(directory);
        const QImage image = host.grab().toImage();
        ASSERT_TRUE(image.save(directory + QStringLiteral("/dictation-tab-") + name + QStringLiteral(".png")));
    }
};

TEST_F(DictationTabRenderTest, SavesTheTabWithHistoryWithKeptRecordingsAndWithHistoryOff)
{
    settings.setKeepsHistory(true);
    // 3600 * 30 seconds is 30 hours, so this entry falls on an earlier day than the other two,
    // which are ten minutes and one minute old.
    record(QStringLiteral("Please send the quarterly report to the whole team before Friday"), 3600 * 30);
    record(QStringLiteral("A dictation with a first line\nand a second line that is not shown"), 600);
    record(QStringLiteral("hello world"), 60);
    {
        // The base inputs carry no recovered recordings, so this picture shows the history alone.
        DictationTab::Inputs in = DictationTabViewTest::inputs();
        render(in, QStringLiteral("history"));
    }

    const QUuid first = keep(16000 * 75);
    keep(16000 * 4, true);
    // The items are read before a tab exists, so the list has to be brought up to date here.
    recovered->refresh();
    const QUuid failed = recovered->items.value().at(1).id;
    recovered->recognizeAgain(failed);
    pendingDone(stt::RecoveredRecordings::Failure{QStringLiteral("No speech in this file.")});
    // Started after the failure above has been answered and then left open, so the picture is
    // taken with a recognition under way.
    recovered->recognizeAgain(first);
    render(inputs(), QStringLiteral("kept-recordings"));

    settings.setKeepsHistory(false);
    recording = true;
    // Uses the base inputs again to leave the recordings out; the header is drawn as during a
    // dictation, since recording is true.
    render(DictationTabViewTest::inputs(), QStringLiteral("history-off"));
}

TEST_F(DictationTabRenderTest, SavesTheTabAfterAFailedEraseWithMoreThanFiveKept)
{
    settings.setKeepsHistory(true);
    record(QStringLiteral("Please send the quarterly report to the whole team before Friday"), 3600 * 30);
    record(QStringLiteral("hello world"), 60);
    // The entries are written first, since nothing can be recorded once the file is read-only.
    reopenReadOnly();
    // Asks for two more recordings than keepsAtMost, each longer than the one before, to show the
    // tab with a full list.
    for (int i = 0; i < stt::RecordingSpool::keepsAtMost + 2; ++i)
        keep(16000 * (i + 1));
    render(inputs(), QStringLiteral("erase-failed"), [this](DictationTab &tab) {
        // The header's "Clear all" draws its text: some of its pixels are far from
        // the page's background.
        QAbstractButton *clear = tab.button(QStringLiteral("clearAll"));
        // Grabbed before the click, because the click disables the button and may change how it
        // looks.
        const QImage face = clear->grab().toImage();
        // The corner pixel is taken as the background, as the label does not reach it.
        const QColor page = face.pixelColor(0, 0);
        int inked = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                inked += std::abs(face.pixelColor(x, y).red() - page.red()) > 80 ? 1 : 0;
        // A pixel counts as ink when its red differs from the background by more than 80. More
        // than 10 such pixels are asked for, so a few stray ones don't pass for a label.
        EXPECT_GT(inked, 10) << "the Clear all label draws nothing";
        clear->click();
        // Runs the answer of the failed erase before the picture is taken, so the message is in
        // it.
        settle();
        EXPECT_TRUE(tab.historyProblem());
    });
}

} // namespace
} // namespace ferrick::settings
