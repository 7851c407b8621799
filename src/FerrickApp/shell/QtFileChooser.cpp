#include "FerrickApp/shell/QtFileChooser.h"
#include "FerrickApp/shell/OpenedWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <memory>

namespace ferrick::app {

QtFileChooser::~QtFileChooser()
{
    // An open dialog answers nobody once its chooser is gone.
    if (m_dialog) {
        QObject::disconnect(m_dialog, nullptr, nullptr, nullptr);
        m_dialog->deleteLater();
    }
}

void QtFileChooser::chooseFile(const Request &request, std::function<void(std::optional<QString> path)> done)
{
    if (m_dialog) {
        OpenedWindow::show(*m_dialog);
        if (done)
            done(std::nullopt);
        return;
    }
    auto *dialog = new QFileDialog(nullptr, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    // Where a person's recordings are, not wherever Ondrel was started from.
    dialog->setDirectory(QDir::homePath());
    m_dialog = dialog;
    // `finished` comes once for accept, cancel and closing the window.
    auto answer = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        std::optional<QString> path;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().constFirst();
        if (*answer) {
            // Answered from the event loop, after the dialog has let go of the
            // pointer and the keyboard.
            QTimer::singleShot(0, [answer, path] { (*answer)(path); });
        }
    });
    OpenedWindow::show(*dialog);
}

} // namespace ferrick::app
