#pragma once

#include "FerrickCore/HubContentID.h"
#include "FerrickCore/HubContentLifetime.h"
#include "FerrickCore/ModuleID.h"

#include <QString>

namespace ferrick::core {

/// What a feature shows on a hub surface. Equal only when all four fields
/// (and all three of the lifetime) are equal.
struct HubContent {
    HubContentID id;
    ModuleID module = ModuleID::Hub;
    QString previewText;
    HubContentLifetime lifetime;

    friend bool operator==(const HubContent &, const HubContent &) = default;
};

} // namespace ferrick::core
