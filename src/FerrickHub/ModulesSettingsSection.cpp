#include "FerrickHub/ModulesSettingsSection.h"

#include "FerrickHub/HubTab.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/ModulePreset.h"
#include "FerrickHub/ModuleShutdownConfirmation.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSSettingsChoice.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DesignScope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ferrick::hub {

namespace {

/// An 11-point wrapping line in the secondary ink, following the design environment.
class SecondaryNote final : public QLabel
{
public:
    explicit SecondaryNote(const QString &text, QWidget *parent = nullptr)
        : QLabel(text, parent)
    {
        setWordWrap(true);
        applyDesign();
    }

protected:
    bool event(QEvent *event) override
    {
        if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange)
            applyDesign();
        return QLabel::event(event);
    }

private:
    void applyDesign()
    {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        setFont(design::DSKit::font(design::DSFont::text(11, design::DSWeight::regular), env).font);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, design::DSInk::color(design::DSInkRole::Secondary, env));
        setPalette(p);
    }
};

/// The confirmation under a switch: as wide as the row offers, as high as its
/// wrapped lines need (the row gives a control no more than its ideal width).
class ConfirmationBlock final : public QWidget
{
public:
    QSize sizeHint() const override { return {QWIDGETSIZE_MAX, QWidget::sizeHint().height()}; }
};

QString moduleTitle(HubModule module)
{
    for (HubTab tab : core::allCases<HubTab>()) {
        if (HubTabs::module(tab) == module)
            return HubTabs::title(tab);
    }
    return core::rawValue(module);
}

QString confirmationTitle(const ModuleShutdownConfirmation::Target &target)
{
    if (const auto *module = std::get_if<HubModule>(&target))
        return QStringLiteral("Turn off ") + moduleTitle(*module) + QStringLiteral("?");
    return QStringLiteral("Switch to ") + std::get<ModulePreset>(target).title + QStringLiteral("?");
}

} // namespace

ModulesSettingsSection::ModulesSettingsSection(ModuleAvailabilityStore &store, ModuleShutdownConfirmation &shutdown,
                                               HubPanelFeatures features, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_shutdown(shutdown)
    , m_features(std::move(features))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_storeSubscription = m_store.observe([this] { rebuild(); });
    m_shutdownSubscription = m_shutdown.observe([this] { rebuild(); });
    rebuild();
}

ModulesSettingsSection::~ModulesSettingsSection() = default;

QString ModulesSettingsSection::currentPresetTitle() const
{
    HubModuleSet enabled;
    const HubModuleSet off = m_store.off();
    for (HubModule module : allHubModules()) {
        if (off.count(module) == 0)
            enabled.insert(module);
    }
    const auto preset = ModulePreset::matching(enabled, ModulePreset::offered(m_features.modules));
    return preset ? preset->title : customTitle;
}

QWidget *ModulesSettingsSection::confirmationBlock()
{
    auto *block = new ConfirmationBlock;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const QString &line : m_shutdown.pending()->consequences)
        layout->addWidget(new SecondaryNote(line));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto *turnOff = new design::DSButton(QStringLiteral("Turn Off"), design::DSButton::Variant::Primary,
                                         design::DSButton::Size::Regular);
    auto *cancel = new design::DSButton(QStringLiteral("Cancel"), design::DSButton::Variant::Secondary,
                                        design::DSButton::Size::Regular);
    connect(turnOff, &QAbstractButton::clicked, this, [this] { m_shutdown.confirm(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_shutdown.setPending(std::nullopt); });
    buttons->addWidget(turnOff);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return block;
}

void ModulesSettingsSection::rebuild()
{
    if (m_body) {
        // The old rows may hold the sender of the change being shown.
        m_body->hide();
        m_body->deleteLater();
    }
    m_presetChoice = nullptr;
    m_confirmationRow = nullptr;
    m_moduleRows.clear();
    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    auto *group = new design::DSSettingsGroup;
    const auto &pending = m_shutdown.pending();
    const auto addConfirmation = [&] {
        design::DSSettingsRow::Options options;
        options.stacked = true;
        m_confirmationRow = new design::DSSettingsRow(confirmationTitle(pending->target), options, confirmationBlock());
        group->addRow(m_confirmationRow);
    };

    const std::vector<ModulePreset> presets = ModulePreset::offered(m_features.modules);
    if (!presets.empty()) {
        const QString current = currentPresetTitle();
        std::vector<std::pair<QVariant, QString>> options;
        for (const ModulePreset &preset : presets)
            options.emplace_back(preset.title, preset.title);
        if (current == customTitle)
            options.emplace_back(customTitle, customTitle);
        m_presetChoice = new design::DSSettingsChoice(QStringLiteral("Start from"), current, options, current);
        connect(m_presetChoice, &design::DSSettingsChoice::selectionChosen, this, [this, presets](const QVariant &v) {
            for (const ModulePreset &preset : presets) {
                if (preset.title == v.toString()) {
                    m_shutdown.choosePreset(preset);
                    return;
                }
            }
        });
        group->addRow(new design::DSSettingsRow(QStringLiteral("Start from"), {}, m_presetChoice));
        if (pending && std::holds_alternative<ModulePreset>(pending->target))
            addConfirmation();
    }

    const HubModuleSet off = m_store.off();
    for (HubTab tab : core::allCases<HubTab>()) {
        const auto module = HubTabs::module(tab);
        if (!module || !m_features.has(*module))
            continue;
        const bool isOn = off.count(*module) == 0;
        const bool last = isOn && !m_store.canSwitchOff(*module);
        std::optional<QString> caption;
        if (*module == HubModule::Focus)
            caption = last ? QStringLiteral("Calendar and focus timer. At least one module stays on.")
                           : QStringLiteral("Calendar and focus timer");
        else if (last)
            caption = QStringLiteral("At least one module stays on.");
        auto *row = new design::DSSettingsToggleRow(HubTabs::title(tab), caption, isOn, last);
        const HubModule m = *module;
        connect(row, &design::DSSettingsToggleRow::toggled, this, [this, m](bool on) { m_shutdown.setEnabled(m, on); });
        group->addRow(row);
        m_moduleRows.push_back(row);
        if (pending && pending->target == ModuleShutdownConfirmation::Target{m})
            addConfirmation();
    }
    body->addWidget(group);
    body->addWidget(new SecondaryNote(note));
    m_layout->addWidget(m_body);
    m_body->show();
}

} // namespace ferrick::hub
