#pragma once

#include "FerrickShelf/ShelfItem.h"

#include "FerrickCore/EnumTraits.h"

#include <vector>

namespace ferrick::shelf {

/// The quick actions of a file on the shelf, in menu order. There is no
/// sending to nearby devices on this system, so that action is not offered.
enum class ShelfItemAction { Open, ShowInFinder, QuickLook, CopyPath, Transcribe };

namespace ShelfItemActions {
/// The menu title ("Open", "Show in Files", "Quick Look", "Copy Path", "Transcribe").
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
        EnumCase<E>{E::Transcribe, u"transcribe"},
    };
};
} // namespace ferrick::core
