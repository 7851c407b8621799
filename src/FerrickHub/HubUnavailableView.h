#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

namespace ferrick::hub {

/// The panel content shown when parts of the application did not start.
class HubUnavailableView final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString title = QStringLiteral("The panel could not be opened");
    static inline const QString advice = QStringLiteral("Quitting and reopening Ondrel usually fixes it.");

    /// `missing` names the parts as they read mid-sentence ("the clipboard").
    explicit HubUnavailableView(QStringList missing, QWidget *parent = nullptr);
    ~HubUnavailableView() override;

    /// "Part of it did not start." without parts; else the parts joined with
    /// ", " and a final " and ", first letter raised, + " did not start.".
    static QString explanation(const QStringList &missing);
    QString explanationForTesting() const { return explanation(m_missing); }

protected:
    bool event(QEvent *event) override;

private:
    void applyDesign();

    QStringList m_missing;
    QLabel *m_title;
    QLabel *m_explanation;
    QLabel *m_advice;
};

} // namespace ferrick::hub
