#pragma once

#include "FerrickWelcome/WelcomeCopy.h"
#include "FerrickWelcome/WelcomeModelSetup.h"
#include "FerrickWelcome/WelcomeProbeModel.h"
#include "FerrickWelcome/WelcomeSetupModel.h"
#include "FerrickWelcome/WelcomeShortcutSetup.h"

#include "FerrickCore/HubSurfaceID.h"
#include "FerrickCoreTypes/Signal.h"
#include "FerrickPermissions/PermissionKind.h"
#include "FerrickSettings/ShortcutRecorderSetup.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace ferrick::design {
class DSKeyedRows;
}

namespace ferrick::settings {
class HotkeyRecorderView;
}

namespace ferrick::welcome {

class WelcomeHeading;
class WelcomeModelRowView;
class WelcomeScene;
class WelcomeSetupRowView;

/// The dictation try-it page's test box: a plain multi-line editor (dictation
/// pastes into Ondrel's own editors like into any other) in the body font,
/// two to three lines high, its text inset by 10 points, on the raised
/// control colour with a 1-point control outline, or a 2-point focus outline
/// while it has the keyboard.
class WelcomeTestBox final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit WelcomeTestBox(QWidget *parent = nullptr);
    ~WelcomeTestBox() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyDesign();
    int heightFor(int lines) const;
};

/// The page of one try-it step (5 hub, 6 dictation, 7 clipboard, 8 switcher,
/// 9 Dock previews, 10 notes): what to do, the illustration, what the step
/// needs on the page (the test box, the line to copy, a hint), the grants it
/// still lacks, and the result line that turns from a spinner into a check
/// mark once the probe model saw the feature used. It decides nothing about
/// completion. It follows its models in place: the speech-model card, a
/// missing row and the result line change on the same widgets (a download's
/// progress never remakes the card's Cancel under a press), and a card or row
/// is made or removed only when it comes or goes.
class WelcomeProbePage final : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        int step = 5;
        core::HubSurfaceID surface = core::HubSurfaceID::Notch;
        WelcomeShortcutLabels labels = WelcomeShortcutLabels::defaults();
        /// The printed form of the application's fixed switcher binding.
        QString fixedSwitcherLabel;
        std::shared_ptr<WelcomeProbeModel> probes;
        /// May be null: no missing rows.
        std::shared_ptr<WelcomeSetupModel> setup;
        std::optional<WelcomeShortcutSetup> shortcut;
        std::optional<WelcomeModelSetup> modelSetup;
        bool reduceMotion = false;
        std::function<void(permissions::PermissionKind)> onOpenSettings;
        /// The test box's text as the window content keeps it.
        QString dictationText;
        std::function<void(const QString &)> onDictationTextChanged;
        settings::HotkeyRecorderServices recorderServices;
        /// Puts a text on the clipboard as plain text.
        std::function<void(const QString &)> copyPlainText;
    };

    /// The setup rows a step needs, in order.
    static std::vector<WelcomeSetupRow> neededRows(int step);
    static QString instruction(int step, core::HubSurfaceID surface, const WelcomeShortcutLabels &labels,
                               const QString &fixedSwitcherLabel);
    static QString resultText(int step);

    explicit WelcomeProbePage(Inputs inputs, QWidget *parent = nullptr);
    ~WelcomeProbePage() override;

    int step() const { return m_inputs.step; }
    WelcomeHeading *heading() const { return m_heading; }
    /// The instruction as the page shows it now.
    QString instructionText() const;
    WelcomeScene *scene() const { return m_scene; }
    /// The dictation test box (step 6 only).
    WelcomeTestBox *testBox() const { return m_testBox; }
    /// "Copy this line" (step 7 only).
    QAbstractButton *copyButton() const { return m_copyButton; }
    /// "Change shortcut" (step 6 with shortcut inputs only).
    QAbstractButton *changeShortcutButton() const { return m_changeShortcut; }
    settings::HotkeyRecorderView *recorder() const { return m_recorder; }
    WelcomeModelRowView *modelRow() const { return m_modelRow; }
    QList<WelcomeSetupRowView *> missingRows() const { return m_missingRows; }
    QString hintText() const;
    QString resultLine() const;
    bool showsDone() const;
    /// Brings the changing parts up to date now (tests; the page does it by itself).
    void refresh();

private:
    void scheduleRefresh();
    void refreshMissingRows();
    QWidget *makeMissingRow(const QString &key);
    void refreshResult(bool modelMissing);
    void toggleShortcutChanger();
    settings::ShortcutRecorderSetup recorderSetup() const;
    void shortcutChanged();
    void pressMissing(WelcomeSetupRow row);

    Inputs m_inputs;
    WelcomeHeading *m_heading = nullptr;
    QLabel *m_instruction = nullptr;
    WelcomeScene *m_scene = nullptr;
    QLabel *m_hint = nullptr;
    WelcomeTestBox *m_testBox = nullptr;
    QAbstractButton *m_copyButton = nullptr;
    QAbstractButton *m_changeShortcut = nullptr;
    QWidget *m_chevronHolder = nullptr;
    settings::HotkeyRecorderView *m_recorder = nullptr;
    QVBoxLayout *m_recorderSlot = nullptr;
    /// The speech-model card while the model is missing, and the missing rows, by key.
    std::unique_ptr<design::DSKeyedRows> m_modelCard;
    std::unique_ptr<design::DSKeyedRows> m_missing;
    QVBoxLayout *m_resultSlot = nullptr;
    WelcomeModelRowView *m_modelRow = nullptr;
    QList<WelcomeSetupRowView *> m_missingRows;
    QWidget *m_result = nullptr;
    QLabel *m_resultLabel = nullptr;
    std::optional<bool> m_resultShowsDone;
    QString m_resultText;
    bool m_changingShortcut = false;
    bool m_refreshPending = false;
    core::Subscription m_probeSubscription;
    core::Subscription m_setupSubscription;
    core::Subscription m_modelSubscription;
    core::Subscription m_shortcutSubscription;
};

} // namespace ferrick::welcome
