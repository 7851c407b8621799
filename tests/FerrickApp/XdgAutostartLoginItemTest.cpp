/*
 * Checks a login item by comparing the state it reports with the desktop entry on disk. The
 * fixture gives each test a temporary root with an app folder in it, and the items it hands out
 * share one autostart path and one fake opener. Entries get there either through setEnabled or by
 * hand through writeEntry, and the state is then read back.
 */
#include "ShellTestSupport.h"
#include "TargetPaths.h"

#include "FerrickApp/shell/XdgAutostartLoginItem.h"

#include "Platform/fake/FakeUrlOpener.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick;
using namespace ferrick::app;
using namespace ferrick::app::testsupport;
using core::LoginItemState;

namespace {

class XdgAutostartLoginItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Space, double quote, dollar and percent all have special meaning in a desktop entry's
        // Exec line, so this name exercises the escaping.
        m_app = TestAppFolder::make(m_root.path(), QStringLiteral("My \"Apps\" $HOME 100%"),
                                    QStringLiteral(ONDREL_PROBE_PATH), QStringLiteral("1"));
        // Only the path is set here; enabling has to cope with the folder not being there yet.
        m_autostart = m_root.path() + QStringLiteral("/config/autostart");
    }

    XdgAutostartLoginItem item(const QString &bundlePath = {})
    {
        return XdgAutostartLoginItem(bundlePath.isEmpty() ? m_app.bundlePath : bundlePath,
                                     QStringLiteral("app.ferrick.Ondrel"), &m_opener, m_autostart);
    }

    void writeEntry(const QByteArray &text)
    {
        // Opening truncates, so each call replaces the previous entry, but it creates no folders:
        // the caller must make m_autostart first.
        QFile file(m_autostart + QStringLiteral("/app.ferrick.Ondrel.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_root;
    TestAppFolder m_app;
    QString m_autostart;
    platform::FakeUrlOpener m_opener;
};

TEST_F(XdgAutostartLoginItemTest, EnablingWritesAnEntryThatStartsTheOpenerAndDisablingRemovesIt)
{
    auto login = item();
    EXPECT_EQ(login.state(), LoginItemState::NotRegistered);

    login.setEnabled(true);
    EXPECT_EQ(login.state(), LoginItemState::Enabled);
    // Reading the command back as a list tests quoting and parsing as a round trip, whatever the
    // raw text looks like.
    const auto reading = login.entry().read();
    EXPECT_EQ(reading.command, (QStringList{m_app.openerPath, QStringLiteral("-g"), m_app.bundlePath}))
        << "the odd folder name survives quoting";
    EXPECT_EQ(login.entry().filePath(), m_autostart + QStringLiteral("/app.ferrick.Ondrel.desktop"));

    login.setEnabled(false);
    EXPECT_FALSE(QFile::exists(login.entry().filePath()));
    EXPECT_EQ(login.state(), LoginItemState::NotRegistered);
    EXPECT_NO_THROW(login.setEnabled(false)) << "already off";
}

TEST_F(XdgAutostartLoginItemTest, ReportsEntriesTheUserSwitchedOffOrThatPointNowhere)
{
    auto login = item();
    QDir().mkpath(m_autostart);
    writeEntry("[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n");
    EXPECT_EQ(login.state(), LoginItemState::NotRegistered);
    writeEntry("[Desktop Entry]\nType=Application\nExec=/bin/true\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_EQ(login.state(), LoginItemState::NotRegistered);
    // The entry is not switched off, but its program does not exist, hence NotFound rather than
    // NotRegistered.
    writeEntry("[Desktop Entry]\nType=Application\nExec=\"/moved/Ondrel.app/Contents/MacOS/ondrel-open\" -g x\n");
    EXPECT_EQ(login.state(), LoginItemState::NotFound);
    writeEntry("[Desktop Entry]\nType=Application\nName=No command\n");
    EXPECT_EQ(login.state(), LoginItemState::NotFound);
}

TEST_F(XdgAutostartLoginItemTest, RefusesWhatItCannotRegister)
{
    auto bare = item(QStringLiteral("/home/me/build/src/FerrickApp"));
    EXPECT_THROW(bare.setEnabled(true), core::LoginItemError);
    EXPECT_EQ(bare.state(), LoginItemState::NotRegistered);

    // This open succeeds only while no config folder exists, so the refused call above must not
    // have created one.
    QFile blocker(m_root.path() + QStringLiteral("/config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder must go
    blocker.close();
    EXPECT_THROW(item().setEnabled(true), core::LoginItemError);
}

TEST_F(XdgAutostartLoginItemTest, OpensTheAutostartFolder)
{
    item().openLoginItemsSettings();
    ASSERT_EQ(m_opener.opened().size(), 1);
    EXPECT_EQ(m_opener.opened().first(), QUrl::fromLocalFile(m_autostart));
}

} // namespace
