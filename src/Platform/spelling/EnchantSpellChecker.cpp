#include "Platform/spelling/EnchantSpellChecker.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <chrono>

#include <enchant.h>

namespace ferrick::platform {

namespace {

using Clock = std::chrono::steady_clock;

/// How long a listing of the dictionaries and a dictionary's verdict on a word
/// are used again. Text checking asks for the list once per piece of text and
/// for the same words in several languages; a dictionary installed, or a word
/// added to the personal list, counts from this long after.
constexpr auto freshFor = std::chrono::seconds(2);
/// Verdicts kept at most; the memory is emptied when full.
constexpr qsizetype verdictLimit = 50000;

bool holdsLetter(QStringView word)
{
    return std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
}

} // namespace

struct EnchantSpellChecker::Broker {
    EnchantBroker *broker = enchant_broker_init();
    std::map<QString, EnchantDict *> dictionaries;
    QStringList listed;
    std::optional<Clock::time_point> listedAt;
    /// Whether each dictionary knows each word (UTF-8), since `verdictsSince`.
    std::map<EnchantDict *, QHash<QByteArray, bool>> verdicts;
    qsizetype verdictCount = 0;
    Clock::time_point verdictsSince = Clock::now();

    bool knows(EnchantDict *dict, QStringView word)
    {
        const Clock::time_point now = Clock::now();
        if (now - verdictsSince >= freshFor || verdictCount >= verdictLimit) {
            verdicts.clear();
            verdictCount = 0;
            verdictsSince = now;
        }
        QByteArray bytes = word.toUtf8();
        QHash<QByteArray, bool> &known = verdicts[dict];
        if (const auto found = known.constFind(bytes); found != known.constEnd())
            return *found;
        const bool verdict = enchant_dict_check(dict, bytes.constData(), bytes.size()) == 0;
        known.insert(std::move(bytes), verdict);
        ++verdictCount;
        return verdict;
    }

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

EnchantSpellChecker::EnchantSpellChecker() = default;

EnchantSpellChecker::~EnchantSpellChecker() = default;

EnchantSpellChecker::Broker &EnchantSpellChecker::broker()
{
    // Opening the broker loads every spelling provider; the first question
    // pays for it, not the program's start.
    if (!m_broker)
        m_broker = std::make_unique<Broker>();
    return *m_broker;
}

EnchantSpellChecker &EnchantSpellChecker::shared()
{
    // Never destroyed: threads may still be asking when the process exits
    // (the toolkit calls exit() when the display ends), and freeing the broker
    // then would unload the spelling providers under them.
    static auto *checker = new EnchantSpellChecker;
    return *checker;
}

QStringList EnchantSpellChecker::availableLanguages()
{
    const std::lock_guard lock(m_mutex);
    return availableLocked();
}

QStringList EnchantSpellChecker::availableLocked()
{
    Broker &b = broker();
    QStringList tags;
    if (!b.broker)
        return tags;
    const Clock::time_point now = Clock::now();
    if (b.listedAt && now - *b.listedAt < freshFor)
        return b.listed;
    enchant_broker_list_dicts(
        b.broker,
        [](const char *tag, const char *, const char *, const char *, void *data) {
            auto *list = static_cast<QStringList *>(data);
            const QString name = QString::fromUtf8(tag);
            if (!list->contains(name))
                list->append(name);
        },
        &tags);
    b.listed = tags;
    b.listedAt = now;
    return tags;
}

void *EnchantSpellChecker::dictionary(const QString &language)
{
    Broker &b = broker();
    if (!b.broker)
        return nullptr;
    // A tag already opened needs no new listing (text checking asks word by word).
    if (const auto opened = b.dictionaries.find(language); opened != b.dictionaries.end() && opened->second)
        return opened->second;
    const std::optional<QString> tag = matchingLanguage(availableLocked(), language);
    if (!tag)
        return nullptr;
    const auto found = b.dictionaries.find(*tag);
    if (found != b.dictionaries.end())
        return found->second;
    EnchantDict *dict = enchant_broker_request_dict(b.broker, tag->toUtf8().constData());
    b.dictionaries[*tag] = dict;
    return dict;
}

std::optional<TextRange> EnchantSpellChecker::firstMisspelling(const QString &text, qsizetype from,
                                                               const QString &language)
{
    if (from < 0 || from >= text.size())
        return std::nullopt;
    const std::vector<TextRange> found = walk(text, from, language, true);
    return found.empty() ? std::nullopt : std::optional<TextRange>(found.front());
}

std::vector<TextRange> EnchantSpellChecker::misspellings(const QString &text, const QString &language)
{
    return walk(text, 0, language, false);
}

std::vector<TextRange> EnchantSpellChecker::walk(const QString &text, qsizetype from, const QString &language,
                                                 bool firstOnly)
{
    std::vector<TextRange> result;
    EnchantDict *dict = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        dict = static_cast<EnchantDict *>(dictionary(language));
    }
    if (!dict || text.isEmpty())
        return result;
    // One walk over the word boundaries: every word is looked at once.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(from);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    qsizetype start = finder.position();
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QStringView word = QStringView(text).mid(start, end - start);
        if (end > from && holdsLetter(word)) {
            // The lock is taken per word, so a one-word question from the
            // main thread waits for at most one word of a long check.
            // Opened dictionaries stay open until the checker goes.
            const std::lock_guard lock(m_mutex);
            if (!broker().knows(dict, word)) {
                result.push_back({start, end - start});
                if (firstOnly)
                    break;
            }
        }
        start = end;
    }
    return result;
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
