#pragma once

#include "FerrickWelcome/WelcomeCopy.h"
#include "FerrickWelcome/WelcomeModelSetup.h"
#include "FerrickWelcome/WelcomeProbeModel.h"
#include "FerrickWelcome/WelcomeSetupModel.h"
#include "FerrickWelcome/WelcomeShortcutSetup.h"
#include "FerrickWelcomeViews/WelcomeAppIcon.h"
#include "FerrickWelcomeViews/WelcomeFooter.h"

#include "FerrickCore/HubSurfaceID.h"
#include "FerrickCoreTypes/Signal.h"
#include "FerrickHub/HubModule.h"
#include "FerrickPermissions/PermissionKind.h"
#include "FerrickSettings/ShortcutRecorderSetup.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace ferrick::hub {
class ModuleAvailabilityStore;
struct ModulePreset;
} // namespace ferrick::hub

namespace ferrick::welcome {

class WelcomeHeading;

/// The whole content of the welcome window: the page of the current step in
/// a scrolling card, the footer under it, Return for the primary button and
/// Escape to put the welcome away. It owns the step while it is open,
/// derives the road from the enabled modules on every use (so switching
/// modules changes it at once), keeps the setup and probe models in step
/// with the page and reports every step change and the end to its host,
/// which stores them. It stores nothing itself. A change that keeps the step
/// keeps the page (a preset card pressed shows on the same cards, which keep
/// the keyboard) and the footer, unless its plan changed. 560 × 572 points.
class WelcomeView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int contentWidth = 560;
    static constexpr int contentHeight = 572;

    struct Inputs {
        /// Finishes the welcome.
        std::function<void()> onGetStarted;
        /// Puts the welcome away for now.
        std::function<void()> onDismiss;
        std::optional<WelcomeShortcutSetup> shortcut;
        std::optional<WelcomeModelSetup> modelSetup;
        /// Required; must outlive the view.
        hub::ModuleAvailabilityStore *moduleAvailability = nullptr;
        int initialStep = 0;
        std::function<void(int)> onStepChanged;
        /// After a preset card changed the modules.
        std::function<void()> onModulesChanged;
        core::HubSurfaceID surface = core::HubSurfaceID::Notch;
        /// Where the last page says Ondrel's menu is found ("Find Ondrel in
        /// the menu bar under ◈." when empty).
        QString statusMenuWhereabouts;
        /// May be null: no setup rows anywhere.
        std::shared_ptr<WelcomeSetupHolder> setupHolder;
        /// Null: an inert model.
        std::shared_ptr<WelcomeProbeModel> probes;
        WelcomeShortcutLabels shortcutLabels = WelcomeShortcutLabels::defaults();
        /// The printed form of the application's fixed switcher binding.
        QString fixedSwitcherLabel;
        /// Opens Ondrel's settings at a permission (the hub's Permissions tab).
        std::function<void(permissions::PermissionKind)> onOpenSettings;
        WelcomeAppIcon::Resolved appIcon;
        bool reduceMotion = false;
        settings::HotkeyRecorderServices recorderServices;
        /// Whether Escape belongs to a dictation now (it records, or this
        /// Escape just cancelled it): the welcome then stays.
        std::function<bool()> dictationTakesEscape;
        /// Puts a text on the clipboard as plain text ("Copy this line").
        std::function<void(const QString &)> copyPlainText;
        /// Brings Ondrel to the front (a setup row turned on meanwhile).
        std::function<void()> activateApplication;
    };

    explicit WelcomeView(Inputs inputs, QWidget *parent = nullptr);
    ~WelcomeView() override;

    /// The modules that exist and are not switched off.
    hub::HubModuleSet enabledModules() const;
    std::vector<int> road() const;
    /// The stored step (what the view reports).
    int step() const { return m_step; }
    /// The step shown: the stored one resumed onto the current road.
    int currentStep() const;
    /// The page card's content now.
    QWidget *page() const { return m_page; }
    WelcomeFooter *footer() const { return m_footer; }
    /// The shown page's heading (null while the setup page waits for its model).
    WelcomeHeading *heading() const;
    const QString &dictationText() const { return m_dictationText; }

    /// Where Tab goes, in order: the page's controls in reading order, then
    /// the footer's Back, Skip and primary button (those shown).
    std::vector<QWidget *> keyboardChain() const;

    /// The footer's actions and Escape, as the keys and buttons run them.
    void back();
    void skip();
    void primary();
    void escape();
    /// Rebuilds at once what a change scheduled (tests).
    void flush();
    /// How long a change of step cross-fades.
    static constexpr int pageFadeMs = 150;
    /// The cross-fade of the last change of step while it runs; null otherwise.
    QVariantAnimation *pageFade() const { return m_pageFade; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void setStep(int step);
    void screenChange();
    void rebuild();
    void scheduleRebuild();
    bool pageStillFits(int current) const;
    void applyPreset(const hub::ModulePreset &preset);
    void watchSetupModel();
    QWidget *makePage(int current);
    /// The printed shortcuts, the dictation one as it is set now (it may have
    /// been changed on the dictation page since the view was built).
    WelcomeShortcutLabels shortcutLabels() const;

    Inputs m_inputs;
    int m_step;
    int m_shownStep = -1;
    QString m_dictationText;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_page;
    QPointer<WelcomeFooter> m_footer;
    bool m_rebuildPending = false;
    bool m_focusPending = true;
    std::optional<int> m_builtStep;
    hub::HubModuleSet m_builtModules;
    /// The setup model the page was made with (compared, never used).
    const WelcomeSetupModel *m_builtSetup = nullptr;
    QPointer<QVariantAnimation> m_pageFade;
    int m_lastOnCount = -1;
    std::weak_ptr<WelcomeSetupModel> m_watchedSetup;
    core::Subscription m_modulesSubscription;
    core::Subscription m_holderSubscription;
    core::Subscription m_setupSubscription;
    QMetaObject::Connection m_applicationState;
};

} // namespace ferrick::welcome
