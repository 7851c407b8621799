#pragma once

#include <QString>

/// The clipboard history feature's version tag.
namespace ferrick::clipboard::ClipboardModule {

inline QString specVersion()
{
    return QStringLiteral("C12-v1");
}

} // namespace ferrick::clipboard::ClipboardModule
