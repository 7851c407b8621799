/*
 * Checks safe mode from its parts up to the running delegate: the menu's rows, the doors a bundle
 * allows, the feedback texts, and then a SafeModeDelegate over a bundle written to a temporary
 * folder. Tables of rows feed the menu and doors tests, while the notes list and titlesOf are
 * shared by the menu and delegate tests. A recording updater, a fake URL opener and a quit
 * callback stand at the delegate's edges, so its clicks can be counted without leaving the
 * process. The delegate is started before its status item, menu or window is looked at.
 */
#include "FerrickApp/shell/AppFeedback.h"
#include "FerrickApp/shell/SafeModeDelegate.h"
#include "FerrickApp/shell/SafeModeDoors.h"
#include "FerrickApp/shell/SafeModeFeedback.h"
#include "FerrickApp/shell/SafeModeMenu.h"
#include "FerrickApp/shell/SafeModeWindow.h"
#include "FerrickUpdate/UpdaterDriving.h"

#include "Platform/fake/FakeUrlOpener.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace ferrick;
using namespace ferrick::app;
using namespace ferrick::app::SafeModeMenu;

namespace {

const QString validKey = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");

// One combination of offered doors and the full list of menu titles it must give, top to bottom.
struct MenuRow {
    const char *name;
    bool updates;
    bool feedback;
    QStringList titles; ///< "-" is a separator
};

/// Test names and failure messages show the row's name.
void PrintTo(const MenuRow &row, std::ostream *out) { *out << row.name; }

// Empty because it only ties the row type to a suite name; the rows come from the instantiation
// below.
class SafeModeMenuTest : public ::testing::TestWithParam<MenuRow>
{
};

// Flattens a menu into a list of texts, with separators as "-", so that one comparison covers
// wording, order and grouping.
QStringList titlesOf(const QMenu &menu)
{
    QStringList titles;
    for (const QAction *action : menu.actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

TEST_P(SafeModeMenuTest, ListsNotesThenTheOfferedDoorsThenQuit)
{
    const MenuRow &row = GetParam();
    // The actions are left empty, as this test reads the menu and triggers nothing.
    const auto menu = makeMenu({}, row.updates, row.feedback);
    EXPECT_EQ(titlesOf(*menu), row.titles);
    // entries() must count separators as well. With both doors that is 8: three notes, a
    // separator, two doors, a separator and Quit.
    EXPECT_EQ(entries(row.updates, row.feedback).size(), row.titles.size());
    for (const QAction *action : menu->actions()) {
        // A note is told by its text: no separator, no trailing ellipsis, not Quit. "Check for
        // Updates" ends in U+2026 and so counts as a door. A new menu entry without the ellipsis
        // would be taken for a note here and be expected disabled.
        const bool isNote = !action->isSeparator() && !action->text().endsWith(QChar(0x2026))
            && action->text() != QStringLiteral("Quit Ondrel");
        // Notes must be disabled and the rest enabled. Separators fall in with the rest, since a
        // QAction is enabled unless told otherwise.
        EXPECT_EQ(action->isEnabled(), !isNote) << qPrintable(action->text());
    }
}

// The head that the menus below have in common. The last entry is the separator under the notes,
// which the window test cuts off with mid(0, 3) because the window shows labels alone.
const QStringList notes{QStringLiteral("Safe mode \u2014 modules are off"),
                        QStringLiteral("Ondrel closed 3 times in a row within 30 s of starting"),
                        QStringLiteral("Quit, then open Ondrel again to start normally"), QStringLiteral("-")};

// The offered doors share one separator of their own before Quit. With no door that separator is
// gone too, so the menu has 5 entries, against 7 with one door and 8 with both. The lambda turns
// the row's name into the test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Doors, SafeModeMenuTest,
    ::testing::Values(MenuRow{"NoDoors", false, false, notes + QStringList{"Quit Ondrel"}},
                      MenuRow{"FeedbackOnly", false, true,
                              notes + QStringList{"Send Feedback\u2026", "-", "Quit Ondrel"}},
                      MenuRow{"UpdatesOnly", true, false,
                              notes + QStringList{"Check for Updates\u2026", "-", "Quit Ondrel"}},
                      MenuRow{"Both", true, true,
                              notes + QStringList{"Check for Updates\u2026", "Send Feedback\u2026", "-", "Quit Ondrel"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SafeModeMenu, EachDoorCallsItsActionAndQuitHasCtrlQ)
{
    QStringList called;
    // The callbacks are given by position: updates, feedback, quit. Two of them swapped would show
    // as a changed order in the list below.
    const auto menu = makeMenu({[&] { called << "updates"; }, [&] { called << "feedback"; }, [&] { called << "quit"; }},
                               true, true);
    for (QAction *action : menu->actions()) {
        // Separators are enabled actions, so they have to be skipped by name; the disabled notes
        // drop out through isEnabled().
        if (action->isEnabled() && !action->isSeparator())
            action->trigger();
    }
    EXPECT_EQ(called, (QStringList{"updates", "feedback", "quit"}));
    // Quit is the last entry whatever doors are offered, so last() finds it.
    EXPECT_EQ(menu->actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// A bundle path and its Info.plist values, with the doors expected from them: first whether
// updates are offered, then the feedback address, or nullopt for none.
struct DoorsRow {
    const char *name;
    QString bundlePath;
    QVariantMap info;
    SafeModeDoors::Doors expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const DoorsRow &row, std::ostream *out) { *out << row.name; }

// Empty for the same reason as the menu fixture: it names the suite and its row type.
class SafeModeDoorsTest : public ::testing::TestWithParam<DoorsRow>
{
};

TEST_P(SafeModeDoorsTest, OffersOnlyWhatTheBundleSupports)
{
    EXPECT_EQ(SafeModeDoors::resolve(GetParam().bundlePath, GetParam().info), GetParam().expected);
}

// Updates need both a bundle path and a usable key; a placeholder, a short key or a key broken by
// a newline closes that door. The newline has its own row because Qt's default base64 decoding
// skips such characters. White space around the address is trimmed, while its placeholder counts
// as no address. The boolean row matters because QVariant would readily turn true into the text
// "true".
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeModeDoorsTest,
    ::testing::Values(
        DoorsRow{"Nothing", "/opt/Ondrel.app", {}, {false, std::nullopt}},
        DoorsRow{"UsableKey", "/opt/Ondrel.app", {{"SUPublicEDKey", validKey}}, {true, std::nullopt}},
        DoorsRow{"KeyButNoBundlePath", "", {{"SUPublicEDKey", validKey}}, {false, std::nullopt}},
        DoorsRow{"PlaceholderKey", "/opt/Ondrel.app", {{"SUPublicEDKey", "REPLACE_WITH_SUPublicEDKey"}}, {false, std::nullopt}},
        DoorsRow{"ShortKey", "/opt/Ondrel.app", {{"SUPublicEDKey", "AAAA"}}, {false, std::nullopt}},
        DoorsRow{"KeyWithNewline", "/opt/Ondrel.app", {{"SUPublicEDKey", validKey.left(20) + "\n" + validKey.mid(20)}},
                 {false, std::nullopt}},
        DoorsRow{"AddressTrimmed", "/opt/Ondrel.app", {{"FKFeedbackEmail", " team@ferrick.app\n"}},
                 {false, QStringLiteral("team@ferrick.app")}},
        DoorsRow{"PlaceholderAddress", "/opt/Ondrel.app", {{"FKFeedbackEmail", "REPLACE_WITH_FEEDBACK_EMAIL"}},
                 {false, std::nullopt}},
        DoorsRow{"AddressNotText", "/opt/Ondrel.app", {{"FKFeedbackEmail", QVariant(true)}}, {false, std::nullopt}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SafeModeFeedback, NamesSafeModeAndTheLastExit)
{
    // A fixed zone keeps the expected times the same on any machine.
    const QTimeZone utc = QTimeZone::utc();
    // Without a known last exit the list holds just the safe mode line.
    EXPECT_EQ(SafeModeFeedback::features(std::nullopt, utc),
              QStringList{QStringLiteral("Safe mode: 3 launches in a row ended within 30 s")});
    // 2023-11-14 22:13:20 UTC
    const core::LastExit killed{core::LastExit::Kind::Killed, 1'700'000'000, 4, std::nullopt};
    // The exit is the second line, at index 1. value() gives an empty string when the line is
    // missing, so the comparison fails instead of the list access asserting.
    EXPECT_EQ(SafeModeFeedback::features(killed, utc).value(1),
              QStringLiteral("Last exit: 14 Nov 2023, 22:13 \u00b7 no crash report: ended by the system or by a person"));
    // The same moment as above but with a signal name: the line now starts with "Last crash" and
    // ends with the signal. The seconds are dropped, so 22:13:20 reads 22:13.
    const core::LastExit crash{core::LastExit::Kind::Crash, 1'700'000'000, 4, QStringLiteral("SIGSEGV")};
    EXPECT_EQ(SafeModeFeedback::features(crash, utc).value(1), QStringLiteral("Last crash: 14 Nov 2023, 22:13 \u00b7 SIGSEGV"));
}

TEST(AppFeedback, OrdersPermissionsByKindAndLabelsThem)
{
    // Given out of order, and with keys that differ from the labels: audioCapture must come back
    // as "Audio Recording". The expected order is alphabetical by key and by label alike.
    const auto fields = AppFeedback::permissionFields({{"screenRecording", "denied"},
                                                       {"accessibility", "granted"},
                                                       {"microphone", "notDetermined"},
                                                       {"audioCapture", "unknown"},
                                                       {"inputMonitoring", "granted"},
                                                       {"calendar", "grantedPendingRelaunch"}});
    QStringList labels;
    for (const auto &field : fields)
        labels << field.label;
    EXPECT_EQ(labels, (QStringList{"Accessibility", "Audio Recording", "Calendar", "Input Monitoring", "Microphone",
                                   "Screen Recording"}));
    // Shows that a value moves together with its label: accessibility came second in the input and
    // is first here, still with its own "granted".
    EXPECT_EQ(fields.first().value, QStringLiteral("granted"));
}

TEST(AppFeedback, FallsBackToTheCompiledVersion)
{
    EXPECT_EQ(AppFeedback::displayVersion(QStringLiteral("1.2.3")), QStringLiteral("1.2.3"));
    // "0.0.0" and a blank text both count as no version, and the compiled one takes their place.
    // The literal 0.23.0 here and in the delegate test's subject has to change along with the
    // program's version.
    EXPECT_EQ(AppFeedback::displayVersion(QStringLiteral("0.0.0")), QStringLiteral("0.23.0"));
    EXPECT_EQ(AppFeedback::displayVersion(QStringLiteral("  ")), QStringLiteral("0.23.0"));
    EXPECT_EQ(AppFeedback::subject(QStringLiteral("1.2.3")), QStringLiteral("Ondrel 1.2.3 \u2014 feedback"));
}

// Counts the checks a person asks for. Background checks do nothing here, so they cannot be
// mistaken for a click.
class RecordingUpdater final : public update::UpdaterDriving
{
public:
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    std::optional<double> lastUpdateCheckDate() const override { return std::nullopt; }
    void checkForUpdates() override { ++checks; }
    void checkForUpdatesInBackground() override {}
    int checks = 0;
};

/// A bundle whose Info.plist carries the given extra keys.
platform::ApplicationBundle bundleWith(const QString &root, const QString &extraKeys)
{
    // The folder and its Contents are real, on disk under the test's temporary root, and go away
    // with that root.
    const QString path = root + QStringLiteral("/Ondrel.app");
    QDir().mkpath(path + QStringLiteral("/Contents"));
    QFile info(path + QStringLiteral("/Contents/Info.plist"));
    info.open(QIODevice::WriteOnly);
    // The version 0.0.0 is deliberate input for the fallback: the feedback subject must then show
    // the compiled version. The extra keys go into the dict as they are, so callers pass whole key
    // and string pairs, already valid as XML.
    info.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                "<key>CFBundleIdentifier</key><string>app.ferrick.Ondrel</string>\n"
                "<key>CFBundleShortVersionString</key><string>0.0.0</string>\n"
                + extraKeys + "</dict>\n</plist>\n")
                   .toUtf8());
    // QFile buffers what is written; closing it puts the text on disk before the bundle object is
    // given the path.
    info.close();
    return platform::ApplicationBundle(path);
}

TEST(SafeModeDelegate, SendsFeedbackWithTheLastCrashAndChecksForUpdates)
{
    // The folder, the opener and the quit flag are declared before the delegate, so they are still
    // there while it is destroyed.
    QTemporaryDir root;
    platform::FakeUrlOpener opener;
    // Shared, so the test keeps its own handle for reading the count after the dependencies have
    // been moved into the delegate.
    auto updater = std::make_shared<RecordingUpdater>();
    bool quit = false;
    SafeModeDelegate::Dependencies dependencies;
    // The address has a space on either side; the link further down must carry it without them.
    dependencies.bundle = bundleWith(root.path(), QStringLiteral("<key>FKFeedbackEmail</key><string> team@ferrick.app </string>\n"
                                                                 "<key>SUPublicEDKey</key><string>%1</string>\n")
                                                      .arg(validKey));
    dependencies.updater = updater;
    dependencies.urlOpener = &opener;
    dependencies.quit = [&] { quit = true; };
    SafeModeDelegate delegate(core::LastExit{core::LastExit::Kind::Crash, 1'700'000'000, 3, QStringLiteral("SIGABRT")},
                              std::move(dependencies));
    delegate.start();
    // An assertion and not an expectation: the click on the updates door below means nothing if
    // the door is not offered.
    ASSERT_TRUE(delegate.offersUpdates());
    ASSERT_NE(delegate.statusItem(), nullptr);
    EXPECT_EQ(delegate.statusItem()->toolTip(), QStringLiteral("Safe mode \u2014 modules are off"));

    delegate.checkForUpdatesClicked();
    EXPECT_EQ(updater->checks, 1);

    delegate.sendFeedbackClicked();
    ASSERT_EQ(opener.opened().size(), 1);
    const QUrl link = opener.opened().first();
    // In a mailto link the address is the path of the URL, and the subject and body are query
    // items.
    EXPECT_EQ(link.path(), QStringLiteral("team@ferrick.app"));
    const QUrlQuery query(link);
    // Fully decoded because the spaces and the dash travel percent-encoded in the link.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Ondrel 0.23.0 \u2014 feedback"));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(QStringLiteral("Safe mode: 3 launches in a row ended within 30 s"))) << qPrintable(body);
    // Just the lead-in is matched, as this test sets no time zone for the date; the full wording
    // is checked in the feedback test above.
    EXPECT_TRUE(body.contains(QStringLiteral("Last crash: "))) << qPrintable(body);
    EXPECT_TRUE(body.contains(QStringLiteral("  none granted"))) << "no permissions in safe mode";

    delegate.quitClicked();
    EXPECT_TRUE(quit);
}

TEST(SafeModeDelegate, WithoutAddressOrUpdaterOffersOnlyQuit)
{
    QTemporaryDir root;
    platform::FakeUrlOpener opener;
    SafeModeDelegate::Dependencies dependencies;
    // The key alone would open the updates door, but no updater is set, and the delegate must ask
    // for both.
    dependencies.bundle = bundleWith(root.path(), QStringLiteral("<key>SUPublicEDKey</key><string>%1</string>\n").arg(validKey));
    dependencies.urlOpener = &opener;
    SafeModeDelegate delegate(std::nullopt, std::move(dependencies));
    delegate.start();
    EXPECT_FALSE(delegate.offersUpdates()) << "no update engine yet";
    EXPECT_EQ(titlesOf(*delegate.menu()), notes + QStringList{"Quit Ondrel"});
    // Calls the handler directly although the menu has no such entry: without an address it must
    // open nothing by itself.
    delegate.sendFeedbackClicked();
    EXPECT_TRUE(opener.opened().isEmpty());
}

TEST(SafeModeDelegate, WithoutATrayHostItsOwnWindowSaysWhyAndQuits)
{
    // The same setup runs twice, so the sole difference between having a window and having none is
    // the answer about the tray.
    for (const bool trayShows : {true, false}) {
        QTemporaryDir root;
        platform::FakeUrlOpener opener;
        int quits = 0;
        SafeModeDelegate::Dependencies dependencies;
        dependencies.bundle = bundleWith(root.path(), QStringLiteral("<key>FKFeedbackEmail</key><string>team@ferrick.app</string>\n"));
        dependencies.urlOpener = &opener;
        dependencies.quit = [&] { ++quits; };
        dependencies.isTrayAvailable = [trayShows] { return trayShows; };
        SafeModeDelegate delegate(std::nullopt, std::move(dependencies));
        delegate.start();
        if (trayShows) {
            EXPECT_EQ(delegate.window(), nullptr) << "the tray icon is enough";
            continue;
        }
        // Stops here if there is no window, since the lines after it reach through the pointer.
        ASSERT_NE(delegate.window(), nullptr);
        EXPECT_TRUE(delegate.window()->isVisible());
        QStringList texts;
        for (const QLabel *label : delegate.window()->findChildren<QLabel *>())
            texts.append(label->text());
        // Comparing the whole list also rules out further labels; mid(0, 3) takes the notes
        // without their separator.
        EXPECT_EQ(texts, notes.mid(0, 3));
        QStringList buttons;
        QPushButton *quit = nullptr;
        for (QPushButton *button : delegate.window()->findChildren<QPushButton *>()) {
            buttons.append(button->text());
            if (button->text() == QStringLiteral("Quit Ondrel"))
                quit = button;
        }
        // No updater was given, so the window offers feedback and Quit but no check for updates,
        // as the menu would.
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("Send Feedback\u2026"), QStringLiteral("Quit Ondrel")}));
        ASSERT_NE(quit, nullptr);
        // The quit callback just counts, so the window lives on and its other button can still be
        // clicked below.
        quit->click();
        EXPECT_EQ(quits, 1);
        delegate.window()->findChildren<QPushButton *>().first()->click();
        EXPECT_EQ(opener.opened().size(), 1) << "Send Feedback opens the mail link";
    }
}

} // namespace
