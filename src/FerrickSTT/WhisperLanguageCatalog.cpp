/*
 * Keeps a constant table of language codes and English names and turns it into Qt strings on first
 * use. Both look-ups walk that one list and return copies, or nothing when no row matches. The
 * engine query hands out the whole list or an empty one.
 */
#include "FerrickSTT/WhisperLanguageCatalog.h"

namespace ferrick::stt {

namespace {

// Each row is a code followed by its name. The text must stay plain ASCII or Latin-1, because
// all() decodes it with fromLatin1().
constexpr const char *rows[][2] = {
    {"af", "Afrikaans"}, {"ar", "Arabic"},    {"hy", "Armenian"},   {"az", "Azerbaijani"}, {"be", "Belarusian"},
    {"bs", "Bosnian"},   {"bg", "Bulgarian"}, {"ca", "Catalan"},    {"zh", "Chinese"},     {"hr", "Croatian"},
    {"cs", "Czech"},     {"da", "Danish"},    {"nl", "Dutch"},      {"en", "English"},     {"et", "Estonian"},
    {"fi", "Finnish"},   {"fr", "French"},    {"gl", "Galician"},   {"de", "German"},      {"el", "Greek"},
    {"he", "Hebrew"},    {"hi", "Hindi"},     {"hu", "Hungarian"},  {"is", "Icelandic"},   {"id", "Indonesian"},
    {"it", "Italian"},   {"ja", "Japanese"},  {"kn", "Kannada"},    {"kk", "Kazakh"},      {"ko", "Korean"},
    {"lv", "Latvian"},   {"lt", "Lithuanian"}, {"mk", "Macedonian"}, {"ms", "Malay"},      {"mr", "Marathi"},
    {"mi", "Maori"},     {"ne", "Nepali"},    {"no", "Norwegian"},  {"fa", "Persian"},     {"pl", "Polish"},
    {"pt", "Portuguese"}, {"ro", "Romanian"}, {"ru", "Russian"},    {"sr", "Serbian"},     {"sk", "Slovak"},
    {"sl", "Slovenian"}, {"es", "Spanish"},   {"sw", "Swahili"},    {"sv", "Swedish"},     {"tl", "Tagalog"},
    {"ta", "Tamil"},     {"th", "Thai"},      {"tr", "Turkish"},    {"uk", "Ukrainian"},   {"ur", "Urdu"},
    {"vi", "Vietnamese"}, {"cy", "Welsh"},
};

} // namespace

namespace WhisperLanguageCatalog {

const std::vector<WhisperLanguage> &all()
{
    // Built once, on the first call, and kept until the program ends, so references to the list
    // stay valid.
    static const std::vector<WhisperLanguage> languages = [] {
        std::vector<WhisperLanguage> result;
        for (const auto &row : rows)
            result.push_back({QString::fromLatin1(row[0]), QString::fromLatin1(row[1])});
        return result;
    }();
    return languages;
}

std::optional<WhisperLanguage> language(const QString &code)
{
    // Case matters here: "en" finds English, while "EN" finds nothing.
    for (const auto &row : all())
        if (row.code == code)
            return row;
    return std::nullopt;
}

std::optional<QString> codeForName(const QString &name)
{
    // Lower-casing both sides lets "english" match "English" and yield "en".
    const QString wanted = name.toLower();
    for (const auto &row : all())
        if (row.displayName.toLower() == wanted)
            return row.code;
    return std::nullopt;
}

} // namespace WhisperLanguageCatalog

std::vector<WhisperLanguage> availableLanguages(STTEngine engine)
{
    return engine == STTEngine::Whisper ? WhisperLanguageCatalog::all() : std::vector<WhisperLanguage>();
}

} // namespace ferrick::stt
