// A small Qt program the clipboard panel's end-to-end cases paste into. It
// shows one window and reports its whole text on standard output after every
// change ("text <content>"), and "focus" when its window takes the keyboard.
//   --editor:   a line edit titled "Paste editor"; Shift+Insert pastes the
//               clipboard, as Qt and GTK editors do.
//   --terminal: a terminal-like field titled "Paste terminal" that types keys
//               itself and pastes the primary selection on Shift+Insert, as
//               xterm and VTE terminals do.
//   --password: with --editor, the line edit hides what is typed (a password field).
//   --at X,Y:   places the window's top left corner there (60,560 without it).
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class TerminalField final : public QWidget
{
public:
    TerminalField() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Insert && event->modifiers().testFlag(Qt::ShiftModifier)) {
            m_text += QGuiApplication::clipboard()->text(QClipboard::Selection);
        } else if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
            m_text += event->text();
        } else {
            return;
        }
        say(QStringLiteral("text ") + m_text);
        update();
    }
    void focusInEvent(QFocusEvent *) override { say(QStringLiteral("focus")); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.setPen(Qt::green);
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("$ ") + m_text);
    }

private:
    QString m_text;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PasteFixtureApp"));
    const bool terminal = QApplication::arguments().contains(QStringLiteral("--terminal"));

    QWidget window;
    window.setWindowTitle(terminal ? QStringLiteral("Paste terminal") : QStringLiteral("Paste editor"));
    auto *layout = new QVBoxLayout(&window);
    if (terminal) {
        auto *field = new TerminalField;
        layout->addWidget(field);
        field->setFocus();
    } else {
        auto *field = new QLineEdit;
        if (QApplication::arguments().contains(QStringLiteral("--password")))
            field->setEchoMode(QLineEdit::Password);
        layout->addWidget(field);
        QObject::connect(field, &QLineEdit::textChanged, [](const QString &text) { say(QStringLiteral("text ") + text); });
        field->setFocus();
    }
    QObject::connect(&app, &QApplication::focusWindowChanged, [](QWindow *focus) {
        if (focus)
            say(QStringLiteral("focus"));
    });
    window.resize(420, 120);
    QPoint place(60, 560);
    const QStringList arguments = QApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--at")); at >= 0 && at + 1 < arguments.size()) {
        const QStringList xy = arguments.at(at + 1).split(QLatin1Char(','));
        if (xy.size() == 2)
            place = QPoint(xy.at(0).toInt(), xy.at(1).toInt());
    }
    window.move(place);
    window.show();
    return QApplication::exec();
}
