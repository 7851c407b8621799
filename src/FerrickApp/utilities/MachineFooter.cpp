/*
 * Draws up to two small status lines and ties the readout behind them to visibility. Showing the
 * footer starts the readout, hiding or destroying it stops it, and a change signal in between runs
 * apply(), which copies both lines into the FooterLine widgets. A line given no value hides
 * itself, so the layout closes up around it.
 */
#include "FerrickApp/utilities/MachineFooter.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickSysMon/SystemReadout.h"

#include <QPainter>
#include <QVBoxLayout>

namespace ferrick::app {

FooterLine::FooterLine(QString symbol, QString accessiblePrefix, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_prefix(std::move(accessiblePrefix))
{
    setFixedHeight(int(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Hidden explicitly, so showing the parent doesn't reveal a line that has no text yet;
    // setLine() shows it.
    hide();
}

void FooterLine::setLine(const std::optional<QString> &line, const std::optional<QString> &spoken)
{
    m_line = line.value_or(QString());
    setAccessibleName(m_prefix + spoken.value_or(m_line));
    // Depends on whether a line was given, not on its length: a present but empty string still
    // takes its 12 pixels.
    setVisible(line.has_value());
    update();
}

QSize FooterLine::sizeHint() const
{
    return {200, int(height)};
}

void FooterLine::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor muted = env.themeColor(design::DSColor::textMuted);
    design::DSSymbolCatalogue::paint(painter, QRectF(0, 1, 10, 10), m_symbol, muted);
    // The symbol ends at x = 10 and the text starts at 14, so a 200-wide line leaves 186 for text.
    design::DSKit::drawText(painter, QRectF(14, 0, width() - 14, height),
                            design::DSKit::font(design::DSFont::mono(10, design::DSWeight::regular), env), m_line,
                            muted);
}

MachineFooter::MachineFooter(std::unique_ptr<sysmon::SystemReadout> readout, QWidget *parent)
    : QWidget(parent)
    , m_readout(std::move(readout))
    , m_machine(new FooterLine(QStringLiteral("gauge.with.dots.needle.33percent"), QStringLiteral("System: ")))
    , m_battery(new FooterLine(QStringLiteral("battery.100percent"), QStringLiteral("Battery: ")))
{
    setObjectName(QStringLiteral("machineFooter"));
    m_machine->setObjectName(QStringLiteral("machineLine"));
    m_battery->setObjectName(QStringLiteral("batteryLine"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Adding the lines to the layout makes the footer their parent, which then deletes them.
    column->addWidget(m_machine);
    column->addWidget(m_battery);
    m_changes = m_readout->changed.connect([this] { apply(); });
    apply();
}

MachineFooter::~MachineFooter()
{
    // Disconnected first, so a change emitted while stopping can't reach apply() during
    // destruction.
    m_changes.reset();
    m_readout->stop();
}

void MachineFooter::apply()
{
    m_machine->setLine(m_readout->line(), m_readout->spokenLine());
    m_battery->setLine(m_readout->batteryLine(), m_readout->batterySpokenLine());
    // With neither line the footer takes no height, and the panel shows none.
    updateGeometry();
}

void MachineFooter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_readout->start();
}

void MachineFooter::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_readout->stop();
}

} // namespace ferrick::app
