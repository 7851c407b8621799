/*
 * Runs the built program and its privacy tool as child processes and checks their exit status and
 * output as a shell script would see them. A plain test first pins how the facts of a start decide
 * whom a permission read is attributed to. The other tests share a fixture that holds a temporary
 * folder and the environment handed to each child, so an answer stored by one run is read back by
 * the next run in the same test. Status 2 goes with bad arguments, 3 with a refused start from a
 * terminal and 4 with a request that got no answer.
 */
#include "FerrickApp/permissions/PermissionProbeRun.h"
#include "BuildTree.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick;
using app::PermissionProbeRun::StartFacts;
using permissions::PermissionReadAttribution;

namespace {

TEST(PermissionProbeAttribution, OnlyTheServiceManagerOrADetachedStartIsAttributable)
{
    using app::PermissionProbeRun::attribution;
    // The bash rows differ only in the last fact, and that alone flips the answer from
    // ParentProcess to Launchd. With the flag off, the parent decides.
    EXPECT_EQ(attribution({1, "init", false}), PermissionReadAttribution::Launchd);
    EXPECT_EQ(attribution({812, "systemd", false}), PermissionReadAttribution::Launchd);
    EXPECT_EQ(attribution({812, "bash", true}), PermissionReadAttribution::Launchd);
    EXPECT_EQ(attribution({812, "bash", false}), PermissionReadAttribution::ParentProcess);
    // The parent's name has to match as a whole: "systemd-run" begins with "systemd" and still
    // counts as an ordinary parent, so a prefix match would break this row.
    EXPECT_EQ(attribution({812, "systemd-run", false}), PermissionReadAttribution::ParentProcess);
}

/// Runs the built program the way a script would, with a private data folder.
class PermissionProbesTest : public ::testing::Test
{
protected:
    struct Result {
        // Stays -1 when run() gives up because setsid is absent, which lets a caller tell a run
        // that was not made from one that failed.
        int status = -1;
        QByteArray out;
        QByteArray err;
    };

    PermissionProbesTest()
    {
        // Data, config, share and home all point into the temporary folder, so grants made here
        // stay apart from those of the account running the tests.
        environment.insert("ONDREL_DATA_DIR", dir.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        environment.insert("XDG_DATA_HOME", dir.filePath("share"));
        environment.insert("HOME", dir.path());
        // Without these two the results do not depend on the desktop the tests run on. A test that
        // needs a configured sound server puts PULSE_SERVER back before its run.
        environment.remove("DISPLAY");
        environment.remove("PULSE_SERVER");
    }

    Result run(const QString &program, const QStringList &arguments, bool detached = false)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        if (detached) {
            // A start in a session of its own, as the opener makes it.
            const QString setsid = QStandardPaths::findExecutable("setsid");
            if (setsid.isEmpty())
                return {};
            // The program becomes setsid's first argument. setsid replaces itself with it unless
            // it already leads a process group, so the exit code and output collected below are
            // the program's own.
            process.start(setsid, QStringList{program} + arguments);
        } else {
            process.start(program, arguments);
        }
        // Also fails when the program could not be started. The minute leaves room for the
        // microphone request, which takes 30 s to give up.
        EXPECT_TRUE(process.waitForFinished(60'000));
        return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    }
    Result ondrel(const QStringList &arguments, bool detached = false)
    {
        return run((ferrick::buildtree::appDir() + QStringLiteral("/Contents/MacOS/Ondrel")), arguments, detached);
    }
    Result privacy(const QStringList &arguments)
    {
        return run((ferrick::buildtree::appDir() + QStringLiteral("/Contents/MacOS/ondrel-privacy")), arguments);
    }

    QTemporaryDir dir;
    // Starts as a copy of the test runner's environment. run() hands it over anew each time, so a
    // change made between two runs reaches the second one only.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(PermissionProbesTest, UnknownKindsAreRefusedWithTheListOfKinds)
{
    // The capitalised name shows that kinds are matched by exact case. The empty one yields
    // "--request-permission=" and an error that quotes an empty name.
    for (const QString &name : {QStringLiteral("Microphone"), QString()}) {
        const Result result = ondrel({"--request-permission=" + name});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "unknown permission \"" + name.toUtf8()
                                  + "\". One of: accessibility, screenRecording, inputMonitoring, microphone, "
                                    "calendar, audioCapture\n");
    }
}

TEST_F(PermissionProbesTest, ProbesFromATerminalAreRefused)
{
    const Result request = ondrel({"--request-permission=microphone", "--print-permissions"});
    // With both options on one line the request is dealt with first: the error begins with NOT
    // REQUESTED, not NOT MEASURED.
    EXPECT_EQ(request.status, 3);
    EXPECT_TRUE(request.err.startsWith("NOT REQUESTED \xE2\x80\x94 started by pid "));
    EXPECT_TRUE(request.err.contains("ondrel-open -n "));
    EXPECT_TRUE(request.err.contains("--args --request-permission=microphone\n"));

    const Result print = ondrel({"--print-permissions"});
    EXPECT_EQ(print.status, 3);
    EXPECT_TRUE(print.err.startsWith("NOT MEASURED \xE2\x80\x94 this run was started by pid "));
    EXPECT_TRUE(print.out.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("data"))); // no run records, nothing stored
}

TEST_F(PermissionProbesTest, TheReportListsSixKindsAndShowsAGrantMadeWithTheTool)
{
    environment.insert("PULSE_SERVER", "unix:/nonexistent"); // a sound server is configured
    ASSERT_EQ(privacy({"grant", "microphone"}).status, 0);
    ASSERT_EQ(privacy({"deny", "calendar"}).status, 0);
    const Result result = ondrel({"--print-permissions-unattributed", "--print-permissions"});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    ASSERT_TRUE(result.out.endsWith("}\n"));
    const QJsonObject report = QJsonDocument::fromJson(result.out).object();
    EXPECT_EQ(report.value("attribution").toString(), "parentProcess");
    // The default of true makes a missing key fail the check, where a plain toBool() would turn it
    // into the expected false.
    EXPECT_FALSE(report.value("trustworthy").toBool(true));
    const QJsonArray kinds = report.value("permissions").toArray();
    ASSERT_EQ(kinds.size(), 6);
    // Positions follow the order of kinds in the refusal message: 0 is accessibility, 3
    // microphone, 4 calendar and 5 audioCapture.
    EXPECT_EQ(kinds[0].toObject().value("kind").toString(), "accessibility");
    EXPECT_EQ(kinds[0].toObject().value("state").toString(), "denied"); // no display here
    EXPECT_EQ(kinds[3].toObject().value("state").toString(), "granted");
    EXPECT_EQ(kinds[4].toObject().value("state").toString(), "denied");
    EXPECT_EQ(kinds[5].toObject().value("state").toString(), "unknown");
    // The space before the colon and the escaped slash are lost once the JSON is parsed, so these
    // two look at the raw bytes.
    EXPECT_TRUE(result.out.contains(R"("bundlePath" : ")"));
    EXPECT_TRUE(result.out.contains(R"(\/Ondrel.app")"));

    ASSERT_EQ(privacy({"reset", "all"}).status, 0);
    const QJsonArray reset = QJsonDocument::fromJson(ondrel({"--print-permissions-unattributed", "--print-permissions"}).out)
                                 .object().value("permissions").toArray();
    // A reset takes the microphone back to never asked, which is a different state from denied.
    EXPECT_EQ(reset[3].toObject().value("state").toString(), "notDetermined");
}

TEST_F(PermissionProbesTest, TheReportFileNeedsAWritablePath)
{
    const Result empty = ondrel({"--print-permissions-unattributed", "--print-permissions="});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err, "--print-permissions= needs a path after the =\n");
    EXPECT_FALSE(empty.out.isEmpty()); // printed before the path was looked at

    // /proc takes no new files, not even from root, so the write fails whoever runs the test.
    const Result unwritable = ondrel({"--print-permissions-unattributed", "--print-permissions=/proc/grants.json"});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_TRUE(unwritable.err.startsWith("could not write /proc/grants.json: "));

    // The equals sign in the file name shows that the option is split at its first one only.
    const QString path = dir.filePath("a=b.json");
    const Result written = ondrel({"--print-permissions-unattributed", "--print-permissions=" + path});
    EXPECT_EQ(written.status, 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Standard output ends with a newline that the file does not have, hence the one added here.
    EXPECT_EQ(file.readAll() + '\n', written.out);
}

TEST_F(PermissionProbesTest, ADetachedStartIsAnsweredAndWithoutADisplayNothingComesBack)
{
    const Result audio = ondrel({"--request-permission=audioCapture"}, true);
    if (audio.status == -1)
        GTEST_SKIP() << "setsid is not installed";
    // An unknown state is still an answer, so the status is 0.
    EXPECT_EQ(audio.status, 0);
    EXPECT_EQ(audio.out, "audioCapture unknown\n");

    const Result attributed = ondrel({"--print-permissions"}, true);
    EXPECT_EQ(attributed.status, 0);
    EXPECT_TRUE(attributed.out.contains(R"("attribution" : "launchd")"));

    // A sound server is configured but there is no display to ask on, so the request waits out its
    // 30 s. This makes the test a slow one.
    environment.insert("PULSE_SERVER", "unix:/nonexistent");
    const Result microphone = ondrel({"--request-permission=microphone"}, true);
    EXPECT_EQ(microphone.status, 4);
    EXPECT_EQ(microphone.err, "NO ANSWER \xE2\x80\x94 Microphone request did not come back within 30 s\n");
}

TEST_F(PermissionProbesTest, ThePrivacyToolRejectsWhatItDoesNotKnow)
{
    // A kind in the wrong case, an unknown verb and an empty command line all end with the same
    // status.
    EXPECT_EQ(privacy({"grant", "Microphone"}).status, 2);
    EXPECT_EQ(privacy({"allow", "microphone"}).status, 2);
    EXPECT_EQ(privacy({}).status, 2);
    const Result list = privacy({"list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_TRUE(list.out.startsWith("accessibility not answered\n"));
}

} // namespace
