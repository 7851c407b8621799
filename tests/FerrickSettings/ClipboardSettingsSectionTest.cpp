/*
 * Checks the clipboard settings page and the menu of apps that can be ignored. The menu entries
 * are tested as a pure function of the running apps and the ignored set. The page is tested over
 * stores that share one in-memory defaults object, with a fake app catalogue and callbacks that
 * the tests can watch. Most page tests follow the same path: change a store or click a control,
 * call settle, then read both the page and the store. The stores must outlive the page, so each
 * test declares them first.
 */
#include "FerrickSettings/ClipboardSettingsSection.h"
#include "FerrickSettings/IgnorableAppsMenuItems.h"

#include "FerrickClipboard/AppCatalog.h"
#include "FerrickClipboard/ClipboardCaptureService.h"
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/PasteboardReadGate.h"
#include "FerrickClipboard/IgnoreListStore.h"
#include "FerrickClipboard/RetentionSettings.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSwitch.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <QTest>
#include <QVBoxLayout>
#include <QApplication>
#include <gtest/gtest.h>

namespace ferrick::settings {
namespace {

using clipboard::InstalledApp;

// Builds an app from its identifier and its display name, in that order.
InstalledApp app(const char *id, const char *name)
{
    return {QString::fromLatin1(id), QString::fromLatin1(name)};
}

// Answers from two fields that a test fills in directly. They are separate: an app can run without
// having an entry in names, and the other way round.
class FakeAppCatalog final : public clipboard::AppCatalog
{
public:
    std::vector<InstalledApp> running;
    QHash<QString, QString> names;

    // An identifier without an entry comes back as its own name, so "org.a.Unknown" is shown as
    // "org.a.Unknown".
    QString displayName(const QString &bundleID) override { return names.value(bundleID, bundleID); }
    std::vector<InstalledApp> runningRegularApps() override { return running; }
    std::optional<QString> icon(const QString &) override { return std::nullopt; }
};

// MARK: The "Ignore an app…" menu

struct MenuCase {
    // Also becomes the last part of the test's name, so it has to be unique in the suite and free
    // of spaces and punctuation.
    const char *name;
    QSet<QString> ignored;
    std::vector<InstalledApp> expected;
};

// GoogleTest finds this overload by argument type and prints the case's name in a failure, in
// place of the raw bytes of the struct.
void PrintTo(const MenuCase &row, std::ostream *os) { *os << row.name; }

class IgnorableAppsMenuItemsTest : public testing::TestWithParam<MenuCase>
{
};

TEST_P(IgnorableAppsMenuItemsTest, OffersTheRunningAppsNotYetIgnoredInTheCataloguesOrder)
{
    // The order is sorted neither by name (Browser, Editor, Terminal) nor by identifier (Terminal,
    // Editor, Browser), so an entries function that sorted its result would fail.
    const std::vector<InstalledApp> running{app("org.b.Editor", "Editor"), app("org.a.Terminal", "Terminal"),
                                            app("org.c.Browser", "Browser")};
    EXPECT_EQ(IgnorableAppsMenuItems::entries(running, GetParam().ignored), GetParam().expected);
}

// The second case also ignores org.gone.App, which is not running: it must neither appear in the
// menu nor disturb the others. With three apps running and Terminal ignored, Editor and Browser
// remain in their old order.
INSTANTIATE_TEST_SUITE_P(
    Menus, IgnorableAppsMenuItemsTest,
    testing::Values(MenuCase{"NothingIgnored",
                             {},
                             {app("org.b.Editor", "Editor"), app("org.a.Terminal", "Terminal"),
                              app("org.c.Browser", "Browser")}},
                    MenuCase{"IgnoredOnesLeaveTheMenu",
                             {QStringLiteral("org.a.Terminal"), QStringLiteral("org.gone.App")},
                             {app("org.b.Editor", "Editor"), app("org.c.Browser", "Browser")}},
                    MenuCase{"AllIgnored",
                             {QStringLiteral("org.a.Terminal"), QStringLiteral("org.b.Editor"),
                              QStringLiteral("org.c.Browser")},
                             {}}),
    [](const testing::TestParamInfo<MenuCase> &info) { return std::string(info.param.name); });

// MARK: The page

struct ClipboardObjects {
    // Declared before the two stores because members are built in declaration order and both
    // stores are constructed from it.
    platform::MemoryDefaultsStore defaults;
    clipboard::IgnoreListStore ignoreList{defaults};
    clipboard::RetentionSettings retention{defaults};
    // Shared with the page through inputs, so a test can still change the running apps or the
    // names after it has handed the catalogue over.
    std::shared_ptr<FakeAppCatalog> catalog = std::make_shared<FakeAppCatalog>();
    int clears = 0;
    // Empty means that no app is in front.
    std::optional<QString> frontmost;

    // The result holds pointers to this object's stores and lambdas that capture this. The object
    // therefore has to stay where it is and outlive every page built from it.
    ClipboardSettingsSection::Inputs inputs()
    {
        ClipboardSettingsSection::Inputs in;
        in.ignoreList = &ignoreList;
        in.retention = &retention;
        in.catalog = catalog;
        in.onClearHistory = [this] { ++clears; };
        in.frontmostBundleID = [this] { return frontmost; };
        return in;
    }
};

/// Lets the page rebuild after a write, as the event loop would.
void settle()
{
    QCoreApplication::processEvents();
}

// Returns the row's control if it is itself a button. A null row, a widget that is no settings
// row, or a control of another type gives nullptr, because qobject_cast passes null through.
QAbstractButton *buttonOf(QWidget *row)
{
    auto *settingsRow = qobject_cast<design::DSSettingsRow *>(row);
    return settingsRow ? qobject_cast<QAbstractButton *>(settingsRow->control()) : nullptr;
}

TEST(ClipboardSettingsSectionTest, IgnoredAppsAreListedSortedWithTheirNamesAndCanBeRemoved)
{
    ClipboardObjects objects;
    objects.catalog->names.insert(QStringLiteral("org.b.Editor"), QStringLiteral("Editor"));
    ClipboardSettingsSection page(objects.inputs());
    // Four rows is the shortest form of the page: nothing is ignored and inputs sets no capture
    // service, so the recording switches are absent.
    EXPECT_EQ(page.rowTitles(), (QStringList{QStringLiteral("Keep history for"), QStringLiteral("Ignored apps"),
                                             QStringLiteral("Ignore frontmost app"), QStringLiteral("Clipboard history")}));
    // Looks the row up at each call, so it reads the caption of whichever widget stands there
    // after a change.
    const auto ignoredCaption = [&page] {
        return qobject_cast<design::DSSettingsRow *>(page.row(QStringLiteral("Ignored apps")))->caption();
    };
    EXPECT_EQ(ignoredCaption(), QStringLiteral("No apps ignored"));

    // The identifiers are added in reverse order, so the sorted rows below cannot come from the
    // order of insertion.
    objects.ignoreList.add(QStringLiteral("org.b.Editor"));
    objects.ignoreList.add(QStringLiteral("org.a.Unknown"));
    settle();
    // Sorting goes by identifier: by shown name, "Editor" would stand before "org.a.Unknown". The
    // title of an ignored app's row is its identifier, and the name appears only in its label.
    EXPECT_EQ(page.rowTitles(), (QStringList{QStringLiteral("Keep history for"), QStringLiteral("Ignored apps"),
                                             QStringLiteral("org.a.Unknown"), QStringLiteral("org.b.Editor"),
                                             QStringLiteral("Ignore frontmost app"), QStringLiteral("Clipboard history")}));
    EXPECT_EQ(ignoredCaption(), QStringLiteral("Copies from these apps are not recorded."));
    auto *editor = qobject_cast<design::DSSettingsRow *>(page.row(QStringLiteral("org.b.Editor")));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->label(), QStringLiteral("Editor"));
    EXPECT_EQ(buttonOf(editor)->accessibleName(), QStringLiteral("Remove Editor from ignored apps"));
    // An identifier no application has is listed under itself.
    EXPECT_EQ(qobject_cast<design::DSSettingsRow *>(page.row(QStringLiteral("org.a.Unknown")))->label(),
              QStringLiteral("org.a.Unknown"));

    buttonOf(editor)->click();
    settle();
    // Stored at once: a new store over the same defaults reads it back.
    EXPECT_EQ(clipboard::IgnoreListStore(objects.defaults).bundleIDs(), QSet<QString>{QStringLiteral("org.a.Unknown")});
    // This removal goes straight to the store and not through a button, and the page has to follow
    // it as well.
    objects.ignoreList.remove(QStringLiteral("org.a.Unknown"));
    settle();
    EXPECT_EQ(ignoredCaption(), QStringLiteral("No apps ignored"));
}

/// A change of the list leaves the other rows as they were, and a Remove
/// pressed from the keyboard hands the focus to the row now in its place.
TEST(ClipboardSettingsSectionTest, RowsStayAcrossChangesAndARemovedRowsFocusMovesOn)
{
    ClipboardObjects objects;
    objects.ignoreList.add(QStringLiteral("org.a.Terminal"));
    objects.ignoreList.add(QStringLiteral("org.b.Editor"));
    // Keyboard focus needs an active window, so the page sits in a real one here and the test
    // waits until it is active. The layout makes the window the page's parent, which then deletes
    // it.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *page = new ClipboardSettingsSection(objects.inputs());
    layout->addWidget(page);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Both widgets are remembered before any change, so the comparisons below are about identity
    // and not about equal content.
    QWidget *retention = page->row(QStringLiteral("Keep history for"));
    QWidget *editor = page->row(QStringLiteral("org.b.Editor"));

    // Two different stores change before a single settle. Neither change may replace the rows
    // remembered above.
    objects.retention.setDays(7);
    objects.ignoreList.add(QStringLiteral("org.c.Browser"));
    settle();
    EXPECT_EQ(page->row(QStringLiteral("Keep history for")), retention);
    EXPECT_EQ(page->row(QStringLiteral("org.b.Editor")), editor);

    QAbstractButton *remove = buttonOf(page->row(QStringLiteral("org.a.Terminal")));
    remove->setFocus(Qt::TabFocusReason);
    // Space presses the focused button, so the removal starts from the keyboard with the focus
    // inside the row that is about to go.
    QTest::keyClick(remove, Qt::Key_Space);
    settle();
    EXPECT_EQ(page->row(QStringLiteral("org.a.Terminal")), nullptr);
    // By identifier the rows were Terminal, Editor, Browser. With the first gone, Editor stands in
    // its place and its button takes the focus.
    EXPECT_EQ(QApplication::focusWidget(), buttonOf(editor)) << "the focus did not move to the next Remove";
}

TEST(ClipboardSettingsSectionTest, TheMenuAddsARunningAppAndSaysWhenNoneIsLeft)
{
    ClipboardObjects objects;
    // Two apps run and one of them is ignored already, which leaves exactly one entry to offer.
    objects.catalog->running = {app("org.b.Editor", "Editor"), app("org.a.Terminal", "Terminal")};
    objects.ignoreList.add(QStringLiteral("org.a.Terminal"));
    ClipboardSettingsSection page(objects.inputs());
    QMenu *menu = page.ignoreChip()->menu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Editor"));
    EXPECT_TRUE(menu->actions().front()->isEnabled());

    // Triggering the action does what picking the entry with the mouse would do.
    menu->actions().front()->trigger();
    settle();
    EXPECT_TRUE(objects.ignoreList.bundleIDs().contains(QStringLiteral("org.b.Editor")));
    // The menu is filled again by hand and then fetched from the chip once more, so the checks
    // read its present content. With both apps ignored, a single disabled entry carries the
    // explanation.
    page.fillIgnoreMenu();
    menu = page.ignoreChip()->menu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), IgnorableAppsMenuItems::allIgnoredText);
    EXPECT_FALSE(menu->actions().front()->isEnabled());
}

TEST(ClipboardSettingsSectionTest, IgnoreFrontmostAddsTheAppInFrontOrNothing)
{
    ClipboardObjects objects;
    ClipboardSettingsSection page(objects.inputs());
    // With frontmost empty the press must leave the list alone and not store an empty identifier.
    buttonOf(page.row(QStringLiteral("Ignore frontmost app")))->click();
    settle();
    EXPECT_TRUE(objects.ignoreList.bundleIDs().isEmpty());

    // The page was built while this was empty, so the new value can reach it only if it calls the
    // callback again later.
    objects.frontmost = QStringLiteral("org.b.Editor");
    // Two presses without a settle between them add the same identifier twice. The list is a set,
    // so one entry remains.
    buttonOf(page.row(QStringLiteral("Ignore frontmost app")))->click();
    buttonOf(page.row(QStringLiteral("Ignore frontmost app")))->click();
    settle();
    EXPECT_EQ(objects.ignoreList.bundleIDs(), QSet<QString>{QStringLiteral("org.b.Editor")});

    // The counter is read without a settle, so the callback has to run within the click itself.
    buttonOf(page.row(QStringLiteral("Clipboard history")))->click();
    EXPECT_EQ(objects.clears, 1);
}

/// The page's switches need a capture service; this one reads nothing.
struct CaptureObjects {
    // Reports the same access state at every call, so the service never sees a change of
    // permission during a test.
    class ReadsAllowed final : public clipboard::PasteboardAccessProviding
    {
    public:
        clipboard::PasteboardAccessState currentAccess() const override
        {
            return clipboard::PasteboardAccessState::Reads;
        }
    };

    // The defaults belong to the caller, so a test can read the stored key from the same object
    // the service writes to.
    explicit CaptureObjects(platform::DefaultsStore &defaults)
        : service(clipboard::ClipboardCaptureService::Dependencies{nullptr, store, defaults, queue, access, gate, {}})
    {
    }

    platform::ManualClock clock{1'700'000'000};
    platform::ManualMainQueue queue{clock};
    clipboard::ClipboardHistoryStore store{clipboard::ClipboardDatabase::inMemoryForTesting()};
    ReadsAllowed access;
    clipboard::PasteboardReadGate gate;
    // Has to stay the last member: its constructor is given the store, queue, access and gate
    // above, which must exist by then. Being last, it is also destroyed before them.
    clipboard::ClipboardCaptureService service;
};

TEST(ClipboardSettingsSectionTest, ThePhoneSwitchFollowsTheServiceAndSetsItAndIsLeftOutWithoutOne)
{
    ClipboardObjects objects;
    {
        // The inner scope destroys this page before the second one is built over the same stores.
        ClipboardSettingsSection withoutCapture(objects.inputs());
        EXPECT_EQ(withoutCapture.row(ClipboardSettingsSection::phoneCopiesTitle), nullptr);
    }
    CaptureObjects capture(objects.defaults);
    ClipboardSettingsSection::Inputs inputs = objects.inputs();
    // This one pointer is what brings the recording rows onto the page, between retention and the
    // ignored apps.
    inputs.captureService = &capture.service;
    ClipboardSettingsSection page(inputs);
    EXPECT_EQ(page.rowTitles().mid(0, 3),
              (QStringList{QStringLiteral("Keep history for"), QStringLiteral("Pause recording"),
                           ClipboardSettingsSection::phoneCopiesTitle}));
    // Finds the row anew at each call, so a check after settle never relies on a pointer from
    // before it.
    const auto phoneSwitch = [&page] {
        return qobject_cast<design::DSSettingsToggleRow *>(page.row(ClipboardSettingsSection::phoneCopiesTitle));
    };
    ASSERT_NE(phoneSwitch(), nullptr);
    EXPECT_TRUE(phoneSwitch()->isOn()) << "phone copies are recorded until the person says otherwise";

    phoneSwitch()->themedSwitch()->click();
    settle();
    EXPECT_FALSE(capture.service.recordsUniversalClipboard());
    // The switch stores an explicit false. A missing key would read as nullopt and, as the fresh
    // defaults above show, count as on.
    EXPECT_EQ(objects.defaults.boolValue(clipboard::ClipboardCaptureService::recordUniversalClipboardKey()),
              std::optional<bool>(false));
    EXPECT_FALSE(phoneSwitch()->isOn());
    EXPECT_FALSE(capture.service.isPaused()) << "the phone switch turned the pause";

    phoneSwitch()->themedSwitch()->click();
    settle();
    EXPECT_TRUE(capture.service.recordsUniversalClipboard());
    EXPECT_TRUE(phoneSwitch()->isOn());
}

TEST(ClipboardSettingsSectionTest, RetentionSegmentsWriteTheDaysAndAnOddStoredValueSelectsNone)
{
    ClipboardObjects objects;
    // 14 days is none of the four segments, so the selection is an invalid QVariant. That differs
    // from 0, which is a segment of its own.
    objects.retention.setDays(14);
    ClipboardSettingsSection page(objects.inputs());
    EXPECT_FALSE(page.retentionControl()->selection().isValid());
    int sweeps = 0;
    // Set after the first setDays, so the count covers only the choice made through the control.
    objects.retention.setOnDaysChanged([&] { ++sweeps; });
    // The value is written as qint64 because selections are compared as QVariants, which carry a
    // type beside the number.
    page.retentionControl()->choose(qint64(0));
    settle();
    EXPECT_EQ(objects.retention.days(), 0);
    EXPECT_EQ(sweeps, 1);
    EXPECT_EQ(page.retentionControl()->selection(), QVariant(qint64(0)));
    EXPECT_EQ(page.retentionControl()->options().size(), 4u);
}

} // namespace
} // namespace ferrick::settings
