/*
 * Delivers a transcript while one of the program's own text fields has the focus and checks that
 * the words land in that field. The parameter picks the editor type and read-only state,
 * makeEditor builds the widget with its caret after the starting text, and the test body focuses
 * it, delivers, then runs the manual queue to get the outcome. The fake keystroke transport
 * records posted pastes, which tells words inserted directly from a paste left to the keys. The
 * window has to be active and the editor focused before the delivery begins.
 */
#include "FerrickApp/dictation/DictationDeliveryFeature.h"

#include "FerrickApp/dictation/DictationDeliverer.h"
#include "FerrickSTT/DictationSettings.h"

#include "Platform/FocusedTextAccessibility.h"
#include "Platform/MediaPlayers.h"
#include "Platform/SoundPlayer.h"
#include "Platform/fake/FakePasteKeystrokeTransport.h"
#include "Platform/fake/FakePasteboard.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

enum class Editor { Line, Rich, Plain };

struct OwnEditorCase {
    const char *name;
    Editor editor;
    bool readOnly;
    /// The field's text after the dictation.
    QString after;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the struct's raw bytes.
void PrintTo(const OwnEditorCase &c, std::ostream *os)
{
    *os << c.name;
}

// Expects one of the three editor types: the last cast's result is used without a null check.
QString textOf(QWidget *widget)
{
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->text();
    // QPlainTextEdit does not derive from QTextEdit, so a plain editor fails this cast and reaches
    // the last line.
    if (auto *rich = qobject_cast<QTextEdit *>(widget))
        return rich->toPlainText();
    return qobject_cast<QPlainTextEdit *>(widget)->toPlainText();
}

QWidget *makeEditor(Editor kind, bool readOnly, QWidget *parent)
{
    const QString start = QStringLiteral("Say: ");
    switch (kind) {
    case Editor::Line: {
        // QLineEdit leaves its cursor after the initial text, so no cursor move is needed here.
        auto *line = new QLineEdit(start, parent);
        line->setReadOnly(readOnly);
        return line;
    }
    case Editor::Rich: {
        auto *rich = new QTextEdit(parent);
        rich->setPlainText(start);
        // Setting the text leaves the cursor at the start; without this move the words would go in
        // front of "Say: ".
        rich->moveCursor(QTextCursor::End);
        rich->setReadOnly(readOnly);
        return rich;
    }
    case Editor::Plain: break;
    }
    auto *plain = new QPlainTextEdit(start, parent);
    plain->moveCursor(QTextCursor::End);
    plain->setReadOnly(readOnly);
    return plain;
}

class DictationDeliveryOwnEditor : public ::testing::TestWithParam<OwnEditorCase>
{
protected:
    DictationDeliveryOwnEditor()
    {
        defaults.setValue(stt::DictationSettings::pastesAtCursorKey(), true);
        defaults.setValue(stt::DictationSettings::keepsInClipboardKey(), true);
    }

    platform::MemoryDefaultsStore defaults;
    stt::DictationSettings settings{defaults};
    platform::ManualClock clock{1'700'000'000};
    platform::ManualMainQueue queue{clock};
    platform::FakePasteboard pasteboard;
};

// The words go into Ondrel's focused field itself: what the toolkit's own
// clipboard holds (another copy, or data replaced while it is read) never
// reaches the field. A field that declines leaves the paste to the keys.
TEST_P(DictationDeliveryOwnEditor, GetsTheDictatedWordsNotTheToolkitsClipboard)
{
    const OwnEditorCase &c = GetParam();
    // A marker text: finding it in the field would mean the toolkit's clipboard was pasted, and it
    // must still be there at the end.
    QGuiApplication::clipboard()->setText(QStringLiteral("an older copy"));
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QWidget *editor = makeEditor(c.editor, c.readOnly, &window);
    layout->addWidget(editor);
    window.show();
    window.activateWindow();
    editor->setFocus();
    // Activation and focus changes arrive as events, so they are processed before the two
    // assertions check them.
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &window);
    ASSERT_EQ(QApplication::focusWidget(), editor);

    auto keys = std::make_unique<platform::FakePasteKeystrokeTransport>();
    // Ownership moves into the services below; this pointer stays for reading the recorded
    // keystrokes while the feature lives.
    platform::FakePasteKeystrokeTransport *posted = keys.get();
    DictationDeliveryFeature::Services services{queue};
    services.keystrokes = std::move(keys);
    services.pasteboard = &pasteboard;
    DictationDeliveryFeature delivery(std::move(services), settings);

    std::optional<stt::DictationDeliveryOutcome> outcome;
    delivery.deliverer().deliverTranscript(QStringLiteral("spoken words"),
                                           [&](const stt::DictationDeliveryOutcome &o) { outcome = o; });
    queue.runPending();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->isPastedAtCursor());
    EXPECT_EQ(textOf(editor), c.after);
    // For the read-only case the text stays "Say: " and one paste is posted, yet the outcome still
    // counts as pasted at the cursor.
    EXPECT_EQ(posted->posted.size(), c.readOnly ? 1u : 0u) << "keys only where the field declined";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("an older copy"));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DictationDeliveryOwnEditor,
    ::testing::Values(OwnEditorCase{"LineEdit", Editor::Line, false, QStringLiteral("Say: spoken words")},
                      OwnEditorCase{"TextEdit", Editor::Rich, false, QStringLiteral("Say: spoken words")},
                      OwnEditorCase{"PlainTextEdit", Editor::Plain, false, QStringLiteral("Say: spoken words")},
                      OwnEditorCase{"ReadOnlyDeclines", Editor::Plain, true, QStringLiteral("Say: ")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrick::app
