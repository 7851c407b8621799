#include "FerrickSettings/AcknowledgementsSettingsSection.h"

#include "FerrickSettings/SettingsLabel.h"

#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSettingsSection.h"

#include <QVBoxLayout>

namespace ferrick::settings {

AcknowledgementsSettingsSection::AcknowledgementsSettingsSection(std::vector<design::DSLicenseNotice> notices,
                                                                 QWidget *parent)
    : QWidget(parent)
    , m_notices(std::move(notices))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

AcknowledgementsSettingsSection::~AcknowledgementsSettingsSection() = default;

void AcknowledgementsSettingsSection::toggle(const QString &name)
{
    AcknowledgementsPlan::toggle(m_opened, name);
    // Later: the button that asked is still inside its signal.
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void AcknowledgementsSettingsSection::rebuild()
{
    delete m_body;
    auto *section = new design::DSSettingsSection(title, this);
    m_body = section;
    auto *group = new design::DSSettingsGroup;
    design::DSSettingsRow::Options intro;
    intro.caption = AcknowledgementsPlan::intro(m_notices);
    group->addRow(new design::DSSettingsRow(QStringLiteral("Typefaces"), intro, nullptr));
    for (const AcknowledgementsPlan::Row &row : AcknowledgementsPlan::rows(m_notices, m_opened)) {
        auto *block = new QWidget;
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *button = new design::DSBorderedButton(row.buttonTitle);
        button->setAccessibleName(row.buttonLabel);
        connect(button, &QAbstractButton::clicked, this, [this, id = row.id] { toggle(id); });
        design::DSSettingsRow::Options options;
        options.caption = row.caption;
        column->addWidget(new design::DSSettingsRow(row.title, options, button));
        if (row.body) {
            auto *body = new SettingsLabel(*row.body, design::DSFont::content(11, design::DSWeight::regular),
                                           design::DSInkRole::Text, true);
            body->setContentsMargins(0, 0, 0, 8);
            column->addWidget(body);
        }
        group->addRow(block);
    }
    section->addWidget(group);
    m_layout->addWidget(section);
}

} // namespace ferrick::settings
