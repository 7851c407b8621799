/*
 * Checks that the program quits only once its successor is on the way. The action hands its
 * relauncher the current pid and the bundle path, and calls the terminate callback only if that
 * did not throw. One test uses a recorder that can be told to fail, the other the live relauncher
 * with a path it refuses.
 */
#include "FerrickApp/AppRelaunch.h"
#include "FerrickApp/AppRelaunching.h"
#include "FerrickApp/PermissionRelaunchAction.h"

#include <QList>

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

using namespace ferrick::app;

namespace {

class RecordingRelauncher final : public AppRelaunching
{
public:
    void relaunch(pid_t pid, const QString &bundlePath) override
    {
        // Recorded before the throw, so a failed attempt shows up in the list as well.
        calls.append({pid, bundlePath});
        if (failure)
            throw *failure;
    }
    QList<std::pair<pid_t, QString>> calls;
    std::optional<AppRelaunchError> failure;
};

TEST(PermissionRelaunchAction, TerminatesOnlyAfterTheRelaunchStarted)
{
    auto relauncher = std::make_shared<RecordingRelauncher>();
    int terminations = 0;
    const PermissionRelaunchAction action{relauncher, QStringLiteral("/opt/Ondrel.app"), [&] { ++terminations; }};
    action.perform();
    EXPECT_EQ(terminations, 1);
    ASSERT_EQ(relauncher->calls.size(), 1);
    EXPECT_EQ(relauncher->calls.front().first, ::getpid());
    EXPECT_EQ(relauncher->calls.front().second, QStringLiteral("/opt/Ondrel.app"));

    // The action shares this relauncher, so the same object now fails. The count stays at the 1
    // left by the first run.
    relauncher->failure = AppRelaunchError::cannotStart(QStringLiteral("no shell"));
    EXPECT_THROW(action.perform(), AppRelaunchError);
    EXPECT_EQ(terminations, 1);
}

TEST(PermissionRelaunchAction, ABareExecutableIsNoApplicationFolder)
{
    int terminations = 0;
    const PermissionRelaunchAction action{std::make_shared<LiveAppRelauncher>(), QStringLiteral("/work/build/Ondrel"),
                                          [&] { ++terminations; }};
    try {
        action.perform();
        FAIL() << "a bare executable was relaunched";
    } catch (const AppRelaunchError &error) {
        EXPECT_EQ(error, AppRelaunchError::notAnAppBundle(QStringLiteral("/work/build/Ondrel")));
    }
    // The refusal must leave the running program alone, or the person would be left with none.
    EXPECT_EQ(terminations, 0);
}

} // namespace
