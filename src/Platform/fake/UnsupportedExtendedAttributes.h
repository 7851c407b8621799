#pragma once

#include "Platform/ExtendedAttributes.h"

namespace ferrick::platform {

/// A file system without extended attributes: every call is unsupported.
class UnsupportedExtendedAttributes final : public ExtendedAttributes
{
public:
    Result set(int, const QString &, const QByteArray &) override { return Result::Unsupported; }
    std::optional<QByteArray> get(const QString &, const QString &, int, bool *unsupported = nullptr) override
    {
        if (unsupported)
            *unsupported = true;
        return std::nullopt;
    }
};

} // namespace ferrick::platform
