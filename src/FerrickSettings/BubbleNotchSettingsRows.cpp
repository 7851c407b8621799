#include "FerrickSettings/BubbleNotchSettingsRows.h"

#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickHub/BubbleFormSettings.h"
#include "FerrickHub/BubbleStripSettings.h"

#include <QVBoxLayout>

#include <algorithm>

namespace ferrick::settings {

namespace {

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
    return {};
}

BubbleNotchSettingsRows::BubbleNotchSettingsRows(BubbleNotchControls controls, QWidget *parent)
    : QWidget(parent)
    , m_controls(controls)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

BubbleNotchSettingsRows::~BubbleNotchSettingsRows() = default;

QStringList BubbleNotchSettingsRows::rowTitles() const
{
    QStringList titles;
    for (const auto &[title, row] : m_rows)
        titles.append(title);
    return titles;
}

QWidget *BubbleNotchSettingsRows::row(const QString &title) const
{
    for (const auto &[rowTitle, row] : m_rows) {
        if (rowTitle == title)
            return row;
    }
    return nullptr;
}

void BubbleNotchSettingsRows::scheduleRebuild()
{
    // Rows are rebuilt after the control that wrote has returned from its signal.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void BubbleNotchSettingsRows::rebuild()
{
    m_rebuildPending = false;
    m_rows.clear();
    m_shape = nullptr;
    m_strip = nullptr;
    delete m_body;
    m_body = new design::DSSettingsGroup(this);
    m_layout->addWidget(m_body);
    auto *group = static_cast<design::DSSettingsGroup *>(m_body);
    if (!m_controls.form || !m_controls.strip)
        return;
    hub::BubbleFormSettings &form = *m_controls.form;
    hub::BubbleStripSettings &strip = *m_controls.strip;

    m_shape = new design::DSSegmented(
        shapeTitle,
        {{int(hub::BubbleForm::EdgeNotch), QStringLiteral("Side notch")},
         {int(hub::BubbleForm::Button), QStringLiteral("Round button")}},
        int(form.form()));
    connect(m_shape, &design::DSSegmented::selectionWritten, this, [this, &form](const QVariant &value) {
        form.setForm(hub::BubbleForm(value.toInt()));
        scheduleRebuild();
    });
    design::DSSettingsRow::Options shapeOptions;
    shapeOptions.caption = QStringLiteral("Pull the notch off the edge to make it a round button; push the button "
                                          "into the edge to make it the notch again.");
    auto *shapeRow = new design::DSSettingsRow(shapeTitle, shapeOptions, m_shape);
    m_rows.emplace_back(shapeTitle, shapeRow);
    group->addRow(shapeRow);
    if (form.form() == hub::BubbleForm::Button)
        return;

    m_strip = new design::DSSegmented(
        stripTitle,
        {{int(hub::StripMode::ActiveNow), QStringLiteral("Active now")},
         {int(hub::StripMode::AlwaysThese), QStringLiteral("Always these")}},
        int(strip.mode()));
    connect(m_strip, &design::DSSegmented::selectionWritten, this, [this, &strip](const QVariant &value) {
        strip.setMode(hub::StripMode(value.toInt()));
        scheduleRebuild();
    });
    design::DSSettingsRow::Options stripOptions;
    stripOptions.caption = strip.mode() == hub::StripMode::ActiveNow
        ? QStringLiteral("Shows what is going: a recording, a Focus session, a track; a click opens its tab. When "
                         "nothing is going: Voice, Focus, Clips.")
        : QStringLiteral("Shows the modules you pick below, always.");
    auto *stripRow = new design::DSSettingsRow(stripTitle, stripOptions, m_strip);
    m_rows.emplace_back(stripTitle, stripRow);
    group->addRow(stripRow);
    if (strip.mode() != hub::StripMode::AlwaysThese)
        return;

    for (const hub::StripModule module : stripModules) {
        const QString title = QStringLiteral("Strip: ") + moduleName(module);
        const bool pinned = std::find(strip.pinned().begin(), strip.pinned().end(), module) != strip.pinned().end();
        auto *toggle = new design::DSSettingsToggleRow(title, std::nullopt, pinned, false);
        connect(toggle, &design::DSSettingsToggleRow::toggled, this, [this, &strip, module](bool on) {
            // Writing the membership it already has changes nothing.
            const bool isPinned =
                std::find(strip.pinned().begin(), strip.pinned().end(), module) != strip.pinned().end();
            if (on != isPinned)
                strip.toggle(module);
            scheduleRebuild();
        });
        m_rows.emplace_back(title, toggle);
        group->addRow(toggle);
    }
}

} // namespace ferrick::settings
