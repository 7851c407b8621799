#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/ClipboardPanelModel.h"
#include "FerrickClipboard/ClipboardPasteBack.h"

#include "PanelTestSupport.h"

#include "Platform/fake/FakePasteKeystrokeTransport.h"
#include "Platform/fake/FakeWindowActivation.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace ferrick::clipboard;
using ferrick::clipboard::testsupport::RecordingPanelWriter;
using ferrick::platform::FakePasteKeystrokeTransport;
using ferrick::platform::FakeWindowActivation;
using Outcome = ClipboardPasteBack::Outcome;

namespace {

constexpr quint64 editorWindow = 0x2a00007;

class ClipboardPasteBackTest : public ::testing::Test
{
protected:
    ClipboardPasteBackTest()
    {
        text = ClipboardItem::text(QStringLiteral("hello"));
        store.insert(text, std::nullopt);
        model.refresh();
        windows.front = editorWindow;
        pasteBack.setOnDelivered([this](std::optional<PasteKeystrokeResult> result) { delivered.push_back(result); });
    }

    Outcome paste(const QUuid &id) { return pasteBack.paste(id, [this] { ++dismissals; }); }

    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue{clock};
    std::shared_ptr<ClipboardDatabase> database = ClipboardDatabase::inMemoryForTesting();
    ClipboardHistoryStore store{database};
    RecordingPanelWriter writer;
    ClipboardPanelModel model{store, writer};
    FakePasteKeystrokeTransport keys;
    FakeWindowActivation windows;
    ClipboardPasteBack pasteBack{{model, queue, &keys, &windows, {}}};
    ClipboardItem text;
    int dismissals = 0;
    std::vector<std::optional<PasteKeystrokeResult>> delivered;
};

TEST_F(ClipboardPasteBackTest, PastesIntoTheRememberedWindowOnceItHasTheFocusAndReturnIsUp)
{
    pasteBack.rememberFrontWindow();
    windows.front.reset(); // Ondrel's panel is active now
    windows.activatesImmediately = false;
    windows.keyHeld = true;

    EXPECT_EQ(paste(text.id), Outcome::Delivering);
    EXPECT_EQ(writer.writes, std::vector<QString>{QStringLiteral("text:hello")});
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(windows.activations.value(0), editorWindow);
    EXPECT_TRUE(keys.posted.empty()) << "not before the window has the focus";

    windows.focused = editorWindow;
    clock.advance(0.05);
    queue.advance(0.05);
    EXPECT_TRUE(keys.posted.empty()) << "not while Return is held";

    windows.keyHeld = false;
    queue.advance(ClipboardPasteBack::pollSeconds);
    EXPECT_EQ(keys.posted, std::vector<quint32>{118});
    EXPECT_EQ(delivered, (std::vector<std::optional<PasteKeystrokeResult>>{PasteKeystrokeResult::Posted}));
    EXPECT_FALSE(pasteBack.isDelivering());
}

TEST_F(ClipboardPasteBackTest, NothingIsTypedWhenTheWindowNeverTakesTheFocusBack)
{
    pasteBack.rememberFrontWindow();
    windows.activatesImmediately = false;
    EXPECT_EQ(paste(text.id), Outcome::Delivering);
    queue.advance(ClipboardPasteBack::pollSeconds * (ClipboardPasteBack::maxPolls + 5));
    EXPECT_TRUE(keys.posted.empty());
    EXPECT_EQ(delivered, (std::vector<std::optional<PasteKeystrokeResult>>{std::nullopt}));
    EXPECT_EQ(writer.writes.size(), std::size_t(1)) << "the item stays on the clipboard";
}

struct OutcomeCase {
    const char *name;
    std::function<void(ClipboardPasteBackTest &, FakePasteKeystrokeTransport &)> setUp;
    bool listed;
    Outcome outcome;
    int dismissals;
    bool pasteKeyMissing;
};

void PrintTo(const OutcomeCase &row, std::ostream *out)
{
    *out << row.name;
}

class ClipboardPasteBackOutcomeTest : public ClipboardPasteBackTest, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(ClipboardPasteBackOutcomeTest, StopsWhereThePasteCannotGoOn)
{
    const OutcomeCase &row = GetParam();
    row.setUp(*this, keys);
    EXPECT_EQ(paste(row.listed ? text.id : QUuid::createUuid()), row.outcome);
    EXPECT_EQ(dismissals, row.dismissals);
    EXPECT_EQ(model.pasteKeyMissing(), row.pasteKeyMissing);
    queue.advance(1);
    EXPECT_TRUE(keys.posted.empty() || row.outcome == Outcome::Delivering);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ClipboardPasteBackOutcomeTest,
    ::testing::Values(OutcomeCase{"NotListed", [](auto &, auto &) {}, false, Outcome::NotListed, 0, false},
                      OutcomeCase{"NoPasteKeyKeepsThePanelOpen", [](auto &, auto &k) { k.key.reset(); }, true,
                                  Outcome::PasteKeyMissing, 0, true},
                      OutcomeCase{"UntrustedCopiesAndCloses", [](auto &, auto &k) { k.postable = false; }, true,
                                  Outcome::CopiedOnly, 1, false},
                      OutcomeCase{"Delivers", [](auto &, auto &) {}, true, Outcome::Delivering, 1, false}),
    [](const ::testing::TestParamInfo<OutcomeCase> &info) { return std::string(info.param.name); });

TEST_F(ClipboardPasteBackTest, AClickCopiesWithoutAKeystrokeAndHandsTheFocusBack)
{
    pasteBack.rememberFrontWindow();
    windows.front.reset(); // the panel had the focus
    EXPECT_EQ(pasteBack.copy(text.id, [this] { ++dismissals; }), Outcome::CopiedOnly);
    queue.advance(1);
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(keys.posted.empty());
    EXPECT_EQ(windows.activations, QList<quint64>{editorWindow});
}

// The focus goes back to the window the panel was opened from only when the
// panel closed from within Ondrel while no other program's window took the
// focus: closing never undoes the person's own switch to another program.
TEST_F(ClipboardPasteBackTest, TheFocusGoesBackOnlyWhenThePersonStayedWithThePanel)
{
    constexpr quint64 otherWindow = 0x3c00001;
    struct Row {
        const char *name;
        std::optional<quint64> activeAtClose; ///< none: Ondrel's panel
        bool turnedElsewhere;
        bool handsBack;
    };
    const Row rows[] = {
        {"Escape in the panel", std::nullopt, false, true},
        {"another window active by the close", otherWindow, false, false},
        // The click outside reaches Ondrel before the window manager moves
        // the focus to the window clicked: the panel is still active.
        {"a click outside, before the window manager acted", std::nullopt, true, false},
        {"another program named active", otherWindow, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        windows.front = editorWindow;
        windows.activations.clear();
        pasteBack.rememberFrontWindow();
        windows.front = row.activeAtClose;
        if (row.turnedElsewhere)
            pasteBack.personTurnedElsewhere();
        pasteBack.returnFocus();
        // Two empty lists compare through memcmp on a null pointer in this Qt: ask for emptiness instead.
        if (row.handsBack)
            EXPECT_EQ(windows.activations, QList<quint64>{editorWindow});
        else
            EXPECT_TRUE(windows.activations.isEmpty()) << windows.activations.size() << " activations";
    }
}

// Closing the panel from within Ondrel hands the keyboard to the window the
// person chose last: a program clicked as the panel opened may be named
// active only after the panel asked for the keyboard, and the panel then
// holds it; the window it was opened from is no longer where they were.
TEST_F(ClipboardPasteBackTest, TheFocusGoesBackToTheWindowThePersonChoseLast)
{
    constexpr quint64 clickedWindow = 0x3c00001;
    constexpr quint64 thirdWindow = 0x4400003;
    struct Row {
        const char *name;
        std::vector<quint64> namedAfterOpening; ///< other programs' windows named active, in order
        quint64 handedBackTo;
    };
    const Row rows[] = {
        {"nothing named after opening", {}, editorWindow},
        {"a clicked program named late", {clickedWindow}, clickedWindow},
        {"the opening window named again (a late report)", {editorWindow}, editorWindow},
        {"two switches: the last counts", {clickedWindow, thirdWindow}, thirdWindow},
        {"away and back again", {clickedWindow, editorWindow}, editorWindow},
        {"a report without its window changes nothing", {0}, editorWindow},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        windows.front = editorWindow;
        windows.activations.clear();
        pasteBack.rememberFrontWindow();
        windows.front.reset(); // the panel holds the keyboard when Escape is pressed
        for (const quint64 window : row.namedAfterOpening)
            pasteBack.otherWindowNamedActive(window);
        pasteBack.returnFocus();
        EXPECT_EQ(windows.activations, QList<quint64>{row.handedBackTo});
    }
}

// A paste goes to the window chosen last too.
TEST_F(ClipboardPasteBackTest, APasteGoesToTheWindowNamedActiveAfterOpening)
{
    constexpr quint64 clickedWindow = 0x3c00001;
    pasteBack.rememberFrontWindow();
    windows.front.reset();
    pasteBack.otherWindowNamedActive(clickedWindow);
    EXPECT_EQ(paste(text.id), Outcome::Delivering);
    queue.advance(ClipboardPasteBack::pollSeconds);
    EXPECT_EQ(windows.activations, QList<quint64>{clickedWindow});
    EXPECT_EQ(keys.posted, std::vector<quint32>{118});
}

// A model whose copy back reads on its worker, with the history database
// held: the paste goes on when the content comes.
class ClipboardPasteBackHeldTest : public ClipboardPasteBackTest
{
protected:
    ClipboardPasteBackHeldTest()
    {
        other = ClipboardItem::text(QStringLiteral("other"));
        store.insert(other, std::nullopt);
        worked.refresh();
        // The rows are read on the model's worker: the choices need them listed.
        while (worked.rowsPending()) {
            if (!answers.runWhenPosted()) {
                ADD_FAILURE() << "the rows never came";
                break;
            }
        }
        held.setOnOutcome([this](Outcome outcome) { outcomes.push_back(outcome); });
        held.setOnDelivered([this](std::optional<PasteKeystrokeResult> result) { delivered.push_back(result); });
        held.rememberFrontWindow();
        windows.front.reset(); // Ondrel's panel is active now
        EXPECT_TRUE(ferrick::clipboard::testsupport::holdDatabase(*database, gate));
    }
    ~ClipboardPasteBackHeldTest() override { gate.open(); }

    Outcome heldPaste(const QUuid &id) { return held.paste(id, [this] { ++dismissals; }); }
    /// Lets the database go and takes every answer of the store worker.
    void release()
    {
        gate.open();
        while (worked.isCopying())
            ASSERT_TRUE(answers.runWhenPosted());
        queue.advance(ClipboardPasteBack::pollSeconds);
    }

    ferrick::clipboard::testsupport::Gate gate;
    ferrick::clipboard::testsupport::WaitableMainQueue answers;
    ClipboardPanelModel worked{store, writer, nullptr, &answers};
    ClipboardPasteBack held{{worked, queue, &keys, &windows, {}}};
    ClipboardItem other;
    std::vector<Outcome> outcomes;
};

TEST_F(ClipboardPasteBackHeldTest, ThePanelClosesAndTheKeystrokeFollowsOnceTheContentHasCome)
{
    EXPECT_EQ(heldPaste(text.id), Outcome::Copying);
    EXPECT_TRUE(writer.writes.empty());
    EXPECT_EQ(dismissals, 0) << "closed before the content came";
    EXPECT_TRUE(windows.activations.isEmpty()) << windows.activations.size() << " activations";
    release();
    EXPECT_EQ(writer.writes, std::vector<QString>{QStringLiteral("text:hello")});
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(windows.activations.value(0), editorWindow);
    EXPECT_EQ(keys.posted, std::vector<quint32>{118});
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::Delivering});
}

// Return pressed twice, or another row chosen, before the first content came:
// one write, one close, one keystroke, for the last choice.
TEST_F(ClipboardPasteBackHeldTest, RowsChosenQuicklyPasteTheLastOnceInOrder)
{
    const QUuid textId = text.id;
    const QUuid otherId = other.id;
    struct Choice {
        const char *name;
        std::vector<QUuid> chosen;
        QString written;
    };
    const Choice choices[] = {
        {"the same row twice", {textId, textId}, QStringLiteral("text:hello")},
        {"another row after it", {textId, otherId}, QStringLiteral("text:other")},
    };
    for (const Choice &choice : choices) {
        SCOPED_TRACE(choice.name);
        writer.writes.clear();
        keys.posted.clear();
        outcomes.clear();
        dismissals = 0;
        gate.open();
        ferrick::clipboard::testsupport::Gate again;
        ASSERT_TRUE(ferrick::clipboard::testsupport::holdDatabase(*database, again));
        for (const QUuid &id : choice.chosen)
            EXPECT_EQ(heldPaste(id), Outcome::Copying);
        again.open();
        while (worked.isCopying())
            ASSERT_TRUE(answers.runWhenPosted());
        queue.advance(1);
        EXPECT_EQ(writer.writes, std::vector<QString>{choice.written});
        EXPECT_EQ(dismissals, 1);
        EXPECT_EQ(keys.posted, std::vector<quint32>{118});
        EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::Delivering});
    }
}

// The panel closed (Escape, a click on another program) before the content
// came: the item is put on the clipboard, but nothing is typed and the focus
// is not moved.
TEST_F(ClipboardPasteBackHeldTest, APanelClosedBeforeTheContentCameTypesNothing)
{
    for (const bool turnedElsewhere : {false, true}) {
        SCOPED_TRACE(turnedElsewhere ? "another program" : "Escape");
        writer.writes.clear();
        outcomes.clear();
        windows.activations.clear();
        gate.open();
        ferrick::clipboard::testsupport::Gate again;
        ASSERT_TRUE(ferrick::clipboard::testsupport::holdDatabase(*database, again));
        held.rememberFrontWindow();
        EXPECT_EQ(heldPaste(text.id), Outcome::Copying);
        if (turnedElsewhere)
            held.personTurnedElsewhere();
        else
            held.returnFocus();
        windows.activations.clear();
        again.open();
        while (worked.isCopying())
            ASSERT_TRUE(answers.runWhenPosted());
        queue.advance(1);
        EXPECT_EQ(writer.writes, std::vector<QString>{QStringLiteral("text:hello")});
        EXPECT_EQ(dismissals, 0);
        EXPECT_TRUE(keys.posted.empty());
        EXPECT_TRUE(windows.activations.isEmpty()) << windows.activations.size() << " activations";
        EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::CopiedOnly});
    }
}

} // namespace
