#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/ClipboardHubAdapter.h"
#include "FerrickCore/ReferenceHubSurface.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseQueue.h"

#include <gtest/gtest.h>

using namespace ferrick::clipboard;
using namespace ferrick::core;

namespace {

class ClipboardHubAdapterTest : public ::testing::Test
{
protected:
    void copy(const QString &text)
    {
        ClipboardItem item = ClipboardItem::text(text);
        item.createdAt = ++clock;
        store.insert(item, std::nullopt);
    }

    QStringList shown() const { return shownOn(*surface); }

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
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(adapter.slots()[i].id, ids[i].id); // updated in place, same identities

    store.insert(ClipboardItem::privateText(QStringLiteral("secret")), std::nullopt);
    adapter.sync();
    EXPECT_FALSE(shown().contains(QString()));

    store.clear();
    adapter.sync();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(adapter.slots().empty());
    EXPECT_EQ(surface->presentationState(), HubPresentationState::Hidden);
}

TEST_F(ClipboardHubAdapterTest, FailedReadChangesNothing)
{
    copy(QStringLiteral("a"));
    adapter.sync();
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
    primary = next;
    adapter.sync();
    EXPECT_EQ(shownOn(*next), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(shown().isEmpty()) << "the demoted surface keeps no rows";

    // The primary dropped without a successor: nothing holds it.
    std::weak_ptr<ReferenceHubSurface> dropped = next;
    primary = nullptr;
    next.reset();
    adapter.sync();
    EXPECT_TRUE(dropped.expired());
    EXPECT_TRUE(adapter.slots().empty());

    primary = surface;
    copy(QStringLiteral("c"));
    adapter.sync();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

} // namespace
