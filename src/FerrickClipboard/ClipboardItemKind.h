#pragma once

#include "FerrickCore/EnumTraits.h"

namespace ferrick::clipboard {

/// What one clipboard history entry holds. Raw values are the stored "kind" text.
enum class ClipboardItemKind {
    Text,
    Rtf,
    Html,
    Image,
    FileURL,
    Multi,
};

} // namespace ferrick::clipboard

template<>
struct ferrick::core::EnumTraits<ferrick::clipboard::ClipboardItemKind> {
    using Kind = ferrick::clipboard::ClipboardItemKind;
    static constexpr std::array cases = {
        EnumCase<Kind>{Kind::Text, u"text"},
        EnumCase<Kind>{Kind::Rtf, u"rtf"},
        EnumCase<Kind>{Kind::Html, u"html"},
        EnumCase<Kind>{Kind::Image, u"image"},
        EnumCase<Kind>{Kind::FileURL, u"file_url"},
        EnumCase<Kind>{Kind::Multi, u"multi"},
    };
};
