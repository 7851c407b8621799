#pragma once

#include "FerrickShelf/ShelfItem.h"

#include "FerrickCore/EnumTraits.h"

#include <vector>

namespace ferrick::shelf {

/// The quick actions of a file on the shelf, in menu order. Sending to a
/// nearby device goes through the desktop's Bluetooth sender.
enum class ShelfItemAction { Open, ShowInFinder, QuickLook, CopyPath, AirDrop, Transcribe };

namespace ShelfItemActions {
/// The menu title ("Open", "Show in Files", "Quick Look", "Copy Path", "Send via Bluetooth", "Transcribe").
QString title(ShelfItemAction action);
QString iconSystemName(ShelfItemAction action);
} // namespace ShelfItemActions

namespace ShelfItemActionPolicy {
/// Nothing for texts and images; every action for a file, Transcribe only when
/// the stored path is transcribable.
std::vector<ShelfItemAction> availableActions(const ShelfItemKind &kind);
} // namespace ShelfItemActionPolicy

} // namespace ferrick::shelf

namespace ferrick::core {
template<>
struct EnumTraits<shelf::ShelfItemAction> {
    using E = shelf::ShelfItemAction;
    static constexpr std::array cases = {
        EnumCase<E>{E::Open, u"open"},         EnumCase<E>{E::ShowInFinder, u"showInFinder"},
        EnumCase<E>{E::QuickLook, u"quickLook"}, EnumCase<E>{E::CopyPath, u"copyPath"},
        EnumCase<E>{E::AirDrop, u"airDrop"},         EnumCase<E>{E::Transcribe, u"transcribe"},
    };
};
} // namespace ferrick::core
