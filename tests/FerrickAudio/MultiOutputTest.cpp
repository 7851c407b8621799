/*
 * Tests playing one program on two outputs at three levels: the policy that picks the members and
 * the action, the route manager that carries the action out on a fake, and the combine sinks made
 * on a fake sound server. The manager tests compare the order of creates and destroys as well as
 * the route returned.
 */
#include "FerrickAudio/MultiOutput.h"
#include "Platform/fake/FakeSoundServer.h"

#include "MixerFakes.h"

#include <gtest/gtest.h>

using namespace ferrick::audio;
using namespace ferrick::audio::testsupport;
using Kind = MultiOutputAggregatePolicy::LifecycleAction::Kind;

namespace {

TEST(MultiOutputPolicyTest, LifecycleTable)
{
    using MultiOutputAggregatePolicy::desiredMembers;
    using MultiOutputAggregatePolicy::lifecycleAction;
    // A second output equal to the first folds into one member, and one member needs no aggregate.
    EXPECT_EQ(desiredMembers("1", QString("1")), QStringList{"1"});
    EXPECT_EQ(desiredMembers("1", QString("2")), (QStringList{"1", "2"}));
    EXPECT_EQ(lifecycleAction(std::nullopt, {"1"}).kind, Kind::None);
    EXPECT_EQ(lifecycleAction(std::nullopt, {"1", "2"}).kind, Kind::Create);
    EXPECT_EQ(lifecycleAction(QStringList{"1", "2"}, {"1", "2"}).kind, Kind::None);
    EXPECT_EQ(lifecycleAction(QStringList{"1", "2"}, {"1"}).kind, Kind::Destroy);
    EXPECT_EQ(lifecycleAction(QStringList{"1", "2"}, {"1", "3"}).kind, Kind::Replace);
}

TEST(MultiOutputRouteManagerTest, CreatesReplacesKeepsAndDestroys)
{
    FakeAggregateHAL hal;
    MultiOutputRouteManager manager(hal);
    EXPECT_EQ(manager.resolveRoute("7", "1", QString("1")), "1");
    EXPECT_EQ(manager.resolveRoute("7", "1", QString("2")), "901");
    // The members are unchanged, so the route 901 is used again and no call is made. Changing 2 to
    // 3 then destroys uid1 before 902 is created.
    EXPECT_EQ(manager.resolveRoute("7", "1", QString("2")), "901");
    EXPECT_EQ(manager.resolveRoute("7", "1", QString("3")), "902");
    EXPECT_EQ(manager.resolveRoute("7", "1", std::nullopt), "1");
    EXPECT_EQ(hal.calls, (QStringList{"create 7 1,2", "destroy uid1", "create 7 1,3", "destroy uid2"}));
    hal.failCreate = true;
    // When the create fails the program falls back to its first output, and nothing is recorded as
    // owned.
    EXPECT_EQ(manager.resolveRoute("7", "1", QString("2")), "1");
    EXPECT_FALSE(manager.owns("7"));
}

class CombineSinkTest : public ::testing::Test
{
protected:
    std::shared_ptr<ferrick::platform::FakeSoundServer> server = std::make_shared<ferrick::platform::FakeSoundServer>();
    // The fixed time ends up in the sink's name, which makes the name predictable.
    CombineSinkHAL hal{server, [] { return quint64(1700000000123); }};
    void SetUp() override
    {
        server->addSink("a", "A");
        server->addSink("b", "B");
    }
};

TEST_F(CombineSinkTest, MakesAPrivateCombineSinkOverTheMembers)
{
    const auto created = hal.createStackedAggregate("42", {"0", "1"});
    ASSERT_TRUE(created);
    EXPECT_EQ(created->uid, "app.ferrick.mixer.multiout.42.1700000000123");
    EXPECT_EQ(created->routeToken, "2");
    EXPECT_EQ(server->calls.last(),
              "load module-combine-sink sink_name=app.ferrick.mixer.multiout.42.1700000000123 slaves=a,b "
              "sink_properties='device.description=\"Ondrel Multi-Output\" app.ferrick.mixer.private=1'");
    // Neither 9 nor "x" names an existing sink, and one bad member fails the whole create.
    EXPECT_FALSE(hal.createStackedAggregate("42", {"0", "9"}));
    EXPECT_FALSE(hal.createStackedAggregate("42", {"0", "x"}));
}

TEST_F(CombineSinkTest, MovesStreamsOffBeforeUnloading)
{
    const auto created = hal.createStackedAggregate("42", {"0", "1"});
    const quint32 stream = server->addStream(42, created->uid);
    server->calls.clear();
    EXPECT_TRUE(hal.destroyAggregate(created->uid));
    // The stream is moved to sink 0 first, so it already has an output when the combine sink's
    // module is unloaded.
    EXPECT_EQ(server->calls, (QStringList{QStringLiteral("move %1 0").arg(stream), "unload 0"}));
    EXPECT_TRUE(hal.destroyAggregate(created->uid)); // gone already
}

TEST_F(CombineSinkTest, TheStartSweepTakesOnlyOndrelsOwn)
{
    // Made without the manager, so to the manager it looks like a sink left over from an earlier
    // run.
    hal.createStackedAggregate("1", {"0", "1"});
    server->addSink("someone.else", "Other");
    MultiOutputRouteManager manager(hal);
    manager.recoverFromPriorCrash();
    QStringList names;
    for (const auto &s : server->sinkList)
        names << s.name;
    EXPECT_EQ(names, (QStringList{"a", "b", "someone.else"}));
}

} // namespace
