#pragma once

#include <QVariant>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QComboBox;

namespace ferrick::design {

class DSMenuChip;

/// The control that picks one value from a short list, for a settings row:
/// the kit's menu chip in the themed host (showing the caller's value text,
/// accessible as the title with the value text as value), the system pop-up
/// list in a menu house (its natural width; the width is not used there).
class DSSettingsChoice final : public QWidget
{
    Q_OBJECT

public:
    DSSettingsChoice(const QString &title, const QString &valueText, std::vector<std::pair<QVariant, QString>> options,
                     QVariant selection, std::optional<double> width = std::nullopt, QWidget *parent = nullptr);
    ~DSSettingsChoice() override;

    QVariant selection() const { return m_selection; }
    /// Shows a new selection and value text (what the caller does after a choice).
    void setSelection(const QVariant &value, const QString &valueText);
    DSMenuChip *chip() const { return m_chip; }
    QComboBox *popUp() const { return m_popUp; }

Q_SIGNALS:
    /// The user chose an option.
    void selectionChosen(const QVariant &value);

protected:
    bool event(QEvent *event) override;

private:
    void applyHost();

    QVariant m_selection;
    DSMenuChip *m_chip;
    QComboBox *m_popUp;
};

} // namespace ferrick::design
