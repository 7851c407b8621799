/*
 * send() looks the program up, makes the file path absolute and starts the program with it. True
 * means only that the process started: nothing waits for it or reads its exit status. An empty
 * path, a program that is not found or a failed start gives false.
 */
#include "Platform/gnome/BluetoothSendtoSender.h"

#include "Platform/Logger.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace ferrick::platform {

namespace {

Logger logger()
{
    return Logger(QStringLiteral("app.ferrick"), QStringLiteral("platform.nearby"));
}

} // namespace

BluetoothSendtoSender::BluetoothSendtoSender(QStringList searchPaths, QString programName)
    : m_searchPaths(std::move(searchPaths))
    , m_programName(std::move(programName))
{
}

QString BluetoothSendtoSender::program() const
{
    return QStandardPaths::findExecutable(m_programName, m_searchPaths);
}

bool BluetoothSendtoSender::send(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Kept in a local so that the check, the start and the log message all use the same path.
    const QString program = this->program();
    if (program.isEmpty()) {
        logger().info(QStringLiteral("no %1 installed: nothing is sent").arg(m_programName));
        return false;
    }
    // An absolute path starts with "/", so the sender can never read it as an option.
    const QString file = QFileInfo(path).absoluteFilePath();
    if (!QProcess::startDetached(program, {file})) {
        logger().error(QStringLiteral("could not start %1").arg(program));
        return false;
    }
    return true;
}

} // namespace ferrick::platform
