/*
 * Lays out one settings group of optional experimental switches in a fixed order. The constructor
 * runs the builders it was given, adds the widgets they return, and skips a builder that is empty
 * or returns null. The swipe switch is the one row made here: it starts from the setting's stored
 * state and writes a change straight back to it.
 */
#include "FerrickSettings/ExperimentalSettingsSection.h"

#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickHub/NotchSwipeGesture.h"

#include <QVBoxLayout>

namespace ferrick::settings {

bool ExperimentalSettingsSection::Inputs::hasRows() const
{
    return chassisTapRows || swipeGestureSettings || textCheckRows || shelfRows || mediaReaderRows;
}

ExperimentalSettingsSection::ExperimentalSettingsSection(Inputs inputs, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *group = new design::DSSettingsGroup;
    column->addWidget(group);

    if (inputs.chassisTapRows)
        if (QWidget *block = inputs.chassisTapRows())
            group->addRow(block);
    if (hub::NotchSwipeGestureSettings *swipe = inputs.swipeGestureSettings) {
        m_swipeRow = new design::DSSettingsToggleRow(
            swipeTitle,
            QStringLiteral("Use two fingers over the notch while Ondrel is closed. To close it, press Esc or click "
                           "outside."),
            swipe->isEnabled(), false);
        m_swipeRow->setObjectName(QStringLiteral("swipeGesture"));
        // The lambda holds the raw settings pointer, so that object must outlive this section.
        connect(m_swipeRow, &design::DSSettingsToggleRow::toggled, this, [swipe](bool on) { swipe->setEnabled(on); });
        group->addRow(m_swipeRow);
    }
    for (const RowsBuilder &rows : {inputs.textCheckRows, inputs.shelfRows, inputs.mediaReaderRows}) {
        if (!rows)
            continue;
        if (QWidget *block = rows())
            group->addRow(block);
    }
}

ExperimentalSettingsSection::~ExperimentalSettingsSection() = default;

} // namespace ferrick::settings
