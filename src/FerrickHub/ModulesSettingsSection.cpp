/*
 * Shows the modules page and keeps its rows in step with the store and the pending question.
 * rebuild() turns the offered presets, the existing modules and the question into an ordered list
 * of row keys, lets the keyed rows create what is new through makeRow(), and then writes the
 * current state onto the rows. User input travels the other way: switches, presets and answers go
 * to the confirmation object, and its signal or the store's leads back to rebuild(). The order of
 * the keys matters, because answer() finds the row that raised a question by its place.
 */
#include "FerrickHub/ModulesSettingsSection.h"

#include "FerrickHub/HubTab.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/ModulePreset.h"
#include "FerrickHub/ModuleShutdownConfirmation.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSSettingsChoice.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DesignScope.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ferrick::hub {

namespace {

/// An 11-point wrapping line in the secondary ink, following the design environment.
class SecondaryNote final : public design::DSLabel
{
public:
    explicit SecondaryNote(const QString &text, QWidget *parent = nullptr)
        : design::DSLabel(text, parent)
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        applyDesign();
    }

protected:
    bool event(QEvent *event) override
    {
        // The design environment is looked up from the widget's own place, so a new parent can
        // change the look just as a change of environment can.
        if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange)
            applyDesign();
        return design::DSLabel::event(event);
    }

private:
    void applyDesign()
    {
        const design::DesignEnvironment env = design::DesignScope::environment(this);
        design::applyLabelLook(this, design::DSFont::text(11, design::DSWeight::regular), design::ThemeToken::Text,
                               env);
        // Comes after the label look, which is asked for the plain text colour, so that the
        // secondary ink is the one that stays.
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

// Takes the title of the first tab that belongs to the module. A tab without a module compares
// unequal and is passed over; a module with no tab falls back to its raw value.
QString moduleTitle(HubModule module)
{
    for (HubTab tab : core::allCases<HubTab>()) {
        if (HubTabs::module(tab) == module)
            return HubTabs::title(tab);
    }
    return core::rawValue(module);
}

// This title is also part of the question's row key in rebuild(), so a question about another
// target gets a row of its own.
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
{
    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    auto *group = new design::DSSettingsGroup;
    body->addWidget(group);
    body->addWidget(new SecondaryNote(note));
    // Must exist before the first rebuild(), which hands its keys to this object.
    m_rows = std::make_unique<design::DSKeyedRows>(group, [this](const QString &key) { return makeRow(key); });
    m_storeSubscription = m_store.observe([this] { rebuild(); });
    m_shutdownSubscription = m_shutdown.observe([this] { rebuild(); });
    // The subscriptions report later changes only, so the first set of rows is built by hand.
    rebuild();
}

// Defined here because the header only forward-declares DSKeyedRows, and the unique_ptr needs the
// complete type to delete it.
ModulesSettingsSection::~ModulesSettingsSection() = default;

QString ModulesSettingsSection::currentPresetTitle() const
{
    HubModuleSet enabled;
    const HubModuleSet off = m_store.off();
    // The store holds the modules that are off, while presets list those that are on, so the set
    // is turned round before matching.
    for (HubModule module : allHubModules()) {
        if (off.count(module) == 0)
            enabled.insert(module);
    }
    const auto preset = ModulePreset::matching(enabled, ModulePreset::offered(m_features.modules));
    return preset ? preset->title : customTitle;
}

// Needs an open question, as it reads pending() without a check. makeRow() calls it just for a
// question key, which rebuild() adds while a question is pending.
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
    connect(turnOff, &QAbstractButton::clicked, this, [this] { answer(true); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { answer(false); });
    buttons->addWidget(turnOff);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return block;
}

namespace {

// The control character that ends each prefix also separates the parts of longer keys, which keeps
// them apart from the words of titles and lines.
const QString presetPrefix = QStringLiteral("preset\x1f");
const QString questionPrefix = QStringLiteral("question\x1f");
const QString modulePrefix = QStringLiteral("module\x1f");

} // namespace

// Works in three steps: note which row raised the question and how the focus got there, give the
// answer, then look for the raising row again. The first step cannot wait, because the answer can
// remove the question's row together with the focused button.
void ModulesSettingsSection::answer(bool confirm)
{
    // The key of the row that raised the question: the one above it.
    const QStringList keys = m_rows->keys();
    QString raiser;
    bool keyboard = false;
    QWidget *focus = QApplication::focusWidget();
    // Starts at 1 because a question follows its raiser, so keys[i - 1] exists. The raiser is
    // noted only if the focus is inside the question's row; with the focus elsewhere it stays
    // empty and the focus is left alone.
    for (int i = 1; i < keys.size(); ++i) {
        QWidget *row = m_rows->row(keys[i]);
        if (keys[i].startsWith(questionPrefix) && focus && row && row->isAncestorOf(focus)) {
            raiser = keys[i - 1];
            keyboard = focus->property("dsKeyboardFocus").toBool();
        }
    }
    if (confirm)
        m_shutdown.confirm();
    else
        m_shutdown.setPending(std::nullopt);
    if (raiser.isEmpty())
        return;
    // The preset row's key names its options, which the answer may change.
    for (const QString &key : m_rows->keys()) {
        // The keys are read anew here, since the answer may have changed them. If confirm() put a
        // changed question in place of the old one, the focus still goes to the switch or choice
        // above it.
        if (key == raiser || (raiser.startsWith(presetPrefix) && key.startsWith(presetPrefix))) {
            if (QWidget *target = design::DSKeyedRows::firstFocusable(m_rows->row(key)))
                target->setFocus(keyboard ? Qt::OtherFocusReason : Qt::MouseFocusReason);
        }
    }
}

// Picks the kind of row by the key's prefix; a key with neither the preset nor the question prefix
// is taken for a module. What can change while a row is kept is set by rebuild() afterwards.
QWidget *ModulesSettingsSection::makeRow(const QString &key)
{
    if (key.startsWith(presetPrefix)) {
        const std::vector<ModulePreset> presets = ModulePreset::offered(m_features.modules);
        const QString current = currentPresetTitle();
        std::vector<std::pair<QVariant, QString>> options;
        for (const ModulePreset &preset : presets)
            options.emplace_back(preset.title, preset.title);
        // Offered just while the stored modules match no preset. Choosing it finds no match in the
        // handler below, so nothing is written.
        if (current == customTitle)
            options.emplace_back(customTitle, customTitle);
        auto *choice = new design::DSSettingsChoice(QStringLiteral("Start from"), current, options, current);
        // The presets are captured by value because the local list ends with this call, while the
        // handler lives as long as the row.
        connect(choice, &design::DSSettingsChoice::selectionChosen, this, [this, presets](const QVariant &v) {
            for (const ModulePreset &preset : presets) {
                if (preset.title == v.toString()) {
                    m_shutdown.choosePreset(preset);
                    break;
                }
            }
            rebuild(); // "Custom", or a choice that changed nothing, shows what is stored again
        });
        return new design::DSSettingsRow(QStringLiteral("Start from"), {}, choice);
    }
    if (key.startsWith(questionPrefix)) {
        design::DSSettingsRow::Options options;
        options.stacked = true;
        return new design::DSSettingsRow(confirmationTitle(m_shutdown.pending()->target), options, confirmationBlock());
    }
    // Relies on rebuild() having built the key from core::rawValue(), which fromRaw() turns back
    // into the module.
    const HubModule module = *core::fromRaw<HubModule>(key.mid(modulePrefix.size()));
    // The starting values do not matter for long: rebuild() sets the state, the caption and the
    // disabled flag right after the keys.
    auto *row = new design::DSSettingsToggleRow(moduleTitle(module), std::nullopt, true, false);
    connect(row, &design::DSSettingsToggleRow::toggled, this, [this, module](bool on) {
        m_shutdown.setEnabled(module, on);
        rebuild(); // a switch held by a question shows the stored state again
    });
    return row;
}

// Runs in two passes: first the list of keys, which decides what rows exist and in what order,
// then the state of each row. The second pass also renews the stored row pointers, since setKeys()
// may have replaced the rows they pointed to.
void ModulesSettingsSection::rebuild()
{
    const auto &pending = m_shutdown.pending();
    QString questionKey;
    if (pending) {
        questionKey = questionPrefix + confirmationTitle(pending->target);
        // The lines are part of the key because the row's text is fixed when it is made. A
        // question that grows from one line to two thus gets a new key and a fresh row.
        for (const QString &line : pending->consequences)
            questionKey += QLatin1Char('\x1f') + line;
    }

    QStringList keys;
    const std::vector<ModulePreset> presets = ModulePreset::offered(m_features.modules);
    const QString current = currentPresetTitle();
    if (!presets.empty()) {
        // Named by its options: the row is made again only when "Custom" comes or goes.
        QString presetKey = presetPrefix;
        for (const ModulePreset &preset : presets)
            presetKey += preset.title + QLatin1Char('\x1f');
        if (current == customTitle)
            presetKey += customTitle;
        keys << presetKey;
        // The question goes directly after the row that raised it; answer() depends on this.
        if (pending && std::holds_alternative<ModulePreset>(pending->target))
            keys << questionKey;
    }
    std::vector<std::pair<HubTab, HubModule>> modules;
    for (HubTab tab : core::allCases<HubTab>()) {
        const auto module = HubTabs::module(tab);
        // Skips tabs that belong to no module and modules this build of the panel does not have.
        if (!module || !m_features.has(*module))
            continue;
        modules.emplace_back(tab, *module);
        keys << modulePrefix + core::rawValue(*module);
        if (pending && pending->target == ModuleShutdownConfirmation::Target{*module})
            keys << questionKey;
    }
    m_rows->setKeys(keys);

    // What each kept row shows, set on the row itself.
    m_presetChoice = nullptr;
    m_confirmationRow = nullptr;
    m_moduleRows.clear();
    if (!presets.empty()) {
        // With presets on offer their key was added before the others, so the first key is the
        // preset row.
        auto *row = m_rows->row<design::DSSettingsRow>(keys.first());
        m_presetChoice = qobject_cast<design::DSSettingsChoice *>(row->control());
        m_presetChoice->setSelection(current, current);
    }
    if (pending)
        m_confirmationRow = m_rows->row<design::DSSettingsRow>(questionKey);
    const HubModuleSet off = m_store.off();
    for (const auto &[tab, module] : modules) {
        auto *row = m_rows->row<design::DSSettingsToggleRow>(modulePrefix + core::rawValue(module));
        const bool isOn = off.count(module) == 0;
        // A module that is on but may not be switched off is shown as on and disabled, with the
        // reason in its caption. A module that is off stays usable, so it can be switched on
        // again.
        const bool last = isOn && !m_store.canSwitchOff(module);
        std::optional<QString> caption;
        // Focus has a caption in both cases, so the reason is appended to it instead of replacing
        // it.
        if (module == HubModule::Focus)
            caption = last ? QStringLiteral("Calendar and focus timer. At least one module stays on.")
                           : QStringLiteral("Calendar and focus timer");
        else if (last)
            caption = QStringLiteral("At least one module stays on.");
        row->setOn(isOn);
        row->setCaption(caption);
        row->setDisabled(last);
        m_moduleRows.push_back(row);
    }
}

} // namespace ferrick::hub
