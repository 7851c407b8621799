/*
 * Builds the settings row that switches the one-shot media reader on and off, with a line below it
 * for the reason of a refusal. The toggle writes to MediaReaderSettings, and observers on its two
 * values call follow(), which copies them back into the widgets.
 */
#include "FerrickApp/media/MediaReaderSettingsSection.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickMedia/MediaReaderSettings.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace ferrick::app {

namespace {

/// A wrapping line in the danger colour that follows the design environment.
class DangerText final : public design::DSLabel
{
public:
    DangerText()
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setObjectName(QStringLiteral("mediaReaderRefusal"));
    }

protected:
    bool event(QEvent *event) override
    {
        // The environment is looked up from the widget, so a new parent can change the look just
        // as a theme change can.
        if (design::DSKit::isEnvironmentChange(event) || event->type() == QEvent::Polish
            || event->type() == QEvent::ParentChange)
            design::applyLabelLook(this, design::DSFont::text(11, 400), design::DSColor::danger,
                                   design::DesignScope::environment(this));
        return QLabel::event(event);
    }
};

} // namespace

MediaReaderSettingsSection::MediaReaderSettingsSection(media::MediaReaderSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_toggle = new design::DSSettingsToggleRow(
        title,
        QStringLiteral("Asks what is playing with a short run of Ondrel's helper when the panel opens, while it is "
                       "open, and when a player reports a change, instead of keeping the helper running. If the "
                       "system refuses, Ondrel goes back to the built-in helper and says so here. No album art "
                       "with this reader."),
        m_settings.isEnabled(), false);
    m_toggle->setObjectName(QStringLiteral("mediaReader"));
    connect(m_toggle, &design::DSSettingsToggleRow::toggled, this, [this](bool on) { m_settings.setEnabled(on); });
    column->addWidget(m_toggle);
    m_refusal = new DangerText;
    column->addWidget(m_refusal);
    // Both widgets have to exist before the observers are set, because follow() uses them.
    m_enabledWatch = m_settings.isEnabled.observe([this](bool) { follow(); });
    m_refusalWatch = m_settings.refusal.observe([this](const auto &) { follow(); });
    // Gives the refusal line its starting state; the toggle got its own in its constructor.
    follow();
}

MediaReaderSettingsSection::~MediaReaderSettingsSection() = default;

void MediaReaderSettingsSection::follow()
{
    // Ends the round trip: a click changes the settings, the observer calls follow(), and the
    // toggle already matches, so it is not set again.
    if (m_toggle->isOn() != m_settings.isEnabled())
        m_toggle->setOn(m_settings.isEnabled());
    const auto refusal = m_settings.refusal();
    // The text is emptied as well as hidden, so no old reason stays behind in the label.
    design::setLabelText(m_refusal, refusal ? media::message(*refusal) : QString());
    m_refusal->setVisible(refusal.has_value());
}

} // namespace ferrick::app
