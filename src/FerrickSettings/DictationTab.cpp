#include "FerrickSettings/DictationTab.h"

#include "FerrickSettings/SettingsLabel.h"

#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSSettingsPage.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickHub/HubScrollArea.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ferrick::settings {

namespace {

/// A 1-point rule in the border colour.
class Divider final : public QWidget
{
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), design::DesignScope::environment(this).paint(design::DSControlPaint::Border));
    }
};

} // namespace

QString DictationStartStopButton::title(bool isRecording)
{
    return isRecording ? QStringLiteral("Stop") : QStringLiteral("Start");
}

QString DictationStartStopButton::spokenLabel(bool isRecording)
{
    return isRecording ? QStringLiteral("Stop dictating") : QStringLiteral("Start dictating");
}

design::DSButton *DictationStartStopButton::make(bool isRecording, bool engineAvailable, std::function<void()> action)
{
    auto *button = new design::DSButton(title(isRecording), design::DSButton::Variant::Primary,
                                        design::DSButton::Size::Compact);
    button->setAccessibleName(spokenLabel(isRecording));
    button->setEnabled(engineAvailable);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

std::pair<QString, QString> DictationTab::statusLine(bool engineAvailable, bool isRecording, const QString &shortcut,
                                                     const QString &shortcutSpoken)
{
    if (!engineAvailable) {
        const QString text = QStringLiteral("The speech engine did not ship with this build");
        return {text, text};
    }
    if (isRecording) {
        const QString text = QStringLiteral("Recording\u2026");
        return {text, text};
    }
    return {QStringLiteral("Press ") + shortcut + QStringLiteral(" anywhere"),
            QStringLiteral("Press ") + shortcutSpoken + QStringLiteral(" anywhere")};
}

DictationTab::DictationTab(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_headerSlot(new QWidget)
    , m_status(new SettingsLabel({}, design::DSFont::text(11, design::DSWeight::regular),
                                 design::DSInkRole::Secondary))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *slotLayout = new QHBoxLayout(m_headerSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new design::DSPageHeader(QStringLiteral("Dictation"), m_headerSlot));

    auto *scroll = new hub::HubScrollArea;
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(16);
    contentColumn->addWidget(m_status);
    if (m_inputs.makeSettings) {
        if (QWidget *settings = m_inputs.makeSettings()) {
            contentColumn->addWidget(new Divider);
            auto *page = new design::DSSettingsPage;
            page->addSection(settings);
            contentColumn->addWidget(page);
        }
    }
    contentColumn->addStretch(1);
    scroll->setPage(content);
    column->addWidget(scroll, 1);
    if (m_inputs.observeRecording)
        m_recording = m_inputs.observeRecording([this] { refresh(); });
    refresh();
}

DictationTab::~DictationTab() = default;

QString DictationTab::statusText() const
{
    return m_status->text();
}

void DictationTab::refresh()
{
    const bool recording = m_inputs.isRecording && m_inputs.isRecording();
    const auto [line, spoken] =
        statusLine(m_inputs.engineAvailable, recording, m_inputs.shortcut, m_inputs.shortcutSpoken);
    m_status->setText(line);
    m_status->setAccessibleName(spoken);
    // The old button may be the one whose click led here: it goes once the click has returned.
    if (m_button) {
        m_button->hide();
        m_button->deleteLater();
    }
    m_button = DictationStartStopButton::make(recording, m_inputs.engineAvailable, m_inputs.onToggleRecording);
    m_headerSlot->layout()->addWidget(m_button);
}

} // namespace ferrick::settings
