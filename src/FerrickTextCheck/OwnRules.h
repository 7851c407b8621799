#pragma once

#include "FerrickTextCheck/TextChecker.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace ferrick::textcheck {

/// One style rule over a text's tokens.
class OwnRule
{
public:
    virtual ~OwnRule() = default;
    /// Becomes the `source` of every finding the rule makes.
    virtual QString name() const = 0;
    virtual std::vector<TextFinding> findings(const QString &text, const std::vector<Token> &tokens) const = 0;
};

/// The own rules for Russian text ("own-rules"): tokenises once and runs each rule in order.
class RuleSource final : public TextCheckSource
{
public:
    /// The default rules: sentence case, proper nouns, doubled words, fillers.
    RuleSource();
    explicit RuleSource(std::vector<std::shared_ptr<const OwnRule>> rules);

    /// Ondrel and six other project names, in their canonical spelling.
    static const QStringList &defaultKnownNouns();

    QString name() const override { return QStringLiteral("own-rules"); }
    std::vector<TextFinding> findings(const QString &text, TextCheckLanguage language) const override;
    const std::vector<std::shared_ptr<const OwnRule>> &rules() const { return m_rules; }

private:
    std::vector<std::shared_ptr<const OwnRule>> m_rules;
};

/// A sentence beginning with a lowercase letter ("sentence-case-start").
class SentenceCaseStartRule final : public OwnRule
{
public:
    QString name() const override { return QStringLiteral("sentence-case-start"); }
    std::vector<TextFinding> findings(const QString &text, const std::vector<Token> &tokens) const override;
};

/// A known proper noun in another case than its canonical one ("proper-noun-lowercase").
class ProperNounLowercaseRule final : public OwnRule
{
public:
    explicit ProperNounLowercaseRule(const QStringList &knownNouns);
    QString name() const override { return QStringLiteral("proper-noun-lowercase"); }
    std::vector<TextFinding> findings(const QString &text, const std::vector<Token> &tokens) const override;

private:
    std::map<QString, QString> m_canonicalByLowercase;
};

/// The same word twice in a row, emphatic repeats aside ("doubled-word").
class DoubledWordRule final : public OwnRule
{
public:
    QString name() const override { return QStringLiteral("doubled-word"); }
    std::vector<TextFinding> findings(const QString &text, const std::vector<Token> &tokens) const override;
};

/// Filler words and phrases, reported when a text holds at least `threshold` of them ("filler").
class FillerRule final : public OwnRule
{
public:
    FillerRule(int threshold, const QStringList &phrases);
    static const QStringList &defaultPhrases();

    QString name() const override { return QStringLiteral("filler"); }
    std::vector<TextFinding> findings(const QString &text, const std::vector<Token> &tokens) const override;

private:
    int m_threshold;
    /// The words of each phrase in lower case, decomposed (as
    /// `Token::foldedText`), most words first.
    std::vector<QStringList> m_phrases;
};

} // namespace ferrick::textcheck
