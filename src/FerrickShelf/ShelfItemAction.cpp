/*
 * Maps each quick action to its menu title and symbol name, and decides which actions a shelf item
 * offers. The two lookups are plain switches over the enumeration, while the policy looks at the
 * item's kind first and at the stored path only for Transcribe. No state is kept between calls.
 */
#include "FerrickShelf/ShelfItemAction.h"

namespace ferrick::shelf {

QString ShelfItemActions::title(ShelfItemAction action)
{
    switch (action) {
    case ShelfItemAction::Open:
        return QStringLiteral("Open");
    case ShelfItemAction::ShowInFinder:
        return QStringLiteral("Show in Files");
    case ShelfItemAction::QuickLook:
        return QStringLiteral("Quick Look");
    case ShelfItemAction::CopyPath:
        return QStringLiteral("Copy Path");
    case ShelfItemAction::AirDrop:
        return QStringLiteral("Send via Bluetooth");
    case ShelfItemAction::Transcribe:
        return QStringLiteral("Transcribe");
    }
    return {};
}

QString ShelfItemActions::iconSystemName(ShelfItemAction action)
{
    switch (action) {
    case ShelfItemAction::Open:
        return QStringLiteral("arrow.up.forward.app");
    case ShelfItemAction::ShowInFinder:
        return QStringLiteral("folder");
    case ShelfItemAction::QuickLook:
        return QStringLiteral("eye");
    case ShelfItemAction::CopyPath:
        return QStringLiteral("doc.on.clipboard");
    case ShelfItemAction::AirDrop:
        return QStringLiteral("dot.radiowaves.left.and.right");
    case ShelfItemAction::Transcribe:
        return QStringLiteral("text.quote");
    }
    return {};
}

std::vector<ShelfItemAction> ShelfItemActionPolicy::availableActions(const ShelfItemKind &kind)
{
    const auto *file = std::get_if<ShelfFile>(&kind);
    if (!file)
        return {};
    std::vector<ShelfItemAction> actions;
    // The result keeps the order allCases gives. Transcribe is the one action filtered by path: a
    // file the transcription does not take gets five actions, one it takes gets six.
    for (const ShelfItemAction action : core::allCases<ShelfItemAction>())
        if (action != ShelfItemAction::Transcribe || ShelfTranscribable::isTranscribable(file->path))
            actions.push_back(action);
    return actions;
}

} // namespace ferrick::shelf
