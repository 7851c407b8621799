#pragma once

#include "FerrickTextCheck/TextCheckLanguage.h"

#include <QWidget>

#include <map>

namespace ferrick::design {
class DSSettingsToggleRow;
}
namespace ferrick::textcheck {
class TextCheckSettings;
}

namespace ferrick::app {

/// Text checking's rows of the Experimental page, as one untitled group: the
/// switch "Check spelling in notes" and, while it is on, "Languages" with a
/// switch for English, Spanish, German and Russian. Each writes through the
/// settings; the group keeps nothing. Main thread only.
class TextCheckSettingsRows final : public QWidget
{
public:
    static inline const QString switchTitle = QStringLiteral("Check spelling in notes");
    static inline const QString switchCaption =
        QStringLiteral("Uses the system dictionary, plus extra rules for some languages.");

    explicit TextCheckSettingsRows(textcheck::TextCheckSettings &settings, QWidget *parent = nullptr);

    /// "English", "Spanish", "German", "Russian", "French", "Portuguese".
    static QString languageName(textcheck::TextCheckLanguage language);

    design::DSSettingsToggleRow *switchRow() const { return m_switchRow; }
    QWidget *languagesRow() const { return m_languagesRow; }
    design::DSSettingsToggleRow *languageRow(textcheck::TextCheckLanguage language) const;

private:
    void showLanguages(bool shown);

    design::DSSettingsToggleRow *m_switchRow = nullptr;
    QWidget *m_languagesRow = nullptr;
    std::map<textcheck::TextCheckLanguage, design::DSSettingsToggleRow *> m_languageRows;
};

} // namespace ferrick::app
