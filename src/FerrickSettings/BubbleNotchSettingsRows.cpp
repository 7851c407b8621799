/*
 * Builds a column of settings rows whose set depends on the current form and strip mode. rebuild()
 * reads both settings, works out the list of titles and hands it to the keyed rows, which call
 * makeRow() for a title they lack; it then writes the current values into the controls. A control
 * does the reverse: it writes to its settings object and queues one rebuild, so rows come and go
 * after the control's signal has returned. The titles serve as keys, so rebuild() and makeRow()
 * must spell them alike.
 */
#include "FerrickSettings/BubbleNotchSettingsRows.h"

#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickHub/BubbleFormSettings.h"
#include "FerrickHub/BubbleStripSettings.h"

#include <QVBoxLayout>

#include <algorithm>

namespace ferrick::settings {

namespace {

// The order here is the order of the switches. rebuild() uses the array to list the rows and
// makeRow() to find the module behind a title, so a module left out gets no switch.
constexpr hub::StripModule stripModules[] = {hub::StripModule::Dictation, hub::StripModule::Focus,
                                             hub::StripModule::Media, hub::StripModule::Clipboard,
                                             hub::StripModule::System};

} // namespace

QString BubbleNotchSettingsRows::moduleName(hub::StripModule module)
{
    switch (module) {
    case hub::StripModule::Dictation:
        return QStringLiteral("Dictation");
    case hub::StripModule::Focus:
        return QStringLiteral("Focus");
    case hub::StripModule::Media:
        return QStringLiteral("Media");
    case hub::StripModule::Clipboard:
        return QStringLiteral("Clipboard");
    case hub::StripModule::System:
        return QStringLiteral("System");
    }
    // Reached for a value outside the cases above; its switch title would be just "Strip: ".
    return {};
}

BubbleNotchSettingsRows::BubbleNotchSettingsRows(BubbleNotchControls controls, QWidget *parent)
    : QWidget(parent)
    , m_controls(controls)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *group = new design::DSSettingsGroup(this);
    layout->addWidget(group);
    // The rows must exist before rebuild() runs, since it calls setKeys() on them whether or not
    // the settings are present.
    m_rows = std::make_unique<design::DSKeyedRows>(group, [this](const QString &title) { return makeRow(title); });
    rebuild();
}

BubbleNotchSettingsRows::~BubbleNotchSettingsRows() = default;

QStringList BubbleNotchSettingsRows::rowTitles() const
{
    return m_rows->keys();
}

QWidget *BubbleNotchSettingsRows::row(const QString &title) const
{
    return m_rows->row(title);
}

void BubbleNotchSettingsRows::scheduleRebuild()
{
    // One update for the writes of one turn of the event loop.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // With this widget as the context, Qt drops the queued call if the widget is destroyed first.
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

QWidget *BubbleNotchSettingsRows::makeRow(const QString &title)
{
    // Both pointers are dereferenced before the title is looked at. That holds because rebuild()
    // passes an empty key list when either one is null.
    hub::BubbleFormSettings &form = *m_controls.form;
    hub::BubbleStripSettings &strip = *m_controls.strip;
    if (title == shapeTitle) {
        // The options carry the enum values as integers, and the handler casts the written value
        // back to the enum, so both sides must use the same numbers.
        m_shape = new design::DSSegmented(shapeTitle,
                                          {{int(hub::BubbleForm::EdgeNotch), QStringLiteral("Side notch")},
                                           {int(hub::BubbleForm::Button), QStringLiteral("Round button")}},
                                          int(form.form()));
        connect(m_shape, &design::DSSegmented::selectionWritten, this, [this, &form](const QVariant &value) {
            form.setForm(hub::BubbleForm(value.toInt()));
            // A new form adds or removes the strip rows, which is why the rebuild is queued and
            // not run inside the control's own signal.
            scheduleRebuild();
        });
        design::DSSettingsRow::Options options;
        options.caption = QStringLiteral("Pull the notch off the edge to make it a round button; push the button "
                                         "into the edge to make it the notch again.");
        return new design::DSSettingsRow(shapeTitle, options, m_shape);
    }
    if (title == stripTitle) {
        m_strip = new design::DSSegmented(stripTitle,
                                          {{int(hub::StripMode::ActiveNow), QStringLiteral("Active now")},
                                           {int(hub::StripMode::AlwaysThese), QStringLiteral("Always these")}},
                                          int(strip.mode()));
        connect(m_strip, &design::DSSegmented::selectionWritten, this, [this, &strip](const QVariant &value) {
            strip.setMode(hub::StripMode(value.toInt()));
            scheduleRebuild();
        });
        // No caption is given here, because it depends on the mode; rebuild() sets it.
        return new design::DSSettingsRow(stripTitle, {}, m_strip);
    }
    for (const hub::StripModule module : stripModules) {
        // The title is matched by composing it again from each module's name, exactly as rebuild()
        // does; "Strip: Media" yields the Media switch.
        if (title != QStringLiteral("Strip: ") + moduleName(module))
            continue;
        // Created switched off; rebuild() sets the real state once the keys are in place.
        auto *toggle = new design::DSSettingsToggleRow(title, std::nullopt, false, false);
        connect(toggle, &design::DSSettingsToggleRow::toggled, this, [this, &strip, module](bool on) {
            // Writing the membership it already has changes nothing.
            const bool isPinned =
                std::find(strip.pinned().begin(), strip.pinned().end(), module) != strip.pinned().end();
            // The strip offers a toggle and not a plain set, so an unneeded call would flip the
            // membership. If Media is pinned and the switch reports on, nothing is called; if it
            // reports off, the toggle unpins it.
            if (on != isPinned)
                strip.toggle(module);
            scheduleRebuild();
        });
        return toggle;
    }
    // An empty widget for an unknown title; the titles rebuild() composes are all matched above.
    return new QWidget;
}

void BubbleNotchSettingsRows::rebuild()
{
    // Cleared before the rows are touched, so a write that arrives during this update can queue
    // another one.
    m_rebuildPending = false;
    if (!m_controls.form || !m_controls.strip) {
        m_rows->setKeys({});
        return;
    }
    hub::BubbleFormSettings &form = *m_controls.form;
    hub::BubbleStripSettings &strip = *m_controls.strip;
    const bool notch = form.form() != hub::BubbleForm::Button;
    // The module switches need both conditions: a strip mode of "Always these" has no effect on
    // the rows while the form is the round button.
    const bool pinnedOnes = notch && strip.mode() == hub::StripMode::AlwaysThese;
    // The round button gives one row. The notch gives two in "Active now" mode and seven in
    // "Always these" mode: shape, strip and five modules.
    QStringList titles{shapeTitle};
    if (notch)
        titles << stripTitle;
    if (pinnedOnes) {
        for (const hub::StripModule module : stripModules)
            titles << QStringLiteral("Strip: ") + moduleName(module);
    }
    m_rows->setKeys(titles);
    // The strip row is no longer among the keys, so its control must not be used below or handed
    // out by stripControl().
    if (!notch)
        m_strip = nullptr;

    // Rows whose key stayed were not made again, so the values are written into old and new
    // controls alike.
    m_shape->setSelection(int(form.form()));
    if (m_strip) {
        m_strip->setSelection(int(strip.mode()));
        m_rows->row<design::DSSettingsRow>(stripTitle)
            ->setCaption(strip.mode() == hub::StripMode::ActiveNow
                             ? QStringLiteral("Shows what is going: a recording, a Focus session, a track; a click "
                                              "opens its tab. When nothing is going: Voice, Focus, Clips.")
                             : QStringLiteral("Shows the modules you pick below, always."));
    }
    if (pinnedOnes) {
        for (const hub::StripModule module : stripModules) {
            // The pinned list is searched afresh, so a switch follows the stored membership and
            // not its own last position.
            const bool pinned = std::find(strip.pinned().begin(), strip.pinned().end(), module) != strip.pinned().end();
            m_rows->row<design::DSSettingsToggleRow>(QStringLiteral("Strip: ") + moduleName(module))->setOn(pinned);
        }
    }
}

} // namespace ferrick::settings
