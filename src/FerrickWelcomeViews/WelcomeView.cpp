#include "FerrickWelcomeViews/WelcomeView.h"

#include "FerrickDesign/DSCrossFade.h"
#include "FerrickDesign/DSKeyedRows.h"

#include "FerrickWelcomeViews/WelcomeFooter.h"
#include "FerrickWelcomeViews/WelcomePages.h"
#include "FerrickWelcomeViews/WelcomeProbePage.h"
#include "FerrickWelcomeViews/WelcomeSetupPage.h"
#include "FerrickWelcomeViews/WelcomeWidgets.h"

#include "FerrickWelcome/WelcomeFlow.h"
#include "FerrickWelcome/WelcomeFooterPlan.h"
#include "FerrickWelcome/WelcomeSetupPlan.h"

#include "FerrickCore/HotkeyRecordingState.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSGlassBackground.h"
#include "FerrickDesign/DSPlate.h"
#include "FerrickDesign/DSReadingOrder.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/ModulePreset.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ferrick::welcome {

namespace {

/// The page area's surface: the kit's plate with 8-point corners, no border.
class PageArea final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        design::DSPlate::scaled(8, 1, false)
            .paintBackground(painter, QRectF(rect()), design::DesignScope::environment(this));
    }
};

} // namespace

WelcomeView::WelcomeView(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_step(m_inputs.initialStep)
{
    setObjectName(QStringLiteral("WelcomeView"));
    setFixedSize(contentWidth, contentHeight);
    if (!m_inputs.probes)
        m_inputs.probes = WelcomeProbeModel::inert();

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *area = new PageArea(this);
    auto *areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(area);
    m_scroll->setObjectName(QStringLiteral("WelcomePageArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's controls are the Tab stops (each scrolled into view as it
    // takes the keyboard); the page area itself is none, nameless as it is.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setBackgroundRole(QPalette::NoRole);
    areaLayout->addWidget(m_scroll);
    auto *inset = new QVBoxLayout;
    inset->setContentsMargins(20, 20, 20, 20);
    inset->addWidget(area);
    m_column->addLayout(inset, 1);

    // Return is the primary button; Escape puts the welcome away.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { primary(); });
    }
    auto *dismiss = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    dismiss->setContext(Qt::WindowShortcut);
    connect(dismiss, &QShortcut::activated, this, [this] { escape(); });

    if (m_inputs.moduleAvailability)
        m_modulesSubscription = m_inputs.moduleAvailability->observe([this] { scheduleRebuild(); });
    if (m_inputs.setupHolder)
        m_holderSubscription = m_inputs.setupHolder->modelChanged.connect([this] {
            watchSetupModel();
            scheduleRebuild();
        });
    m_applicationState = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                 [this](Qt::ApplicationState state) {
                                     if (state != Qt::ApplicationActive || !m_inputs.setupHolder)
                                         return;
                                     if (const auto &model = m_inputs.setupHolder->model())
                                         model->recheckIfOnScreen();
                                 });

    // Shown: a stored step that is not on the road is corrected at once (and
    // reported, which corrects the stored value); then the models follow.
    const int resolved = currentStep();
    if (resolved != m_step) {
        setStep(resolved);
    } else {
        screenChange();
        rebuild();
    }
}

WelcomeView::~WelcomeView() = default;

std::vector<QWidget *> WelcomeView::keyboardChain() const
{
    // The page, then the footer: Back, Skip, the primary button. The footer
    // is made again whenever its plan changes (after the page), so the
    // window's own chain would not keep this order.
    // The page as it reads (bands top to bottom, each from the left), whatever
    // order its controls were made in: a row that came later keeps its place.
    std::vector<QWidget *> chain;
    if (m_scroll->widget() && m_scroll->widget()->isVisible())
        chain = design::DSReadingOrder::stops(m_scroll->widget());
    if (m_footer) {
        for (QWidget *button : {static_cast<QWidget *>(m_footer->backButton()),
                                static_cast<QWidget *>(m_footer->skipButton()),
                                static_cast<QWidget *>(m_footer->primaryButton())}) {
            if (design::DSReadingOrder::isStop(button))
                chain.push_back(button);
        }
    }
    return chain;
}

bool WelcomeView::focusNextPrevChild(bool next)
{
    const std::vector<QWidget *> chain = keyboardChain();
    if (chain.empty())
        return QWidget::focusNextPrevChild(next);
    QWidget *current = QApplication::focusWidget();
    const auto at = std::find(chain.begin(), chain.end(), current);
    QWidget *target = nullptr;
    if (at == chain.end())
        target = next ? chain.front() : chain.back();
    else if (next)
        target = std::next(at) == chain.end() ? chain.front() : *std::next(at);
    else
        target = at == chain.begin() ? chain.back() : *std::prev(at);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (m_scroll->widget() && m_scroll->widget()->isAncestorOf(target))
        m_scroll->ensureWidgetVisible(target, 0, 0);
    return true;
}

hub::HubModuleSet WelcomeView::enabledModules() const
{
    if (!m_inputs.moduleAvailability)
        return hub::allHubModules();
    return WelcomeFlow::enabledModules(m_inputs.moduleAvailability->presentModules(),
                                       m_inputs.moduleAvailability->off());
}

std::vector<int> WelcomeView::road() const
{
    return WelcomeFlow::road(enabledModules());
}

int WelcomeView::currentStep() const
{
    return WelcomeFlow::resume(m_step, road());
}

WelcomeHeading *WelcomeView::heading() const
{
    return m_page ? m_page->findChild<WelcomeHeading *>() : nullptr;
}

void WelcomeView::setStep(int step)
{
    m_step = step;
    if (m_inputs.onStepChanged)
        m_inputs.onStepChanged(step);
    screenChange();
    m_focusPending = true;
    rebuild();
}

void WelcomeView::screenChange()
{
    const int current = currentStep();
    m_shownStep = current;
    if (m_inputs.setupHolder) {
        if (current == WelcomeStep::setup || WelcomeFlow::isProbe(current)) {
            m_inputs.setupHolder->ensure(WelcomeSetupPlan::rows(enabledModules()));
            watchSetupModel();
        } else {
            m_inputs.setupHolder->stop();
        }
    }
    m_inputs.probes->begin(current);
}

void WelcomeView::watchSetupModel()
{
    const std::shared_ptr<WelcomeSetupModel> model
        = m_inputs.setupHolder ? m_inputs.setupHolder->model() : nullptr;
    if (!model) {
        m_setupSubscription = {};
        m_watchedSetup.reset();
        return;
    }
    if (m_watchedSetup.lock() == model)
        return;
    m_watchedSetup = model;
    m_lastOnCount = model->onCount();
    // A row that turns on while the person is elsewhere (in the desktop's
    // settings, say) brings Ondrel back to the front.
    m_setupSubscription = model->changed.connect([this] {
        const auto watched = m_watchedSetup.lock();
        if (!watched)
            return;
        const int count = watched->onCount();
        const bool rose = count > m_lastOnCount;
        m_lastOnCount = count;
        if (rose && QGuiApplication::applicationState() != Qt::ApplicationActive && m_inputs.activateApplication)
            m_inputs.activateApplication();
    });
}

void WelcomeView::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            flush();
    });
}

void WelcomeView::flush()
{
    if (!m_rebuildPending)
        return;
    m_rebuildPending = false;
    // The road may have changed under the stored step: follow it with the
    // models too when the page shown is another one now.
    if (currentStep() != m_shownStep)
        screenChange();
    rebuild();
}

WelcomeShortcutLabels WelcomeView::shortcutLabels() const
{
    WelcomeShortcutLabels labels = m_inputs.shortcutLabels;
    if (m_inputs.shortcut && m_inputs.shortcut->settings)
        labels.dictation = m_inputs.shortcut->label();
    return labels;
}

QWidget *WelcomeView::makePage(int current)
{
    const hub::HubModuleSet enabled = enabledModules();
    const hub::HubModuleSet present
        = m_inputs.moduleAvailability ? m_inputs.moduleAvailability->presentModules() : hub::allHubModules();
    switch (current) {
    case WelcomeStep::intro:
        return new WelcomeIntroPage(present, m_inputs.surface, m_inputs.reduceMotion, m_inputs.appIcon);
    case WelcomeStep::modules:
        return new WelcomeModulesPage(present, enabled,
                                      [this](const hub::ModulePreset &preset) { applyPreset(preset); });
    case WelcomeStep::setup: {
        const auto model = m_inputs.setupHolder ? m_inputs.setupHolder->model() : nullptr;
        if (!model)
            return new QWidget;
        return new WelcomeSetupPage(model, m_inputs.modelSetup, m_inputs.onOpenSettings);
    }
    case WelcomeStep::also:
        return new WelcomeAlsoPage(enabled);
    case WelcomeStep::done:
        return new WelcomeDonePage(enabled, m_inputs.surface, shortcutLabels(), m_inputs.statusMenuWhereabouts);
    default:
        break;
    }
    WelcomeProbePage::Inputs probe;
    probe.step = current;
    probe.surface = m_inputs.surface;
    probe.labels = shortcutLabels();
    probe.fixedSwitcherLabel = m_inputs.fixedSwitcherLabel;
    probe.probes = m_inputs.probes;
    probe.setup = m_inputs.setupHolder ? m_inputs.setupHolder->model() : nullptr;
    probe.shortcut = m_inputs.shortcut;
    probe.modelSetup = m_inputs.modelSetup;
    probe.reduceMotion = m_inputs.reduceMotion;
    probe.onOpenSettings = m_inputs.onOpenSettings;
    probe.dictationText = m_dictationText;
    probe.onDictationTextChanged = [this](const QString &text) { m_dictationText = text; };
    probe.recorderServices = m_inputs.recorderServices;
    probe.copyPlainText = m_inputs.copyPlainText;
    return new WelcomeProbePage(std::move(probe), nullptr);
}

bool WelcomeView::pageStillFits(int current) const
{
    // The page shown stays while what it was made from stays: its step, the
    // modules (the modules page follows them in place) and the setup model.
    if (!m_page || !m_builtStep || *m_builtStep != current)
        return false;
    const auto model = m_inputs.setupHolder ? m_inputs.setupHolder->model() : nullptr;
    if (model.get() != m_builtSetup)
        return false;
    if (auto *modules = qobject_cast<WelcomeModulesPage *>(m_page.data())) {
        const hub::HubModuleSet present
            = m_inputs.moduleAvailability ? m_inputs.moduleAvailability->presentModules() : hub::allHubModules();
        return modules->presentModules() == present;
    }
    return enabledModules() == m_builtModules;
}

void WelcomeView::rebuild()
{
    m_rebuildPending = false;
    const int current = currentStep();
    const std::vector<int> pages = road();

    if (pageStillFits(current)) {
        // The person's own change (a preset card) shows on the page they are on.
        if (auto *modules = qobject_cast<WelcomeModulesPage *>(m_page.data()))
            modules->setEnabledModules(enabledModules());
    } else {
        // A change of step cross-fades from the page shown to the new one. The
        // same step's page made anew (its setup model or the modules changed
        // under it) gives the focus back to the control of the same name.
        const design::DSFocusKeeper keeper(m_scroll->widget());
        const bool sameStep = m_builtStep && *m_builtStep == current;
        if (m_builtStep && *m_builtStep != current)
            m_pageFade = design::DSCrossFade::begin(this, pageFadeMs, m_inputs.reduceMotion);
        m_builtStep = current;
        m_builtModules = enabledModules();
        const auto model = m_inputs.setupHolder ? m_inputs.setupHolder->model() : nullptr;
        m_builtSetup = model.get();

        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("WelcomePageCard"));
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(12, 12, 12, 12);
        cardLayout->setSpacing(12);
        QWidget *page = makePage(current);
        page->setProperty("welcomeStep", current);
        cardLayout->addWidget(page);
        if (QWidget *old = m_scroll->takeWidget()) {
            old->hide();
            old->deleteLater();
        }
        m_scroll->setWidget(card);
        // The scroll area fills its page with the window colour of the system
        // palette; the page shows the plate under it instead.
        card->setAutoFillBackground(false);
        m_page = page;
        if (sameStep)
            keeper.restore(card);
    }

    // The footer is made again only when its plan changes; the control that
    // had the keyboard in it has it again in the new one.
    const WelcomeFooterPlan plan{pages, current};
    if (!m_footer || m_footer->plan() != plan) {
        const design::DSFocusKeeper keeper(m_footer.data());
        if (m_footer) {
            m_column->removeWidget(m_footer);
            m_footer->hide();
            m_footer->deleteLater();
        }
        m_footer = new WelcomeFooter(plan, [this] { back(); }, [this] { skip(); }, [this] { primary(); }, this);
        m_column->addWidget(m_footer);
        if (keeper.hadFocus() && !m_focusPending && !keeper.restore(m_footer))
            m_footer->primaryButton()->setFocus(Qt::OtherFocusReason);
    }

    if (m_focusPending) {
        m_focusPending = false;
        // Keyboard focus starts on the primary button (the dictation test box
        // takes it on its page); assistive technologies move to the heading.
        auto *probe = qobject_cast<WelcomeProbePage *>(m_page.data());
        if (probe && probe->testBox())
            probe->testBox()->setFocus(Qt::OtherFocusReason);
        else
            m_footer->primaryButton()->setFocus(Qt::OtherFocusReason);
        if (WelcomeHeading *title = heading())
            title->announce();
    }
}

void WelcomeView::applyPreset(const hub::ModulePreset &preset)
{
    if (!m_inputs.moduleAvailability)
        return;
    m_inputs.moduleAvailability->apply(preset);
    if (m_inputs.onModulesChanged)
        m_inputs.onModulesChanged();
}

void WelcomeView::back()
{
    const WelcomeFooterPlan plan{road(), currentStep()};
    if (const auto previous = plan.previousStep())
        setStep(*previous);
}

void WelcomeView::skip()
{
    const WelcomeFooterPlan plan{road(), currentStep()};
    if (WelcomeFlow::isProbe(plan.step)) {
        if (const auto next = plan.nextStep())
            setStep(*next);
        return;
    }
    if (m_inputs.onGetStarted)
        m_inputs.onGetStarted();
}

void WelcomeView::primary()
{
    const WelcomeFooterPlan plan{road(), currentStep()};
    if (const auto next = plan.nextStep()) {
        setStep(*next);
        return;
    }
    if (m_inputs.onGetStarted)
        m_inputs.onGetStarted();
}

void WelcomeView::escape()
{
    // Escape while a dictation records is the dictation's: it cancels the
    // dictation and leaves the welcome where it is. Escape while a shortcut
    // recorder listens is the recorder's.
    if (m_inputs.dictationTakesEscape && m_inputs.dictationTakesEscape())
        return;
    if (m_inputs.recorderServices.recording && m_inputs.recorderServices.recording->isRecording())
        return;
    if (m_inputs.onDismiss)
        m_inputs.onDismiss();
}

void WelcomeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    design::DSGlassBackground::paint(painter, QRectF(rect()), 0, design::DesignScope::environment(this));
}

void WelcomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (WelcomeHeading *title = heading())
        title->announce();
}

} // namespace ferrick::welcome
