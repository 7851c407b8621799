#pragma once

#include <QString>

namespace ferrick::shelf::ShelfModule {
/// The version of the shelf's behaviour this module implements.
inline QString specVersion()
{
    return QStringLiteral("1");
}
} // namespace ferrick::shelf::ShelfModule
