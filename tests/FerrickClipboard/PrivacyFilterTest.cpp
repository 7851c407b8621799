#include "FerrickClipboard/PrivacyFilter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ferrick::clipboard;

namespace {

struct SecretCase {
    const char *name;
    QString text;
    bool secret;
};

void PrintTo(const SecretCase &c, std::ostream *os)
{
    *os << c.name;
}

class LooksLikeSecretTest : public ::testing::TestWithParam<SecretCase>
{
};

TEST_P(LooksLikeSecretTest, Judges)
{
    EXPECT_EQ(PrivacyFilter::looksLikeSecret(GetParam().text), GetParam().secret);
}

const QString hex32 = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015");

INSTANTIATE_TEST_SUITE_P(
    Texts, LooksLikeSecretTest,
    ::testing::Values(
        SecretCase{"Blank", QStringLiteral("  \n "), false},
        SecretCase{"Sentence", QStringLiteral("Meet me at 5 for coffee"), false},
        SecretCase{"NineteenCharacters", QStringLiteral("aB3dE5fG7hI9jK1lM3n"), false},
        SecretCase{"HighEntropyToken", QStringLiteral("aB3dE5fG7hI9jK1lM3nO"), true},
        SecretCase{"TwoHundredOneCharacters", QStringLiteral("aB3dE5fG7h").repeated(20) + QLatin1Char('x'), false},
        SecretCase{"LettersWithoutDigits", QStringLiteral("abcdefghijKLMNOPQRSTuvwxyz"), false},
        SecretCase{"Uuid", QStringLiteral("123e4567-e89b-12d3-a456-426614174000"), false},
        SecretCase{"Sha1", QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"), false},
        SecretCase{"Email", QStringLiteral("someone1@example.com"), false},
        SecretCase{"Path", QStringLiteral("/home/user/projects/Report2024Final"), false},
        SecretCase{"EthereumAddress", QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"), false},
        SecretCase{"PlainUrl", QStringLiteral("https://example.com/docs/page2"), false},
        SecretCase{"UrlWithTokenParameter",
                   QStringLiteral("https://example.com/cb?code=aB3dE5fG7hI9jK1lM3nO5pQ&x=1"), true},
        SecretCase{"VendorPrefix", QStringLiteral("ghp_aB3dE5fG7hI9jK1lM3nO5pQ7rS9tU1vW3xY5"), true},
        SecretCase{"ExportedApiKey", QStringLiteral("export API_KEY=") + hex32, true},
        SecretCase{"BareHex", hex32, false},
        SecretCase{"ShortPassword", QStringLiteral("password: hunter2"), false},
        SecretCase{"BearerHeader", QStringLiteral("Authorization: Bearer aB3dE5fG7hI9jK1lM3nO5pQ7"), true},
        SecretCase{"JwtEmptySignature", QStringLiteral("eyJhbGciOiJub25lIn0.eyJzdWIiOiIxIn0."), true},
        SecretCase{"JwtFourPieces", QStringLiteral("eyJhbGciOiJub25lIn0.eyJzdWIiOiIxIn0.a.b"), false},
        SecretCase{"PemPrivateKey",
                   QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----"), true},
        SecretCase{"PemCertificate",
                   QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIE\n-----END CERTIFICATE-----"), false}),
    [](const ::testing::TestParamInfo<SecretCase> &info) { return std::string(info.param.name); });

TEST(PrivacyFilterTest, ASecretPastTheScannedStartIsFoundOnlyByTheWholeTextTests)
{
    const QString filler = QString(70000, QLatin1Char('a')) + QLatin1Char(' ');
    EXPECT_FALSE(PrivacyFilter::looksLikeSecret(filler + QStringLiteral("export API_KEY=") + hex32));
    EXPECT_TRUE(PrivacyFilter::looksLikeSecret(
        filler + QStringLiteral("-----BEGIN PRIVATE KEY-----\nx\n-----END PRIVATE KEY-----")));
}

/// Texts at the rules' limits, many megabytes long or made of characters of
/// several units: the answers are those of the rules as written, however
/// little of a long text the tests walk.
struct LimitCase {
    const char *name;
    std::function<QString()> text;
    bool secret;
};

void PrintTo(const LimitCase &c, std::ostream *os)
{
    *os << c.name;
}

class ClassificationLimitsTest : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(ClassificationLimitsTest, Judges)
{
    EXPECT_EQ(PrivacyFilter::looksLikeSecret(GetParam().text()), GetParam().secret);
}

constexpr qsizetype twoMegabytes = 2'000'000;
const QString apiKeyAssignment = QStringLiteral(" API_KEY=");

/// `characters` characters of filler, each `a` followed by `marks` combining
/// acute accents (one character of 1 + `marks` units).
QString filler(qsizetype characters, int marks = 0)
{
    return (QStringLiteral("a") + QString(marks, QChar(0x0301))).repeated(characters);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ClassificationLimitsTest,
    ::testing::Values(
        LimitCase{"VendorPrefixWithItsDigitAtTheEndOf2MB",
                  [] { return QStringLiteral("sk-") + filler(twoMegabytes) + QLatin1Char('1'); }, true},
        LimitCase{"VendorPrefixWithoutAnyDigitIn20MB",
                  [] { return QStringLiteral("sk-") + filler(twoMegabytes); }, false},
        LimitCase{"ArabicIndicDigitCountsAsTheDigit",
                  [] { return QStringLiteral("ghp_") + filler(100'000) + QChar(0x0663); }, true},
        LimitCase{"VendorPrefixFollowedByTwelveCharactersOfFourUnits",
                  [] { return QStringLiteral("AKIA") + filler(11, 3) + QLatin1Char('1'); }, true},
        LimitCase{"VendorPrefixFollowedByElevenCharactersOfFourUnits",
                  [] { return QStringLiteral("AKIA") + filler(10, 3) + QLatin1Char('1'); }, false},
        LimitCase{"PrivateKeyPairAtTheEndOf2MB",
                  [] {
                      return QStringLiteral("notes ").repeated(twoMegabytes / 6)
                          + QStringLiteral("-----BEGIN EC PRIVATE KEY-----\nMHc\n-----END EC PRIVATE KEY-----");
                  },
                  true},
        LimitCase{"PrivateKeyBeginAndLabelTwoMegabytesApart",
                  [] {
                      return QStringLiteral("-----BEGIN X ") + filler(twoMegabytes)
                          + QStringLiteral(" PRIVATE KEY-----");
                  },
                  true},
        LimitCase{"JwtShapeOver2MB",
                  [] {
                      return QStringLiteral("eyJ") + filler(twoMegabytes / 2) + QLatin1Char('.')
                          + filler(twoMegabytes / 2) + QLatin1Char('.');
                  },
                  true},
        LimitCase{"JwtShapeBrokenAtTheEndOf2MB",
                  [] {
                      return QStringLiteral("eyJ") + filler(twoMegabytes / 2) + QLatin1Char('.')
                          + filler(twoMegabytes / 2) + QStringLiteral(".x.");
                  },
                  false},
        LimitCase{"TokenOfTwoHundredCharacters",
                  [] { return QStringLiteral("aB3dE5fG7hI9jK1lM3nO").repeated(10); }, true},
        LimitCase{"TokenOf2MB",
                  [] { return QStringLiteral("aB3dE5fG7hI9jK1lM3nO").repeated(twoMegabytes / 20); }, false},
        LimitCase{"KeyValueEndingInsideTheScannedCharacters",
                  // The value's first 16 characters are within the first 65,536.
                  [] {
                      return filler(65536 - 16 - apiKeyAssignment.size()) + apiKeyAssignment + hex32
                          + QStringLiteral(" tail");
                  },
                  true},
        LimitCase{"KeyValueStartingPastTheScannedCharacters",
                  [] {
                      return filler(65536 - apiKeyAssignment.size()) + apiKeyAssignment + hex32
                          + QStringLiteral(" tail");
                  },
                  false},
        LimitCase{"ScannedCharactersAreCountedAsCharactersNotUnits",
                  // 65,520 characters of two units each: twice the limit in units.
                  [] {
                      return filler(65536 - 16 - apiKeyAssignment.size(), 1) + apiKeyAssignment + hex32
                          + QStringLiteral(" tail");
                  },
                  true},
        LimitCase{"KeyValuePast65536CharactersOf2MB",
                  [] {
                      return filler(twoMegabytes) + apiKeyAssignment + hex32;
                  },
                  false}),
    [](const ::testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.name); });

TEST(PrivacyFilterTest, ShouldExcludeAppliesItsRulesInOrder)
{
    const QStringList plain{QStringLiteral("UTF8_STRING")};
    EXPECT_TRUE(PrivacyFilter::shouldExclude(QStringLiteral("org.keepassxc.KeePassXC"), plain, {}, {}, true));
    EXPECT_TRUE(PrivacyFilter::shouldExclude({}, plain, {}, {QStringLiteral("x"), QStringLiteral("com.bitwarden.desktop")},
                                             true));
    EXPECT_TRUE(PrivacyFilter::shouldExclude({}, {PrivacyFilter::transientPasteboardType()}, QStringLiteral("hi"), {},
                                             true));
    EXPECT_TRUE(PrivacyFilter::shouldExclude({}, {PrivacyFilter::remoteClipboardPasteboardType()}, {}, {}, false));
    EXPECT_FALSE(PrivacyFilter::shouldExclude({}, {PrivacyFilter::remoteClipboardPasteboardType()}, {}, {}, true));
    EXPECT_FALSE(PrivacyFilter::shouldExclude(QStringLiteral("org.gnome.TextEditor"), plain, QStringLiteral("hi"),
                                              {QStringLiteral("org.gnome.Terminal")}, true));
}

TEST(PrivacyFilterTest, APhoneLinkIsKnownByAnyOfItsProcessNames)
{
    struct Case {
        const char *name;
        QStringList programNames;
        bool phoneLink;
    };
    const std::vector<Case> cases{
        {"the daemon", {QStringLiteral("kdeconnectd")}, true},
        {"started under the daemon's name", {QStringLiteral("kdeconnectd"), QStringLiteral("ClipboardOwnerFixture")}, true},
        {"executable only", {QStringLiteral("python3"), QStringLiteral("kdeconnectd")}, true},
        {"the link's window, where the person copies", {QStringLiteral("kdeconnect-app")}, false},
        {"names are exact", {QStringLiteral("KDEConnectd"), QStringLiteral("kdeconnectd2")}, false},
        {"an ordinary program", {QStringLiteral("gedit")}, false},
        {"a process that is gone", {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrivacyFilter::isPhoneLink(c.programNames), c.phoneLink) << c.name;
}

TEST(PrivacyFilterTest, RepresentationsAreScannedForKeysTokensAndJwtsOnly)
{
    EXPECT_TRUE(PrivacyFilter::representationContainsHighConfidenceSecret(
        "<p>key: <code>ghp_aB3dE5fG7hI9jK1lM3nO5pQ7</code></p>"));
    EXPECT_TRUE(PrivacyFilter::representationContainsHighConfidenceSecret(
        "{\\rtf1 token.eyJhbGciOiJub25lIn0.eyJzdWIiOiIxIn0.sig}"));
    EXPECT_FALSE(PrivacyFilter::representationContainsHighConfidenceSecret("<p>password=aB3dE5fG7hI9jK1lM3nO</p>"));
    EXPECT_FALSE(PrivacyFilter::representationContainsHighConfidenceSecret(QByteArray("\xff\xfe\x00", 3)));
    EXPECT_FALSE(PrivacyFilter::representationContainsHighConfidenceSecret({}));
}

TEST(PrivacyFilterTest, ALongRunOfConnectedPrefixesIsScannedOnce)
{
    // Every start after a connector begins with a vendor prefix: each is tried,
    // and the run's digit is found once for all of them.
    const QByteArray prefixes = QByteArray("sk-").repeated(21'000);
    EXPECT_FALSE(PrivacyFilter::representationContainsHighConfidenceSecret("<p>" + prefixes + "</p>"));
    EXPECT_TRUE(PrivacyFilter::representationContainsHighConfidenceSecret("<p>" + prefixes + "1</p>"));
    const QByteArray jwtStarts = QByteArray("eyJ-").repeated(16'000);
    EXPECT_FALSE(PrivacyFilter::representationContainsHighConfidenceSecret(jwtStarts));
    EXPECT_TRUE(PrivacyFilter::representationContainsHighConfidenceSecret(jwtStarts + "eyJ.a.b"));
}

TEST(PrivacyFilterTest, KnownPrefixesHaveTheDocumentedShape)
{
    const QStringList &prefixes = PrivacyFilter::knownSecretPrefixes();
    ASSERT_EQ(prefixes.size(), 19);
    int underscore = 0, hyphen = 0, letter = 0;
    for (const QString &p : prefixes) {
        EXPECT_TRUE(p.size() >= 3 && p.size() <= 11) << p.toStdString();
        for (const QChar c : p)
            EXPECT_FALSE(c.isDigit()) << p.toStdString();
        underscore += p.endsWith(QLatin1Char('_'));
        hyphen += p.endsWith(QLatin1Char('-'));
        letter += p.back().isLetter();
    }
    EXPECT_EQ(underscore, 10);
    EXPECT_EQ(hyphen, 6);
    EXPECT_EQ(letter, 3);
}

} // namespace
