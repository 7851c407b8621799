/*
 * Checks that the adapter turns a stream of texts into one piece of live content on a surface. The
 * first text is presented, a changed text updates that content under the same identifier, an equal
 * text is dropped, and a dismissal ends the content so that the next text starts a new one. The
 * recording surface keeps the calls in order together with their contents and identifiers, and the
 * test compares both.
 */
#include "FerrickSysMon/SystemMonitorHubAdapter.h"

#include "FerrickCore/HubContent.h"
#include "FerrickCore/HubSurface.h"

#include <gtest/gtest.h>

#include <variant>

namespace ferrick::sysmon {
namespace {

/// Records what the adapter asks of its surface, one line per call.
class RecordingSurface final : public core::HubSurface
{
public:
    core::HubSurfaceID identifier() const override { return {}; }
    QString displayName() const override { return QStringLiteral("recording"); }
    core::HubSurfaceCapabilities capabilities() const override { return {}; }
    core::Rect compactBounds() const override { return {}; }
    core::Rect expandedBounds() const override { return {}; }
    core::HubPresentationState presentationState() const override { return core::HubPresentationState::Hidden; }
    void transition(core::HubPresentationState) override {}
    bool hasContent() const override { return false; }
    void present(const core::HubContent &content) override
    {
        presented.push_back(content);
        calls << QStringLiteral("present ") + content.previewText;
    }
    void dismiss(const core::HubContentID &id) override
    {
        calls << QStringLiteral("dismiss");
        dismissed.push_back(id);
    }
    void update(const core::HubContentID &id, const core::HubContentMutation &mutation) override
    {
        // The pointer is null when the change holds something other than a text; the call is then
        // recorded with a marker, so the comparison fails with a readable line.
        const auto *text = std::get_if<core::HubContentMutation::Text>(&mutation.change);
        calls << QStringLiteral("update ") + (text ? text->text : QStringLiteral("(not a text)"));
        updated.push_back(id);
    }

    QStringList calls;
    std::vector<core::HubContent> presented;
    std::vector<core::HubContentID> updated;
    std::vector<core::HubContentID> dismissed;
};

TEST(SystemMonitorHubAdapterTest, PresentsOnceUpdatesInPlaceAndPresentsAnewAfterDismissal)
{
    auto surface = std::make_shared<RecordingSurface>();
    SystemMonitorHubAdapter adapter(surface);
    adapter.dismiss();
    EXPECT_TRUE(surface->calls.isEmpty()) << "dismissing an idle adapter asks nothing of the surface";

    adapter.present(QStringLiteral("CPU 36%"));
    // The repeated text must leave no trace: three calls to present give just two lines in the
    // record.
    adapter.present(QStringLiteral("CPU 36%"));
    adapter.present(QStringLiteral("CPU 40%"));
    EXPECT_EQ(surface->calls, (QStringList{"present CPU 36%", "update CPU 40%"}));
    ASSERT_EQ(surface->presented.size(), 1u);
    // Copied, not referenced: the second presentation below appends to the same vector, which may
    // move its elements.
    const core::HubContent first = surface->presented[0];
    EXPECT_EQ(first.module, core::ModuleID::SystemMonitor);
    EXPECT_EQ(first.lifetime, core::HubContentLifetime::liveActivity);
    // The update must name the content presented before, or the surface could not tell what to
    // change.
    EXPECT_EQ(surface->updated, std::vector<core::HubContentID>{first.id});
    EXPECT_EQ(adapter.contentID(), first.id);

    adapter.dismiss();
    EXPECT_EQ(surface->dismissed, std::vector<core::HubContentID>{first.id});
    // With the identifier gone, the adapter has nothing to update, so the next text has to be
    // presented.
    EXPECT_FALSE(adapter.contentID());
    // The text shown before dismissal is presented again, under a new identifier.
    adapter.present(QStringLiteral("CPU 40%"));
    ASSERT_EQ(surface->presented.size(), 2u);
    EXPECT_NE(surface->presented[1].id, first.id);
    EXPECT_EQ(surface->calls.last(), QStringLiteral("present CPU 40%"));
    EXPECT_EQ(SystemMonitorModule::specVersion, QStringLiteral("M13-basic-v1"));
}

} // namespace
} // namespace ferrick::sysmon
