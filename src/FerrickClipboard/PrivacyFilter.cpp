#include "FerrickClipboard/PrivacyFilter.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace ferrick::clipboard::PrivacyFilter {

namespace {

// A copy may hold tens of megabytes of text. Every rule below either looks at
// a bounded part of it (the embedded-secret scan's first 65,536 characters,
// a token's first 201 characters) or walks it once without copying it and
// stops at the first answer (the private-key pair, the JWT shape, a numeric
// character); none converts or segments the whole text.
constexpr qsizetype scanLimitCharacters = 65536;
constexpr qsizetype scanLimitBytes = 65536;
constexpr qsizetype maxTokenCharacters = 200;

constexpr char tokenAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=_-";
constexpr char jwtAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char bech32Alphabet[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr char base58Alphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr char neutralSeparators[] = " \t\n\r\"'`([{";
constexpr char assignmentSeparators[] = "=:";
constexpr char resetSeparators[] = "&;,|)]}<>@";
constexpr char hardBreakers[] = " \t\n\r\"'`()[]{}<>=:;,&|@\\!*%";
constexpr char connectors[] = "._-+";

const QLatin1StringView jwtStart("eyJ");

/// Membership of an ASCII character set, built at compile time.
class AsciiSet
{
public:
    constexpr explicit AsciiSet(const char *chars)
    {
        for (; *chars; ++chars)
            m_in[static_cast<unsigned char>(*chars)] = true;
    }
    constexpr bool contains(char32_t c) const { return c < 128 && m_in[c]; }

private:
    std::array<bool, 128> m_in{};
};

constexpr AsciiSet tokenSet(tokenAlphabet);
constexpr AsciiSet jwtSet(jwtAlphabet);
constexpr AsciiSet bech32Set(bech32Alphabet);
constexpr AsciiSet base58Set(base58Alphabet);
constexpr AsciiSet neutralSet(neutralSeparators);
constexpr AsciiSet assignmentSet(assignmentSeparators);
constexpr AsciiSet resetSet(resetSeparators);
constexpr AsciiSet hardBreakerSet(hardBreakers);
constexpr AsciiSet connectorSet(connectors);

const QStringList secretKeyNameFragments{
    QStringLiteral("secret"),      QStringLiteral("token"),       QStringLiteral("password"),
    QStringLiteral("passwd"),      QStringLiteral("apikey"),      QStringLiteral("api_key"),
    QStringLiteral("api-key"),     QStringLiteral("accesskey"),   QStringLiteral("access_key"),
    QStringLiteral("privatekey"),  QStringLiteral("private_key"), QStringLiteral("credential"),
    QStringLiteral("client_secret"), QStringLiteral("signing"),   QStringLiteral("session_key"),
    QStringLiteral("sessionkey"),  QStringLiteral("auth_token")};

const QStringList authSchemeLabels{QStringLiteral("bearer"), QStringLiteral("basic"), QStringLiteral("token"),
                                   QStringLiteral("digest")};

/// Calls `f` with each Unicode scalar of `s` (an unpaired surrogate counts as
/// U+FFFD) until it returns false; returns whether it never did.
template<typename F>
bool everyScalar(QStringView s, F f)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = QChar::ReplacementCharacter;
        }
        if (!f(c))
            return false;
    }
    return true;
}

template<typename Pred>
bool allScalars(QStringView s, Pred pred)
{
    return everyScalar(s, pred);
}

template<typename Pred>
bool anyScalar(QStringView s, Pred pred)
{
    return !everyScalar(s, [&](char32_t c) { return !pred(c); });
}

bool isNumeric(char32_t c)
{
    if (c < 128)
        return c >= '0' && c <= '9';
    return QChar::isNumber(c);
}

bool isHexDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// Stops at the first numeric character.
bool hasNumeric(QStringView s)
{
    return anyScalar(s, isNumeric);
}

/// The end (in UTF-16 units) of the `n`th extended grapheme cluster of `s`;
/// none when `s` has fewer than `n` of them. Segments a growing head of the
/// text, never more than needed: a boundary inside a head is a boundary of the
/// whole text too (a break depends only on what comes before it and the
/// character after it), only the head's own end is not known to be one.
std::optional<qsizetype> endOfGrapheme(QStringView s, qsizetype n)
{
    if (n <= 0)
        return 0;
    if (s.size() < n)
        return std::nullopt; // a cluster is at least one unit
    qsizetype window = std::min(s.size(), 2 * n + 16);
    for (;;) {
        const bool whole = window == s.size();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.data(), window);
        qsizetype seen = 0;
        qsizetype position = 0;
        while ((position = finder.toNextBoundary()) != -1) {
            if (position == 0)
                continue;
            if (position == window && !whole)
                break; // the head's end: maybe inside a cluster
            if (++seen == n)
                return position;
        }
        if (whole)
            return std::nullopt;
        window = std::min(s.size(), window * 2);
    }
}

/// Whether `s` has at least `n` characters.
bool hasAtLeastCharacters(QStringView s, qsizetype n)
{
    return endOfGrapheme(s, n).has_value();
}

/// The character count of `s` when it is at most `limit`, else `limit` + 1.
qsizetype characterCountUpTo(QStringView s, qsizetype limit)
{
    if (hasAtLeastCharacters(s, limit + 1))
        return limit + 1;
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.data(), s.size());
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) != -1) {
        if (position > 0)
            ++count;
    }
    return count;
}

/// The start and end of each character of `s`.
std::vector<std::pair<qsizetype, qsizetype>> characterSpans(QStringView s)
{
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.data(), s.size());
    qsizetype start = 0;
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) != -1) {
        if (position == 0)
            continue;
        spans.emplace_back(start, position);
        start = position;
    }
    return spans;
}

/// The one-unit character `s` is in `set`.
bool isSingle(QStringView c, const AsciiSet &set)
{
    return c.size() == 1 && set.contains(c[0].unicode());
}

bool isUUID(QStringView s)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return s.size() == 36 && uuid.match(s).hasMatch();
}

bool isNumberLike(QStringView s)
{
    return !s.isEmpty()
        && allScalars(s, [](char32_t c) { return isNumeric(c) || c == '.' || c == ',' || c == '-' || c == '+'; });
}

bool isEthereumAddress(QStringView s)
{
    return s.size() == 42 && s.startsWith(QLatin1StringView("0x")) && allScalars(s.mid(2), isHexDigit);
}

bool isBech32SegwitAddress(QStringView s)
{
    // No other character lower-cases to "b", "c", "t" or "1", so the prefix
    // test needs only the first three units.
    const QString head = s.first(std::min<qsizetype>(3, s.size())).toString().toLower();
    if (head != QLatin1StringView("bc1") && head != QLatin1StringView("tb1"))
        return false;
    const qsizetype n = characterCountUpTo(s, 74);
    if (n < 14 || n > 74)
        return false;
    const QString lower = s.toString().toLower();
    if (s != lower && s != s.toString().toUpper())
        return false;
    return allScalars(QStringView(lower).mid(3), [](char32_t c) { return bech32Set.contains(c); });
}

bool isBase58BTCLegacyAddress(QStringView s)
{
    if (!s.startsWith(QLatin1Char('1')) && !s.startsWith(QLatin1Char('3')))
        return false;
    const qsizetype n = characterCountUpTo(s, 34);
    return n >= 25 && n <= 34 && allScalars(s, [](char32_t c) { return base58Set.contains(c); });
}

bool hasPrivateKeyPair(QStringView s)
{
    // UTF-16 needles: Qt searches those with vector instructions, a Latin-1
    // needle a unit at a time (30 times slower over 20 MB).
    return s.contains(u"-----BEGIN") && s.contains(u"PRIVATE KEY-----");
}

bool isSecretKeyName(QStringView k)
{
    const QString lower = k.toString().toLower();
    for (const QString &fragment : secretKeyNameFragments) {
        if (lower.contains(fragment))
            return true;
    }
    return false;
}

bool isAuthScheme(QStringView t)
{
    // Lower-casing never shortens a text, so a longer token is no label.
    return t.size() <= 12 && authSchemeLabels.contains(t.toString().toLower());
}

bool isLikelyJWTView(QStringView s)
{
    // Three pieces separated by ".", the first two non-empty, every scalar in
    // the JWT alphabet; stops at the first unit that rules it out.
    int dots = 0;
    qsizetype pieceStart = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'.') {
            if (++dots > 2 || i == pieceStart)
                return false; // a fourth piece, or an empty first or second
            pieceStart = i + 1;
        } else if (!jwtSet.contains(c)) {
            return false; // also every surrogate: no scalar beyond ASCII is in it
        }
    }
    return dots == 2;
}

/// Whether `s`, whose characters are all in the token alphabet (one unit
/// each), reaches 3.5 bits per character.
double asciiEntropy(QStringView s)
{
    std::array<int, 128> counts{};
    for (const QChar c : s)
        ++counts[c.unicode()];
    const double n = double(s.size());
    double entropy = 0;
    for (const int count : counts) {
        if (count == 0)
            continue;
        const double p = count / n;
        entropy -= p * std::log2(p);
    }
    return entropy;
}

bool isSafeShapeView(QStringView s);

/// Whether a text is a token of the alphabet of at most 200 characters, by
/// its first 201 units: a unit outside the alphabet rules it out, and 201
/// units of the alphabet are 201 characters (each is one). Sets `length` to
/// its character count when it is one.
bool isShortAlphabetToken(QStringView s, qsizetype &length)
{
    const qsizetype head = std::min(s.size(), maxTokenCharacters + 1);
    for (qsizetype i = 0; i < head; ++i) {
        if (!tokenSet.contains(s[i].unicode()))
            return false;
    }
    if (s.size() > maxTokenCharacters)
        return false;
    length = s.size();
    return true;
}

bool looksLikeHighEntropyTokenView(QStringView s)
{
    // Every test is a condition of the answer, so they run cheapest first;
    // characters outside the token alphabet include every whitespace one.
    qsizetype n = 0;
    if (!isShortAlphabetToken(s, n) || n < 20)
        return false;
    if (isSafeShapeView(s))
        return false;
    if (!hasNumeric(s))
        return false;
    if (!anyScalar(s, [](char32_t c) { return QChar::isLower(c) || QChar::isUpper(c); }))
        return false;
    return asciiEntropy(s) >= 3.5;
}

bool isOpaqueSecretValueView(QStringView v)
{
    qsizetype n = 0;
    return isShortAlphabetToken(v, n) && n >= 16 && !isNumberLike(v) && !isUUID(v) && !isEthereumAddress(v)
        && !isBech32SegwitAddress(v) && !isBase58BTCLegacyAddress(v)
        && anyScalar(v, [](char32_t c) { return QChar::isLetter(c) || isNumeric(c); });
}

bool isSafeShapeView(QStringView s)
{
    return isUUID(s) || (!s.isEmpty() && allScalars(s, isHexDigit)) || s.startsWith(QLatin1StringView("http://"))
        || s.startsWith(QLatin1StringView("https://")) || s.startsWith(QLatin1StringView("ftp://"))
        || isNumberLike(s) || (s.contains(QLatin1Char('@')) && s.contains(QLatin1Char('.')))
        || s.startsWith(QLatin1Char('/')) || s.startsWith(QLatin1StringView("~/"))
        || s.startsWith(QLatin1StringView("./")) || isEthereumAddress(s) || isBech32SegwitAddress(s)
        || isBase58BTCLegacyAddress(s);
}

bool hasKnownSecretPrefixView(QStringView s)
{
    if (hasPrivateKeyPair(s))
        return true;
    if (s.startsWith(jwtStart) && isLikelyJWTView(s))
        return true;
    // The prefix, the digit and the length are all conditions: the prefix
    // first, as it needs no walk over the text.
    qsizetype longest = -1;
    for (const QString &prefix : knownSecretPrefixes()) {
        if (s.startsWith(prefix))
            longest = std::max(longest, prefix.size());
    }
    if (longest < 0 || !hasNumeric(s))
        return false;
    for (const QString &prefix : knownSecretPrefixes()) {
        if (s.startsWith(prefix) && hasAtLeastCharacters(s, prefix.size() + 12))
            return true;
    }
    return false;
}

bool containsEmbeddedSecretView(QStringView s)
{
    const QStringView scanned = s.first(endOfGrapheme(s, scanLimitCharacters).value_or(s.size()));
    if (hasPrivateKeyPair(scanned))
        return true;

    // The current token is the text from `tokenStart` to the character being
    // looked at (tokens are runs of characters between separators).
    qsizetype tokenStart = 0;
    qsizetype tokenCharacters = 0;
    std::optional<QStringView> lastKey;
    bool lastKeyNamesSecret = false;
    bool valuePending = false;
    bool tokenIsValue = false;
    auto setLastKey = [&](QStringView key) {
        lastKey = key;
        lastKeyNamesSecret = isSecretKeyName(key);
    };
    auto valueTest = [&](QStringView t) {
        return looksLikeHighEntropyTokenView(t) || (lastKey && lastKeyNamesSecret && isOpaqueSecretValueView(t));
    };

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, scanned.data(), scanned.size());
    qsizetype start = 0;
    qsizetype end = 0;
    while ((end = finder.toNextBoundary()) != -1) {
        if (end == 0)
            continue;
        const QStringView c = scanned.mid(start, end - start);
        const QStringView t = scanned.mid(tokenStart, start - tokenStart);
        const qsizetype tCharacters = tokenCharacters;
        const bool separator = isSingle(c, neutralSet) || isSingle(c, assignmentSet) || isSingle(c, resetSet);
        if (separator) {
            tokenStart = end;
            tokenCharacters = 0;
        }
        if (isSingle(c, neutralSet)) {
            if (tCharacters >= 3) {
                if (hasKnownSecretPrefixView(t))
                    return true;
                if (!tokenIsValue) {
                    setLastKey(t);
                } else {
                    if (valueTest(t))
                        return true;
                    if (isAuthScheme(t)) {
                        valuePending = true;
                    } else {
                        lastKey.reset();
                        valuePending = false;
                    }
                }
                tokenIsValue = false;
            }
        } else if (isSingle(c, assignmentSet)) {
            if (tCharacters < 3) {
                valuePending = true;
            } else {
                if (hasKnownSecretPrefixView(t))
                    return true;
                if (!tokenIsValue) {
                    setLastKey(t);
                } else {
                    if (valueTest(t))
                        return true;
                    if (!isAuthScheme(t))
                        lastKey.reset();
                }
                valuePending = true;
                tokenIsValue = false;
            }
        } else if (isSingle(c, resetSet)) {
            if (tCharacters < 3) {
                lastKey.reset();
                valuePending = false;
            } else {
                if (hasKnownSecretPrefixView(t))
                    return true;
                if (tokenIsValue && valueTest(t))
                    return true;
                lastKey.reset();
                valuePending = false;
                tokenIsValue = false;
            }
        } else {
            if (tokenCharacters == 0)
                tokenIsValue = valuePending;
            ++tokenCharacters;
        }
        start = end;
    }
    const QStringView t = scanned.mid(tokenStart);
    if (tokenCharacters < 3)
        return false;
    if (hasKnownSecretPrefixView(t))
        return true;
    return tokenIsValue && valueTest(t);
}

/// One run of the representation scan: its characters' spans in `text`.
bool runContainsKnownCredential(QStringView text, const std::vector<std::pair<qsizetype, qsizetype>> &run)
{
    const auto size = qsizetype(run.size());
    if (size < 4)
        return false;
    const qsizetype runEnd = run.back().second;
    // What every start needs, found once for the run, so that trying each
    // start stays linear: the last character holding a numeric one, and for
    // the JWT shape, from each character on, whether all the rest are single
    // JWT units or dots and how many dots follow.
    qsizetype lastNumeric = -1;
    std::vector<bool> jwtFrom(size + 1, true);
    std::vector<int> dotsFrom(size + 1, 0);
    for (qsizetype i = size - 1; i >= 0; --i) {
        const QStringView c = text.mid(run[i].first, run[i].second - run[i].first);
        if (lastNumeric < 0 && hasNumeric(c))
            lastNumeric = i;
        const bool dot = c == QLatin1StringView(".");
        jwtFrom[i] = jwtFrom[i + 1] && (dot || isSingle(c, jwtSet));
        dotsFrom[i] = dotsFrom[i + 1] + (dot ? 1 : 0);
    }
    for (qsizetype i = 0; i < size; ++i) {
        if (i > 0) {
            const auto &before = run[i - 1];
            if (!isSingle(text.mid(before.first, before.second - before.first), connectorSet))
                continue;
        }
        const QStringView rest = text.mid(run[i].first, runEnd - run[i].first);
        if (rest.startsWith(jwtStart) && jwtFrom[i] && dotsFrom[i] == 2 && isLikelyJWTView(rest))
            return true; // the whole rest is scanned only when it is one JWT
        const qsizetype characters = size - i;
        for (const QString &prefix : knownSecretPrefixes()) {
            if (rest.startsWith(prefix) && characters >= prefix.size() + 12 && lastNumeric >= i)
                return true;
        }
    }
    return false;
}

} // namespace

QString concealedPasteboardType()
{
    return QStringLiteral("org.nspasteboard.ConcealedType");
}

QString transientPasteboardType()
{
    return QStringLiteral("org.nspasteboard.TransientType");
}

QString autoGeneratedPasteboardType()
{
    return QStringLiteral("org.nspasteboard.AutoGeneratedType");
}

QString remoteClipboardPasteboardType()
{
    return QStringLiteral("com.apple.is-remote-clipboard");
}

const QSet<QString> &knownPasswordBundles()
{
    static const QSet<QString> bundles{
        QStringLiteral("com.agilebits.onepassword7"), QStringLiteral("com.agilebits.onepassword-osx"),
        QStringLiteral("com.1password.1password"), QStringLiteral("com.lastpass.LastPass"),
        QStringLiteral("com.bitwarden.desktop"), QStringLiteral("com.dashlane.dashlanephonefinal"),
        QStringLiteral("com.apple.keychainaccess"), QStringLiteral("io.proton.pass.electron"),
        QStringLiteral("com.enpass.Enpass-Desktop"), QStringLiteral("com.apple.Passwords"),
        // Linux password managers, by desktop-entry id (or program name when
        // they are installed without an entry).
        QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("keepassxc"), QStringLiteral("keepass2"),
        QStringLiteral("org.gnome.seahorse.Application"), QStringLiteral("seahorse"),
        QStringLiteral("org.gnome.World.Secrets"), QStringLiteral("org.gnome.PasswordSafe"),
        QStringLiteral("bitwarden"), QStringLiteral("1password"), QStringLiteral("enpass"),
        QStringLiteral("proton-pass"), QStringLiteral("me.proton.Pass"), QStringLiteral("org.kde.kwalletmanager5"),
        QStringLiteral("kwalletmanager5"), QStringLiteral("qtpass"), QStringLiteral("org.qtpass.QtPass")};
    return bundles;
}

const QSet<QString> &passwordManagerPasteboardTypes()
{
    static const QSet<QString> types{QStringLiteral("com.agilebits.onepassword"),
                                     QStringLiteral("de.petermaurer.TransientPasteboardType"),
                                     QStringLiteral("com.typeit4me.clipping"), QStringLiteral("net.antelle.keeweb"),
                                     QStringLiteral("Pasteboard generator type")};
    return types;
}

const QSet<QString> &suppressedPasteboardTypes()
{
    static const QSet<QString> types = [] {
        QSet<QString> all = passwordManagerPasteboardTypes();
        all.insert(concealedPasteboardType());
        all.insert(transientPasteboardType());
        all.insert(autoGeneratedPasteboardType());
        return all;
    }();
    return types;
}

const QStringList &knownSecretPrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("sk-"),      QStringLiteral("ghp_"),     QStringLiteral("gho_"),     QStringLiteral("ghu_"),
        QStringLiteral("ghs_"),     QStringLiteral("ghr_"),     QStringLiteral("AKIA"),     QStringLiteral("ASIA"),
        QStringLiteral("AIza"),     QStringLiteral("xoxb-"),    QStringLiteral("xoxp-"),    QStringLiteral("xoxa-"),
        QStringLiteral("xoxr-"),    QStringLiteral("xoxs-"),    QStringLiteral("sk_live_"), QStringLiteral("rk_live_"),
        QStringLiteral("sk_test_"), QStringLiteral("rk_test_"), QStringLiteral("github_pat_")};
    return prefixes;
}

bool isPasswordSource(const std::optional<QString> &bundleID)
{
    return bundleID && knownPasswordBundles().contains(*bundleID);
}

bool isConcealed(const QStringList &pasteboardTypes)
{
    for (const QString &type : pasteboardTypes) {
        if (suppressedPasteboardTypes().contains(type))
            return true;
    }
    return false;
}

bool isRemoteClipboard(const QStringList &pasteboardTypes)
{
    return pasteboardTypes.contains(remoteClipboardPasteboardType());
}

const QSet<QString> &phoneLinkPrograms()
{
    // KDE Connect's daemon puts the phone's clipboard on the desktop's as an
    // X client of its own.
    static const QSet<QString> programs{QStringLiteral("kdeconnectd")};
    return programs;
}

bool isPhoneLink(const QStringList &programNames)
{
    for (const QString &name : programNames) {
        if (phoneLinkPrograms().contains(name))
            return true;
    }
    return false;
}

bool looksLikeSecret(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty())
        return false;
    return hasKnownSecretPrefixView(trimmed) || looksLikeHighEntropyTokenView(trimmed)
        || containsEmbeddedSecretView(trimmed);
}

bool hasKnownSecretPrefix(const QString &s)
{
    return hasKnownSecretPrefixView(s);
}

bool isLikelyJWT(const QString &s)
{
    return isLikelyJWTView(s);
}

bool looksLikeHighEntropyToken(const QString &s)
{
    return looksLikeHighEntropyTokenView(s);
}

double shannonEntropy(const QString &s)
{
    const auto spans = characterSpans(s);
    if (spans.empty())
        return 0;
    std::map<QStringView, int> counts;
    for (const auto &[start, end] : spans)
        ++counts[QStringView(s).mid(start, end - start)];
    const double n = double(spans.size());
    double entropy = 0;
    for (const auto &[c, count] : counts) {
        const double p = count / n;
        entropy -= p * std::log2(p);
    }
    return entropy;
}

bool isSafeShape(const QString &s)
{
    return isSafeShapeView(s);
}

bool isOpaqueSecretValue(const QString &v)
{
    return isOpaqueSecretValueView(v);
}

bool containsEmbeddedSecret(const QString &s)
{
    return containsEmbeddedSecretView(s);
}

bool representationContainsHighConfidenceSecret(const QByteArray &data)
{
    if (data.isEmpty())
        return false;
    const QByteArray head = data.left(scanLimitBytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(head);
    if (utf8.hasError())
        text = QString::fromLatin1(head);
    if (hasPrivateKeyPair(text))
        return true;
    std::vector<std::pair<qsizetype, qsizetype>> run;
    for (const auto &span : characterSpans(text)) {
        if (isSingle(QStringView(text).mid(span.first, span.second - span.first), hardBreakerSet)) {
            if (runContainsKnownCredential(text, run))
                return true;
            run.clear();
        } else {
            run.push_back(span);
        }
    }
    return runContainsKnownCredential(text, run);
}

bool shouldExclude(const std::optional<QString> &bundleID, const QStringList &pasteboardTypes,
                   const std::optional<QString> &text, const QStringList &writerCandidateBundleIDs,
                   bool recordsRemoteClipboard)
{
    return shouldExcludeJudged(bundleID, pasteboardTypes, text && looksLikeSecret(*text), writerCandidateBundleIDs,
                               recordsRemoteClipboard);
}

bool shouldExcludeJudged(const std::optional<QString> &bundleID, const QStringList &pasteboardTypes,
                         bool textLooksLikeSecret, const QStringList &writerCandidateBundleIDs,
                         bool recordsRemoteClipboard)
{
    if (isPasswordSource(bundleID))
        return true;
    for (const QString &writer : writerCandidateBundleIDs) {
        if (knownPasswordBundles().contains(writer))
            return true;
    }
    if (isConcealed(pasteboardTypes))
        return true;
    if (textLooksLikeSecret)
        return true;
    return !recordsRemoteClipboard && isRemoteClipboard(pasteboardTypes);
}

} // namespace ferrick::clipboard::PrivacyFilter
