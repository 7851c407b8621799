#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace ferrick::sysmon {
class SystemReadout;
}

namespace ferrick::app {

/// One footer line: a symbol and a one-line text in the monospaced face, in
/// the muted text colour, spoken as `prefix` plus the spoken text (or the
/// line). Hidden while it has no text.
class FooterLine final : public QWidget
{
    Q_OBJECT

public:
    FooterLine(QString symbol, QString accessiblePrefix, QWidget *parent = nullptr);
    void setLine(const std::optional<QString> &line, const std::optional<QString> &spoken);
    QString line() const { return m_line; }
    QSize sizeHint() const override;
    static constexpr double height = 12;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_prefix;
    QString m_line;
};

/// The hub panel's machine readout: the machine line ("CPU n% · RAM …") and,
/// while there is a battery to show, the battery row. It owns its readout,
/// starts it when it comes on screen and stops it when it leaves. It takes no
/// height while neither line has text. Main thread only.
class MachineFooter final : public QWidget
{
    Q_OBJECT

public:
    explicit MachineFooter(std::unique_ptr<sysmon::SystemReadout> readout, QWidget *parent = nullptr);
    ~MachineFooter() override;

    FooterLine *machineLine() const { return m_machine; }
    FooterLine *batteryLine() const { return m_battery; }
    sysmon::SystemReadout &readout() const { return *m_readout; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void apply();

    std::unique_ptr<sysmon::SystemReadout> m_readout;
    FooterLine *m_machine;
    FooterLine *m_battery;
    core::Subscription m_changes;
};

} // namespace ferrick::app
