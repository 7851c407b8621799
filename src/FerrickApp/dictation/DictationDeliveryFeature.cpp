#include "FerrickApp/dictation/DictationDeliveryFeature.h"

#include "FerrickApp/dictation/DictationDeliverer.h"
#include "FerrickApp/dictation/DictationMediaPauseController.h"

#include "FerrickSTT/DictationSettings.h"
#include "FerrickSTT/DictationSounds.h"

#include "Platform/FocusedTextAccessibility.h"
#include "Platform/FrontApplicationObserver.h"
#include "Platform/MediaPlayers.h"
#include "Platform/PasteKeystrokeTransport.h"
#include "Platform/SoundPlayer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace ferrick::app {

namespace {

/// No accessibility layer: nothing is ever known about the focus.
class UnknownFocus final : public platform::FocusedTextAccessibility
{
public:
    void start() override {}
    void readFocused(double, std::function<void(platform::FocusedTextReading)> done) override { done({}); }
    void readValue(double, std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
};

/// The text widget of Ondrel's that has the keyboard, if any.
QWidget *ownTextWidget()
{
    if (!QApplication::activeWindow())
        return nullptr;
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        return focus;
    return nullptr;
}

// The text goes straight into the widget. Pasting would read the clipboard
// back through the toolkit's own X11 connection while the clipboard is being
// written and restored around the dictation: its clipboard data can be
// replaced during that read, which crashed the paste, and it may hold another
// copy than the one just written.
bool insertIntoOwnEditor(const QString &text)
{
    QWidget *widget = ownTextWidget();
    if (auto *line = qobject_cast<QLineEdit *>(widget); line && !line->isReadOnly()) {
        line->insert(text);
        return true;
    }
    if (auto *rich = qobject_cast<QTextEdit *>(widget); rich && !rich->isReadOnly()) {
        rich->insertPlainText(text);
        return true;
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget); plain && !plain->isReadOnly()) {
        plain->insertPlainText(text);
        return true;
    }
    return false;
}

stt::CaretNeighbor ownEditorCaret()
{
    QWidget *widget = ownTextWidget();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return stt::CaretNeighbor::resolve(line->text(), line->cursorPosition());
    if (auto *text = qobject_cast<QTextEdit *>(widget))
        return stt::CaretNeighbor::resolve(text->toPlainText(), text->textCursor().position());
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        return stt::CaretNeighbor::resolve(plain->toPlainText(), plain->textCursor().position());
    return stt::CaretNeighbor::unknown();
}

} // namespace

DictationDeliveryFeature::DictationDeliveryFeature(Services services, const stt::DictationSettings &settings)
    : m_services(std::move(services))
    , m_settings(settings)
{
    if (!m_services.focus)
        m_services.focus = std::make_unique<UnknownFocus>();
    m_services.focus->start();
    if (m_services.frontApplication) {
        // The receiving application only needs to be told apart from the one
        // before it: the front window's process serves.
        m_activation = m_services.frontApplication->observeActivation([this](qint64 pid) {
            m_frontApplication = pid > 0 ? std::optional<QString>(QStringLiteral("pid:%1").arg(pid)) : std::nullopt;
        });
    }
    DictationDeliverer::OwnEditor ownEditor;
    if (m_services.usesOwnEditors)
        ownEditor = {[] { return ownTextWidget() != nullptr; }, insertIntoOwnEditor, ownEditorCaret};
    m_deliverer = std::make_unique<DictationDeliverer>(DictationDeliverer::Dependencies{
        m_services.mainQueue, m_settings, *m_services.focus, m_services.keystrokes.get(), m_services.pasteboard,
        m_services.capture, m_services.restore, m_services.textCheck, {}, m_services.now, m_services.flash,
        std::move(ownEditor), QStringLiteral("app.ferrick.Ondrel"), [this] { return m_frontApplication; },
        m_services.statusMenuPlace});
    if (m_services.mediaPlayers)
        m_mediaPause = std::make_unique<DictationMediaPauseController>(
            *m_services.mediaPlayers, [this] { return m_settings.pausesMedia(); }, m_services.dictationMayResume);
}

DictationDeliveryFeature::~DictationDeliveryFeature()
{
    // The deliverer and the media pause hold references into the services.
    m_mediaPause.reset();
    m_deliverer.reset();
}

void DictationDeliveryFeature::recordingStateChanged(bool recording)
{
    if (m_services.sounds && m_settings.playsSounds())
        stt::DictationSounds::play(recording, *m_services.sounds);
    if (m_mediaPause) {
        if (recording)
            m_mediaPause->recordingStarted();
        else
            m_mediaPause->recordingStopped();
    }
}

} // namespace ferrick::app
