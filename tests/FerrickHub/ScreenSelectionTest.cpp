/*
 * Checks how a remembered display is matched against the connected ones and what follows from the
 * result: which screens get a surface, where the hub opens and what the picker lists. These tests
 * are plain calls on literal lists, and the order inside a list matters because its first entry is
 * the last fallback. The remaining tests cover the JSON form of the stored choice and an observer
 * driven by a fake screen service.
 */
#include "FerrickHub/ScreenSelection.h"

#include "Platform/fake/FakeScreenService.h"

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

namespace P = ScreenSelectionPolicy;

// studio and studioTwin agree in all their fields, so only the last ID can tell them apart.
// projector has an unknown vendor, which switches matching from the numbers to the name.
const DisplayIdentity studio{0x610, 0xAE22, 7, QStringLiteral("Studio Display")};
const DisplayIdentity studioTwin{0x610, 0xAE22, 7, QStringLiteral("Studio Display")};
const DisplayIdentity projector{DisplayIdentity::unknownValue, 5, 0, QStringLiteral("Projector")};

TEST(ScreenSelectionPolicyTest, MatchingPrefersLastIdAmongIdenticalDisplays)
{
    const QList<ConnectedScreen> connected = {{3, studio}, {5, studioTwin}};
    EXPECT_EQ(P::connectedID(RememberedScreen{studio, 5}, connected), 5);
    // ID 9 is not connected, so the first display with the same identity wins: 3, not 5.
    EXPECT_EQ(P::connectedID(RememberedScreen{studio, 9}, connected), 3);
    EXPECT_EQ(P::connectedID(std::nullopt, connected), std::nullopt);

    DisplayIdentity renamed = studio;
    renamed.name = QStringLiteral("Renamed");
    EXPECT_EQ(P::connectedID(RememberedScreen{renamed, std::nullopt}, connected), 3) << "known numbers ignore the name";

    DisplayIdentity otherProjector = projector;
    otherProjector.model = 99;
    EXPECT_EQ(P::connectedID(RememberedScreen{projector, std::nullopt}, {{4, otherProjector}}), 4)
        << "an unknown vendor matches by name";
}

TEST(ScreenSelectionPolicyTest, ResolveFallsBackToMainThenFirst)
{
    const RememberedScreen unplugged{studio, 3};
    // studio matches neither projector, so the main screen, 2, is taken. In the next call neither
    // the choice 8 nor the main screen 9 is in {1, 2}, which leaves the first entry, 1.
    EXPECT_EQ(P::resolve(unplugged, {{1, projector}, {2, projector}}, 2), 2);
    EXPECT_EQ(P::resolve(std::optional<int>(8), {1, 2}, 9), 1);
    EXPECT_EQ(P::resolve(std::optional<int>(), {}, 1), std::nullopt);
    EXPECT_EQ(P::screensToMount(false, std::optional<int>(), {}, 1), QList<int>{});
    // With true, both screens are mounted even though the choice is unplugged; with false, just
    // the resolved one is.
    EXPECT_EQ(P::screensToMount(true, unplugged, {{1, projector}, {2, projector}}, 1), (QList<int>{1, 2}));
    EXPECT_EQ(P::screensToMount(false, unplugged, {{1, projector}, {2, projector}}, 2), QList<int>{2});
}

TEST(ScreenSelectionPolicyTest, HubOpenDemotionAndLegacyAdoption)
{
    EXPECT_EQ(P::screenForHubOpen(4, {1, 2}, 2), 2);
    EXPECT_EQ(P::screenForHubOpen(4, {1, 2}, 7), 1);
    EXPECT_EQ(P::screenForHubOpen(2, {1, 2}, 1), 2);
    EXPECT_EQ(P::screenForHubOpen(std::nullopt, {}, 1), std::nullopt);
    EXPECT_TRUE(P::keepsDemotedSurface(2, {1, 2}));
    EXPECT_FALSE(P::keepsDemotedSurface(3, {1, 2}));
    EXPECT_EQ(P::adoptLegacyID(5, {{5, studio}}), (RememberedScreen{studio, 5}));
    EXPECT_EQ(P::adoptLegacyID(6, {{5, studio}}), std::nullopt);
}

TEST(ScreenPickerPlanTest, ListsMainConnectedAndMissingChoice)
{
    const auto none = ScreenPickerPlan::make(std::nullopt, {{1, studio}});
    EXPECT_EQ(none.chipTitle, QStringLiteral("Main screen"));
    ASSERT_EQ(none.items.size(), 2);
    EXPECT_TRUE(none.items[0].isChosen);
    EXPECT_EQ(none.items[1].target, (RememberedScreen{studio, 1}));

    const auto missing = ScreenPickerPlan::make(RememberedScreen{projector, 3}, {{1, studio}});
    // The main entry, the one connected display, and the missing choice appended last so that it
    // can still be shown as chosen.
    ASSERT_EQ(missing.items.size(), 3);
    EXPECT_EQ(missing.items.last().title, QStringLiteral("Projector (not connected)"));
    EXPECT_TRUE(missing.items.last().isChosen);
    EXPECT_EQ(missing.chipTitle, QStringLiteral("Projector (not connected)"));

    const auto chosen = ScreenPickerPlan::make(RememberedScreen{studio, std::nullopt}, {{1, projector}, {2, studio}});
    // Index 0 is the main entry, so studio, second in the connected list, sits at 2. It has no
    // last ID and is found by identity.
    EXPECT_TRUE(chosen.items[2].isChosen);
    EXPECT_EQ(chosen.chipTitle, QStringLiteral("Studio Display"));
}

TEST(RememberedScreenTest, CodingRoundTripsAndRejectsIncompleteIdentities)
{
    const RememberedScreen value{studio, 2};
    EXPECT_EQ(RememberedScreen::fromJson(value.toJson()), value);
    QJsonObject noLast = value.toJson();
    noLast.remove(QStringLiteral("lastID"));
    // The last ID may be absent, while each of the four identity fields removed below makes
    // decoding fail.
    EXPECT_EQ(RememberedScreen::fromJson(noLast)->lastID, std::nullopt);
    for (const char *key : {"vendor", "model", "serial", "name"}) {
        QJsonObject identity = studio.toJson();
        identity.remove(QString::fromLatin1(key));
        EXPECT_FALSE(DisplayIdentity::fromJson(identity)) << key;
    }
    QJsonObject negative = studio.toJson();
    negative.insert(QStringLiteral("serial"), -1);
    EXPECT_FALSE(DisplayIdentity::fromJson(negative));
}

TEST(ScreenParametersObserverTest, SecondInstallKeepsTheFirstHandler)
{
    platform::FakeScreenService screens;
    ScreenParametersObserver observer(screens);
    int first = 0, second = 0;
    observer.install([&] { ++first; });
    observer.install([&] { ++second; });
    screens.setScreens({});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    // Dropping the token frees the place for a new handler. The refused handler was not queued:
    // second is still 0 here and rises through the install that follows.
    observer.token.reset();
    observer.install([&] { ++second; });
    screens.setScreens({});
    EXPECT_EQ(second, 1);
}

} // namespace
} // namespace ferrick::hub
