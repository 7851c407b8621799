#include "Platform/xdg/XdgUrlOpener.h"

#include "Platform/Logger.h"

#include <QProcess>

namespace ferrick::platform {

namespace {

Logger logger()
{
    return Logger(QStringLiteral("app.ferrick"), QStringLiteral("platform.opener"));
}

} // namespace

XdgUrlOpener::XdgUrlOpener(QString program)
    : m_program(std::move(program))
{
}

bool XdgUrlOpener::open(const QUrl &url)
{
    // A valid URL with a scheme starts with a letter, so the argument can never
    // be read as an option of the opener.
    if (!url.isValid() || url.scheme().isEmpty()) {
        logger().error(QStringLiteral("not opening a URL without a valid scheme"));
        return false;
    }
    const QString text = url.toString(QUrl::FullyEncoded);
    if (!QProcess::startDetached(m_program, {text})) {
        logger().error(QStringLiteral("could not start %1").arg(m_program));
        return false;
    }
    return true;
}

} // namespace ferrick::platform
