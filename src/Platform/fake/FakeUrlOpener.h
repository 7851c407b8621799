#pragma once

#include "Platform/UrlOpener.h"

#include <QList>

namespace ferrick::platform {

/// Records the URLs it is asked to open; answers `result` (true initially) for
/// valid URLs with a scheme.
class FakeUrlOpener final : public UrlOpener
{
public:
    FakeUrlOpener() = default;

    bool open(const QUrl &url) override
    {
        if (!url.isValid() || url.scheme().isEmpty())
            return false;
        m_opened.append(url);
        return m_result;
    }

    void setResult(bool result) { m_result = result; }
    const QList<QUrl> &opened() const { return m_opened; }

private:
    QList<QUrl> m_opened;
    bool m_result = true;
};

} // namespace ferrick::platform
