#include "Platform/spelling/EnchantSpellChecker.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include <enchant.h>

namespace ferrick::platform {

struct EnchantSpellChecker::Broker {
    EnchantBroker *broker = enchant_broker_init();
    std::map<QString, EnchantDict *> dictionaries;

    ~Broker()
    {
        if (!broker)
            return;
        for (const auto &[tag, dict] : dictionaries)
            if (dict)
                enchant_broker_free_dict(broker, dict);
        enchant_broker_free(broker);
    }
};

EnchantSpellChecker::EnchantSpellChecker()
    : m_broker(std::make_unique<Broker>())
{
}

EnchantSpellChecker::~EnchantSpellChecker() = default;

EnchantSpellChecker &EnchantSpellChecker::shared()
{
    static EnchantSpellChecker checker;
    return checker;
}

QStringList EnchantSpellChecker::availableLanguages()
{
    const std::lock_guard lock(m_mutex);
    return availableLocked();
}

QStringList EnchantSpellChecker::availableLocked()
{
    QStringList tags;
    if (!m_broker->broker)
        return tags;
    enchant_broker_list_dicts(
        m_broker->broker,
        [](const char *tag, const char *, const char *, const char *, void *data) {
            auto *list = static_cast<QStringList *>(data);
            const QString name = QString::fromUtf8(tag);
            if (!list->contains(name))
                list->append(name);
        },
        &tags);
    return tags;
}

void *EnchantSpellChecker::dictionary(const QString &language)
{
    if (!m_broker->broker)
        return nullptr;
    // A tag already opened needs no new listing (text checking asks word by word).
    if (const auto opened = m_broker->dictionaries.find(language); opened != m_broker->dictionaries.end() && opened->second)
        return opened->second;
    const std::optional<QString> tag = matchingLanguage(availableLocked(), language);
    if (!tag)
        return nullptr;
    const auto found = m_broker->dictionaries.find(*tag);
    if (found != m_broker->dictionaries.end())
        return found->second;
    EnchantDict *dict = enchant_broker_request_dict(m_broker->broker, tag->toUtf8().constData());
    m_broker->dictionaries[*tag] = dict;
    return dict;
}

std::optional<TextRange> EnchantSpellChecker::firstMisspelling(const QString &text, qsizetype from,
                                                              const QString &language)
{
    EnchantDict *dict = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        dict = static_cast<EnchantDict *>(dictionary(language));
    }
    if (!dict || from < 0 || from >= text.size())
        return std::nullopt;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(from);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    qsizetype start = finder.position();
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QStringView word = QStringView(text).mid(start, end - start);
        const bool hasLetter = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
        if (hasLetter && end > from) {
            const QByteArray bytes = word.toUtf8();
            // The lock is taken per word, so a one-word question from the
            // main thread waits for at most one word of a long check.
            // Opened dictionaries stay open until the checker goes.
            const std::lock_guard lock(m_mutex);
            if (enchant_dict_check(dict, bytes.constData(), bytes.size()) != 0)
                return TextRange{start, end - start};
        }
        start = end;
    }
    return std::nullopt;
}

QStringList EnchantSpellChecker::suggestions(const QString &word, const QString &language)
{
    const std::lock_guard lock(m_mutex);
    auto *dict = static_cast<EnchantDict *>(dictionary(language));
    QStringList result;
    if (!dict || word.isEmpty())
        return result;
    const QByteArray bytes = word.toUtf8();
    size_t count = 0;
    char **list = enchant_dict_suggest(dict, bytes.constData(), bytes.size(), &count);
    for (size_t i = 0; i < count; ++i)
        result.append(QString::fromUtf8(list[i]));
    if (list)
        enchant_dict_free_string_list(dict, list);
    return result;
}

} // namespace ferrick::platform
