/*
 * Builds a plain-text question with a row of buttons and hands back one number: the index of the
 * chosen button, or the cancel answer. A click, Return and Escape go through answer(), while
 * closing or destroying the window gives the cancel answer directly. These paths share the stored
 * callback, and whichever comes first takes it out before calling it, so the later ones find it
 * empty and stay silent. Colours and fonts come from the design environment and are applied again
 * when that changes.
 */
#include "FerrickApp/shell/QuestionWindow.h"

#include "FerrickApp/shell/CentredWindow.h"

#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ferrick::app {

namespace {

// With the layout's side margins of 20 each, the window is at least 380 + 40 = 420 wide; a longer
// button row widens it.
constexpr int textWidth = 380;

} // namespace

QuestionWindow::Question QuestionWindow::shellQuestion(const QString &message, const QString &informativeText,
                                                      const QStringList &buttons)
{
    Question question;
    question.windowTitle = QStringLiteral("Ondrel");
    question.message = message;
    question.informativeText = informativeText;
    question.buttons = buttons;
    question.defaultButton = 0;
    // Two buttons give 1; a single button gives 0, the same as the default; an empty list gives
    // -1, no button.
    question.cancelAnswer = int(buttons.size()) - 1;
    question.modality = Qt::NonModal;
    return question;
}

// The accent store is captured by reference, so it must still exist when the event loop runs the
// call.
void QuestionWindow::ask(design::AccentStore &accentStore, Question question, std::function<void(int chosen)> answered)
{
    // Shown from the event loop: the caller finishes first, and a menu whose
    // item asked has let go of the pointer by then.
    QTimer::singleShot(0, [&accentStore, question = std::move(question), answered = std::move(answered)]() mutable {
        auto *window = new QuestionWindow(accentStore, std::move(question), std::move(answered));
        window->setAttribute(Qt::WA_DeleteOnClose);
        CentredWindow::present(*window);
    });
}

QuestionWindow::QuestionWindow(design::AccentStore &accentStore, Question question,
                               std::function<void(int chosen)> answered, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_message(new QLabel(question.message, this))
    , m_informative(new QLabel(question.informativeText, this))
    , m_defaultButton(question.defaultButton)
    , m_cancelAnswer(question.cancelAnswer)
    , m_answered(std::move(answered))
{
    if (!question.objectName.isEmpty())
        setObjectName(question.objectName);
    setWindowTitle(question.windowTitle);
    setWindowModality(question.modality);
    new design::AccentHouse(this, accentStore, {}, false);

    m_message->setWordWrap(true);
    // Plain text keeps a message that contains markup from being rendered as rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_informative->setWordWrap(true);
    m_informative->setTextFormat(Qt::PlainText);
    // A hidden label takes no room in the layout, so an empty text leaves no gap.
    m_informative->setVisible(!question.informativeText.isEmpty());
    m_message->setFixedWidth(textWidth);
    m_informative->setFixedWidth(textWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    // Holds the window at the layout's size hint, so the person cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_message);
    layout->addWidget(m_informative);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (int index = 0; index < question.buttons.size(); ++index) {
        const QString &title = question.buttons.at(index);
        const bool isDefault = index == m_defaultButton;
        auto *button = new design::DSButton(title,
                                            isDefault ? design::DSButton::Variant::Primary
                                                      : design::DSButton::Variant::Secondary,
                                            design::DSButton::Size::Regular, this);
        button->setObjectName(title);
        // Tab skips a button with click focus, so the keyboard stays on the default one.
        if (!isDefault && question.keyboardStaysOnDefault)
            button->setFocusPolicy(Qt::ClickFocus);
        // The captured index is the answer given and also the button's place in m_buttons, which
        // keyPressEvent relies on.
        connect(button, &QAbstractButton::clicked, this, [this, index] { answer(index); });
        row->addWidget(button);
        m_buttons.append(button);
    }
    layout->addSpacing(4);
    layout->addLayout(row);
    if (m_defaultButton >= 0 && m_defaultButton < m_buttons.size())
        m_buttons.at(m_defaultButton)->setFocus();
    applyDesign();
    adjustSize();
}

// Does nothing after an answer or a close, since both have emptied the callback by then.
QuestionWindow::~QuestionWindow()
{
    if (m_answered)
        std::exchange(m_answered, nullptr)(m_cancelAnswer);
}

// The callback is taken out before close(), because closeEvent would otherwise give the cancel
// answer first. It is called from a local variable once the window has closed, and no member is
// touched after that.
void QuestionWindow::answer(int chosen)
{
    auto answered = std::exchange(m_answered, nullptr);
    close();
    if (answered)
        answered(chosen);
}

QString QuestionWindow::messageShown() const
{
    return m_message->text();
}

QString QuestionWindow::informativeTextShown() const
{
    return m_informative->text();
}

QStringList QuestionWindow::buttonTitles() const
{
    QStringList titles;
    for (const design::DSButton *button : m_buttons)
        titles.append(button->text());
    return titles;
}

// Takes the first button whose title matches exactly, so of two equal titles the later one cannot
// be reached here. The click gives the answer before this returns.
bool QuestionWindow::press(const QString &title)
{
    for (design::DSButton *button : m_buttons) {
        if (button->text() == title) {
            button->click();
            return true;
        }
    }
    return false;
}

void QuestionWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        event->accept();
        // The button the keyboard is on, else the default one.
        const auto focused = std::find(m_buttons.cbegin(), m_buttons.cend(), focusWidget());
        // The distance from the start is the button's index: focus on the third button answers 2.
        // Without a focused button or a valid default, Return is swallowed and the question stays
        // open.
        if (focused != m_buttons.cend())
            answer(int(focused - m_buttons.cbegin()));
        else if (m_defaultButton >= 0 && m_defaultButton < m_buttons.size())
            answer(m_defaultButton);
        return;
    }
    case Qt::Key_Escape:
        event->accept();
        answer(m_cancelAnswer);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Also runs for the close() inside answer(), where the callback is already empty. When the person
// closes the window, the callback runs before the base class handles the event.
void QuestionWindow::closeEvent(QCloseEvent *event)
{
    // Closing the window is the cancel answer.
    if (auto answered = std::exchange(m_answered, nullptr))
        answered(m_cancelAnswer);
    QWidget::closeEvent(event);
}

bool QuestionWindow::event(QEvent *event)
{
    if (event->type() == design::DesignScope::changeEventType())
        applyDesign();
    return QWidget::event(event);
}

void QuestionWindow::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.fillRect(rect(), env.themeColor(design::DSColor::bg));
}

// Needs both labels to exist, so the constructor calls it after creating them and before
// adjustSize(), which measures the text in its final fonts. The update() repaints the background,
// whose colour paintEvent looks up afresh.
void QuestionWindow::applyDesign()
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    design::applyLabelLook(m_message, design::DSFont::headline, design::DSColor::text, env);
    design::applyLabelLook(m_informative, design::DSFont::text(12, design::DSWeight::regular),
                           design::DSColor::textSecondary, env);
    update();
}

} // namespace ferrick::app
