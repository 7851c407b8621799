/*
 * Checks how orderedSteps() arranges named steps against a list of names. Steps come from
 * offered(), or are built by hand where two share a name, and runAll() then runs them in the order
 * returned. Two records are compared: the names on the returned steps, and the list the steps
 * themselves write to as they run.
 */
#include "FerrickApp/shell/FeatureAssembly.h"

#include "Platform/fake/CaptureLogSink.h"

#include <gtest/gtest.h>

using namespace ferrick;
using app::FeatureStep;

namespace {

// Each step holds `ran` by reference and its name by copy, so `ran` must outlive the steps while
// `names` may be a temporary.
std::vector<FeatureStep> offered(const QStringList &names, QStringList &ran)
{
    std::vector<FeatureStep> steps;
    for (const QString &name : names)
        steps.push_back({name, [&ran, name] { ran.append(name); }});
    return steps;
}

QStringList runAll(const std::vector<FeatureStep> &steps)
{
    QStringList names;
    for (const FeatureStep &step : steps) {
        names.append(step.name);
        step.run();
    }
    return names;
}

} // namespace

TEST(FeatureAssembly, StepsFromEveryOfferRunInTheOrderTheListNames)
{
    QStringList ran;
    std::vector<FeatureStep> steps = offered({"clipboard chain", "status item"}, ran);
    for (FeatureStep &step : offered({"typefaces", "retention sweeper"}, ran))
        steps.push_back(std::move(step));
    const QStringList order{"typefaces", "clipboard chain", "retention sweeper", "status item"};

    EXPECT_EQ(runAll(app::orderedSteps(std::move(steps), order)), order);
    EXPECT_EQ(ran, order) << "each step runs its own work";
}

TEST(FeatureAssembly, AStepTheOrderDoesNotNameIsLoggedAndRunsLastWhileAnUnofferedNameIsSkipped)
{
    platform::CaptureLogSink::Installed log;
    QStringList ran;
    // "absent feature" matches no step and leaves no gap: three offered steps give three names,
    // with the unlisted one moved from first to last.
    const QStringList names = runAll(app::orderedSteps(offered({"new feature", "status item", "typefaces"}, ran),
                                                       {"typefaces", "absent feature", "status item"}));

    EXPECT_EQ(names, (QStringList{"typefaces", "status item", "new feature"}));
    EXPECT_TRUE(log->contains(platform::LogLevel::Error, QStringLiteral("\"new feature\" has no place")));
}

TEST(FeatureAssembly, AStepOfferedTwiceKeepsBothInOfferOrder)
{
    // Two assemblies naming the same step must not lose one of them.
    QStringList ran;
    std::vector<FeatureStep> steps{{"menu search", [&ran] { ran.append("first"); }},
                                   {"menu search", [&ran] { ran.append("second"); }}};
    runAll(app::orderedSteps(std::move(steps), {"menu search"}));
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
}
