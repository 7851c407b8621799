#pragma once

#include "Platform/UrlOpener.h"

#include <QString>

namespace ferrick::platform {

/// Opens URLs through `xdg-open`, the URL passed as its single argument (no
/// shell), started detached so nothing waits for the handler.
class XdgUrlOpener final : public UrlOpener
{
public:
    /// `program` is the opener to run; tests pass a stand-in script.
    explicit XdgUrlOpener(QString program = QStringLiteral("xdg-open"));

    bool open(const QUrl &url) override;

private:
    QString m_program;
};

} // namespace ferrick::platform
