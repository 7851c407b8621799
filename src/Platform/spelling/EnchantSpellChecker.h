#pragma once

#include "Platform/SpellChecker.h"

#include <map>
#include <memory>
#include <mutex>

namespace ferrick::platform {

/// The spell checker over Enchant (Hunspell dictionaries on Debian). One for
/// the process (`shared()`); one mutex serialises every use of the backend,
/// since Enchant's broker and dictionaries are not safe to share between
/// threads. A check holds it per word, not for the whole text. The dictionary
/// list and each dictionary's verdict on a word are kept for two seconds (a
/// check asks for the same words in several languages); opened dictionaries
/// are kept.
class EnchantSpellChecker final : public SpellChecker
{
public:
    EnchantSpellChecker();
    ~EnchantSpellChecker() override;
    EnchantSpellChecker(const EnchantSpellChecker &) = delete;
    EnchantSpellChecker &operator=(const EnchantSpellChecker &) = delete;

    /// The process-wide checker, made on first use.
    static EnchantSpellChecker &shared();

    QStringList availableLanguages() override;
    std::optional<TextRange> firstMisspelling(const QString &text, qsizetype from, const QString &language) override;
    std::vector<TextRange> misspellings(const QString &text, const QString &language) override;
    QStringList suggestions(const QString &word, const QString &language) override;

private:
    struct Broker;
    /// The broker, opened on first use. Under the lock.
    Broker &broker();
    /// The dictionary for `language` (a tag or a code); null when none. Under the lock.
    void *dictionary(const QString &language);
    QStringList availableLocked();
    /// The misspelled words of `text` ending after `from`, in order; only the
    /// first when `firstOnly`.
    std::vector<TextRange> walk(const QString &text, qsizetype from, const QString &language, bool firstOnly);

    std::mutex m_mutex;
    std::unique_ptr<Broker> m_broker;
};

} // namespace ferrick::platform
