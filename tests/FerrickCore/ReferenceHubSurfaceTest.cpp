/*
 * Drives a ReferenceHubSurface through its public calls and checks what it records: the content
 * list, the presentation state, the transitions taken, and the counts of redraws and refused
 * transitions. Content is matched by id, and presenting the first item or dismissing the last one
 * also moves the surface out of or into the hidden state. Two plain tests at the end cover the
 * capability bit set and the JSON coding of surface ids.
 */
#include "FerrickCore/ReferenceHubSurface.h"

#include <QJsonValue>

#include <gtest/gtest.h>

using namespace ferrick::core;

namespace {

using State = HubPresentationState;

// GoogleTest builds a new fixture for each TEST_F, so no content, state or count carries over from
// one test to the next.
class ReferenceHubSurfaceTest : public ::testing::Test
{
protected:
    // Makes a new id on each call, so equal texts are still different content. A test that needs
    // the same content again must keep or copy the returned value.
    HubContent content(const QString &text)
    {
        return HubContent{HubContentID::make(), ModuleID::Clipboard, text, HubContentLifetime::liveActivity};
    }
    QStringList texts() const
    {
        QStringList result;
        for (const auto &c : surface.contents())
            result << c.previewText;
        return result;
    }

    ReferenceHubSurface surface;
};

} // namespace

TEST_F(ReferenceHubSurfaceTest, PresentShowsHiddenSurfaceCompactAndKeepsStateAfterwards)
{
    EXPECT_EQ(surface.presentationState(), State::Hidden);
    EXPECT_FALSE(surface.hasContent());
    surface.present(content(QStringLiteral("a")));
    EXPECT_EQ(surface.presentationState(), State::Compact);
    surface.present(content(QStringLiteral("b")));
    EXPECT_EQ(surface.presentationState(), State::Compact);
    EXPECT_TRUE(surface.hasContent());
    // The list holds the states entered, not the Hidden start. The second present adds nothing,
    // since the surface is already compact, and the two presents together count one redraw.
    EXPECT_EQ(surface.transitions(), QList<State>{State::Compact});
    EXPECT_EQ(surface.redrawCount(), 1);
}

TEST_F(ReferenceHubSurfaceTest, PresentingAKnownIdReplacesInPlace)
{
    const auto a = content(QStringLiteral("a"));
    surface.present(a);
    surface.present(content(QStringLiteral("b")));
    surface.present(content(QStringLiteral("c")));
    // The copy keeps the id of a, so present replaces the first slot with "a2" instead of
    // appending it after "c".
    HubContent replaced = a;
    replaced.previewText = QStringLiteral("a2");
    surface.present(replaced);
    EXPECT_EQ(texts(), (QStringList{"a2", "b", "c"}));
}

TEST_F(ReferenceHubSurfaceTest, DismissKeepsOrderOfTheRestAndHidesWhenEmpty)
{
    const auto a = content(QStringLiteral("a"));
    const auto b = content(QStringLiteral("b"));
    const auto c = content(QStringLiteral("c"));
    for (const auto &x : {a, b, c})
        surface.present(x);
    // This succeeds without setHasExpandedContentProvider, so a new surface counts as having a
    // provider. Starting from Expanded also shows that a dismissal that leaves content behind does
    // not change the state.
    surface.transition(State::Expanded);

    surface.dismiss(a.id);
    EXPECT_EQ(texts(), (QStringList{"b", "c"}));
    surface.dismiss(HubContentID::make());
    EXPECT_EQ(surface.presentationState(), State::Expanded);
    EXPECT_EQ(texts(), (QStringList{"b", "c"}));

    surface.dismiss(b.id);
    surface.dismiss(c.id);
    EXPECT_EQ(surface.presentationState(), State::Hidden);
    EXPECT_FALSE(surface.hasContent());
}

TEST_F(ReferenceHubSurfaceTest, UpdateChangesOnlyTextOfKnownContent)
{
    const auto a = content(QStringLiteral("a"));
    surface.present(a);
    const int redraws = surface.redrawCount();

    surface.update(HubContentID::make(), HubContentMutation::text(QStringLiteral("x")));
    EXPECT_EQ(surface.redrawCount(), redraws);
    EXPECT_EQ(texts(), QStringList{"a"});

    // Progress and lifetime mutations leave the stored content equal to a, yet each counts as a
    // redraw. The update with an unknown id above counts none.
    surface.update(a.id, HubContentMutation::progress(0.3));
    surface.update(a.id, HubContentMutation::lifetimeExtended(10));
    EXPECT_EQ(surface.contents(), QList<HubContent>{a});
    EXPECT_EQ(surface.redrawCount(), redraws + 2);

    surface.update(a.id, HubContentMutation::text(QStringLiteral("new")));
    EXPECT_EQ(texts(), QStringList{"new"});
    EXPECT_EQ(surface.contents().first().lifetime, a.lifetime);
}

TEST_F(ReferenceHubSurfaceTest, TransitionToCurrentStateIsNoOpAndExpandedNeedsProvider)
{
    surface.transition(State::Hidden);
    EXPECT_TRUE(surface.transitions().isEmpty());

    surface.present(content(QStringLiteral("a")));
    // With no provider the request for Expanded is counted as refused and leaves no entry in the
    // transitions, so the final list has Expanded once, from the later call.
    surface.setHasExpandedContentProvider(false);
    surface.transition(State::Expanded);
    EXPECT_EQ(surface.presentationState(), State::Compact);
    EXPECT_EQ(surface.refusedTransitionCount(), 1);

    surface.setHasExpandedContentProvider(true);
    surface.transition(State::Expanded);
    EXPECT_EQ(surface.presentationState(), State::Expanded);
    EXPECT_EQ(surface.transitions(), (QList<State>{State::Compact, State::Expanded}));
}

TEST(HubSurfaceCapabilitiesTest, RawValuesAndSetOperations)
{
    using C = HubSurfaceCapabilities;
    // The raw value is the union of the flags: 21 here and 17 without hover, so hover is the bit
    // 4.
    const C notch = C::of({C::supportsExpansion, C::supportsHover, C::supportsLiveActivities});
    EXPECT_EQ(notch.rawValue, 21);
    EXPECT_EQ(C::of({C::supportsExpansion, C::supportsLiveActivities}).rawValue, 17);

    const C fromRaw{21};
    EXPECT_TRUE(fromRaw.contains(C::supportsHover));
    EXPECT_FALSE(fromRaw.contains(C::supportsDrag));

    // Bits outside the named flags used here are kept, not masked off: 1 | 256 stays 257, and
    // adding drag, which is 2, gives 259.
    const C unknownBits{1 | 256};
    EXPECT_EQ(unknownBits.rawValue, 257);
    EXPECT_EQ((unknownBits | C::supportsDrag).rawValue, 259);
    EXPECT_EQ((notch & C{5}).rawValue, 5);
    // Symmetric difference: 21 is 16 + 4 + 1 and 5 is 4 + 1, so only 16 is left.
    EXPECT_EQ((notch ^ C{5}).rawValue, 16);
    EXPECT_TRUE(C{5}.isSubset(notch));
    EXPECT_TRUE(notch.isSuperset(C{5}));
    EXPECT_FALSE(notch.isSubset(C{5}));
    EXPECT_TRUE(C{}.isEmpty());

    C set;
    // Both insert and remove return whether the flag was in the set before the call, so a first
    // insert gives false.
    EXPECT_FALSE(set.insert(C::supportsTouch));
    EXPECT_TRUE(set.insert(C::supportsTouch));
    EXPECT_TRUE(set.remove(C::supportsTouch));
    EXPECT_FALSE(set.remove(C::supportsTouch));
    EXPECT_EQ(C::supportsLockScreen.rawValue, 32);
    EXPECT_EQ(C::supportsMultipleSimultaneous.rawValue, 64);
}

TEST(HubSurfaceIDTest, CodesAsRawValueAndRejectsOtherStrings)
{
    const auto all = allCases<HubSurfaceID>();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(rawValue(HubSurfaceID::MenubarExtra), QStringLiteral("menubarExtra"));
    EXPECT_EQ(toJson(HubSurfaceID::TouchOverlay), QJsonValue(QStringLiteral("touchOverlay")));
    EXPECT_EQ(hubSurfaceIDFromJson(QStringLiteral("floatingIsland")), HubSurfaceID::FloatingIsland);
    EXPECT_EQ(hubSurfaceIDFromJson(QStringLiteral("Bubble")), std::nullopt);
    // Matching is by exact raw value, and neither a capitalised name nor a number is taken for a
    // case.
    EXPECT_EQ(hubSurfaceIDFromJson(QStringLiteral("Notch")), std::nullopt);
    EXPECT_EQ(hubSurfaceIDFromJson(QJsonValue(0)), std::nullopt);
}
