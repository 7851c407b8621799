#include "FerrickApp/UpdateInterruptionAlert.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace ferrick::app::UpdateInterruptionAlert {

QString informativeText(const QStringList &reasons)
{
    QStringList parts = reasons;
    parts.append(QStringLiteral("Choose Wait to update when this work is finished."));
    return parts.join(QStringLiteral("\n\n"));
}

void ask(const QStringList &reasons, std::function<void(bool updateNow)> completion)
{
    // Shown from the event loop, so the caller's answer ("postponed") comes first.
    QTimer::singleShot(0, [reasons, completion = std::move(completion)] {
        auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Software Update"), message);
        box->setObjectName(QStringLiteral("OndrelUpdateInterruptionAlert"));
        box->setInformativeText(informativeText(reasons));
        QPushButton *updateNow = box->addButton(updateNowTitle, QMessageBox::AcceptRole);
        QPushButton *wait = box->addButton(waitTitle, QMessageBox::RejectRole);
        updateNow->setAutoDefault(false);
        box->setDefaultButton(wait);
        box->setEscapeButton(wait);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box, [box, updateNow, completion](int) {
            completion(box->clickedButton() == updateNow);
        });
        box->show();
        box->raise();
        box->activateWindow();
    });
}

} // namespace ferrick::app::UpdateInterruptionAlert
