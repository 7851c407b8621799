/*
 * Checks that the newest clipboard items appear as rows on the primary hub surface and follow both
 * the history and a change of surface. The first fixture reads the store directly, so a sync has
 * finished when the call returns. The second reads through the panel model's worker, where a sync
 * is only asked for and the rows change when its answer is run from the main queue. In both, a
 * read that fails must leave the rows as they were.
 */
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/ClipboardHubAdapter.h"
#include "FerrickClipboard/ClipboardPanelModel.h"
#include "FerrickCore/ReferenceHubSurface.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseQueue.h"

#include "PanelTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace ferrick::clipboard;
using namespace ferrick::core;

namespace {

class ClipboardHubAdapterTest : public ::testing::Test
{
protected:
    // The rising clock gives every copy its own time, so which item is newest never depends on how
    // fast the test runs.
    void copy(const QString &text)
    {
        ClipboardItem item = ClipboardItem::text(text);
        item.createdAt = ++clock;
        store.insert(item, std::nullopt);
    }

    QStringList shown() const { return shownOn(*surface); }

    // Also checks the module and lifetime of the contents it passes over, so every comparison of
    // texts covers those too.
    static QStringList shownOn(const ReferenceHubSurface &on)
    {
        QStringList texts;
        for (const auto &content : on.contents()) {
            EXPECT_EQ(content.module, ModuleID::Clipboard);
            EXPECT_EQ(content.lifetime, HubContentLifetime::liveActivity);
            texts.append(content.previewText);
        }
        return texts;
    }

    std::shared_ptr<ClipboardDatabase> database = ClipboardDatabase::inMemoryForTesting();
    ClipboardHistoryStore store{database};
    std::shared_ptr<ReferenceHubSurface> surface = std::make_shared<ReferenceHubSurface>();
    /// The surface the shell calls primary now.
    std::shared_ptr<ReferenceHubSurface> primary = surface;
    // The function reads primary on each call, so a test moves the adapter to another surface just
    // by assigning that member before the next sync.
    ClipboardHubAdapter adapter{store, [this] { return primary; }};
    double clock = 1000;
};

TEST_F(ClipboardHubAdapterTest, SlotsShowTheFiveNewestOldestFirst)
{
    for (const auto *text : {"a", "b", "c"})
        copy(QString::fromLatin1(text));
    adapter.sync();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(adapter.slots().size(), 3u);

    // Any surface call that redraws would raise this count, so an equal count shows that an
    // unchanged history costs nothing.
    const int redraws = surface->redrawCount();
    adapter.sync(); // nothing changed: no surface call
    EXPECT_EQ(surface->redrawCount(), redraws);

    copy(QStringLiteral("d"));
    copy(QStringLiteral("e"));
    adapter.sync();
    const auto ids = adapter.slots();
    copy(QStringLiteral("f"));
    adapter.sync();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")}));
    // After "f" arrives the slots show b to f instead of a to e, but slot 0 keeps the id it had
    // for "a". Identity belongs to the place, not to the item.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(adapter.slots()[i].id, ids[i].id); // updated in place, same identities

    // A private item has an empty preview, so one that reached the hub would show as an empty
    // text.
    store.insert(ClipboardItem::privateText(QStringLiteral("secret")), std::nullopt);
    adapter.sync();
    EXPECT_FALSE(shown().contains(QString()));

    store.clear();
    adapter.sync();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(adapter.slots().empty());
    // With its last row gone the surface hides itself instead of staying up empty.
    EXPECT_EQ(surface->presentationState(), HubPresentationState::Hidden);
}

TEST_F(ClipboardHubAdapterTest, FailedReadChangesNothing)
{
    copy(QStringLiteral("a"));
    adapter.sync();
    // Dropping the table makes the next read fail for certain, after a good sync has put one row
    // up.
    database->queue().write([](ferrick::platform::DatabaseConnection &db) { db.executeScript(QStringLiteral("DROP TABLE clipboard_items")); });
    EXPECT_THROW(adapter.sync(), ferrick::platform::DatabaseError);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(adapter.slots().size(), 1u);
}

TEST_F(ClipboardHubAdapterTest, TheRowsFollowThePrimarySurfaceAndNeverKeepAnOldOneAlive)
{
    copy(QStringLiteral("a"));
    copy(QStringLiteral("b"));
    adapter.sync();

    // Another display's surface became the primary one; the old one stays as a peer.
    auto next = std::make_shared<ReferenceHubSurface>();
    // The old surface stays alive in its own member, so the check below sees rows being removed
    // from it, not a surface that has gone.
    primary = next;
    adapter.sync();
    EXPECT_EQ(shownOn(*next), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(shown().isEmpty()) << "the demoted surface keeps no rows";

    // The primary dropped without a successor: nothing holds it.
    std::weak_ptr<ReferenceHubSurface> dropped = next;
    primary = nullptr;
    // Gives up the test's own reference; with primary cleared as well, the adapter would be the
    // only one left to keep the surface alive, and the sync must let it go.
    next.reset();
    adapter.sync();
    EXPECT_TRUE(dropped.expired());
    EXPECT_TRUE(adapter.slots().empty());

    // Coming back to the first surface rebuilds its rows from the history, including the copy made
    // while there was no primary.
    primary = surface;
    copy(QStringLiteral("c"));
    adapter.sync();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

/// The adapter reading through the clipboard panel's store worker (as the
/// application wires it), over clipboard.db in a folder another program can lock.
class ClipboardHubAdapterHeldFileTest : public ::testing::Test
{
protected:
    ClipboardHubAdapterHeldFileTest()
    {
        // Sends the adapter's reads to the model's worker. Without this the adapter would read the
        // store itself, as in the fixture above, and would wait for a held database.
        adapter.setNewestReader([this](int limit, auto answer) { model.readNewest(limit, std::move(answer)); });
    }

    ClipboardItem copy(const QString &text)
    {
        ClipboardItem item = ClipboardItem::text(text);
        item.createdAt = ++clock;
        store.insert(item, text.toUtf8());
        return item;
    }
    QStringList shown() const
    {
        QStringList texts;
        for (const auto &content : surface->contents())
            texts.append(content.previewText);
        return texts;
    }
    // Runs work posted to the main queue until the condition holds, and gives up when
    // runWhenPosted says that none came. Answers reach the adapter only through this, so between
    // calls the rows cannot change.
    bool until(const std::function<bool()> &done)
    {
        while (!done()) {
            if (!mainQueue.runWhenPosted())
                return false;
        }
        return true;
    }
    QString path() const { return folder.filePath(ClipboardDatabase::fileName()); }

    // The order of these members matters, as they are destroyed in reverse: the adapter goes
    // before the model it reads through, the model before its queue, and the database before its
    // folder.
    QTemporaryDir folder;
    std::shared_ptr<ClipboardDatabase> database = ClipboardDatabase::open(folder.path());
    ClipboardHistoryStore store{database};
    ferrick::clipboard::testsupport::RecordingPanelWriter writer;
    ferrick::clipboard::testsupport::WaitableMainQueue mainQueue;
    ClipboardPanelModel model{store, writer, nullptr, &mainQueue};
    std::shared_ptr<ReferenceHubSurface> surface = std::make_shared<ReferenceHubSurface>();
    ClipboardHubAdapter adapter{store, [this] { return surface; }};
    double clock = 1000;
};

// A sync (after a copy, on a click, on the clipboard shortcut) returns at
// once while another program holds clipboard.db; the rows change when the
// read is answered, after the writes asked before it.
TEST_F(ClipboardHubAdapterHeldFileTest, ASyncNeverWaitsForAHeldDatabase)
{
    copy(QStringLiteral("a"));
    const ClipboardItem b = copy(QStringLiteral("b"));
    adapter.requestSync();
    ASSERT_TRUE(until([&] { return shown() == QStringList{"a", "b"}; })) << shown().join(u',').toStdString();

    // Written before the lock is taken, because this helper writes directly and would itself wait.
    copy(QStringLiteral("c"));
    using ferrick::clipboard::testsupport::OtherProgramsLock;
    OtherProgramsLock lock(path());
    const auto asked = std::chrono::steady_clock::now();
    // Asked before the sync, so the read must already miss "b". Were the order lost, the rows
    // would show b as well as c.
    model.deleteItem(b.id);
    adapter.requestSync();
    // One second is a wide margin for a call that only queues work, while a wait for the lock
    // would last until the release further down.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "waited for the database";
    EXPECT_EQ(shown(), (QStringList{"a", "b"})) << "the rows changed before the answer";
    lock.release();
    EXPECT_TRUE(until([&] { return shown() == QStringList{"a", "c"}; })) << shown().join(u',').toStdString();
}

// A read that cannot be made (the lock outlasts the busy time-out) is told
// to the caller; the rows stay as they were, and an answer after the adapter
// is gone finds nothing to change.
TEST_F(ClipboardHubAdapterHeldFileTest, AFailedReadIsToldAndChangesNothing)
{
    copy(QStringLiteral("a"));
    adapter.requestSync();
    ASSERT_TRUE(until([&] { return shown() == QStringList{"a"}; }));
    copy(QStringLiteral("b"));
    ferrick::clipboard::testsupport::OtherProgramsLock lock(path());
    // Shared with the callback, so the list is still there if an answer arrives after the test has
    // given up.
    auto failures = std::make_shared<QStringList>();
    adapter.requestSync([failures](const QString &error) { failures->append(error); });
    // The lock is held throughout, so this waits until the read has used up its time-out.
    ASSERT_TRUE(until([&] { return !failures->isEmpty(); }));
    EXPECT_EQ(shown(), QStringList{"a"});
    EXPECT_EQ(adapter.slots().size(), 1u);

    lock.release();
    {
        ClipboardHubAdapter gone{store, [this] { return surface; }};
        gone.setNewestReader([this](int limit, auto answer) { model.readNewest(limit, std::move(answer)); });
        // This adapter is destroyed with its read still under way. The answer runs later from the
        // main queue and must not touch the adapter or the surface.
        gone.requestSync();
    }
    // Asked after the other adapter's read, so the main queue also gets to run that late answer
    // while this test waits for "b".
    adapter.requestSync();
    ASSERT_TRUE(until([&] { return shown() == QStringList{"a", "b"}; })) << shown().join(u',').toStdString();
}

} // namespace
