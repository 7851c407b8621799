/*
 * Drives the dictation settings page and the dictation tab through their widgets and signals, and
 * compares what they show with what the settings and the history store hold. PageFixture owns the
 * state behind a page, and its inputs() hands the page callbacks into that state. A test typically
 * changes a setting or emits a widget's signal, lets the event loop run through settle(), and then
 * reads the rows back by their labels. The page has to be destroyed before the fixture, because
 * the callbacks capture the fixture's address. Table-driven suites cover which rows are present,
 * unusable retention values and the tab's status line; the remaining tests each follow one course
 * of events.
 */
#include "FerrickSettings/DictationSettingsView.h"
#include "FerrickSettings/DictationModelRows.h"
#include "FerrickSettings/DictationTab.h"
#include "TargetPaths.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSKeyedRows.h"

#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSSettingsChoice.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickSTT/CurlModelTransfer.h"
#include "FerrickSTT/DictationHistoryDatabase.h"
#include "FerrickSTT/DictationHistoryStore.h"
#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"
#include "FerrickSTT/TranscriptionModelDownloader.h"
#include "Platform/QtMainQueue.h"
#include "Platform/modules/CurlLibrary.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/fake/MissingModules.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ferrick::settings {
namespace {

// Seconds in a day; the history's timestamps are counted in seconds too, so ages are written as a
// number of days times this.
constexpr double day = 86400;
// The page's clock is pinned to this moment, so an entry's age is exact and no result depends on
// when the test runs.
constexpr double today = 1'800'000'000;

// The order of the members matters: settings holds on to defaults, and history to the database, so
// each must be declared after what it uses. Members are destroyed in reverse order, which keeps
// those references valid to the end.
struct PageFixture {
    QTemporaryDir data;
    platform::MemoryDefaultsStore defaults;
    stt::DictationSettings settings{defaults};
    std::vector<stt::DictationTriggerMode> seenByCallback;
    std::unique_ptr<stt::DictationHistoryDatabase> database = stt::DictationHistoryDatabase::inMemoryForTesting();
    stt::DictationHistoryStore history{*database, stt::DictationSettings::historyLimit};
    bool trusted = false;
    bool offersGrant = true;
    int grantRequests = 0;
    core::Signal<> permissionsChanged;
    QStringList copied;

    PageFixture()
    {
        // As in the application: the store reads the retention from the settings.
        history.setRetentionDays([this] { return settings.historyRetentionDays(); });
    }

    // The callbacks read the fixture when they are called, so a later change to trusted reaches a
    // page that already exists. offersGrant is different: it is looked at here, once, and must be
    // set before this call.
    DictationSettingsView::Inputs inputs()
    {
        DictationSettingsView::Inputs in;
        in.settings = &settings;
        // The mode is read back from the settings instead of being taken from the page, so the
        // recorded value shows what was already stored at the moment the callback ran.
        in.onTriggerModeChanged = [this] { seenByCallback.push_back(settings.triggerMode()); };
        in.devices = [] { return QList<SettingsChoiceLabels::InputDevice>{{QStringLiteral("usb-1"), QStringLiteral("Desk mic")}}; };
        // A fresh temporary directory holds no model files, so the page sees no installed model
        // whatever the computer running the test has.
        in.models.dataDirectory = data.path();
        in.links.history = [this] { return &history; };
        in.links.isAccessibilityTrusted = [this] { return trusted; };
        // Without a coordinator the function stays empty, and the page is then expected to show
        // the caption without a button.
        if (offersGrant)
            in.links.requestAccessibility = [this] { ++grantRequests; };
        // The connection goes back to the page, which thereby decides how long it listens; the
        // signal itself belongs to the fixture and outlives the page.
        in.links.observePermissions = [this](std::function<void()> handler) {
            return permissionsChanged.connect(std::move(handler));
        };
        in.links.copyText = [this](const QString &text) { copied.append(text); };
        in.links.now = [] { return today; };
        return in;
    }

    /// Stores `count` dictations ten days apart, the newest `newestDaysAgo` days old.
    void record(int count, double newestDaysAgo = 0)
    {
        // Counts down so that the oldest entry is stored first and the newest last. With count 3
        // and newestDaysAgo 0 it stores "Dictation 2" at 20 days, "Dictation 1" at 10 and
        // "Dictation 0" at 0, so a lower number means a newer entry. The second line of the text
        // lets a test tell a row's label from the full text.
        for (int i = count - 1; i >= 0; --i)
            history.record({QUuid::createUuid(), QStringLiteral("Dictation %1\nsecond line").arg(i),
                            today - (newestDaysAgo + 10 * i) * day});
    }
};

// Runs the events already waiting. The page may bring its rows up to date in a later pass of the
// event loop, so tests call this between a change and a look at the rows.
void settle()
{
    QCoreApplication::processEvents();
}

// Gives null when the row is missing, is no settings row, or holds another kind of control;
// qobject_cast passes null through, so a failed lookup by label needs no check of its own. The
// language test relies on the null to see that the menu is gone.
design::DSSettingsChoice *choiceIn(QWidget *row)
{
    auto *settingsRow = qobject_cast<design::DSSettingsRow *>(row);
    return settingsRow ? qobject_cast<design::DSSettingsChoice *>(settingsRow->control()) : nullptr;
}

// Works for rows whose control is itself the button, such as a dictation's copy button or the
// erase button. A control that merely contains a button gives null here.
QAbstractButton *buttonIn(QWidget *row)
{
    auto *settingsRow = qobject_cast<design::DSSettingsRow *>(row);
    return settingsRow ? qobject_cast<QAbstractButton *>(settingsRow->control()) : nullptr;
}

/// The labels from the history switch to the end of the page (empty: no history group).
QStringList historyRows(const DictationSettingsView &page)
{
    // Taking everything from the switch onwards works because the history group stands last on the
    // page. A group added below it would turn up in these lists.
    const QStringList labels = page.rowLabels();
    const qsizetype start = labels.indexOf(DictationSettingsView::keepHistoryTitle);
    return start < 0 ? QStringList() : labels.mid(start);
}

// One row of the table: trusted to stored set the page up, and grantShown, accessibilityCaption
// and history are what it must then show. The fields are filled by position, so a new one has to
// be added to each case in the same place.
struct PresenceCase {
    const char *name;
    bool trusted;
    bool offersGrant;
    bool keepsHistory;
    bool hidesHistory;
    int stored;
    bool grantShown;
    QString accessibilityCaption;
    QStringList history;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in a failure,
// instead of the raw bytes of the struct.
void PrintTo(const PresenceCase &row, std::ostream *os) { *os << row.name; }

const QString untrustedCaption = QStringLiteral(
    "The dictation shortcut works only inside Ondrel until Accessibility is granted, and dictated text is copied "
    "instead of typed.");
const QString trustedCaption =
    QStringLiteral("The shortcut works in every app, and dictated text is typed where you are.");

// Both ends are included: entryRows(0, 7) gives eight labels. They run from newest to oldest,
// since record() gives the newest entry the number 0.
QStringList entryRows(int first, int last)
{
    QStringList rows;
    for (int i = first; i <= last; ++i)
        rows.append(QStringLiteral("Dictation %1").arg(i));
    return rows;
}

class DictationPagePresenceTest : public testing::TestWithParam<PresenceCase>
{
};

TEST_P(DictationPagePresenceTest, AccessibilityAndHistoryRowsFollowTheGrantAndTheSettings)
{
    const PresenceCase &c = GetParam();
    PageFixture f;
    f.trusted = c.trusted;
    f.offersGrant = c.offersGrant;
    f.settings.setKeepsHistory(c.keepsHistory);
    // Entries go straight into the store, whatever the history switch says. That is what lets a
    // case have three stored dictations with the switch off and check that the page leaves them
    // out.
    f.record(c.stored);
    DictationSettingsView::Inputs in = f.inputs();
    // The fixture has no field for this, so it is set on the inputs before the page is built from
    // them.
    in.hidesHistory = c.hidesHistory;
    DictationSettingsView page(in);
    EXPECT_EQ(page.grantButton() != nullptr, c.grantShown);
    EXPECT_EQ(qobject_cast<design::DSSettingsRow *>(page.row(DictationSettingsView::accessibilityTitle))->caption(),
              c.accessibilityCaption);
    EXPECT_EQ(historyRows(page), c.history);
}

const QString keep = DictationSettingsView::keepHistoryTitle;
const QString retention = DictationSettingsView::retentionTitle;

// The case with ten entries marks the limit of the list: numbers 0 to 7 are shown, while 8 and 9,
// which are 80 and 90 days old, are not. Retention plays no part in it, because the default keeps
// entries forever. The last case hides the group although history is on and three entries exist,
// so hiding has to win over both.
INSTANTIATE_TEST_SUITE_P(
    Rows, DictationPagePresenceTest,
    testing::Values(
        PresenceCase{"NotGrantedOffersTheButton", false, true, false, false, 0, true, untrustedCaption, {keep}},
        PresenceCase{"NotGrantedWithoutACoordinatorOnlyTells", false, false, false, false, 0, false, untrustedCaption,
                     {keep}},
        PresenceCase{"GrantedShowsNoButton", true, true, false, false, 0, false, trustedCaption, {keep}},
        PresenceCase{"HistoryOffHidesItsRowsButKeepsTheSwitch", true, true, false, false, 3, false, trustedCaption,
                     {keep}},
        PresenceCase{"HistoryOnAndEmpty", true, true, true, false, 0, false, trustedCaption,
                     {keep, retention, DictationSettingsView::emptyHistoryTitle}},
        PresenceCase{"HistoryOnListsTheNewestEightAndErase", true, true, true, false, 10, false, trustedCaption,
                     QStringList{keep, retention} + entryRows(0, 7)
                         + QStringList{DictationSettingsView::eraseHistoryTitle}},
        PresenceCase{"HiddenHistoryLeavesTheGroupOut", false, true, true, true, 3, true, untrustedCaption, {}}),
    [](const testing::TestParamInfo<PresenceCase> &info) { return std::string(info.param.name); });

TEST(DictationSettingsViewTest, GrantAsksTheCoordinatorAndAGrantSeenThroughTheSnapshotTurnsTheRow)
{
    PageFixture f;
    DictationSettingsView page(f.inputs());
    ASSERT_NE(page.grantButton(), nullptr);
    EXPECT_EQ(page.grantButton()->accessibleName(), QStringLiteral("Grant Accessibility for dictation"));
    page.grantButton()->click();
    EXPECT_EQ(f.grantRequests, 1);
    // Only a change of the known grants makes the page ask again.
    f.trusted = true;
    // The grant is already true here, yet the button must survive this pass: running events does
    // not make the page ask, the signal below does.
    settle();
    ASSERT_NE(page.grantButton(), nullptr);
    f.permissionsChanged.emit();
    settle();
    EXPECT_EQ(page.grantButton(), nullptr);
    EXPECT_TRUE(page.accessibilityTrusted());
    EXPECT_EQ(qobject_cast<design::DSSettingsRow *>(page.row(DictationSettingsView::accessibilityTitle))->caption(),
              trustedCaption);
}

TEST(DictationSettingsViewTest, HidingTheHistoryDropsTheGroupAndShowingItBringsItBack)
{
    PageFixture f;
    DictationSettingsView page(f.inputs());
    ASSERT_FALSE(historyRows(page).isEmpty());
    // No settle() follows: the rows have to be gone by the time the call returns, and back again
    // in the same way below.
    page.setHidesHistory(true);
    EXPECT_TRUE(historyRows(page).isEmpty());
    // With the group gone, the row that stood just above it becomes the last one, which shows that
    // nothing of the history group is left behind it.
    EXPECT_EQ(page.rowLabels().last(), QStringLiteral("Correct product names (Ondrel, Vocalith)"));
    page.setHidesHistory(false);
    // The switch comes back alone because keeping history is off by default in a new fixture.
    EXPECT_EQ(historyRows(page), QStringList{keep});
}

// One page goes through the whole life of a history in order, and each part starts from what the
// one before left: three entries, then one after the retention, none after the erase, and two new
// ones before the switch goes off.
TEST(DictationSettingsViewTest, TheHistorySwitchReadsOrErasesAndTheRowsCopyAndErase)
{
    PageFixture f;
    f.record(3);
    DictationSettingsView page(f.inputs());
    Q_EMIT qobject_cast<design::DSSettingsToggleRow *>(page.row(keep))->toggled(true);
    settle();
    EXPECT_TRUE(f.settings.keepsHistory());
    // The three entries were stored before the switch was turned on, so turning it on reads what
    // the store already holds.
    ASSERT_EQ(page.entries().size(), 3u);

    // Copy puts the whole text on the clipboard, not just the line shown.
    buttonIn(page.row(QStringLiteral("Dictation 1")))->click();
    EXPECT_EQ(f.copied, QStringList{QStringLiteral("Dictation 1\nsecond line")});

    // A shorter retention drops the older entries at once.
    Q_EMIT choiceIn(page.row(retention))->selectionChosen(qint64(7));
    settle();
    EXPECT_EQ(f.settings.historyRetentionDays(), 7);
    EXPECT_EQ(choiceIn(page.row(retention))->chip()->text(), QStringLiteral("7 days"));
    // The entries are 0, 10 and 20 days old, so a retention of 7 days leaves the first one and
    // drops the other two.
    EXPECT_EQ(historyRows(page), (QStringList{keep, retention, QStringLiteral("Dictation 0"),
                                             DictationSettingsView::eraseHistoryTitle}));

    // Erase empties the store and keeps the switch on.
    buttonIn(page.row(DictationSettingsView::eraseHistoryTitle))->click();
    settle();
    EXPECT_EQ(f.history.count(), 0);
    EXPECT_TRUE(f.settings.keepsHistory());
    EXPECT_EQ(historyRows(page), (QStringList{keep, retention, DictationSettingsView::emptyHistoryTitle}));

    // Turning the history off erases what was kept since.
    f.record(2);
    // The two entries were stored behind the page's back, so the count of 0 below shows that the
    // store itself was emptied and not merely the page's list.
    Q_EMIT qobject_cast<design::DSSettingsToggleRow *>(page.row(keep))->toggled(false);
    settle();
    EXPECT_EQ(f.history.count(), 0);
    EXPECT_EQ(historyRows(page), QStringList{keep});
}

// With a main queue the erase and the retention sweep are written on the
// history's own queue (another program may hold the file): the page goes on at
// once and reads the list again once the answer comes.
TEST(DictationSettingsViewTest, EraseAndRetentionWriteTheHistoryOffTheMainThread)
{
    PageFixture f;
    // Set before the page is built, so that the entries are listed from the start and no toggle
    // adds work to the queue.
    f.settings.setKeepsHistory(true);
    f.record(3);
    platform::ManualClock clock{today};
    // This queue runs nothing until runPending() is called, which holds the history's answer back
    // and lets the test look at the page between the write and the answer.
    platform::ManualMainQueue queue{clock};
    DictationSettingsView::Inputs in = f.inputs();
    in.links.mainQueue = &queue;
    DictationSettingsView page(in);
    settle();
    ASSERT_EQ(page.entries().size(), 3u);

    Q_EMIT choiceIn(page.row(retention))->selectionChosen(qint64(7));
    settle();
    EXPECT_EQ(page.entries().size(), 3u) << "the list is read again only once the sweep has answered";
    // Of the entries at 0, 10 and 20 days one is left in the store, while the page still lists
    // three: store and page differ until the answer is delivered.
    EXPECT_EQ(f.history.count(), 1) << "the sweep ran on the history's queue"; // waits behind the sweep
    queue.runPending();
    settle();
    EXPECT_EQ(historyRows(page), (QStringList{keep, retention, QStringLiteral("Dictation 0"),
                                             DictationSettingsView::eraseHistoryTitle}));

    buttonIn(page.row(DictationSettingsView::eraseHistoryTitle))->click();
    settle();
    // Unlike the retention change, an erase empties the list before its answer arrives; the queue
    // has not been run since the click.
    EXPECT_EQ(historyRows(page), (QStringList{keep, retention, DictationSettingsView::emptyHistoryTitle}));
    EXPECT_EQ(f.history.count(), 0);
    queue.runPending();
    settle();
    // The late answer must not change the page again, for instance by bringing back rows that were
    // already cleared.
    EXPECT_EQ(historyRows(page), (QStringList{keep, retention, DictationSettingsView::emptyHistoryTitle}));
}

// before prepares the stored defaults and may be null when a case needs no preparation; act is
// called without a check and must always be set.
struct RetentionCase {
    const char *name;
    std::function<void(PageFixture &)> before;
    std::function<void(DictationSettingsView &)> act;
};

void PrintTo(const RetentionCase &row, std::ostream *os) { *os << row.name; }

class DictationRetentionTest : public testing::TestWithParam<RetentionCase>
{
};

TEST_P(DictationRetentionTest, AValueThatIsNoNumberOfDaysNeverErasesTheHistory)
{
    PageFixture f;
    // Written under its key in the defaults, like the bad values below, so that the settings
    // object made afterwards finds it already stored.
    f.defaults.setValue(stt::DictationSettings::keepsHistoryKey(), true);
    if (GetParam().before)
        GetParam().before(f);
    // A second settings object is made once the bad value is in place, so it meets that value from
    // its first read, as after a restart of the application.
    auto settings = std::make_unique<stt::DictationSettings>(f.defaults);
    // The store has to follow the same object the page edits; the fixture's constructor had tied
    // it to f.settings.
    f.history.setRetentionDays([&settings] { return settings->historyRetentionDays(); });
    // The entries are 200 to 240 days old, so reading -30 as 30, or -7 as 7, would drop all five.
    // Subtracting -30 days from today would put the limit in the future and drop them too. A count
    // of 5 therefore rules out both mistakes.
    f.record(5, 200);
    DictationSettingsView::Inputs in = f.inputs();
    in.settings = settings.get();
    DictationSettingsView page(in);
    GetParam().act(page);
    settle();
    EXPECT_EQ(f.history.count(), 5);
    EXPECT_EQ(page.entries().size(), 5u);
    EXPECT_EQ(choiceIn(page.row(retention))->chip()->text(), QStringLiteral("Forever"));
}

// The bad value comes in by different ways: a direct call on the page, a string or a negative
// number already stored, and a menu value that is no number. changeRetention(0) also has to leave
// the menu at "Forever".
INSTANTIATE_TEST_SUITE_P(
    BadValues, DictationRetentionTest,
    testing::Values(
        RetentionCase{"NegativeDays", nullptr, [](DictationSettingsView &page) { page.changeRetention(-30); }},
        RetentionCase{"StoredNonNumeric",
                      [](PageFixture &f) {
                          f.defaults.setValue(stt::DictationSettings::historyRetentionDaysKey(), QStringLiteral("soon"));
                      },
                      [](DictationSettingsView &page) { page.changeRetention(0); }},
        RetentionCase{"StoredNegative",
                      [](PageFixture &f) { f.defaults.setValue(stt::DictationSettings::historyRetentionDaysKey(), -7); },
                      [](DictationSettingsView &page) { page.refreshOnScreen(); }},
        RetentionCase{"MenuValueThatIsNoNumber", nullptr,
                      [](DictationSettingsView &page) {
                          Q_EMIT choiceIn(page.row(retention))->selectionChosen(QStringLiteral("soon"));
                      }}),
    [](const testing::TestParamInfo<RetentionCase> &info) { return std::string(info.param.name); });

TEST(DictationSettingsViewTest, GeneralRowsWriteTheSettingsAndTheModelChoiceGoesThroughThem)
{
    PageFixture f;
    DictationSettingsView page(f.inputs());
    // The first eleven rows are the general ones; the rows after them depend on the model, the
    // corrections and the history, so they are left out of this comparison.
    const QStringList general = page.rowLabels().mid(0, 11);
    EXPECT_EQ(general, (QStringList{DictationSettingsView::triggerTitle, DictationSettingsView::accessibilityTitle,
                                    QStringLiteral("Play a tone when recording starts and stops"),
                                    QStringLiteral("Pause music while recording"),
                                    QStringLiteral("Remove filler words (um, uh\u2026)"),
                                    DictationSettingsView::cleanupTitle, QStringLiteral("Type it where I am"),
                                    QStringLiteral("Press Return after typing it"),
                                    QStringLiteral("Keep it in clipboard history"), DictationSettingsView::microphoneTitle,
                                    DictationSettingsView::languageTitle}));
    // The mode is stored before the callback runs.
    choiceIn(page.row(DictationSettingsView::triggerTitle))->selectionChosen(int(stt::DictationTriggerMode::HoldToSpeak));
    EXPECT_EQ(f.seenByCallback, std::vector<stt::DictationTriggerMode>{stt::DictationTriggerMode::HoldToSpeak});
    settle();
    EXPECT_EQ(qobject_cast<design::DSSettingsRow *>(page.row(DictationSettingsView::triggerTitle))->caption(),
              stt::hint(stt::DictationTriggerMode::HoldToSpeak));

    // The two delivery switches change only their own half.
    const stt::DictationDelivery before = f.settings.delivery();
    // The new value is the opposite of the stored one, so the check holds whatever the default is.
    Q_EMIT qobject_cast<design::DSSettingsToggleRow *>(page.row(QStringLiteral("Type it where I am")))
        ->toggled(!before.pastesAtCursor);
    EXPECT_EQ(f.settings.delivery().pastesAtCursor, !before.pastesAtCursor);
    EXPECT_EQ(f.settings.delivery().keepsInClipboard, before.keepsInClipboard);
    settle();

    // The microphone menu: three fixed choices, then the device; a device is stored by its id.
    design::DSSettingsChoice *microphone = choiceIn(page.row(DictationSettingsView::microphoneTitle));
    ASSERT_NE(microphone, nullptr);
    // The menu's values are positions counted from 0. The three fixed choices take 0 to 2, so 3 is
    // the first device, the one the fixture lists as "usb-1".
    Q_EMIT microphone->selectionChosen(3);
    EXPECT_EQ(f.settings.inputChoice(), stt::DictationInputChoice::device(QStringLiteral("usb-1")));
    settle();

    // Auto-detect stores no code; a Parakeet model leaves nothing to pin and keeps the code.
    Q_EMIT choiceIn(page.row(DictationSettingsView::languageTitle))->selectionChosen(QStringLiteral("de"));
    EXPECT_EQ(f.settings.languageCode(), QStringLiteral("de"));
    settle();
    Q_EMIT choiceIn(page.row(DictationSettingsView::languageTitle))->selectionChosen(QString());
    EXPECT_EQ(f.settings.languageCode(), std::nullopt);
    f.settings.setLanguageCode(QStringLiteral("fr"));
    f.settings.setModelID(stt::TranscriptionModelID(stt::ParakeetModelID::Tdt06bV3));
    settle();
    // The language row is still expected, but its control is no longer a menu, which choiceIn()
    // reports as null.
    EXPECT_EQ(choiceIn(page.row(DictationSettingsView::languageTitle)), nullptr);
    EXPECT_EQ(f.settings.languageCode(), QStringLiteral("fr"));
    // The model section reads the chosen model from the settings: its files are missing.
    EXPECT_TRUE(page.modelSection()->noteText().startsWith(QStringLiteral("Parakeet v3 is no longer on this computer")));
}

// The person's own change, and one heard from the settings, change the page
// in place: the switch pressed with Space is the same object afterwards and
// keeps the focus (so a screen reader's place stays too), and so are the rows
// around it; a row is made only when what it offers changes.
TEST(DictationSettingsViewTest, AChangedSettingKeepsTheSwitchThatHadTheFocusAndItsNeighbours)
{
    PageFixture f;
    DictationSettingsView page(f.inputs());
    page.show();
    // A widget has the keyboard focus only while its window is active, so without this wait the
    // focus checks below could fail for reasons outside the page.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    settle();
    const QString title = QStringLiteral("Pause music while recording");
    auto *row = qobject_cast<design::DSSettingsToggleRow *>(page.row(title));
    ASSERT_NE(row, nullptr);
    QWidget *trigger = page.row(DictationSettingsView::triggerTitle);
    // The focus may belong to a widget inside the row instead of the row itself, so the test looks
    // for the one that takes it.
    QWidget *control = design::DSKeyedRows::firstFocusable(row);
    ASSERT_NE(control, nullptr);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    const bool before = f.settings.pausesMedia();

    // A real key press is sent here, where other tests emit toggled themselves, because the focus
    // has to pass through the whole path from the key to the updated row.
    QTest::keyClick(control, Qt::Key_Space);
    settle();
    EXPECT_NE(f.settings.pausesMedia(), before);
    // Compares addresses, not contents: a new row with the same title and state would look right
    // but would have lost the focus.
    EXPECT_EQ(page.row(title), row) << "the page was made anew";
    EXPECT_EQ(row->isOn(), f.settings.pausesMedia());
    EXPECT_EQ(QApplication::focusWidget(), control) << "the pressed switch lost the focus";
    EXPECT_EQ(page.row(DictationSettingsView::triggerTitle), trigger);

    // A change made elsewhere shows on the same switch.
    f.settings.setPausesMedia(before);
    settle();
    EXPECT_EQ(page.row(title), row);
    EXPECT_EQ(row->isOn(), before);
    EXPECT_EQ(QApplication::focusWidget(), control);
}

/// The microphone menu's option titles.
QStringList microphoneOptions(const DictationSettingsView &page)
{
    // Gives an empty list if the row has no menu at all, which differs from the three fixed titles
    // of a menu without devices.
    QStringList titles;
    design::DSSettingsChoice *choice = choiceIn(page.row(DictationSettingsView::microphoneTitle));
    if (!choice || !choice->chip() || !choice->chip()->menu())
        return titles;
    for (QAction *action : choice->chip()->menu()->actions())
        titles.append(action->text());
    return titles;
}

TEST(DictationSettingsViewTest, TheMicrophoneMenuAsksForTheDevicesOnScreenAndFollowsTheirChanges)
{
    PageFixture f;
    QList<SettingsChoiceLabels::InputDevice> known;
    core::Signal<> devicesChanged;
    int reads = 0;
    DictationSettingsView::Inputs in = f.inputs();
    // Reads the list by reference each time, so changing known and emitting devicesChanged acts
    // like a microphone being plugged in or pulled out.
    in.devices = [&known] { return known; };
    in.links.refreshDevices = [&reads] { ++reads; };
    in.links.observeDevices = [&devicesChanged](std::function<void()> handler) {
        return devicesChanged.connect(std::move(handler));
    };
    // The stored microphone is missing from the list at first, as when the page opens before the
    // devices have been read.
    f.settings.setInputChoice(stt::DictationInputChoice::device(QStringLiteral("usb-9")));
    DictationSettingsView page(std::move(in));
    page.show();
    settle();
    EXPECT_EQ(reads, 1) << "the page asks for the devices when it comes on screen";
    // Just the three fixed choices: the stored device adds no option while it is not among the
    // known ones.
    EXPECT_EQ(microphoneOptions(page).size(), 3);

    // The read lands: the stored microphone is listed by its name.
    known = {{QStringLiteral("usb-9"), QStringLiteral("USB Desk Microphone")}};
    devicesChanged.emit();
    settle();
    EXPECT_TRUE(microphoneOptions(page).contains(QStringLiteral("USB Desk Microphone")));

    // Unplugged: the option goes and the stored choice stays.
    known.clear();
    devicesChanged.emit();
    settle();
    EXPECT_FALSE(microphoneOptions(page).contains(QStringLiteral("USB Desk Microphone")));
    // Losing the device must not write to the settings, so the same microphone is chosen again
    // once it comes back.
    EXPECT_EQ(f.settings.inputChoice(), stt::DictationInputChoice::device(QStringLiteral("usb-9")));
}

TEST(DictationSettingsViewTest, LongCorrectionsSnippetsAndDictationsTakeOneLineEach)
{
    PageFixture f;
    // Twenty repeats of 22 characters make 440, far too long for one line at the width used below.
    // The text ends in a space, which is why the expected labels use trimmed().
    const QString longText = QStringLiteral("a very long paragraph ").repeated(20);
    f.settings.editDictionary([&](stt::DictationDictionary &d) {
        d.add(*stt::DictationReplacement::create(QStringLiteral("short"), QStringLiteral("Short")));
        d.add(*stt::DictationReplacement::create(QStringLiteral("long"), longText));
    });
    f.settings.editSnippets([&](stt::DictationSnippets &s) { s.add(*stt::DictationSnippet::create(QStringLiteral("sig"), longText)); });
    f.settings.setKeepsHistory(true);
    f.history.record({QUuid::createUuid(), longText, today});
    DictationSettingsView page(f.inputs());
    // The height each row asks for at the page's width.
    const auto heightOf = [&page](const QString &label) {
        // A missing row gives -1, which can never equal the positive height of the short row, so a
        // wrong label fails the test instead of passing unnoticed.
        QWidget *row = page.row(label);
        return row ? row->heightForWidth(480) : -1;
    };
    // The short correction sets the measure; comparing with it avoids a fixed pixel height that
    // would change with the font.
    const int oneLine = heightOf(QStringLiteral("short  \u2192  Short"));
    ASSERT_GT(oneLine, 0);
    EXPECT_EQ(heightOf(QStringLiteral("long  \u2192  ") + longText.trimmed()), oneLine);
    EXPECT_EQ(heightOf(QStringLiteral("sig  \u2192  ") + longText.trimmed()), oneLine);
    EXPECT_EQ(heightOf(longText.trimmed()), oneLine);
}

TEST(DictationSettingsViewTest, CorrectionsAndSnippetsAreAddedOnlyWhenCompleteAndRemovedByTheirButton)
{
    PageFixture f;
    DictationSettingsView page(f.inputs());
    page.heardField()->setText(QStringLiteral("  on drill "));
    // The edit is announced by hand because the text is set by code and not typed; the page gets
    // to hear of it as if a person had written it.
    Q_EMIT page.heardField()->textEdited(page.heardField()->text());
    page.addRule(); // nothing written yet
    EXPECT_TRUE(f.settings.dictionary().isEmpty());
    page.writtenField()->setText(QStringLiteral("Ondrel"));
    Q_EMIT page.writtenField()->textEdited(page.writtenField()->text());
    page.addRule();
    ASSERT_EQ(f.settings.dictionary().count(), 1u);
    // The spaces around the typed words are gone: "  on drill " is stored as "on drill".
    EXPECT_EQ(f.settings.dictionary().replacements.front().heard, QStringLiteral("on drill"));
    settle();
    const QString ruleLabel = QStringLiteral("on drill  \u2192  Ondrel");
    ASSERT_NE(page.row(ruleLabel), nullptr);
    // An accepted correction empties its field, leaving it ready for the next one.
    EXPECT_TRUE(page.heardField()->text().isEmpty());

    page.triggerField()->setText(QStringLiteral("sig"));
    Q_EMIT page.triggerField()->textEdited(page.triggerField()->text());
    page.replacementField()->setText(QStringLiteral("Best, A."));
    Q_EMIT page.replacementField()->textEdited(page.replacementField()->text());
    page.addSnippet();
    settle();
    ASSERT_EQ(f.settings.snippets().count(), 1u);
    QWidget *snippetRow = page.row(QStringLiteral("sig  \u2192  Best, A."));
    ASSERT_NE(snippetRow, nullptr);
    qobject_cast<QAbstractButton *>(qobject_cast<design::DSSettingsRow *>(snippetRow)->control())->click();
    settle();
    EXPECT_TRUE(f.settings.snippets().isEmpty());
    // The correction is still there, so the snippet's button removed its own entry and did not
    // touch the other list.
    EXPECT_EQ(f.settings.dictionary().count(), 1u);
}

TEST(DictationSettingsViewTest, ADownloadWithoutTheNetworkModuleSaysSoWithinThePageAndKeepsItsButtonsOnIt)
{
    // The page at a settings window's width, its downloads made by libcurl
    // through a module that this installation lacks.
    constexpr int width = 480;
    // The module counts as missing for as long as this object lives, so it is made before the
    // downloader and stays until the test ends.
    const platform::MissingModules missing({QString::fromLatin1(platform::CurlLibrary::moduleFileName)});
    PageFixture f;
    // Here the answers travel through Qt's own event loop, so the wait below has to keep
    // processing events for the failure to arrive.
    platform::QtMainQueue queue;
    stt::EngineProcessLauncher launcher;
    stt::TranscriptionModelDownloader::Options options;
    options.dataDirectory = f.data.path();
    // Never fetched: the transfer stops before it opens anything.
    options.source = [](const stt::TranscriptionModelID &) {
        return stt::ModelSource{QStringLiteral("https://127.0.0.1:1/model"), 1, QString()};
    };
    // The downloader uses the queue and the launcher, and the page uses the downloader. Declaring
    // them in this order destroys the page first and what it depends on afterwards.
    stt::TranscriptionModelDownloader downloader(options, queue, std::make_shared<stt::CurlModelTransferFactory>(),
                                                 launcher);
    DictationSettingsView::Inputs in = f.inputs();
    in.models.downloader = &downloader;
    DictationSettingsView page(std::move(in));
    page.resize(width, 1600);
    page.show();
    settle();

    const std::vector<stt::TranscriptionModel> offered = stt::TranscriptionModelCatalog::offered();
    // Two models are the least that will do: the first one fails and shows "Retry", and another
    // must still show "Download".
    ASSERT_GE(offered.size(), 2u);
    const stt::TranscriptionModelID failing = offered.front().id;
    auto *row = qobject_cast<design::DSSettingsRow *>(page.modelSection()->row(DictationModelRows::label(offered.front())));
    ASSERT_NE(row, nullptr);
    // The control is a container in this row, so the button is looked up among its children;
    // buttonIn() would not find it.
    qobject_cast<QAbstractButton *>(row->control()->findChild<QAbstractButton *>())->click();
    const QDeadlineTimer deadline(30'000);
    // Waits for the state instead of a fixed time, handling events for up to 50 ms a turn. The
    // deadline of 30 seconds keeps a download that never fails from hanging the test, and the
    // assertion after the loop then reports it.
    while (!std::holds_alternative<stt::ModelDownloadState::Failed>(downloader.state(failing).value)
           && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(std::holds_alternative<stt::ModelDownloadState::Failed>(downloader.state(failing).value));
    settle();
    settle();

    // The row says what is missing, in the words a person reads and a screen reader speaks.
    row = qobject_cast<design::DSSettingsRow *>(page.modelSection()->row(DictationModelRows::label(offered.front())));
    // The row is looked up again because the change of state may have replaced it, and the earlier
    // pointer must not be used after that.
    ASSERT_NE(row, nullptr);
    const QString said = QStringLiteral("Downloads are not available: the network module ondrel-curl.so is missing "
                                        "from this installation.");
    // The message may be in the spoken description or in a visible label, and either will do; both
    // are printed if neither has it.
    QStringList visible;
    for (const QLabel *label : row->findChildren<QLabel *>())
        visible << label->text();
    EXPECT_TRUE(row->labelSide()->accessibleDescription().contains(said) || visible.contains(said))
        << row->labelSide()->accessibleDescription().toStdString() << " | " << visible.join(u'|').toStdString();

    // The page keeps its width, and the buttons on it stay inside that width.
    EXPECT_LE(page.minimumSizeHint().width(), width);
    // Asks for the width once more now that the long message is showing. Content that needed more
    // than 480 pixels would keep the page wider than asked.
    page.resize(width, 1600);
    settle();
    EXPECT_EQ(page.width(), width);
    QStringList placed;
    for (QAbstractButton *button : page.findChildren<QAbstractButton *>()) {
        const QString text = button->text();
        // Visibility is judged relative to the page, and other buttons, such as those of the menus
        // and switches, are passed over.
        if (!button->isVisibleTo(&page) || (text != QStringLiteral("Retry") && text != QStringLiteral("Download")
                                            && text != QStringLiteral("Add")))
            continue;
        // The button's corner is turned into page coordinates, since its own position is relative
        // to its parent. A QRect's right edge is its last pixel: a button at 400 that is 80 wide
        // ends at 479, just inside a page of 480.
        const QRect onPage(button->mapTo(&page, QPoint(0, 0)), button->size());
        EXPECT_TRUE(page.rect().contains(onPage))
            << text.toStdString() << " reaches x " << onPage.right() << " of a page " << page.width() << " wide";
        placed << text;
    }
    // Buttons are found in the order of the object tree, not of the screen, so the texts are
    // sorted before they are compared.
    placed.sort();
    // One "Add" belongs to the corrections and one to the snippets. The exact list also guards the
    // loop above, which would check nothing if it found no buttons.
    EXPECT_EQ(placed, (QStringList{QStringLiteral("Add"), QStringLiteral("Add"), QStringLiteral("Download"),
                                   QStringLiteral("Retry")}));
    // The picture is for a person to look at; no check depends on it.
    const QString directory = QStringLiteral(ONDREL_SETTINGS_SCREENSHOT_DIR);
    QDir().mkpath(directory);
    page.grab().save(directory + QStringLiteral("/dictation-download-module-missing.png"));
}

} // namespace
} // namespace ferrick::settings

namespace ferrick::settings {
namespace {

// engine and recording go in, line and spoken are expected back: the text on screen and the text
// for a screen reader, which differ when a shortcut is named.
struct StatusCase {
    const char *name;
    bool engine;
    bool recording;
    QString line;
    QString spoken;
};

void PrintTo(const StatusCase &row, std::ostream *os) { *os << row.name; }

class DictationTabStatusTest : public testing::TestWithParam<StatusCase>
{
};

TEST_P(DictationTabStatusTest, EngineFirstThenRecordingThenTheShortcut)
{
    // The shortcut is passed in two forms, with plus signs for the eye and with spaces for speech,
    // and each must end up in its own half of the result.
    const auto [line, spoken] = DictationTab::statusLine(GetParam().engine, GetParam().recording,
                                                         QStringLiteral("Ctrl+Alt+D"), QStringLiteral("Ctrl Alt D"));
    EXPECT_EQ(line, GetParam().line);
    EXPECT_EQ(spoken, GetParam().spoken);
}

// The first case has recording set as well, so it shows that a missing engine is reported ahead of
// a recording; with recording off the order would go untested.
INSTANTIATE_TEST_SUITE_P(
    States, DictationTabStatusTest,
    testing::Values(StatusCase{"NoEngine", false, true, QStringLiteral("The speech engine did not ship with this build"),
                               QStringLiteral("The speech engine did not ship with this build")},
                    StatusCase{"Recording", true, true, QStringLiteral("Recording\u2026"), QStringLiteral("Recording\u2026")},
                    StatusCase{"Idle", true, false, QStringLiteral("Press Ctrl+Alt+D anywhere"),
                               QStringLiteral("Press Ctrl Alt D anywhere")}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

// Plain local variables take the place of the recorder. They are declared before the tabs that
// refer to them, so they are still there when the tabs are destroyed.
TEST(DictationTabTest, TheButtonTogglesThroughTheSeamAndFollowsTheRecordingState)
{
    bool recording = false;
    int toggles = 0;
    core::Signal<> changed;
    DictationTab::Inputs inputs;
    inputs.isRecording = [&] { return recording; };
    // The state is flipped before the signal goes out, because a listener that asks isRecording
    // during the signal has to get the new answer.
    inputs.onToggleRecording = [&] {
        ++toggles;
        recording = !recording;
        changed.emit();
    };
    inputs.observeRecording = [&](std::function<void()> handler) { return changed.connect(std::move(handler)); };
    inputs.engineAvailable = true;
    inputs.shortcut = QStringLiteral("Ctrl+Alt+D");
    DictationTab tab(inputs);
    // No recording runs yet, so the first label comes from asking isRecording while the tab is
    // being built, before any signal.
    EXPECT_EQ(tab.startStopButton()->text(), QStringLiteral("Start"));
    tab.startStopButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(tab.startStopButton()->text(), QStringLiteral("Stop"));
    EXPECT_EQ(tab.startStopButton()->accessibleName(), QStringLiteral("Stop dictating"));
    EXPECT_EQ(tab.statusText(), QStringLiteral("Recording\u2026"));

    // The recording started above is still running, so this second tab is built with recording
    // true and no engine. Its button keeps the label "Stop" but is disabled: the label follows the
    // recording, and whether it can be pressed follows the engine.
    inputs.engineAvailable = false;
    DictationTab withoutEngine(inputs);
    EXPECT_FALSE(withoutEngine.startStopButton()->isEnabled());
    EXPECT_EQ(withoutEngine.startStopButton()->text(), QStringLiteral("Stop"));
}

} // namespace
} // namespace ferrick::settings
