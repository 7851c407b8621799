/*
 * Builds a fixed table of misheard spellings and the names to write instead, and hands out the
 * same list to each caller.
 */
#include "FerrickSTT/BuiltInDictationNames.h"

namespace ferrick::stt::BuiltInDictationNames {

const std::vector<DictationReplacement> &replacements()
{
    // Initialising a local static runs once even when threads race here, so the random ids stay
    // the same for the life of the process.
    static const std::vector<DictationReplacement> list = [] {
        const std::pair<const char16_t *, const char16_t *> pairs[] = {
            {u"Ондрел", u"Ondrel"},    {u"Ондрэл", u"Ondrel"},     {u"Ондль", u"Ondrel"},
            {u"Андрел", u"Ondrel"},    {u"Вокалит", u"Vocalith"},  {u"Вокалиф", u"Vocalith"},
            {u"Вокализ", u"Vocalith"}, {u"Voca Lith", u"Vocalith"}, {u"Vocalyth", u"Vocalith"},
        };
        std::vector<DictationReplacement> result;
        for (const auto &[heard, written] : pairs)
            result.push_back({QUuid::createUuid(), QString::fromUtf16(heard), QString::fromUtf16(written)});
        return result;
    }();
    return list;
}

} // namespace ferrick::stt::BuiltInDictationNames
