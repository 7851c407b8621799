#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ferrick::limits {

/// Lists candidate Codex executables, best first, without duplicates.
class CodexBinaryLocating
{
public:
    virtual ~CodexBinaryLocating() = default;
    virtual QStringList candidates() const = 0;
    /// The first candidate, or none.
    std::optional<QString> locate() const;
};

/// Tells whether a candidate may be run.
class CodexBinarySignatureChecking
{
public:
    virtual ~CodexBinarySignatureChecking() = default;
    virtual bool isTrusted(const QString &executable) const = 0;
};

/// Looks for "codex" in each search folder: a native (ELF) file, or an npm
/// launcher script in a "bin" folder whose package holds
/// "node_modules/@openai/codex-linux-*/vendor/*/{bin/codex,codex/codex}".
/// Links are resolved; at most one candidate per folder.
class LiveCodexBinaryLocator final : public CodexBinaryLocating
{
public:
    explicit LiveCodexBinaryLocator(QStringList searchDirectories);

    /// The PATH folders (empty pieces dropped), then ~/.npm-global/bin,
    /// /opt/homebrew/bin, /usr/local/bin, ~/.local/bin, ~/.bun/bin, ~/.volta/bin;
    /// cleaned, duplicates dropped (the first keeps its place).
    static QStringList standardSearchDirectories(const std::optional<QString> &environmentPath, const QString &home);

    QStringList candidates() const override;

    /// Whether the file begins with the ELF magic 7F 45 4C 46.
    static bool isElf(const QString &path);

    const QStringList &searchDirectories() const { return m_searchDirectories; }

private:
    QStringList m_searchDirectories;
};

/// ELF programs carry no vendor signature, so trust is an ownership rule: the
/// resolved file is a regular ELF file owned by this user or by root, and
/// neither it nor its folder can be written by group or others (nobody else
/// can have swapped it). Anything that cannot be checked is not trusted.
class CodexBinaryOwnershipChecker final : public CodexBinarySignatureChecking
{
public:
    bool isTrusted(const QString &executable) const override;
};

} // namespace ferrick::limits
