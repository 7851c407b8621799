// Menu reading over AT-SPI against real Qt and GTK 3 programs with
// accessibility on, on a private desktop with its own accessibility bus.
#include "FerrickHub/MenuItemFindSource.h"
#include "TargetPaths.h"
#include "FerrickHub/MenuItemPresser.h"
#include "FerrickHub/MenuReader.h"

#include "Platform/MenuAXSource.h"
#include "Platform/ProcessStartTime.h"
#include "Platform/dbus/AtspiMenuAccessibility.h"

#include "AccessibilityBus.h"
#include "FileWait.h"
#include "PrivateDesktop.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QUuid>

#include <chrono>
#include <thread>

namespace ferrick::hub {
namespace {

using namespace std::chrono_literals;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class MenuSearchAtspi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        e2e::PrivateDesktop::Options options;
        options.trayHost = false;
        options.monitorSize = QSize(1024, 768);
        desktop = std::make_unique<e2e::PrivateDesktop>(options);
        if (!desktop->isRunning()) {
            if (e2e::PrivateDesktop::isRequired() || !desktop->lacksProgram())
                GTEST_FAIL() << desktop->failure().toStdString();
            GTEST_SKIP() << desktop->failure().toStdString();
        }
        bus = std::make_unique<e2e::AccessibilityBus>(*desktop, true);
        if (!bus->isRunning()) {
            if (e2e::PrivateDesktop::isRequired() || !bus->lacksProgram())
                GTEST_FAIL() << bus->failure().toStdString();
            GTEST_SKIP() << bus->failure().toStdString();
        }
        // The reader asks the desktop's session bus, through a connection of
        // this case's own (Qt keeps the process's session bus for good, and
        // the cases of a suite share a process).
        sessionBus.name = QStringLiteral("menu-search-atspi-") + QUuid::createUuid().toString(QUuid::Id128);
        ASSERT_TRUE(QDBusConnection::connectToBus(desktop->busAddress(), sessionBus.name).isConnected());
        accessibility = std::make_unique<platform::AtspiMenuAccessibility>(
            [name = sessionBus.name] { return QDBusConnection(name); });
        record = desktop->rootPath() + QStringLiteral("/pressed");
        QString error;
        fixture = desktop->startProgram(program, {record}, QStringLiteral("menu-fixture"), programEnvironment, &error);
        ASSERT_TRUE(fixture) << error.toStdString();
        startTime = platform::processStartTime(fixture->pid());
        ASSERT_TRUE(startTime);
    }

    void TearDown() override
    {
        if (HasFailure() && desktop)
            desktop->keepFiles();
    }

    /// Reads the fixture's menus until it has registered with the bus and shows them.
    MenuReadResult readWhenExposed()
    {
        const auto end = std::chrono::steady_clock::now() + 30s;
        MenuReadResult result;
        while (std::chrono::steady_clock::now() < end) {
            source = accessibility->source(fixture->pid(), startTime);
            result = MenuReader::read(*source, MenuReadLimits::standard(), steadySeconds);
            if (!result.entries.empty())
                break;
            std::this_thread::sleep_for(100ms);
        }
        return result;
    }

    /// What each entry reads as: "File > Save [Ctrl+S]", " disabled" added when it is.
    static QStringList describe(const MenuReadResult &result)
    {
        QStringList read;
        for (const MenuItemEntry &entry : result.entries)
            read << entry.path.join(QStringLiteral(" > ")) + QStringLiteral(" [")
                        + entry.shortcut.value_or(QString()) + QStringLiteral("]")
                        + (entry.isEnabled ? QString() : QStringLiteral(" disabled"));
        return read;
    }

    /// The menu program this case reads.
    QString program = QStringLiteral(ONDREL_MENU_FIXTURE_APP);
    QMap<QString, QString> programEnvironment{{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}};
    std::unique_ptr<e2e::PrivateDesktop> desktop;
    std::unique_ptr<e2e::AccessibilityBus> bus;
    std::unique_ptr<e2e::SpawnedProgram> fixture;
    std::optional<quint64> startTime;
    QString record;
    /// This case's connection to the desktop's session bus, closed after the reader is gone.
    struct NamedConnection {
        QString name;
        ~NamedConnection()
        {
            if (!name.isEmpty())
                QDBusConnection::disconnectFromBus(name);
        }
    } sessionBus;
    std::unique_ptr<platform::AtspiMenuAccessibility> accessibility;
    std::shared_ptr<platform::MenuAXSource> source;
};

TEST_F(MenuSearchAtspi, ReadsTheTreeFindsANestedItemAndPressesIt)
{
    accessibility->probe();
    EXPECT_TRUE(accessibility->isAvailable());
    const MenuReadResult result = readWhenExposed();

    // Qt 6.4 sends no menu shortcuts over AT-SPI (its key bindings stay
    // empty); GTK's arrive as "<Control>s" and are shown by MenuShortcut.
    QStringList read;
    for (const MenuItemEntry &entry : result.entries)
        read << entry.path.join(QStringLiteral(" > ")) + QStringLiteral(" [") + entry.shortcut.value_or(QString())
                    + QStringLiteral("]") + (entry.isEnabled ? QString() : QStringLiteral(" disabled"));
    EXPECT_EQ(read, (QStringList{
                        "File > New Tab []",
                        "File > Save []",
                        "File > Save As… []",
                        "File > Export > PDF []",
                        "File > Export > Image > PNG []",
                        "File > Export > Image > JPEG []",
                        "File > Print [] disabled",
                        "Edit > Undo [] disabled",
                        "Edit > Café Crème []",
                    }));
    EXPECT_FALSE(result.truncated);

    const auto found = MenuItemFindSource::matches(result.entries, QStringLiteral("png"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(MenuItemPresser::press(found[0].second, *source), MenuPressOutcome::Pressed);
    EXPECT_TRUE(e2e::waitForLineInFile(record, [](const QString &line) { return line == QStringLiteral("PNG"); }, 30s))
        << "the fixture did not run the item's action";

    const auto print = MenuItemFindSource::matches(result.entries, QStringLiteral("print"));
    ASSERT_EQ(print.size(), 1u);
    EXPECT_EQ(MenuItemPresser::press(print[0].second, *source), MenuPressOutcome::Disabled);
}

TEST_F(MenuSearchAtspi, APidThatNamesAnotherProcessReadsAndPressesNothing)
{
    accessibility->probe();
    const MenuReadResult result = readWhenExposed();
    ASSERT_FALSE(result.entries.empty());
    // The same pid with another start time: a later program that got the pid.
    auto other = accessibility->source(fixture->pid(), *startTime + 1);
    EXPECT_TRUE(other->menuBarItems().empty());
    EXPECT_FALSE(other->press(result.entries.front().node));
    EXPECT_FALSE(source->press(platform::MenuAXNode{1000000})) << "a token never handed out";
}

class MenuSearchAtspiGtk : public MenuSearchAtspi
{
protected:
    MenuSearchAtspiGtk()
    {
        program = QStringLiteral(ONDREL_GTK_MENU_FIXTURE_APP);
        // The desktop keeps its other GTK programs off the accessibility bus.
        programEnvironment = {{QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0")}};
    }
};

TEST_F(MenuSearchAtspiGtk, ReadsTheTreeWithShortcutsAndPressesANestedItem)
{
    accessibility->probe();
    const MenuReadResult result = readWhenExposed();
    EXPECT_EQ(describe(result), (QStringList{
                                    "File > New Tab [Ctrl+T]",
                                    "File > Save [Ctrl+S]",
                                    "File > Save As… [Ctrl+Shift+S]",
                                    "File > Export > PDF []",
                                    "File > Export > Image > PNG []",
                                    "File > Export > Image > JPEG []",
                                    // GTK offers no action, so no key binding, on an insensitive item.
                                    "File > Print [] disabled",
                                    "Edit > Undo [] disabled",
                                    "Edit > Café Crème []",
                                }));

    const auto found = MenuItemFindSource::matches(result.entries, QStringLiteral("png"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(MenuItemPresser::press(found[0].second, *source), MenuPressOutcome::Pressed);
    EXPECT_TRUE(e2e::waitForLineInFile(record, [](const QString &line) { return line == QStringLiteral("PNG"); }, 30s))
        << "the fixture did not run the item's action";
}

} // namespace
} // namespace ferrick::hub
