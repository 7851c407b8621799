#include "FerrickKeyboardAutoSwitch/SystemWordRecognizer.h"

#include "FerrickCore/Graphemes.h"
#include "FerrickKeyboardAutoSwitch/LayoutTransposition.h"
#include "Platform/SpellChecker.h"

#include <array>
#include <atomic>
#include <thread>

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

namespace {

/// The dictionaries a prepared check asks, opened on a thread of its own.
struct PreparedDictionaries {
    /// Per language: the dictionary's own tag (asking by it finds the open
    /// dictionary without listing them again), written before `ready`.
    std::array<QString, 2> tags;
    /// Per language: whether its dictionary is open.
    std::array<bool, 2> open{};
    /// Set once both are settled: from then on the checker is only asked to
    /// look words up, never made to wait for an opening.
    std::atomic<bool> ready = false;
    std::thread opening;

    ~PreparedDictionaries()
    {
        if (opening.joinable())
            opening.join();
    }
};

} // namespace

WordCheck SystemWordRecognizer::prepared(platform::SpellChecker &checker)
{
    auto state = std::make_shared<PreparedDictionaries>();
    state->opening = std::thread([&checker, dictionaries = state.get()] {
        const QStringList available = checker.availableLanguages();
        for (const LayoutLanguage language : {LayoutLanguage::en, LayoutLanguage::ru}) {
            const auto index = std::size_t(language);
            const std::optional<QString> tag =
                platform::SpellChecker::matchingLanguage(available, LayoutLanguages::code(language));
            if (tag) {
                dictionaries->tags[index] = *tag;
                (void)checker.firstMisspelling(QStringLiteral("a"), 0, *tag);
            }
            dictionaries->open[index] = tag.has_value();
        }
        dictionaries->ready.store(true, std::memory_order_release);
    });
    return [&checker, state](const QString &word, LayoutLanguage language) {
        const auto index = std::size_t(language);
        if (!state->ready.load(std::memory_order_acquire) || !state->open[index])
            return false;
        return !checker.firstMisspelling(word, 0, state->tags[index]).has_value();
    };
}

TypoFixPlan TypoFixPlan::make(const QString &wrongWord, const QString &boundary)
{
    return {int(core::graphemeCount(wrongWord)) + 1, LayoutTransposition::transposeWord(wrongWord) + boundary};
}

} // namespace ferrick::autoswitch
