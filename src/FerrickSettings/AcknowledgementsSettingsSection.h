#pragma once

#include "FerrickSettings/AcknowledgementsPlan.h"

#include <QSet>
#include <QWidget>

#include <memory>

namespace ferrick::design {
class DSKeyedRows;
}

namespace ferrick::settings {

/// "Acknowledgements": every typeface the interface is set in, with its
/// licence's name and a button that shows or hides the licence text. Which
/// licences are open lives only in this view; a press changes its own row in
/// place, so the button keeps the focus. Main thread only.
class AcknowledgementsSettingsSection final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString title = QStringLiteral("Acknowledgements");

    explicit AcknowledgementsSettingsSection(std::vector<design::DSLicenseNotice> notices, QWidget *parent = nullptr);
    ~AcknowledgementsSettingsSection() override;

    const QSet<QString> &opened() const { return m_opened; }
    /// Opens a closed licence or closes an open one, and lays the rows out again.
    void toggle(const QString &name);

private:
    void rebuild();
    QWidget *makeRow(const QString &key);

    std::vector<design::DSLicenseNotice> m_notices;
    QSet<QString> m_opened;
    std::unique_ptr<design::DSKeyedRows> m_rows;
};

} // namespace ferrick::settings
