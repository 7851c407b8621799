/*
 * Shows each stage of a software update in one reusable window. The engine calls a show method,
 * which sets or clears the close handler where needed and hands texts, bar visibility and buttons
 * to present(), which swaps the whole content. Questions travel back through a reply that is
 * shared by the buttons and the close handler and can be used once. Download progress changes the
 * bar and message in place, and colours and fonts are reapplied whenever the design environment
 * changes.
 */
#include "FerrickApp/updates/UpdateWindow.h"
#include "FerrickApp/shell/OpenedWindow.h"

#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSProgressBar.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace ferrick::app {

UpdateWindow::UpdateWindow(design::AccentStore &accentStore, QString currentVersion, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_currentVersion(std::move(currentVersion))
    , m_title(new QLabel(this))
    , m_message(new QLabel(this))
    , m_notes(new QLabel(this))
    , m_progress(new design::DSProgressBar(0, this))
    , m_buttonRow(new QHBoxLayout)
{
    setWindowTitle(QStringLiteral("Software Update"));
    setObjectName(QStringLiteral("OndrelUpdateWindow"));
    setMinimumWidth(420);
    new design::AccentHouse(this, accentStore, {}, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    m_title->setWordWrap(true);
    m_message->setWordWrap(true);
    m_notes->setWordWrap(true);
    // Notes and messages are plain text, so markup in them appears literally instead of being laid
    // out as rich text.
    m_notes->setTextFormat(Qt::PlainText);
    m_message->setTextFormat(Qt::PlainText);
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addWidget(m_notes);
    layout->addWidget(m_progress);
    layout->addStretch(1);
    m_buttonRow->setSpacing(8);
    // This stretch stays first in the row and pushes the buttons to the right edge. present()
    // takes out only the buttons, so the stretch survives every change of content.
    m_buttonRow->addStretch(1);
    layout->addLayout(m_buttonRow);
    applyDesign();
}

UpdateWindow::~UpdateWindow() = default;

// Counts in units of 1,000,000 bytes with one decimal, in the C locale, so the decimal sign is a
// point whatever the user's settings. 12,345,678 of 40,000,000 gives "12.3 MB of 40.0 MB"; with an
// expected size of zero or less only "12.3 MB" remains.
QString UpdateWindow::progressText(qint64 received, qint64 expected)
{
    const QLocale locale = QLocale::c();
    const auto mb = [&](qint64 bytes) { return locale.toString(double(bytes) / 1e6, 'f', 1); };
    if (expected <= 0)
        return QStringLiteral("%1 MB").arg(mb(received));
    return QStringLiteral("%1 MB of %2 MB").arg(mb(received), mb(expected));
}

// Replaces everything the window shows and brings it up. It leaves m_onClose alone, so a caller
// must set or clear that handler itself, or closing the window would answer an earlier question.
void UpdateWindow::present(const QString &title, const QString &message, const QString &notes, bool showsProgress,
                           QList<Button> buttons)
{
    design::setLabelText(m_title, title);
    design::setLabelText(m_message, message);
    design::setLabelText(m_notes, notes);
    m_notes->setVisible(!notes.isEmpty());
    m_progress->setVisible(showsProgress);
    // Later, not now: this may run inside one of these buttons' click.
    for (const QPointer<design::DSButton> &button : m_buttons) {
        if (button) {
            // deleteLater() acts only once control is back in the event loop, so the old button
            // leaves the row and is hidden now; otherwise it would still take up space beside the
            // new ones when adjustSize() runs.
            m_buttonRow->removeWidget(button);
            button->hide();
            button->deleteLater();
        }
    }
    m_buttons.clear();
    for (const Button &spec : buttons) {
        auto *button = new design::DSButton(spec.title,
                                            spec.primary ? design::DSButton::Variant::Primary
                                                         : design::DSButton::Variant::Secondary,
                                            design::DSButton::Size::Regular, this);
        button->setObjectName(spec.title);
        // The action is copied into the connection because `buttons` is gone when present()
        // returns, long before a click.
        connect(button, &QAbstractButton::clicked, this, [action = spec.action] { action(); });
        m_buttonRow->addWidget(button);
        m_buttons.append(button);
    }
    applyDesign();
    adjustSize();
    OpenedWindow::show(*this);
}

void UpdateWindow::showCheckingForUpdates()
{
    m_onClose = nullptr;
    // The bar is reused and may still stand at 1 from an earlier run.
    m_progress->setFraction(0);
    present(QStringLiteral("Checking for updates…"), QString(), QString(), true,
            {{QStringLiteral("Cancel"), false, [this] { hide(); }}});
}

void UpdateWindow::showUpdateFound(const ferrick::update::AppcastItem &item, bool, std::function<void(FoundChoice)> reply)
{
    // Both buttons and the close handler hold copies of the same closure, so the reply sits behind
    // a shared pointer: whichever answers first empties it for the others.
    auto answer = std::make_shared<std::function<void(FoundChoice)>>(std::move(reply));
    const auto answerOnce = [this, answer](FoundChoice choice) {
        m_onClose = nullptr;
        if (*answer) {
            // The reply is taken out before it is called, because it may lead straight back into
            // this window. A second answer during that call finds nothing left to call.
            auto reply = std::move(*answer);
            *answer = nullptr;
            reply(choice);
        }
    };
    // Closing the window counts as "Remind Me Later", so the engine is not left waiting for an
    // answer.
    m_onClose = [answerOnce] { answerOnce(FoundChoice::Later); };
    present(QStringLiteral("A new version of Ondrel is available"),
            QStringLiteral("Ondrel %1 is now available — you have %2. Would you like to install it now?")
                .arg(item.displayVersion, m_currentVersion),
            item.releaseNotes, false,
            {{QStringLiteral("Remind Me Later"), false, [answerOnce] { answerOnce(FoundChoice::Later); }},
             {QStringLiteral("Install Update"), true, [answerOnce] { answerOnce(FoundChoice::Install); }}});
}

void UpdateWindow::showUpToDate(const QString &message)
{
    m_onClose = nullptr;
    present(QStringLiteral("You’re up to date"), message, QString(), false,
            {{QStringLiteral("OK"), true, [this] { hide(); }}});
}

void UpdateWindow::showDownloadStarted()
{
    m_onClose = nullptr;
    m_progress->setFraction(0);
    present(QStringLiteral("Downloading update…"), progressText(0, 0), QString(), true, {});
}

void UpdateWindow::showDownloadProgress(qint64 received, qint64 expected)
{
    // With an unknown size the bar stays empty and only the received amount is shown; 10,000,000
    // of 40,000,000 bytes gives 0.25. Going through present() instead would rebuild, resize and
    // bring up the window at every step of the transfer.
    m_progress->setFraction(expected > 0 ? double(received) / double(expected) : 0);
    design::setLabelText(m_message, progressText(received, expected));
}

void UpdateWindow::showExtractionStarted()
{
    m_progress->setFraction(1);
    present(QStringLiteral("Preparing update…"), QStringLiteral("Checking the signature and unpacking."), QString(),
            true, {});
}

void UpdateWindow::showReadyToInstallAndRelaunch(std::function<void(bool installNow)> reply)
{
    // Works like the reply in showUpdateFound(). Only "Install and Relaunch" gives true; "Install
    // on Quit" and closing the window both give false.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(reply));
    const auto answerOnce = [this, answer](bool installNow) {
        m_onClose = nullptr;
        if (*answer) {
            auto reply = std::move(*answer);
            *answer = nullptr;
            reply(installNow);
        }
    };
    m_onClose = [answerOnce] { answerOnce(false); };
    present(QStringLiteral("Ready to install"),
            QStringLiteral("Downloaded and verified. Ondrel relaunches to finish installing."),
            QString(), false,
            {{QStringLiteral("Install on Quit"), false, [answerOnce] { answerOnce(false); }},
             {QStringLiteral("Install and Relaunch"), true, [answerOnce] { answerOnce(true); }}});
}

void UpdateWindow::showInstalling(bool applicationTerminated)
{
    m_onClose = nullptr;
    // The application has already ended at this point, so the content stays as it was; the close
    // handler is cleared all the same.
    if (applicationTerminated)
        return;
    present(QStringLiteral("Installing update…"), QString(), QString(), true, {});
}

void UpdateWindow::showUpdateError(const QString &message)
{
    m_onClose = nullptr;
    present(QStringLiteral("Update failed"), message, QString(), false,
            {{QStringLiteral("OK"), true, [this] { hide(); }}});
}

void UpdateWindow::showUpdateInFocus()
{
    // Content and m_onClose stay untouched, so an open question can still be answered.
    OpenedWindow::show(*this);
}

void UpdateWindow::dismissUpdateInstallation()
{
    // The handler goes first, so that closing the window later cannot answer a question the engine
    // has already dismissed.
    m_onClose = nullptr;
    hide();
}

QString UpdateWindow::titleText() const { return m_title->text(); }
QString UpdateWindow::messageText() const { return m_message->text(); }
// isVisibleTo() tells whether the label would show if the window did, so the text can be read
// while the window itself is hidden. progress() uses the same test and returns -1 when the bar is
// not part of the current content.
QString UpdateWindow::notesText() const { return m_notes->isVisibleTo(this) ? m_notes->text() : QString(); }
double UpdateWindow::progress() const { return m_progress->isVisibleTo(this) ? m_progress->fraction() : -1; }

QStringList UpdateWindow::buttonTitles() const
{
    QStringList titles;
    for (const QPointer<design::DSButton> &button : m_buttons) {
        if (button)
            titles.append(button->text());
    }
    return titles;
}

bool UpdateWindow::press(const QString &title)
{
    for (const QPointer<design::DSButton> &button : m_buttons) {
        if (button && button->text() == title) {
            // The click may run present(), which clears and refills m_buttons, so the loop must
            // not continue after it.
            button->click();
            return true;
        }
    }
    return false;
}

void UpdateWindow::closeEvent(QCloseEvent *event)
{
    // The handler is moved out before it runs, because answerOnce clears m_onClose; called in
    // place, the closure would destroy itself while running. It also means a second close finds
    // nothing to answer.
    if (auto onClose = std::exchange(m_onClose, nullptr))
        onClose();
    QWidget::closeEvent(event);
}

bool UpdateWindow::event(QEvent *event)
{
    // Fonts and colours are fixed into the labels when applied, so a change of environment has to
    // apply them again.
    if (event->type() == design::DesignScope::changeEventType())
        applyDesign();
    return QWidget::event(event);
}

void UpdateWindow::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.fillRect(rect(), env.themeColor(design::DSColor::bg));
}

void UpdateWindow::applyDesign()
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const auto style = [&](QLabel *label, const design::DSFontSpec &spec, design::ThemeToken colour) {
        design::applyLabelLook(label, spec, colour, env);
    };
    style(m_title, design::DSFont::headline, design::DSColor::text);
    style(m_message, design::DSFont::text(12, design::DSWeight::regular), design::DSColor::textSecondary);
    style(m_notes, design::DSFont::text(11, design::DSWeight::regular), design::DSColor::text);
    // The labels have their new look by now, but the background is drawn in paintEvent() and needs
    // a repaint to pick up its colour.
    update();
}

} // namespace ferrick::app
