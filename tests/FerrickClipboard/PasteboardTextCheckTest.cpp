#include "FerrickClipboard/PasteboardTextCheck.h"

#include "CaptureTestSupport.h"
#include "FerrickClipboard/DictationRestoreLive.h"
#include "FerrickClipboard/PasteboardReadGate.h"
#include "Platform/fake/FakePasteboard.h"
#include "Platform/fake/ManualClock.h"

#include <gtest/gtest.h>

using namespace ferrick;
using namespace ferrick::clipboard;
using clipboard::testsupport::FixedAccess;
using clipboard::testsupport::settle;
using clipboard::testsupport::textCopy;

namespace {

class PasteboardTextCheckTest : public ::testing::Test
{
protected:
    std::optional<std::optional<bool>> ask(const QString &text, PasteboardTextCheck::Read read = {})
    {
        std::optional<std::optional<bool>> answer;
        check->holds(text, 1.0, [&answer](std::optional<bool> a) { answer = a; }, std::move(read));
        settle(queue, [&] { return answer.has_value(); });
        return answer;
    }

    platform::FakePasteboard pasteboard;
    platform::ManualClock clock{1'700'000'000};
    platform::ManualMainQueue queue{clock};
    MainQueueDictationScheduler timer{queue};
    FixedAccess access;
    PasteboardReadGate gate;
    std::unique_ptr<PasteboardTextCheck> check =
        std::make_unique<PasteboardTextCheck>(pasteboard, access, gate, timer, queue);
};

TEST_F(PasteboardTextCheckTest, AnswersWhetherTheClipboardHoldsExactlyTheText)
{
    pasteboard.copy(textCopy(QStringLiteral("Caf\u00e9")));
    EXPECT_EQ(ask(QStringLiteral("Cafe\u0301")), std::optional<bool>(true)) << "canonical equivalence";
    EXPECT_EQ(ask(QStringLiteral("Caf\u00e9\n")), std::optional<bool>(false));
    pasteboard.copy({{QStringLiteral("image/png"), "png"}});
    EXPECT_EQ(ask(QStringLiteral("Caf\u00e9")), std::optional<bool>(false)) << "no text is a no, not unknown";
    EXPECT_EQ(ask(QStringLiteral("given"), [] { return std::optional<QString>(QStringLiteral("given")); }),
              std::optional<bool>(true));
    EXPECT_EQ(queue.pendingCount(), 0) << "the ceiling is cancelled once the read answered";
}

TEST_F(PasteboardTextCheckTest, UnknownWithoutReadingWhenReadingWouldAsk)
{
    access.state = PasteboardAccessState::Asks;
    pasteboard.copy(textCopy(QStringLiteral("x")));
    EXPECT_EQ(ask(QStringLiteral("x")), std::optional<std::optional<bool>>(std::optional<bool>()));
    EXPECT_TRUE(pasteboard.requestedTypes().isEmpty());
}

TEST_F(PasteboardTextCheckTest, ASlowReadIsUnknownAfterTheCeilingAndItsLateAnswerIsDropped)
{
    pasteboard.copy(textCopy(QStringLiteral("x")));
    pasteboard.holdReads();
    int answers = 0;
    std::optional<bool> answer = true;
    check->holds(QStringLiteral("x"), 1.0, [&](std::optional<bool> a) {
        ++answers;
        answer = a;
    });
    pasteboard.waitUntilReadHeld();
    queue.advance(1.0);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answer, std::nullopt);
    pasteboard.releaseReads();
    check.reset(); // joins the read queue; the late answer has nowhere to go
    queue.runPending();
    EXPECT_EQ(answers, 1);
}

} // namespace
