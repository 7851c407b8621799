#pragma once

#include "FerrickCore/EnumTraits.h"

#include <QString>

#include <optional>

namespace ferrick::notes {

/// The fixed set of note colours; the raw value is what notes.db stores.
enum class NoteColour { Red, Orange, Yellow, Green, Teal, Blue, Purple };

/// The colour's name in menus and spoken labels ("Red" …).
QString spokenName(NoteColour colour);
/// The colour whose raw value equals `raw` exactly; none otherwise.
std::optional<NoteColour> noteColourFromRaw(const QString &raw);

} // namespace ferrick::notes

template<>
struct ferrick::core::EnumTraits<ferrick::notes::NoteColour> {
    using C = ferrick::notes::NoteColour;
    static constexpr std::array cases = {
        EnumCase<C>{C::Red, u"red", u"Red"},          EnumCase<C>{C::Orange, u"orange", u"Orange"},
        EnumCase<C>{C::Yellow, u"yellow", u"Yellow"}, EnumCase<C>{C::Green, u"green", u"Green"},
        EnumCase<C>{C::Teal, u"teal", u"Teal"},       EnumCase<C>{C::Blue, u"blue", u"Blue"},
        EnumCase<C>{C::Purple, u"purple", u"Purple"},
    };
};
