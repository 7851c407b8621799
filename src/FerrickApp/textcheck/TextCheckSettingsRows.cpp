/*
 * Builds the settings rows for text checking and ties each switch to the settings. Initial states
 * are read once, when the widget is made; after that control flows one way, from a toggled row to
 * the settings. The main switch also shows or hides the language rows, which are found again
 * through a map keyed by language.
 */
#include "FerrickApp/textcheck/TextCheckSettingsRows.h"

#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickTextCheck/TextCheckSettings.h"

#include <QVBoxLayout>

namespace ferrick::app {

// The switch has no default, so a compiler can warn when a new language lacks a name. A value
// outside the enumeration gives an empty string.
QString TextCheckSettingsRows::languageName(textcheck::TextCheckLanguage language)
{
    switch (language) {
    case textcheck::TextCheckLanguage::en:
        return QStringLiteral("English");
    case textcheck::TextCheckLanguage::es:
        return QStringLiteral("Spanish");
    case textcheck::TextCheckLanguage::de:
        return QStringLiteral("German");
    case textcheck::TextCheckLanguage::ru:
        return QStringLiteral("Russian");
    case textcheck::TextCheckLanguage::fr:
        return QStringLiteral("French");
    case textcheck::TextCheckLanguage::pt:
        return QStringLiteral("Portuguese");
    }
    return {};
}

TextCheckSettingsRows::TextCheckSettingsRows(textcheck::TextCheckSettings &settings, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *group = new design::DSSettingsGroup;
    column->addWidget(group);
    // The connections below copy this pointer, so the settings must outlive the widget.
    textcheck::TextCheckSettings *target = &settings;

    // The stored state goes in through the constructor, before the signal is connected, so
    // building the row does not write to the settings.
    m_switchRow = new design::DSSettingsToggleRow(switchTitle, switchCaption, settings.isEnabled(), false);
    m_switchRow->setObjectName(QStringLiteral("textCheckEnabled"));
    connect(m_switchRow, &design::DSSettingsToggleRow::toggled, this, [this, target](bool on) {
        target->setEnabled(on);
        showLanguages(on);
    });
    group->addRow(m_switchRow);

    m_languagesRow = new design::DSSettingsRow(QStringLiteral("Languages"), {}, nullptr);
    m_languagesRow->setObjectName(QStringLiteral("textCheckLanguages"));
    group->addRow(m_languagesRow);
    for (const textcheck::TextCheckLanguage language : textcheck::betaLanguages()) {
        auto *row = new design::DSSettingsToggleRow(languageName(language), std::nullopt,
                                                    settings.enabledLanguages().count(language) > 0, false);
        row->setObjectName(QStringLiteral("textCheckLanguage_") + textcheck::rawValue(language));
        connect(row, &design::DSSettingsToggleRow::toggled, this,
                [target, language](bool on) { target->setLanguageEnabled(language, on); });
        group->addRow(row);
        m_languageRows[language] = row;
    }
    // Must follow the loop: only rows already in the map are reached, and others would stay
    // visible while the switch is off.
    showLanguages(settings.isEnabled());
}

// Null for a language that betaLanguages() did not list when the widget was built.
design::DSSettingsToggleRow *TextCheckSettingsRows::languageRow(textcheck::TextCheckLanguage language) const
{
    const auto found = m_languageRows.find(language);
    return found == m_languageRows.end() ? nullptr : found->second;
}

// Changes visibility only. The languages chosen keep their settings while hidden and reappear as
// they were.
void TextCheckSettingsRows::showLanguages(bool shown)
{
    m_languagesRow->setVisible(shown);
    for (const auto &[language, row] : m_languageRows)
        row->setVisible(shown);
}

} // namespace ferrick::app
