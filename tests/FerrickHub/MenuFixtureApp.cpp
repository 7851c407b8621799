// A small Qt program with a menu bar of nested menus, a disabled item and
// shortcuts. Run with accessibility on, it is what menu search reads and
// presses in tests: each triggered item appends its text and a line feed to
// the file named by the first argument.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString record = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Menu fixture"));
    window.setCentralWidget(new QLabel(QStringLiteral("Menu fixture")));

    const auto add = [&record](QMenu *menu, const QString &text, const QKeySequence &shortcut = {},
                               bool enabled = true) {
        QAction *action = menu->addAction(text);
        action->setShortcut(shortcut);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, [record, text] {
            QFile file(record);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                file.write(text.toUtf8() + '\n');
        });
    };

    QMenu *file = window.menuBar()->addMenu(QStringLiteral("File"));
    add(file, QStringLiteral("New Tab"), QKeySequence(Qt::CTRL | Qt::Key_T));
    add(file, QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    add(file, QStringLiteral("Save As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    QMenu *exportMenu = file->addMenu(QStringLiteral("Export"));
    add(exportMenu, QStringLiteral("PDF"));
    QMenu *image = exportMenu->addMenu(QStringLiteral("Image"));
    add(image, QStringLiteral("PNG"));
    add(image, QStringLiteral("JPEG"));
    add(file, QStringLiteral("Print"), QKeySequence(Qt::CTRL | Qt::Key_P), false);

    QMenu *edit = window.menuBar()->addMenu(QStringLiteral("Edit"));
    add(edit, QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), false);
    add(edit, QStringLiteral("Café Crème"));

    window.resize(480, 240);
    window.show();
    return app.exec();
}
