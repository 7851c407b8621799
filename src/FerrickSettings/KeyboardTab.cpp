/*
 * Builds the Keyboard tab once in the constructor and then changes it through two rebuild steps,
 * one for the layout list and one for the auto-switch section. Controller notifications, the tab
 * being shown and a flipped switch all end in one or both of these steps, which read the
 * controllers again and touch only what differs. Layout rows stay while the same layouts are
 * listed, so the current mark can ease from one to another. The permission grants have no observer
 * here: they are cached in fields, and these must be read again before the section is rebuilt. The
 * switch setters therefore store the setting, ask for the permission, read the grant and rebuild,
 * in that order.
 */
#include "FerrickSettings/KeyboardTab.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickSettings/HotkeyRecorderView.h"
#include "FerrickSettings/SettingsDivider.h"
#include "FerrickSettings/SettingsLabel.h"
#include "FerrickSettings/SettingsView.h"

#include "FerrickCore/HotkeyKeyNames.h"
#include "FerrickCore/RecordedHotkeySettings.h"
#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSMotion.h"
#include "FerrickDesign/DSLayout.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSwitch.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickHub/HubScrollArea.h"
#include "FerrickKeyboard/KeyboardController.h"
#include "FerrickKeyboardAutoSwitch/AutoSwitchController.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace ferrick::settings {

namespace {

using design::DesignEnvironment;

SettingsLabel *mutedCaption(const QString &text)
{
    auto *label = new SettingsLabel(text, design::DSFont::text(10, design::DSWeight::regular), design::DSInkRole::Secondary);
    label->setThemeColor(design::DSColor::textMuted);
    return label;
}

/// One layout of the cycle: an icon and the name; the current one with a check
/// in the success colour, the primary ink and an accent bar at its leading edge.
class LayoutRow final : public QWidget
{
public:
    // Shared by sizeHint() and paintEvent(); the name starts at 6 + 13 + 6 = 25 in both, so the
    // two have to change together.
    static constexpr double iconSize = 13;

    LayoutRow(const QString &id, const QString &name, bool isCurrent)
        : m_id(id)
        , m_name(name)
        , m_motion(new QVariantAnimation(this))
    {
        setAccessibleName(name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_motion->setDuration(200);
        m_motion->setEasingCurve(QEasingCurve::OutCubic);
        // Start and end are both 0, so currentValue() already yields a number for the first paint,
        // before a row has ever been marked.
        m_motion->setStartValue(0.0);
        m_motion->setEndValue(0.0);
        // paintEvent() reads the animation's value directly, so each step has to ask for a repaint
        // or the mark would not be seen to move.
        connect(m_motion, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // A new row takes its final look at once; easing is for a mark that moves between rows
        // that already exist.
        setCurrent(isCurrent, true);
    }

    /// Marks the row current or not; the mark eases in or out over 0.2 s
    /// unless `atOnce`.
    void setCurrent(bool isCurrent, bool atOnce)
    {
        m_current = isCurrent;
        // Spoken as selected; rows take no clicks.
        design::DSKit::setAccessibleSelected(this, isCurrent);
        setProperty("selected", isCurrent);
        design::DSMotion::animateTo(*m_motion, isCurrent ? 1.0 : 0.0, atOnce, this);
    }
    // The id together with the name tells rebuildLayouts() whether this row still stands for the
    // same layout.
    const QString &id() const { return m_id; }
    QVariantAnimation *motion() const { return m_motion; }

    // The fixed parts add up to 31 (6 before the icon, 13 for it, 6 between, 6 after the name),
    // the same amount paintEvent() takes off the width for the name. The height follows the taller
    // of icon and font plus 8: a font 15.2 high gives 23.2, rounded up to 24.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(nameFont().font);
        return QSize(int(6 + iconSize + 6 + metrics.horizontalAdvance(m_name) + 6),
                     int(std::ceil(std::max(iconSize, metrics.height()) + 8)));
    }
    bool isCurrent() const { return m_current; }
    const QString &name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // How far the current row's look has eased in: the bar and the filled
        // check fade in over the plain circle, the name brightens.
        const double current = m_motion->currentValue().toDouble();
        // Centres the icon: in a row 24 high it starts at 5.5. iconSize is a double, so the half
        // is kept.
        const QRectF icon(6, (height() - iconSize) / 2, iconSize, iconSize);
        // The two looks cross-fade: at a value of 0.25 the bar and filled check are drawn at 0.25
        // opacity and the plain circle at 0.75. At either end only one of them is drawn.
        if (current > 0) {
            painter.setOpacity(current);
            QPainterPath bar;
            bar.addRoundedRect(QRectF(0, 4, 2, height() - 8), 1, 1);
            painter.fillPath(bar, env.accentColor(design::DSAccentRole::Mark));
            design::DSSymbolCatalogue::paint(painter, icon, QStringLiteral("checkmark.circle.fill"),
                                             env.themeColor(design::DSColor::success));
        }
        if (current < 1) {
            painter.setOpacity(1 - current);
            design::DSSymbolCatalogue::paint(painter, icon, QStringLiteral("circle"),
                                             env.themeColor(design::DSColor::textMuted));
        }
        // Back to full opacity before the name, which must not fade with the icons; its change is
        // carried by the colour blend alone.
        painter.setOpacity(1);
        const double x = 6 + iconSize + 6;
        design::DSKit::drawContentText(painter, QRectF(x, 0, width() - x - 6, height()), nameFont(), m_name,
                                       design::DSKit::blend(env.themeColor(design::DSColor::textSecondary),
                                                            env.themeColor(design::DSColor::text), current));
    }

private:
    design::DSStyledFont nameFont() const
    {
        return design::DSKit::font(design::DSFont::body, design::DesignScope::environment(this));
    }

    QString m_id;
    QString m_name;
    bool m_current = false;
    QVariantAnimation *m_motion;
};

/// A plain link in the warning colour with a warning triangle before it.
class WarningLink final : public QAbstractButton
{
public:
    // Made without a parent; the layout it is added to gives it one, and with it an owner.
    explicit WarningLink(const QString &text)
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The triangle takes 10 and the gap 4, which is why paintEvent() starts the text at 14. With
    // text 91.3 wide the sum is 107.3, rounded up to 108 so the last letter is not cut.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font10().font);
        return QSize(int(std::ceil(10 + 4 + metrics.horizontalAdvance(text()) + 2)), int(std::ceil(metrics.height() + 4)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = design::DesignScope::environment(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Applies to the triangle and the text alike, since both are drawn after it with the same
        // painter.
        painter.setOpacity(0.9);
        const QColor ink = env.themeColor(design::DSColor::warning);
        design::DSSymbolCatalogue::paint(painter, QRectF(0, (height() - 10) / 2.0, 10, 10),
                                         QStringLiteral("exclamationmark.triangle.fill"), ink);
        design::DSKit::drawText(painter, QRectF(14, 0, width() - 14, height()), font10(), text(), ink);
    }

private:
    design::DSStyledFont font10() const
    {
        return design::DSKit::font(design::DSFont::text(10, design::DSWeight::regular),
                                   design::DesignScope::environment(this));
    }
};

} // namespace

// Lays out the whole page first, then subscribes, then fills it. The two rebuild calls come last
// because they write into the name label, the row layout and the auto-switch slot made above them.
KeyboardTab::KeyboardTab(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    auto *outer = design::DSLayout::column(this, 0);
    outer->addWidget(new design::DSPageHeader(QStringLiteral("Keyboard")));

    auto *scroll = new hub::HubScrollArea;
    auto *content = new QWidget;
    auto *stack = design::DSLayout::column(content, 12);

    // Current layout with the Switch button.
    auto *control = new QWidget;
    auto *controlRow = new QHBoxLayout(control);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(8);
    // Starts empty; rebuildLayouts() writes the name, here at the end of construction and again
    // whenever the controller reports a change.
    auto *name = new SettingsLabel(QString(), design::DSFont::mono(11, design::DSWeight::regular),
                                   design::DSInkRole::Secondary);
    name->setWordWrap(false);
    name->setObjectName(QStringLiteral("currentLayout"));
    m_currentName = name;
    controlRow->addWidget(name);
    auto *switchButton = new design::DSBorderedButton(QStringLiteral("Switch"));
    switchButton->setAccessibleName(QStringLiteral("Switch keyboard layout"));
    switchButton->setToolTip(QStringLiteral("Switch to the next layout"));
    // Only passes the request on. The name and the mark follow when the controller reports the new
    // current layout, so they never run ahead of it.
    connect(switchButton, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onCycle)
            m_inputs.onCycle();
    });
    m_switch = switchButton;
    controlRow->addWidget(switchButton);
    stack->addWidget(new design::DSSettingsRow(QStringLiteral("Current layout"), {}, control));
    stack->addWidget(new SettingsDivider);

    // The cycle's layouts.
    auto *section = new design::DSSectionLabel(QStringLiteral("Cycles through"), QStringLiteral("repeat"),
                                               [](const DesignEnvironment &env) {
                                                   return env.themeColor(design::DSColor::textMuted);
                                               });
    stack->addWidget(section);
    auto *rows = new QWidget;
    m_layoutRows = design::DSLayout::column(rows, 0);
    stack->addWidget(rows);
    stack->addWidget(new SettingsDivider);

    // The layout shortcut.
    core::RecordedHotkeySettings *hotkey = m_inputs.hotkey;
    // A function and not a stored value, because the key code and modifiers are copied into the
    // setup when it is made; each call picks up the binding of that moment. The hotkey settings
    // are held by plain pointer and must outlive the recorder.
    const auto recorderSetup = [this, hotkey] {
        return makeRecorderSetup(
            QStringLiteral("keyboard.cycleLayout"), QStringLiteral("Layout shortcut"),
            QStringLiteral("Switch keyboard layout"), QStringLiteral("Switches to the next keyboard layout."),
            hotkey->keyCode(), hotkey->modifiers(),
            [hotkey](quint16 keyCode, core::ModifierFlags modifiers) { hotkey->setBinding(keyCode, modifiers); },
            m_inputs.takenBy, m_inputs.arrivalCheck);
    };
    m_recorder = new HotkeyRecorderView(recorderSetup(), m_inputs.recorderServices, HotkeyRecorderView::Style::Stacked);
    stack->addWidget(m_recorder);
    // The recorder shows the chord in force: a stored pick (or any other
    // change of the binding) draws it again with the new one.
    const auto redrawRecorder = [this, recorderSetup](const auto &) { m_recorder->model().setSetup(recorderSetup()); };
    // The key code and the modifiers are observed separately, since a new chord may change just
    // one of them: going from Ctrl+Space to Alt+Space leaves the key code as it was.
    m_subscriptions.push_back(hotkey->observeKeyCode(redrawRecorder));
    m_subscriptions.push_back(hotkey->observeModifiers(redrawRecorder));

    // Without a controller the slot stays null, and that null is what makes rebuildAutoSwitch()
    // return before it uses the controller.
    if (m_inputs.autoSwitch) {
        auto *slot = new QWidget;
        m_autoSwitchSlot = design::DSLayout::column(slot, 0);
        stack->addWidget(slot);
    }
    // Takes up the spare height, so the parts above stay packed at the top when the page is taller
    // than its content.
    stack->addStretch(1);
    scroll->setPage(content);
    outer->addWidget(scroll, 1);

    // These observers capture the tab, so their subscriptions are stored in it and end with it.
    keyboard::KeyboardController *controller = m_inputs.controller;
    m_subscriptions.push_back(controller->observeLayouts([this](const auto &) { rebuildLayouts(); }));
    m_subscriptions.push_back(controller->observeCurrent([this](const auto &) { rebuildLayouts(); }));
    if (m_inputs.autoSwitch)
        m_subscriptions.push_back(m_inputs.autoSwitch->observeTypoFixEnabled([this](const bool &) { rebuildAutoSwitch(); }));
    // An empty function counts as not granted; the test before the call matters, because calling
    // an empty std::function throws.
    m_inputMonitoringGranted = m_inputs.inputMonitoringGranted && m_inputs.inputMonitoringGranted();
    m_accessibilityGranted = m_inputs.accessibilityGranted && m_inputs.accessibilityGranted();
    rebuildLayouts();
    rebuildAutoSwitch();
}

// Defined here because DSKeyedRows is only forward-declared in the header, and the unique_ptr
// needs the complete type to delete it. The subscriptions are declared last and so are destroyed
// first, ahead of the other members and of the child widgets, which the QWidget base deletes
// afterwards.
KeyboardTab::~KeyboardTab() = default;

// Runs each time the tab is shown, which is how a grant changed elsewhere in the meantime reaches
// the page.
void KeyboardTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    appeared();
}

// The refresh comes first so that the rebuild below reads its outcome. This is also where the
// auto-switch state is first read: until then the section is drawn with the switch off and without
// the typo-fix part.
void KeyboardTab::appeared()
{
    m_inputs.controller->refresh();
    m_inputMonitoringGranted = m_inputs.inputMonitoringGranted && m_inputs.inputMonitoringGranted();
    m_accessibilityGranted = m_inputs.accessibilityGranted && m_inputs.accessibilityGranted();
    m_autoSwitchOn = m_inputs.autoSwitch && m_inputs.autoSwitch->enabled();
    rebuildLayouts();
    rebuildAutoSwitch();
}

QString KeyboardTab::currentLayoutText() const
{
    return design::labelSourceText(static_cast<QLabel *>(m_currentName));
}

// itemAt() returns null for an index outside the list, so no range check is needed. The animation
// belongs to its row and goes with it when the list is rebuilt.
QVariantAnimation *KeyboardTab::layoutMotion(int index) const
{
    QLayoutItem *item = m_layoutRows->itemAt(index);
    auto *row = item ? dynamic_cast<LayoutRow *>(item->widget()) : nullptr;
    return row ? row->motion() : nullptr;
}

// Reads the rows themselves and not the controller, so it reports what is on screen: with two
// layouts A and B and B current, the result is "A", "✓ B".
QStringList KeyboardTab::listedLayouts() const
{
    QStringList names;
    for (int i = 0; i < m_layoutRows->count(); ++i)
        if (auto *row = dynamic_cast<LayoutRow *>(m_layoutRows->itemAt(i)->widget()))
            names.append((row->isCurrent() ? QStringLiteral("\u2713 ") : QString()) + row->name());
    return names;
}

// Visibility is asked relative to the section, so a control is found even while the tab itself is
// not on screen.
QAbstractButton *KeyboardTab::control(const QString &name) const
{
    if (!m_autoSwitchSection)
        return nullptr;
    // A part that left is hidden at once and deleted a turn later.
    for (QAbstractButton *button : m_autoSwitchSection->findChildren<QAbstractButton *>(name))
        if (button->isVisibleTo(m_autoSwitchSection))
            return button;
    return nullptr;
}

// Works in two ways: when the rows already match the controller's list it only moves the mark,
// otherwise it deletes them all and makes new ones. Calling it with nothing changed is therefore
// cheap and keeps the row objects.
void KeyboardTab::rebuildLayouts()
{
    const std::optional<platform::KeyboardLayout> &current = m_inputs.controller->current();
    design::setLabelText(static_cast<QLabel *>(m_currentName),
                         current ? current->localizedName : QStringLiteral("\u2014"));
    // The same layouts as listed: only the mark moves, easing to its new row.
    const std::vector<platform::KeyboardLayout> &layouts = m_inputs.controller->layouts();
    std::vector<LayoutRow *> rows;
    for (int i = 0; i < m_layoutRows->count(); ++i)
        if (auto *row = dynamic_cast<LayoutRow *>(m_layoutRows->itemAt(i)->widget()))
            rows.push_back(row);
    // Given both ends of both ranges, std::equal also compares the lengths: two rows against three
    // layouts is a mismatch, as is a new order or a changed name. Two empty lists match, and
    // nothing is done.
    const bool sameRows = std::equal(rows.begin(), rows.end(), layouts.begin(), layouts.end(),
                                     [](const LayoutRow *row, const platform::KeyboardLayout &layout) {
                                         return row->id() == layout.id && row->name() == layout.localizedName;
                                     });
    if (sameRows) {
        // With no function given, motion counts as allowed and the mark eases.
        const bool atOnce = m_inputs.reducesMotion && m_inputs.reducesMotion();
        for (LayoutRow *row : rows)
            row->setCurrent(current && current->id == row->id(), atOnce);
        return;
    }
    // takeAt() hands over the layout item without deleting anything, so the widget and the item
    // are both deleted here. The pointers collected in rows are dangling from this point on.
    while (QLayoutItem *item = m_layoutRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const platform::KeyboardLayout &layout : m_inputs.controller->layouts())
        m_layoutRows->addWidget(new LayoutRow(layout.id, layout.localizedName, current && current->id == layout.id));
}

// The request comes before the grant is read, so an answer that is already there counts at once.
// One that comes later shows when the tab next appears or this switch is flipped again; until then
// the link stays.
void KeyboardTab::setAutoSwitchOn(bool on)
{
    if (!m_inputs.autoSwitch)
        return;
    // The section is drawn from this copy, and nothing here observes the controller's own flag, so
    // the two have to be set together.
    m_autoSwitchOn = on;
    m_inputs.autoSwitch->setEnabled(on);
    if (on && m_inputs.requestInputMonitoring)
        m_inputs.requestInputMonitoring();
    m_inputMonitoringGranted = m_inputs.inputMonitoringGranted && m_inputs.inputMonitoringGranted();
    rebuildAutoSwitch();
}

// Unlike the main switch, this one has no copy in the tab; the section asks the controller for it
// each time.
void KeyboardTab::setTypoFixOn(bool on)
{
    if (!m_inputs.autoSwitch)
        return;
    m_inputs.autoSwitch->setTypoFixEnabled(on);
    // Accessibility is requested only when turning on and not yet granted; turning off never asks.
    const bool trusted = m_inputs.accessibilityGranted && m_inputs.accessibilityGranted();
    if (on && !trusted && m_inputs.requestAccessibility)
        m_inputs.requestAccessibility();
    // Read again after the request and followed by a rebuild of its own, because a rebuild set off
    // by the controller's change notice would still have used the earlier grant.
    m_accessibilityGranted = m_inputs.accessibilityGranted && m_inputs.accessibilityGranted();
    rebuildAutoSwitch();
}

void KeyboardTab::rebuildAutoSwitch()
{
    if (!m_autoSwitchSlot)
        return;
    // Made once and kept by key: a switch the person flips is the same object
    // afterwards, and a link or the typo-fix part is made or removed only
    // when it comes or goes, so the focus and a screen reader's place stay.
    if (!m_autoSwitchSection) {
        auto *section = new QWidget;
        auto *layout = design::DSLayout::column(section, 8);
        m_autoSwitchRows = std::make_unique<design::DSKeyedRows>(layout, [this](const QString &key) -> QWidget * {
            return makeAutoSwitchPart(key);
        });
        m_autoSwitchSection = section;
        m_autoSwitchSlot->addWidget(section);
    }
    const bool typoFix = m_inputs.autoSwitch->typoFixEnabled();
    // The order here is the order on the page. With auto-switch on, Input Monitoring missing, typo
    // fix on and Accessibility granted, the keys are divider, autoSwitch, inputMonitoringLink,
    // autoSwitchCaption, typoFix, typoFixCaption. With auto-switch off only divider, autoSwitch
    // and autoSwitchCaption remain.
    QStringList keys{QStringLiteral("divider"), QStringLiteral("autoSwitch")};
    if (m_autoSwitchOn && !m_inputMonitoringGranted)
        keys << QStringLiteral("inputMonitoringLink");
    keys << QStringLiteral("autoSwitchCaption");
    if (m_autoSwitchOn) {
        keys << QStringLiteral("typoFix");
        if (typoFix && !m_accessibilityGranted)
            keys << QStringLiteral("accessibilityLink");
        keys << QStringLiteral("typoFixCaption");
    }
    m_autoSwitchRows->setKeys(keys);
    // A row that was kept still shows its earlier state, so the value is written after the keys
    // are set. The typo-fix lookup below finds nothing while auto-switch is off, hence the null
    // test.
    if (auto *row = m_autoSwitchRows->row<design::DSSettingsToggleRow>(QStringLiteral("autoSwitch")))
        row->setOn(m_autoSwitchOn);
    if (auto *row = m_autoSwitchRows->row<design::DSSettingsToggleRow>(QStringLiteral("typoFix")))
        row->setOn(typoFix);
}

// Makes the widget for one key from rebuildAutoSwitch(). Keys are matched in turn and the last
// return takes whatever is left, which today is typoFixCaption; a new key needs its own branch
// above it, or it would show that caption.
QWidget *KeyboardTab::makeAutoSwitchPart(const QString &key)
{
    if (key == QLatin1String("divider"))
        return new SettingsDivider;
    if (key == QLatin1String("autoSwitch")) {
        auto *autoSwitch = new design::DSSettingsToggleRow(
            autoSwitchLabel, std::nullopt, m_autoSwitchOn, false, false,
            QStringLiteral("Auto-switch keyboard layout between English and Russian"));
        // control() finds the switch by this object name, so the name has to stay equal to the one
        // callers pass.
        if (QAbstractButton *toggle = autoSwitch->themedSwitch())
            toggle->setObjectName(QStringLiteral("autoSwitch"));
        autoSwitch->setAccessibilityHint(QStringLiteral(
            "Switches the next word's layout when you type on the wrong one. Never rewrites what you already typed."));
        // The rebuild runs while this row is still sending its signal. The row survives that
        // because its key is in every list rebuildAutoSwitch() makes.
        connect(autoSwitch, &design::DSSettingsToggleRow::toggled, this, [this](bool on) { setAutoSwitchOn(on); });
        return autoSwitch;
    }
    // Both links open the same Permissions tab and differ only in text and name. The holder's
    // stretch keeps the clickable area as wide as the link, not the page.
    if (key == QLatin1String("inputMonitoringLink") || key == QLatin1String("accessibilityLink")) {
        auto *holder = new QWidget;
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        auto *link = new WarningLink(key == QLatin1String("inputMonitoringLink") ? inputMonitoringLink
                                                                                  : accessibilityLink);
        link->setObjectName(key);
        connect(link, &QAbstractButton::clicked, this, [this] {
            if (m_inputs.openPermissions)
                m_inputs.openPermissions();
        });
        line->addWidget(link, 0, Qt::AlignLeft);
        line->addStretch(1);
        return holder;
    }
    if (key == QLatin1String("autoSwitchCaption"))
        return mutedCaption(QStringLiteral(
            "When you type in the wrong layout, the next word switches. What you already typed stays as it is."));
    if (key == QLatin1String("typoFix")) {
        auto *fix = new design::DSSettingsToggleRow(typoFixLabel, std::nullopt, m_inputs.autoSwitch->typoFixEnabled(),
                                                    false, false, QStringLiteral("Fix the word too"));
        if (QAbstractButton *toggle = fix->themedSwitch())
            toggle->setObjectName(QStringLiteral("typoFix"));
        fix->setAccessibilityHint(
            QStringLiteral("Rewrites the mistyped word, which means deleting and retyping it. Requires Accessibility."));
        // The key stays listed whichever way this switch is flipped, since it depends on
        // auto-switch alone, so this row too outlives its own signal.
        connect(fix, &design::DSSettingsToggleRow::toggled, this, [this](bool on) { setTypoFixOn(on); });
        return fix;
    }
    return mutedCaption(QStringLiteral(
        "Deletes the mistyped word and retypes it correctly (full Tavik). Off by default \u2014 only the wrong word "
        "is touched, on high confidence. Needs Accessibility to rewrite text."));
}

} // namespace ferrick::settings
