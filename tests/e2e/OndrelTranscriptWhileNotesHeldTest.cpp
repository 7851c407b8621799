// A file's transcript saved while another program holds notes.db: the note's
// write waits away from the main thread, which answers the test channel at
// once throughout, and the transcript is not lost once the other program lets go.
#include "PrivateDesktopTest.h"
#include "SpeechCase.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 60s;

class OndrelTranscriptWhileNotesHeld : public SpeechCase<PrivateDesktopTest>
{
protected:
    void SetUp() override { setUpSpokenCase(true); }

    QJsonObject snapshot() { return readSnapshot(QStringLiteral("stt")); }

    bool waitForSnapshot(const std::function<bool(const QJsonObject &)> &holds)
    {
        return windows().waitUntil([&] { return holds(snapshot()); }, deadline);
    }

    bool sendCommand(const QString &cmd, const QString &value)
    {
        return sendTestCommand(QStringLiteral("stt"), {{QStringLiteral("cmd"), cmd}, {QStringLiteral("value"), value}});
    }
};

TEST_F(OndrelTranscriptWhileNotesHeld, TheMainThreadAnswersWhileTheNoteWaitsAndTheTranscriptIsKept)
{
    startSpeakingOndrel();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("status").toString() == "idle"; }));

    // Another program takes notes.db for itself.
    QProcess holder;
    const QString held = desktop().rootPath() + QStringLiteral("/lock-held");
    holder.setProcessEnvironment(desktop().environment());
    holder.start(QStringLiteral("sqlite3"), {desktop().ondrelDataDirectory() + QStringLiteral("/notes.db")});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write(QStringLiteral("BEGIN EXCLUSIVE;\n.system touch '%1'\n").arg(held).toUtf8());
    ASSERT_TRUE(holder.waitForBytesWritten(10'000));
    ASSERT_TRUE(windows().waitUntil([&] { return QFile::exists(held); }, deadline));

    ASSERT_TRUE(sendCommand(QStringLiteral("transcribeFile"), m_speech));
    // The channel's own switch, flipped again and again: each answer is the main thread's.
    std::vector<std::chrono::milliseconds> answers;
    bool suppressed = false;
    const auto started = std::chrono::steady_clock::now();
    while (snapshot().value("fileStatus").toString() != QStringLiteral("done")) {
        ASSERT_LT(std::chrono::steady_clock::now() - started, 120s) << QJsonDocument(snapshot()).toJson().toStdString();
        suppressed = !suppressed;
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(sendCommand(QStringLiteral("suppressMicRelease"), suppressed ? QStringLiteral("true") : QStringLiteral("false")));
        ASSERT_TRUE(waitForSnapshot(
            [&](const QJsonObject &s) { return s.value("micReleaseSuppressed").toBool() == suppressed; }));
        answers.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked));
    }
    ASSERT_FALSE(answers.empty());
    std::sort(answers.begin(), answers.end());
    std::cout << answers.size() << " answers while the transcript was saved: median " << answers[answers.size() / 2].count()
              << " ms, slowest " << answers.back().count() << " ms\n";
    // A note written on the main thread would hold one answer for the whole busy wait (5 s).
    EXPECT_LT(answers.back(), 3s);

    // The other program lets go: the transcript is kept, in Notes (its write
    // waited for the lock) or, had notes.db refused it, on the clipboard.
    holder.write("ROLLBACK;\n.quit\n");
    holder.waitForBytesWritten(10'000);
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30'000));
    const auto kept = [&] {
        for (const QString &body : liveNoteBodies())
            if (body.contains(QStringLiteral("hello world"), Qt::CaseInsensitive))
                return true;
        return clipboardText().contains(QStringLiteral("hello world"), Qt::CaseInsensitive);
    };
    EXPECT_TRUE(windows().waitUntil(kept, deadline)) << liveNoteBodies().join(u'|').toStdString();
}

} // namespace
} // namespace ferrick::e2e
