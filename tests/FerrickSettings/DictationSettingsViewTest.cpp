#include "FerrickSettings/DictationSettingsView.h"
#include "FerrickSettings/DictationTab.h"

#include "FerrickDesign/DSButton.h"

#include "FerrickDesign/DSSettingsChoice.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickSTT/DictationSettings.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ferrick::settings {
namespace {

struct PageFixture {
    QTemporaryDir data;
    platform::MemoryDefaultsStore defaults;
    stt::DictationSettings settings{defaults};
    std::vector<stt::DictationTriggerMode> seenByCallback;

    DictationSettingsView::Inputs inputs()
    {
        DictationSettingsView::Inputs in;
        in.settings = &settings;
        in.onTriggerModeChanged = [this] { seenByCallback.push_back(settings.triggerMode()); };
        in.devices = [] { return QList<SettingsChoiceLabels::InputDevice>{{QStringLiteral("usb-1"), QStringLiteral("Desk mic")}}; };
        in.models.dataDirectory = data.path();
        return in;
    }
};

void settle()
{
    QCoreApplication::processEvents();
}

design::DSSettingsChoice *choiceIn(QWidget *row)
{
    auto *settingsRow = qobject_cast<design::DSSettingsRow *>(row);
    return settingsRow ? qobject_cast<design::DSSettingsChoice *>(settingsRow->control()) : nullptr;
}

TEST(DictationSettingsViewTest, GeneralRowsWriteTheSettingsAndTheModelChoiceGoesThroughThem)
{
    PageFixture f;
    DictationSettingsView page(f.inputs());
    const QStringList general = page.rowLabels().mid(0, 9);
    EXPECT_EQ(general, (QStringList{DictationSettingsView::triggerTitle,
                                    QStringLiteral("Play a tone when recording starts and stops"),
                                    QStringLiteral("Pause music while recording"),
                                    QStringLiteral("Remove filler words (um, uh\u2026)"), QStringLiteral("Type it where I am"),
                                    QStringLiteral("Press Return after typing it"),
                                    QStringLiteral("Keep it in clipboard history"), DictationSettingsView::microphoneTitle,
                                    DictationSettingsView::languageTitle}));
    // The mode is stored before the callback runs.
    choiceIn(page.row(DictationSettingsView::triggerTitle))->selectionChosen(int(stt::DictationTriggerMode::HoldToSpeak));
    EXPECT_EQ(f.seenByCallback, std::vector<stt::DictationTriggerMode>{stt::DictationTriggerMode::HoldToSpeak});
    settle();
    EXPECT_EQ(qobject_cast<design::DSSettingsRow *>(page.row(DictationSettingsView::triggerTitle))->caption(),
              stt::hint(stt::DictationTriggerMode::HoldToSpeak));

    // The two delivery switches change only their own half.
    const stt::DictationDelivery before = f.settings.delivery();
    Q_EMIT qobject_cast<design::DSSettingsToggleRow *>(page.row(QStringLiteral("Type it where I am")))
        ->toggled(!before.pastesAtCursor);
    EXPECT_EQ(f.settings.delivery().pastesAtCursor, !before.pastesAtCursor);
    EXPECT_EQ(f.settings.delivery().keepsInClipboard, before.keepsInClipboard);
    settle();

    // The microphone menu: three fixed choices, then the device; a device is stored by its id.
    design::DSSettingsChoice *microphone = choiceIn(page.row(DictationSettingsView::microphoneTitle));
    ASSERT_NE(microphone, nullptr);
    Q_EMIT microphone->selectionChosen(3);
    EXPECT_EQ(f.settings.inputChoice(), stt::DictationInputChoice::device(QStringLiteral("usb-1")));
    settle();

    // Auto-detect stores no code; a Parakeet model leaves nothing to pin and keeps the code.
    Q_EMIT choiceIn(page.row(DictationSettingsView::languageTitle))->selectionChosen(QStringLiteral("de"));
    EXPECT_EQ(f.settings.languageCode(), QStringLiteral("de"));
    settle();
    Q_EMIT choiceIn(page.row(DictationSettingsView::languageTitle))->selectionChosen(QString());
    EXPECT_EQ(f.settings.languageCode(), std::nullopt);
    f.settings.setLanguageCode(QStringLiteral("fr"));
    f.settings.setModelID(stt::TranscriptionModelID(stt::ParakeetModelID::Tdt06bV3));
    settle();
    EXPECT_EQ(choiceIn(page.row(DictationSettingsView::languageTitle)), nullptr);
    EXPECT_EQ(f.settings.languageCode(), QStringLiteral("fr"));
    // The model section reads the chosen model from the settings: its files are missing.
    EXPECT_TRUE(page.modelSection()->noteText().startsWith(QStringLiteral("Parakeet v3 is no longer on this computer")));
}

TEST(DictationSettingsViewTest, CorrectionsAndSnippetsAreAddedOnlyWhenCompleteAndRemovedByTheirButton)
{
    PageFixture f;
    DictationSettingsView page(f.inputs());
    page.heardField()->setText(QStringLiteral("  on drill "));
    Q_EMIT page.heardField()->textEdited(page.heardField()->text());
    page.addRule(); // nothing written yet
    EXPECT_TRUE(f.settings.dictionary().isEmpty());
    page.writtenField()->setText(QStringLiteral("Ondrel"));
    Q_EMIT page.writtenField()->textEdited(page.writtenField()->text());
    page.addRule();
    ASSERT_EQ(f.settings.dictionary().count(), 1u);
    EXPECT_EQ(f.settings.dictionary().replacements.front().heard, QStringLiteral("on drill"));
    settle();
    const QString ruleLabel = QStringLiteral("on drill  \u2192  Ondrel");
    ASSERT_NE(page.row(ruleLabel), nullptr);
    EXPECT_TRUE(page.heardField()->text().isEmpty());

    page.triggerField()->setText(QStringLiteral("sig"));
    Q_EMIT page.triggerField()->textEdited(page.triggerField()->text());
    page.replacementField()->setText(QStringLiteral("Best, A."));
    Q_EMIT page.replacementField()->textEdited(page.replacementField()->text());
    page.addSnippet();
    settle();
    ASSERT_EQ(f.settings.snippets().count(), 1u);
    QWidget *snippetRow = page.row(QStringLiteral("sig  \u2192  Best, A."));
    ASSERT_NE(snippetRow, nullptr);
    qobject_cast<QAbstractButton *>(qobject_cast<design::DSSettingsRow *>(snippetRow)->control())->click();
    settle();
    EXPECT_TRUE(f.settings.snippets().isEmpty());
    EXPECT_EQ(f.settings.dictionary().count(), 1u);
}

} // namespace
} // namespace ferrick::settings

namespace ferrick::settings {
namespace {

struct StatusCase {
    const char *name;
    bool engine;
    bool recording;
    QString line;
    QString spoken;
};

void PrintTo(const StatusCase &row, std::ostream *os) { *os << row.name; }

class DictationTabStatusTest : public testing::TestWithParam<StatusCase>
{
};

TEST_P(DictationTabStatusTest, EngineFirstThenRecordingThenTheShortcut)
{
    const auto [line, spoken] = DictationTab::statusLine(GetParam().engine, GetParam().recording,
                                                         QStringLiteral("Ctrl+Alt+D"), QStringLiteral("Ctrl Alt D"));
    EXPECT_EQ(line, GetParam().line);
    EXPECT_EQ(spoken, GetParam().spoken);
}

INSTANTIATE_TEST_SUITE_P(
    States, DictationTabStatusTest,
    testing::Values(StatusCase{"NoEngine", false, true, QStringLiteral("The speech engine did not ship with this build"),
                               QStringLiteral("The speech engine did not ship with this build")},
                    StatusCase{"Recording", true, true, QStringLiteral("Recording\u2026"), QStringLiteral("Recording\u2026")},
                    StatusCase{"Idle", true, false, QStringLiteral("Press Ctrl+Alt+D anywhere"),
                               QStringLiteral("Press Ctrl Alt D anywhere")}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

TEST(DictationTabTest, TheButtonTogglesThroughTheSeamAndFollowsTheRecordingState)
{
    bool recording = false;
    int toggles = 0;
    core::Signal<> changed;
    DictationTab::Inputs inputs;
    inputs.isRecording = [&] { return recording; };
    inputs.onToggleRecording = [&] {
        ++toggles;
        recording = !recording;
        changed.emit();
    };
    inputs.observeRecording = [&](std::function<void()> handler) { return changed.connect(std::move(handler)); };
    inputs.engineAvailable = true;
    inputs.shortcut = QStringLiteral("Ctrl+Alt+D");
    DictationTab tab(inputs);
    EXPECT_EQ(tab.startStopButton()->text(), QStringLiteral("Start"));
    tab.startStopButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(tab.startStopButton()->text(), QStringLiteral("Stop"));
    EXPECT_EQ(tab.startStopButton()->accessibleName(), QStringLiteral("Stop dictating"));
    EXPECT_EQ(tab.statusText(), QStringLiteral("Recording\u2026"));

    inputs.engineAvailable = false;
    DictationTab withoutEngine(inputs);
    EXPECT_FALSE(withoutEngine.startStopButton()->isEnabled());
    EXPECT_EQ(withoutEngine.startStopButton()->text(), QStringLiteral("Stop"));
}

} // namespace
} // namespace ferrick::settings
