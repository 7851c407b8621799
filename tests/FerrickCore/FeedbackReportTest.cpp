/*
 * Checks the plain-text feedback report, the mail link that carries it, and the version text shown
 * for the app. body() formats the report's fields and its permission and feature lists.
 * mailtoURL() trims the address, checks that it is usable, and puts the subject and that same body
 * into the query, or returns nothing. The version helper cleans a raw string or falls back to a
 * given one.
 */
#include "FerrickCore/AppVersionInfo.h"
#include "FerrickCore/FeedbackReport.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace ferrick::core;

namespace {

// The fields are filled by position, so their order must match the struct. Only the two lists
// vary, and leaving them empty produces the "none" lines of the body.
FeedbackReport report(QList<FeedbackReport::Field> permissions = {}, QStringList features = {})
{
    return {QStringLiteral("0.23.0"), QStringLiteral("25"), QStringLiteral("app.ferrick.ondrel"),
            QStringLiteral("Debian 12"), QStringLiteral("x86_64"), QStringLiteral("direct"), permissions, features};
}

// The divider line of the body: fourteen em dashes.
const QString dashes = QString(14, QChar(0x2014));

} // namespace

TEST(FeedbackReportTest, BodyWithNothingGranted)
{
    // The two leading newlines leave room above the divider for the user's own text.
    EXPECT_EQ(report().body(), QStringLiteral("\n\n") + dashes + QStringLiteral("\n"
              "Please describe what happened above this line.\n\n"
              "Ondrel 0.23.0 (build 25)\n"
              "Bundle: app.ferrick.ondrel\n"
              "System: Debian 12 \u00B7 x86_64 \u00B7 direct\n\n"
              "Permissions:\n"
              "  none granted\n"
              "\n"
              "Enabled features:\n"
              "  none\n"));
}

TEST(FeedbackReportTest, BodyListsPermissionsAndFeatures)
{
    const QString body = report({{QStringLiteral("Accessibility"), QStringLiteral("granted")},
                                 {QStringLiteral("Microphone"), QStringLiteral("denied")}},
                                {QStringLiteral("Clipboard"), QStringLiteral("Notes")})
                             .body();
    // Only the tail is compared, because the header is covered by the test above; entries keep the
    // order in which they were passed.
    EXPECT_TRUE(body.endsWith(QStringLiteral("Permissions:\n"
                                             "  Accessibility: granted\n"
                                             "  Microphone: denied\n"
                                             "\n"
                                             "Enabled features:\n"
                                             "  Clipboard\n"
                                             "  Notes\n")))
        << body.toStdString();
}

TEST(FeedbackReportTest, UsableAddresses)
{
    // A usable address needs something before the at sign and a dot after it. The dot in
    // "first.last@localhost" is in the local part, so it doesn't count.
    const struct {
        const char *address;
        bool usable;
    } table[] = {
        {"help@ferrick.app", true},
        {"a@b.c", true},
        {"", false},
        {"REPLACE_WITH_FEEDBACK_EMAIL", false},
        {"no-at-sign.example", false},
        {"@ferrick.app", false},
        {"help@localhost", false},
        {"first.last@localhost", false},
        {" help@ferrick.app", true}, // no trimming here: the blank belongs to the local part
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(FeedbackReport::isUsableAddress(QString::fromUtf8(row.address)), row.usable);
    }
}

TEST(FeedbackReportTest, MailtoURLTrimsAddressAndEncodesQueryValues)
{
    const FeedbackReport r = report();
    // The subject is full of characters that have a meaning in a URL; left raw, "&" would start a
    // new item and "#" would end the query.
    const QString subject = QStringLiteral("Ondrel 0.23.0 \u2014 feedback & more=yes?#[x]+;:@$,/");
    const auto url = r.mailtoURL(QStringLiteral(" \n help@ferrick.app \n"), subject);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url->path(), QStringLiteral("help@ferrick.app"));

    const QString encoded = url->toString(QUrl::FullyEncoded);
    const QString query = url->query(QUrl::FullyEncoded);
    EXPECT_TRUE(query.startsWith(QStringLiteral(
        "subject=Ondrel%200.23.0%20%E2%80%94%20feedback%20%26%20more%3Dyes%3F%23%5Bx%5D%2B%3B%3A%40%24%2C%2F&body=")))
        << encoded.toStdString();
    // One "&" between the two items and one "=" in each are all that may remain raw, which proves
    // the separators inside the values were encoded.
    EXPECT_EQ(query.count(QLatin1Char('&')), 1);
    EXPECT_EQ(query.count(QLatin1Char('=')), 2);

    // Decoding must give back the exact subject and body, so the encoding loses nothing.
    const QUrlQuery parsed(*url);
    EXPECT_EQ(parsed.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
    EXPECT_EQ(parsed.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), r.body());
}

TEST(FeedbackReportTest, NoURLForUnusableAddress)
{
    // The blank address trims to an empty one and is refused in the same way.
    for (const char *address : {"help@localhost", "@ferrick.app", "REPLACE_WITH_FEEDBACK_EMAIL", "  ", ""}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(report().mailtoURL(QString::fromUtf8(address), QStringLiteral("s")), std::nullopt);
    }
}

// Trimming comes first, so a string of whitespace counts as missing. "0.0.0" is treated as a
// placeholder and also gives the fallback.
TEST(AppVersionInfoTest, DisplayVersion)
{
    const QString fallback = QStringLiteral("0.23.0");
    EXPECT_EQ(AppVersionInfo::displayVersion(QStringLiteral(" 1.2.3\n"), fallback), QStringLiteral("1.2.3"));
    EXPECT_EQ(AppVersionInfo::displayVersion(QStringLiteral("0.0.0"), fallback), fallback);
    EXPECT_EQ(AppVersionInfo::displayVersion(QStringLiteral(" \n "), fallback), fallback);
    EXPECT_EQ(AppVersionInfo::displayVersion(std::nullopt, fallback), fallback);
}
