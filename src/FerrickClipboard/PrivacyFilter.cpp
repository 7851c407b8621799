#include "FerrickClipboard/PrivacyFilter.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <cmath>
#include <map>

namespace ferrick::clipboard::PrivacyFilter {

namespace {

constexpr int scanLimitCharacters = 65536;
constexpr int scanLimitBytes = 65536;

const QString tokenAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=_-");
const QString jwtAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
const QString bech32Alphabet = QStringLiteral("qpzry9x8gf2tvdw0s3jn54khce6mua7l");
const QString base58Alphabet = QStringLiteral("123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz");
const QString jwtStart = QStringLiteral("eyJ");

const QString neutralSeparators = QStringLiteral(" \t\n\r\"'`([{");
const QString assignmentSeparators = QStringLiteral("=:");
const QString resetSeparators = QStringLiteral("&;,|)]}<>@");
const QString hardBreakers = QStringLiteral(" \t\n\r\"'`()[]{}<>=:;,&|@\\!*%");
const QString connectors = QStringLiteral("._-+");

const QStringList secretKeyNameFragments{
    QStringLiteral("secret"),      QStringLiteral("token"),       QStringLiteral("password"),
    QStringLiteral("passwd"),      QStringLiteral("apikey"),      QStringLiteral("api_key"),
    QStringLiteral("api-key"),     QStringLiteral("accesskey"),   QStringLiteral("access_key"),
    QStringLiteral("privatekey"),  QStringLiteral("private_key"), QStringLiteral("credential"),
    QStringLiteral("client_secret"), QStringLiteral("signing"),   QStringLiteral("session_key"),
    QStringLiteral("sessionkey"),  QStringLiteral("auth_token")};

const QStringList authSchemeLabels{QStringLiteral("bearer"), QStringLiteral("basic"), QStringLiteral("token"),
                                   QStringLiteral("digest")};

/// The text split into extended grapheme clusters (at most `limit` of them).
QStringList graphemes(const QString &s, qsizetype limit = -1)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    while ((limit < 0 || out.size() < limit) && finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out.append(s.mid(start, end - start));
        start = end;
    }
    return out;
}

qsizetype characterCount(const QString &s)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}

template<typename Pred>
bool allScalars(const QString &s, Pred pred)
{
    for (const char32_t c : s.toUcs4()) {
        if (!pred(c))
            return false;
    }
    return true;
}

template<typename Pred>
bool anyScalar(const QString &s, Pred pred)
{
    for (const char32_t c : s.toUcs4()) {
        if (pred(c))
            return true;
    }
    return false;
}

bool inAlphabet(const QString &alphabet, char32_t c)
{
    return c < 0x80 && alphabet.contains(QChar(char16_t(c)));
}

bool isNumeric(char32_t c)
{
    return QChar::isNumber(c);
}

bool isHexDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isWhitespace(char32_t c)
{
    return QChar::isSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool hasNumeric(const QString &s)
{
    return anyScalar(s, isNumeric);
}

bool isUUID(const QString &s)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return s.size() == 36 && uuid.match(s).hasMatch();
}

bool isNumberLike(const QString &s)
{
    return !s.isEmpty() && allScalars(s, [](char32_t c) { return isNumeric(c) || c == '.' || c == ',' || c == '-' || c == '+'; });
}

bool isEthereumAddress(const QString &s)
{
    return s.size() == 42 && s.startsWith(QLatin1String("0x")) && allScalars(s.mid(2), isHexDigit);
}

bool isBech32SegwitAddress(const QString &s)
{
    const QString lower = s.toLower();
    if (!lower.startsWith(QLatin1String("bc1")) && !lower.startsWith(QLatin1String("tb1")))
        return false;
    const qsizetype n = characterCount(s);
    if (n < 14 || n > 74)
        return false;
    if (s != lower && s != s.toUpper())
        return false;
    return allScalars(lower.mid(3), [](char32_t c) { return inAlphabet(bech32Alphabet, c); });
}

bool isBase58BTCLegacyAddress(const QString &s)
{
    if (!s.startsWith(QLatin1Char('1')) && !s.startsWith(QLatin1Char('3')))
        return false;
    const qsizetype n = characterCount(s);
    return n >= 25 && n <= 34 && allScalars(s, [](char32_t c) { return inAlphabet(base58Alphabet, c); });
}

bool hasPrivateKeyPair(const QString &s)
{
    return s.contains(QLatin1String("-----BEGIN")) && s.contains(QLatin1String("PRIVATE KEY-----"));
}

bool isSecretKeyName(const QString &k)
{
    const QString lower = k.toLower();
    for (const QString &fragment : secretKeyNameFragments) {
        if (lower.contains(fragment))
            return true;
    }
    return false;
}

bool startsWithKnownCredential(const QString &rest)
{
    if (rest.startsWith(jwtStart) && isLikelyJWT(rest))
        return true;
    const qsizetype n = characterCount(rest);
    for (const QString &prefix : knownSecretPrefixes()) {
        if (rest.startsWith(prefix) && n >= prefix.size() + 12 && hasNumeric(rest))
            return true;
    }
    return false;
}

bool runContainsKnownCredential(const QStringList &run)
{
    if (run.size() < 4)
        return false;
    for (qsizetype i = 0; i < run.size(); ++i) {
        if (i > 0 && !connectors.contains(run[i - 1]))
            continue;
        if (startsWithKnownCredential(run.mid(i).join(QString())))
            return true;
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

bool looksLikeSecret(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    return hasKnownSecretPrefix(trimmed) || looksLikeHighEntropyToken(trimmed) || containsEmbeddedSecret(trimmed);
}

bool hasKnownSecretPrefix(const QString &s)
{
    if (hasPrivateKeyPair(s))
        return true;
    if (s.startsWith(jwtStart) && isLikelyJWT(s))
        return true;
    if (!hasNumeric(s))
        return false;
    const qsizetype n = characterCount(s);
    for (const QString &prefix : knownSecretPrefixes()) {
        if (s.startsWith(prefix) && n >= prefix.size() + 12)
            return true;
    }
    return false;
}

bool isLikelyJWT(const QString &s)
{
    const QStringList pieces = s.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() != 3 || pieces[0].isEmpty() || pieces[1].isEmpty())
        return false;
    for (const QString &piece : pieces) {
        if (!allScalars(piece, [](char32_t c) { return inAlphabet(jwtAlphabet, c); }))
            return false;
    }
    return true;
}

bool looksLikeHighEntropyToken(const QString &s)
{
    if (anyScalar(s, isWhitespace))
        return false;
    const qsizetype n = characterCount(s);
    if (n < 20 || n > 200)
        return false;
    if (isSafeShape(s))
        return false;
    if (!allScalars(s, [](char32_t c) { return inAlphabet(tokenAlphabet, c); }))
        return false;
    if (!hasNumeric(s))
        return false;
    if (!anyScalar(s, [](char32_t c) { return QChar::isLower(c) || QChar::isUpper(c); }))
        return false;
    return shannonEntropy(s) >= 3.5;
}

double shannonEntropy(const QString &s)
{
    const QStringList chars = graphemes(s);
    if (chars.isEmpty())
        return 0;
    std::map<QString, int> counts;
    for (const QString &c : chars)
        ++counts[c];
    const double n = double(chars.size());
    double entropy = 0;
    for (const auto &[c, count] : counts) {
        const double p = count / n;
        entropy -= p * std::log2(p);
    }
    return entropy;
}

bool isSafeShape(const QString &s)
{
    return isUUID(s) || (!s.isEmpty() && allScalars(s, isHexDigit))
        || s.startsWith(QLatin1String("http://")) || s.startsWith(QLatin1String("https://"))
        || s.startsWith(QLatin1String("ftp://")) || isNumberLike(s)
        || (s.contains(QLatin1Char('@')) && s.contains(QLatin1Char('.'))) || s.startsWith(QLatin1Char('/'))
        || s.startsWith(QLatin1String("~/")) || s.startsWith(QLatin1String("./")) || isEthereumAddress(s)
        || isBech32SegwitAddress(s) || isBase58BTCLegacyAddress(s);
}

bool isOpaqueSecretValue(const QString &v)
{
    const qsizetype n = characterCount(v);
    return n >= 16 && n <= 200 && allScalars(v, [](char32_t c) { return inAlphabet(tokenAlphabet, c); })
        && !isNumberLike(v) && !isUUID(v) && !isEthereumAddress(v) && !isBech32SegwitAddress(v)
        && !isBase58BTCLegacyAddress(v) && anyScalar(v, [](char32_t c) { return QChar::isLetter(c) || isNumeric(c); });
}

bool containsEmbeddedSecret(const QString &s)
{
    const QStringList chars = graphemes(s, scanLimitCharacters);
    const QString scanned = chars.join(QString());
    if (hasPrivateKeyPair(scanned))
        return true;

    QString token;
    std::optional<QString> lastKey;
    bool valuePending = false;
    bool tokenIsValue = false;
    auto valueTest = [&](const QString &t) {
        return looksLikeHighEntropyToken(t) || (lastKey && isSecretKeyName(*lastKey) && isOpaqueSecretValue(t));
    };
    auto isAuthScheme = [](const QString &t) { return authSchemeLabels.contains(t.toLower()); };

    for (const QString &c : chars) {
        if (neutralSeparators.contains(c) && c.size() == 1) {
            const QString t = std::exchange(token, QString());
            if (characterCount(t) < 3)
                continue;
            if (hasKnownSecretPrefix(t))
                return true;
            if (!tokenIsValue) {
                lastKey = t;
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
        } else if (assignmentSeparators.contains(c) && c.size() == 1) {
            const QString t = std::exchange(token, QString());
            if (characterCount(t) < 3) {
                valuePending = true;
                continue;
            }
            if (hasKnownSecretPrefix(t))
                return true;
            if (!tokenIsValue) {
                lastKey = t;
            } else {
                if (valueTest(t))
                    return true;
                if (!isAuthScheme(t))
                    lastKey.reset();
            }
            valuePending = true;
            tokenIsValue = false;
        } else if (resetSeparators.contains(c) && c.size() == 1) {
            const QString t = std::exchange(token, QString());
            if (characterCount(t) < 3) {
                lastKey.reset();
                valuePending = false;
                continue;
            }
            if (hasKnownSecretPrefix(t))
                return true;
            if (tokenIsValue && valueTest(t))
                return true;
            lastKey.reset();
            valuePending = false;
            tokenIsValue = false;
        } else {
            if (token.isEmpty())
                tokenIsValue = valuePending;
            token += c;
        }
    }
    if (characterCount(token) < 3)
        return false;
    if (hasKnownSecretPrefix(token))
        return true;
    return tokenIsValue && valueTest(token);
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
    QStringList run;
    for (const QString &c : graphemes(text)) {
        if (c.size() == 1 && hardBreakers.contains(c)) {
            if (runContainsKnownCredential(run))
                return true;
            run.clear();
        } else {
            run.append(c);
        }
    }
    return runContainsKnownCredential(run);
}

bool shouldExclude(const std::optional<QString> &bundleID, const QStringList &pasteboardTypes,
                   const std::optional<QString> &text, const QStringList &writerCandidateBundleIDs,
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
    if (text && looksLikeSecret(*text))
        return true;
    return !recordsRemoteClipboard && isRemoteClipboard(pasteboardTypes);
}

} // namespace ferrick::clipboard::PrivacyFilter
