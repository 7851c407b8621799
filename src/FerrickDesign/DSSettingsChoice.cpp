/*
 * Holds two controls for one choice, a menu chip and a combo box, and shows one of them according
 * to the environment's menuHouse flag. A choice in either is stored, copied to the other and then
 * reported through a single signal, so both agree when the host changes.
 */
#include "FerrickDesign/DSSettingsChoice.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DesignScope.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace ferrick::design {

DSSettingsChoice::DSSettingsChoice(const QString &title, const QString &valueText,
                                   std::vector<std::pair<QVariant, QString>> options, QVariant selection,
                                   std::optional<double> width, QWidget *parent)
    : QWidget(parent)
    , m_selection(selection)
    , m_chip(new DSMenuChip(title, valueText, options, selection, std::nullopt, width))
    , m_popUp(new QComboBox)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chip);
    layout->addWidget(m_popUp);
    m_popUp->setAccessibleName(title);
    m_popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const auto &[value, label] : options)
        m_popUp->addItem(label, value);
    // findData() returns -1 for a value that is not among the options, and index -1 leaves the
    // pop-up without a current item.
    m_popUp->setCurrentIndex(m_popUp->findData(selection));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(m_chip, &DSMenuChip::selectionChosen, this, [this](const QVariant &value) {
        m_selection = value;
        m_popUp->setCurrentIndex(m_popUp->findData(value));
        Q_EMIT selectionChosen(value);
    });
    // activated is emitted for the user's choices only, so the setCurrentIndex() calls in this
    // class do not come back as new ones.
    connect(m_popUp, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_popUp->itemData(index);
        m_selection = value;
        m_chip->setSelection(value);
        Q_EMIT selectionChosen(value);
    });
    applyHost();
}

DSSettingsChoice::~DSSettingsChoice() = default;

void DSSettingsChoice::setSelection(const QVariant &value, const QString &valueText)
{
    m_selection = value;
    m_chip->setSelection(value);
    m_chip->setValueText(valueText);
    m_popUp->setCurrentIndex(m_popUp->findData(value));
}

void DSSettingsChoice::applyHost()
{
    const bool menu = DesignScope::environment(this).menuHouse;
    m_chip->setVisible(!menu);
    m_popUp->setVisible(menu);
    updateGeometry();
}

// A new parent can bring another environment without an environment change event, so it is checked
// as well.
bool DSSettingsChoice::event(QEvent *event)
{
    if (DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange)
        applyHost();
    return QWidget::event(event);
}

} // namespace ferrick::design
