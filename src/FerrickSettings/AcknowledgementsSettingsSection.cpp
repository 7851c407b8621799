/*
 * Shows the typeface licences as an introductory row followed by one block per notice. The
 * constructor sets up the keyed rows and runs the first rebuild; after that, pressing a block's
 * button flips its name in m_opened and rebuilds. makeRow creates the widgets bare, and rebuild
 * fills in the captions, button texts and bodies from the plan.
 */
#include "FerrickSettings/AcknowledgementsSettingsSection.h"

#include "FerrickSettings/SettingsLabel.h"

#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSettingsSection.h"

#include <QVBoxLayout>

namespace ferrick::settings {

namespace {

// Serves as both key and title. makeRow tests for it first, so no typeface may bear this name.
const QString introKey = QStringLiteral("Typefaces");
/// A typeface's row: the settings row, then the licence text while open.
class LicenseBlock final : public QWidget
{
public:
    // The layout makes the row and the body children of this block; the pointers are kept so that
    // rebuild can update them in place.
    LicenseBlock(design::DSSettingsRow *row, design::DSBorderedButton *button, SettingsLabel *body)
        : row(row)
        , button(button)
        , body(body)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(row);
        column->addWidget(body);
    }
    design::DSSettingsRow *row;
    design::DSBorderedButton *button;
    SettingsLabel *body;
};

} // namespace

AcknowledgementsSettingsSection::AcknowledgementsSettingsSection(std::vector<design::DSLicenseNotice> notices,
                                                                 QWidget *parent)
    : QWidget(parent)
    , m_notices(std::move(notices))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new design::DSSettingsSection(title, this);
    auto *group = new design::DSSettingsGroup;
    section->addWidget(group);
    layout->addWidget(section);
    // Created after m_notices is set and before rebuild, since the factory reads the notices and
    // rebuild uses the rows.
    m_rows = std::make_unique<design::DSKeyedRows>(group, [this](const QString &key) { return makeRow(key); });
    rebuild();
}

AcknowledgementsSettingsSection::~AcknowledgementsSettingsSection() = default;

void AcknowledgementsSettingsSection::toggle(const QString &name)
{
    AcknowledgementsPlan::toggle(m_opened, name);
    rebuild();
}

QWidget *AcknowledgementsSettingsSection::makeRow(const QString &key)
{
    if (key == introKey) {
        design::DSSettingsRow::Options intro;
        intro.caption = AcknowledgementsPlan::intro(m_notices);
        return new design::DSSettingsRow(introKey, intro, nullptr);
    }
    auto *button = new design::DSBorderedButton(QString());
    // The key is captured by value, because the reference passed to makeRow need not live until
    // the click.
    connect(button, &QAbstractButton::clicked, this, [this, key] { toggle(key); });
    auto *body = new SettingsLabel(QString(), design::DSFont::content(11, design::DSWeight::regular),
                                   design::DSInkRole::Text, true);
    body->setContentsMargins(0, 0, 0, 8);
    // Hidden until rebuild finds a body for this row, so a closed licence takes no space.
    body->hide();
    return new LicenseBlock(new design::DSSettingsRow(key, {}, button), button, body);
}

void AcknowledgementsSettingsSection::rebuild()
{
    const std::vector<AcknowledgementsPlan::Row> rows = AcknowledgementsPlan::rows(m_notices, m_opened);
    QStringList keys{introKey};
    for (const AcknowledgementsPlan::Row &row : rows)
        keys << row.id;
    // Has to come before the loop, which looks up each block by its key.
    m_rows->setKeys(keys);
    for (const AcknowledgementsPlan::Row &row : rows) {
        // The cast holds because makeRow returns a LicenseBlock for every key but the introductory
        // one, which the plan's rows do not include.
        auto *block = static_cast<LicenseBlock *>(m_rows->row(row.id));
        block->row->setCaption(row.caption);
        block->button->setText(row.buttonTitle);
        block->button->setAccessibleName(row.buttonLabel);
        // Closing a licence empties the label as well as hiding it; opening it again sets the text
        // anew from the plan.
        block->body->setText(row.body.value_or(QString()));
        block->body->setVisible(row.body.has_value());
    }
}

} // namespace ferrick::settings
