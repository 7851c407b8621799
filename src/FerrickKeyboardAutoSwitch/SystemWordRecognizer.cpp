#include "FerrickKeyboardAutoSwitch/SystemWordRecognizer.h"

#include "FerrickCore/Graphemes.h"
#include "FerrickKeyboardAutoSwitch/LayoutTransposition.h"
#include "Platform/SpellChecker.h"

namespace ferrick::autoswitch {

WordCheck SystemWordRecognizer::using_(platform::SpellChecker &checker)
{
    return [&checker](const QString &word, LayoutLanguage language) {
        const QString code = LayoutLanguages::code(language);
        if (!platform::SpellChecker::matchingLanguage(checker.availableLanguages(), code))
            return false;
        return !checker.firstMisspelling(word, 0, code).has_value();
    };
}

TypoFixPlan TypoFixPlan::make(const QString &wrongWord, const QString &boundary)
{
    return {int(core::graphemeCount(wrongWord)) + 1, LayoutTransposition::transposeWord(wrongWord) + boundary};
}

} // namespace ferrick::autoswitch
