/*
 * Asks whether to update now, in a small window of two labels and two buttons, and hands the
 * answer to a callback. ask() builds the window from the event loop; a button, a key, closing or
 * destruction then leads to m_completion. Whichever path comes first takes the callback out with
 * std::exchange before calling it, so the later ones find it empty and stay silent. Fonts and
 * colours are read from the design environment and applied again when it changes.
 */
#include "FerrickApp/UpdateInterruptionAlert.h"

#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace ferrick::app {

// Two reasons give three paragraphs, the fixed sentence last; an empty list gives that sentence
// alone, with no blank line before it.
QString UpdateInterruptionAlert::informativeText(const QStringList &reasons)
{
    QStringList parts = reasons;
    parts.append(QStringLiteral("Choose Wait to update when this work is finished."));
    return parts.join(QStringLiteral("\n\n"));
}

// The posted call keeps accentStore by reference, so the store must still exist when the event
// loop runs it; the reasons are copied and the completion is moved.
void UpdateInterruptionAlert::ask(design::AccentStore &accentStore, const QStringList &reasons,
                                  std::function<void(bool updateNow)> completion)
{
    // Shown from the event loop, so the caller's answer ("postponed") comes first.
    QTimer::singleShot(0, [&accentStore, reasons, completion = std::move(completion)]() mutable {
        auto *alert = new UpdateInterruptionAlert(accentStore, reasons, std::move(completion));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // The constructor has already called adjustSize, so the size is known before the first
            // show. With an area of 1920 x 1040 at the origin and an alert of 420 x 180, the
            // centre (959, 519) gives the position (749, 429).
            alert->move(area.center() - QPoint(alert->width() / 2, alert->height() / 2));
        }
        alert->show();
        alert->raise();
        alert->activateWindow();
    });
}

UpdateInterruptionAlert::UpdateInterruptionAlert(design::AccentStore &accentStore, const QStringList &reasons,
                                                 std::function<void(bool updateNow)> completion, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_title(new QLabel(message, this))
    , m_informative(new QLabel(informativeText(reasons), this))
    , m_updateNow(new design::DSButton(updateNowTitle, design::DSButton::Variant::Secondary,
                                       design::DSButton::Size::Regular, this))
    , m_wait(new design::DSButton(waitTitle, design::DSButton::Variant::Primary, design::DSButton::Size::Regular,
                                  this))
    , m_completion(std::move(completion))
{
    setObjectName(objectNameForTests);
    setWindowTitle(QStringLiteral("Software Update"));
    setWindowModality(Qt::ApplicationModal);
    new design::AccentHouse(this, accentStore, {}, false);

    m_title->setWordWrap(true);
    m_informative->setWordWrap(true);
    // Reasons come from the caller, so characters such as "<" must appear as typed and not be read
    // as rich text.
    m_informative->setTextFormat(Qt::PlainText);
    m_updateNow->setObjectName(updateNowTitle);
    m_wait->setObjectName(waitTitle);
    // Only a deliberate press updates now: the keyboard's focus and Return stay on Wait.
    m_updateNow->setFocusPolicy(Qt::ClickFocus);
    connect(m_updateNow, &QAbstractButton::clicked, this, [this] { answer(true); });
    connect(m_wait, &QAbstractButton::clicked, this, [this] { answer(false); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    // The window keeps to the layout's size hint, so it cannot be resized by hand and follows the
    // height of the wrapped text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_title);
    layout->addWidget(m_informative);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_updateNow);
    buttons->addWidget(m_wait);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    // A wrapped label needs a set width before its height can be worked out; 380 plus the two side
    // margins of 20 makes 420.
    m_title->setFixedWidth(380);
    m_informative->setFixedWidth(380);
    m_wait->setFocus();
    applyDesign();
    adjustSize();
}

UpdateInterruptionAlert::~UpdateInterruptionAlert()
{
    if (m_completion)
        std::exchange(m_completion, nullptr)(false);
}

void UpdateInterruptionAlert::answer(bool updateNow)
{
    // Emptied before close(), because closeEvent would otherwise answer false ahead of the real
    // answer. The callback sits in a local variable and runs after the window has closed.
    auto completion = std::exchange(m_completion, nullptr);
    close();
    if (completion)
        completion(updateNow);
}

QString UpdateInterruptionAlert::informativeTextShown() const
{
    return m_informative->text();
}

QStringList UpdateInterruptionAlert::buttonTitles() const
{
    return {m_updateNow->text(), m_wait->text()};
}

// Goes through click(), so a match takes the same path as a mouse press and answer() has run by
// the time true is returned.
bool UpdateInterruptionAlert::press(const QString &title)
{
    for (design::DSButton *button : {m_updateNow, m_wait}) {
        if (button->text() == title) {
            button->click();
            return true;
        }
    }
    return false;
}

void UpdateInterruptionAlert::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        answer(false);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void UpdateInterruptionAlert::closeEvent(QCloseEvent *event)
{
    // Closing the window is Wait.
    if (auto completion = std::exchange(m_completion, nullptr))
        completion(false);
    // The base class still handles the event, so the close goes ahead and WA_DeleteOnClose takes
    // effect for alerts made by ask().
    QWidget::closeEvent(event);
}

bool UpdateInterruptionAlert::event(QEvent *event)
{
    // Only the labels are restyled here; the event still goes on to QWidget.
    if (event->type() == design::DesignScope::changeEventType())
        applyDesign();
    return QWidget::event(event);
}

void UpdateInterruptionAlert::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.fillRect(rect(), env.themeColor(design::DSColor::bg));
}

void UpdateInterruptionAlert::applyDesign()
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const auto style = [&](QLabel *label, const design::DSFontSpec &spec, design::ThemeToken colour) {
        design::applyLabelLook(label, spec, colour, env);
    };
    style(m_title, design::DSFont::headline, design::DSColor::text);
    style(m_informative, design::DSFont::text(12, design::DSWeight::regular), design::DSColor::textSecondary);
    // The background is painted from the environment in paintEvent, so it needs a repaint as well
    // as the new label styles.
    update();
}

} // namespace ferrick::app
