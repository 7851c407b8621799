/*
 * Extracts readable text from RTF and HTML bytes with two small hand-written scanners. RTF goes
 * through a reader that walks the bytes once, keeps a stack of group states, and collects raw
 * bytes until they can be decoded in the document's code page. HTML is decoded as UTF-8 first,
 * then scanned for tags, references and text while whitespace is folded. Both scanners tolerate
 * broken markup rather than reporting it; none comes back only when the input fails the checks
 * made before scanning or its kind is not handled.
 */
#include "FerrickClipboard/RichTextPayload.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <vector>

namespace ferrick::clipboard::RichTextPayload {

namespace {

// --- RTF ---------------------------------------------------------------------

// Groups whose content is never visible text.
const QSet<QByteArray> &skippedDestinations()
{
    // A name counts only as the first control word of its group, and the comparison is
    // case-sensitive.
    static const QSet<QByteArray> names = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "listtable", "listoverridetable", "rsidtbl", "generator",
        "xmlnstbl", "themedata", "colorschememapping", "datastore", "latentstyles", "pgdsctbl", "filetbl",
        "revtbl", "fldinst", "expandedcolortbl", "mmathPr", "nonshppict", "bkmkstart", "bkmkend",
    };
    return names;
}

// Single-use reader: read() does not reset the members, so each document needs its own instance.
// Formatting state lives on the group stack, while the output, the undecoded bytes and the
// fallback count span groups.
class RtfReader
{
public:
    explicit RtfReader(const QByteArray &data)
        : m_data(data)
    {
    }

    QString read()
    {
        // The bottom entry stands for text outside any group and is never popped, so stack.back()
        // is valid throughout.
        std::vector<State> stack{State{}};
        const qsizetype size = m_data.size();
        qsizetype i = 0;
        while (i < size) {
            const char c = m_data[i];
            State &state = stack.back();
            if (c == '{') {
                // Bytes gathered so far are decoded at each group boundary, which keeps the output
                // in document order.
                flushBytes();
                stack.push_back(state);
                stack.back().starCandidate = true;
                ++i;
                continue;
            }
            if (c == '}') {
                flushBytes();
                // A surplus closing brace is ignored instead of emptying the stack.
                if (stack.size() > 1)
                    stack.pop_back();
                ++i;
                continue;
            }
            if (c == '\\') {
                i = readControl(i + 1, stack);
                continue;
            }
            stack.back().starCandidate = false;
            // Raw line breaks in RTF source are only layout; real ones arrive as control words
            // such as \par.
            if (c != '\r' && c != '\n')
                emitByte(quint8(c), state);
            ++i;
        }
        flushBytes();
        return m_text;
    }

private:
    struct State {
        bool skip = false;
        int unicodeSkip = 1; // \ucN: characters that stand in for each \u
        // True only directly after an opening brace, where \* or a destination name can mark the
        // whole group as skipped.
        bool starCandidate = false;
    };

    void emitByte(quint8 byte, State &state)
    {
        // Tested before the fallback count, so bytes in a skipped group do not use it up.
        if (state.skip)
            return;
        if (m_pendingFallback > 0) {
            --m_pendingFallback;
            return;
        }
        m_bytes += char(byte);
    }

    // Appends text that is already Unicode. Waiting bytes must be decoded first, or `a\emdash`
    // would put the dash before the letter.
    void emitText(const QString &text, const State &state)
    {
        if (state.skip)
            return;
        flushBytes();
        m_text += text;
    }

    // Decodes the collected run in one go, so that in a multi-byte code page a character written
    // as several \' escapes is not split between calls.
    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        QStringDecoder decoder(m_codepage.constData());
        // An unknown code page name yields an invalid decoder. Latin-1 gives a character for every
        // byte, so the text is kept even if some characters differ.
        if (!decoder.isValid())
            decoder = QStringDecoder(QStringConverter::Latin1);
        m_text += decoder(m_bytes);
        m_bytes.clear();
    }

    // Handles one control starting just after its backslash and returns the index where scanning
    // resumes. That index may lie past the end of the data, which simply ends the loop in read().
    qsizetype readControl(qsizetype i, std::vector<State> &stack)
    {
        State &state = stack.back();
        const qsizetype size = m_data.size();
        if (i >= size)
            return i;
        const char c = m_data[i];
        // The cast matters: std::isalpha is undefined for negative values, which a plain char
        // above 0x7F can have.
        if (!std::isalpha(quint8(c))) {
            const bool wasStarCandidate = state.starCandidate;
            state.starCandidate = false;
            switch (c) {
            case '\\': case '{': case '}':
                emitByte(quint8(c), state);
                return i + 1;
            case '*':
                if (wasStarCandidate)
                    state.skip = true; // an optional destination this reader does not know
                return i + 1;
            case '~':
                emitText(QStringLiteral("\u00A0"), state);
                return i + 1;
            case '_':
                emitText(QStringLiteral("\u2011"), state);
                return i + 1;
            // An optional hyphen shows only where a line breaks, so it produces no text.
            case '-':
                return i + 1;
            // A backslash before a line break means \par. For CRLF the carriage return gives the
            // break here, and read() then drops the line feed.
            case '\n': case '\r':
                emitText(QStringLiteral("\n"), state);
                return i + 1;
            case '\'': {
                bool ok = false;
                // For `\'e9` the two digits give byte 0xE9, which waits for the code page like any
                // other byte. Invalid digits emit nothing, but the same three characters are
                // consumed.
                const int byte = m_data.mid(i + 1, 2).toInt(&ok, 16);
                if (ok)
                    emitByte(quint8(byte), state);
                return i + 3;
            }
            default:
                return i + 1;
            }
        }
        qsizetype j = i;
        while (j < size && std::isalpha(quint8(m_data[j])))
            ++j;
        const QByteArray word = m_data.mid(i, j - i);
        std::optional<int> parameter;
        qsizetype k = j;
        if (k < size && (m_data[k] == '-' || std::isdigit(quint8(m_data[k])))) {
            ++k;
            while (k < size && std::isdigit(quint8(m_data[k])))
                ++k;
            bool ok = false;
            const int value = m_data.mid(j, k - j).toInt(&ok);
            if (ok)
                parameter = value;
            j = k;
        }
        // One space after a control word is its delimiter and not text: `\b bold` gives "bold",
        // while a second space would be kept.
        if (j < size && m_data[j] == ' ')
            ++j;

        const bool wasStarCandidate = state.starCandidate;
        state.starCandidate = false;
        // Only the first word in a group can name a destination, so the same word later in the
        // group does not hide text.
        if (wasStarCandidate && skippedDestinations().contains(word)) {
            state.skip = true;
            return j;
        }
        if (word == "par" || word == "line" || word == "sect" || word == "page")
            emitText(QStringLiteral("\n"), state);
        else if (word == "tab")
            emitText(QStringLiteral("\t"), state);
        else if (word == "cell")
            emitText(QStringLiteral("\t"), state);
        else if (word == "row")
            emitText(QStringLiteral("\n"), state);
        else if (word == "emdash")
            emitText(QStringLiteral("\u2014"), state);
        else if (word == "endash")
            emitText(QStringLiteral("\u2013"), state);
        else if (word == "bullet")
            emitText(QStringLiteral("\u2022"), state);
        else if (word == "lquote")
            emitText(QStringLiteral("\u2018"), state);
        else if (word == "rquote")
            emitText(QStringLiteral("\u2019"), state);
        else if (word == "ldblquote")
            emitText(QStringLiteral("\u201C"), state);
        else if (word == "rdblquote")
            emitText(QStringLiteral("\u201D"), state);
        else if (word == "uc" && parameter)
            state.unicodeSkip = qMax(0, *parameter);
        else if (word == "u" && parameter) {
            int code = *parameter;
            if (code < 0)
                code += 65536;
            emitText(QString(QChar(char16_t(code))), state);
            // Inside a skipped group emitByte never counts fallback down, so a count set there
            // would survive the group and eat visible characters after it.
            if (!state.skip)
                m_pendingFallback = state.unicodeSkip;
        } else if (word == "ansicpg" && parameter)
            m_codepage = "windows-" + QByteArray::number(*parameter);
        else if (word == "mac")
            m_codepage = "macintosh";
        return j;
    }

    // Held by reference: the byte array must outlive the reader.
    const QByteArray &m_data;
    QString m_text;
    QByteArray m_bytes; // undecoded text bytes in the document's code page
    // Encoding name handed to QStringDecoder; `\ansicpg1250` changes it to windows-1250.
    QByteArray m_codepage = "windows-1252";
    int m_pendingFallback = 0;
};

// --- HTML --------------------------------------------------------------------

const QSet<QString> &blockElements()
{
    // Both the opening and the closing tag of these elements end the current line. Names are lower
    // case because htmlToText lowers the tag name before looking it up.
    static const QSet<QString> names = {
        QStringLiteral("p"), QStringLiteral("div"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
        QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("li"), QStringLiteral("ul"),
        QStringLiteral("ol"), QStringLiteral("tr"), QStringLiteral("table"), QStringLiteral("blockquote"),
        QStringLiteral("pre"), QStringLiteral("section"), QStringLiteral("article"), QStringLiteral("header"),
        QStringLiteral("footer"), QStringLiteral("dl"), QStringLiteral("dt"), QStringLiteral("dd"), QStringLiteral("hr"),
        QStringLiteral("address"), QStringLiteral("figure"), QStringLiteral("main"), QStringLiteral("nav"),
    };
    return names;
}

// Takes the name without its `&` and `;`. Named references are case-sensitive, and an unknown one
// is returned as written, so `&foo;` stays visible.
QString decodeEntity(const QString &name)
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},       {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},      {QStringLiteral("nbsp"), QStringLiteral("\u00A0")},
        {QStringLiteral("mdash"), QStringLiteral("\u2014")}, {QStringLiteral("ndash"), QStringLiteral("\u2013")},
        {QStringLiteral("hellip"), QStringLiteral("\u2026")}, {QStringLiteral("laquo"), QStringLiteral("\u00AB")},
        {QStringLiteral("raquo"), QStringLiteral("\u00BB")}, {QStringLiteral("copy"), QStringLiteral("\u00A9")},
        {QStringLiteral("reg"), QStringLiteral("\u00AE")},  {QStringLiteral("trade"), QStringLiteral("\u2122")},
        {QStringLiteral("lsquo"), QStringLiteral("\u2018")}, {QStringLiteral("rsquo"), QStringLiteral("\u2019")},
        {QStringLiteral("ldquo"), QStringLiteral("\u201C")}, {QStringLiteral("rdquo"), QStringLiteral("\u201D")},
        {QStringLiteral("bull"), QStringLiteral("\u2022")}, {QStringLiteral("euro"), QStringLiteral("\u20AC")},
        {QStringLiteral("times"), QStringLiteral("\u00D7")},
    };
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
        // Zero, surrogates and values beyond Unicode's last code point are not valid characters;
        // they become the replacement character, as do numbers that do not parse.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QStringLiteral("\uFFFD");
        const char32_t scalar = code;
        return QString::fromUcs4(&scalar, 1);
    }
    return named.value(name, QStringLiteral("&") + name + QLatin1Char(';'));
}

// Scans once from left to right. The output, the pending space and the <pre> depth are shared by
// the two lambdas and the loop, so folding works across tags and separate appendText calls.
QString htmlToText(const QString &html)
{
    QString out;
    bool pendingSpace = false;
    int preDepth = 0;
    // Adds a break only when the output is not already at a line start, so `<p>a</p><p>b</p>`
    // gives two lines with no blank one between them.
    auto newline = [&] {
        pendingSpace = false;
        if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
            out += QLatin1Char('\n');
    };
    auto appendText = [&](const QString &text) {
        for (const QChar c : text) {
            // Outside <pre>, a whitespace run is only remembered and becomes one space when a
            // visible character follows. Spaces at line starts and at the end of the text
            // therefore vanish. A no-break space is not in the list and is kept.
            if (preDepth == 0 && (c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\f'))) {
                pendingSpace = true;
                continue;
            }
            if (pendingSpace && !out.isEmpty() && !out.endsWith(QLatin1Char('\n')) && !out.endsWith(QLatin1Char('\t')))
                out += QLatin1Char(' ');
            pendingSpace = false;
            out += c;
        }
    };

    const qsizetype size = html.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = html[i];
        if (c == QLatin1Char('<')) {
            if (html.mid(i, 4) == QLatin1String("<!--")) {
                const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
                // A comment that is never closed swallows the rest of the document.
                i = end < 0 ? size : end + 3;
                continue;
            }
            const qsizetype end = html.indexOf(QLatin1Char('>'), i + 1);
            // With no `>` left, this cannot be a tag, so the remainder is kept as literal text, as
            // in "a < b".
            if (end < 0) {
                appendText(html.mid(i));
                break;
            }
            const QString inner = html.mid(i + 1, end - i - 1).trimmed();
            i = end + 1;
            const bool closing = inner.startsWith(QLatin1Char('/'));
            // Cuts at the first whitespace or slash: `br/` gives "br", and `A href=x` gives "a".
            QString name = (closing ? inner.mid(1) : inner).section(QRegularExpression(QStringLiteral("[\\s/]")), 0, 0).toLower();
            // Drops doctypes, processing instructions and empty tags.
            if (name.isEmpty() || name.startsWith(QLatin1Char('!')) || name.startsWith(QLatin1Char('?')))
                continue;
            if (!closing && (name == QLatin1String("script") || name == QLatin1String("style") || name == QLatin1String("head")
                             || name == QLatin1String("title") || name == QLatin1String("template"))) {
                // The content is jumped over without looking at its tags. The search ignores case
                // because `name` was lowered but `html` was not. Without an end tag, nothing after
                // this point is shown.
                const qsizetype close = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
                if (close < 0)
                    break;
                const qsizetype closeEnd = html.indexOf(QLatin1Char('>'), close);
                i = closeEnd < 0 ? size : closeEnd + 1;
                continue;
            }
            if (name == QLatin1String("br")) {
                // Unlike newline(), this always adds a break, so two <br> in a row leave a blank
                // line.
                out += QLatin1Char('\n');
                pendingSpace = false;
            } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
                // Only the end of a cell adds a tab. A row with cells a and b first becomes
                // "a\tb\t", and the last tab is removed after the loop.
                if (closing) {
                    out += QLatin1Char('\t');
                    pendingSpace = false;
                }
            } else if (blockElements().contains(name)) {
                newline();
                if (name == QLatin1String("pre"))
                    preDepth = qMax(0, preDepth + (closing ? -1 : 1));
            }
            continue;
        }
        if (c == QLatin1Char('&')) {
            // A reference's name is at most 11 characters: look no further for its
            // ';', or text full of '&' would be scanned to its end once per '&'.
            const qsizetype semi = QStringView(html).mid(i + 1, 12).indexOf(QLatin1Char(';')) + i + 1;
            // `semi` equals i when no semicolon was found and i + 1 for a bare `&;`. In both cases
            // the ampersand falls through as ordinary text.
            if (semi > i + 1) {
                appendText(decodeEntity(html.mid(i + 1, semi - i - 1)));
                i = semi + 1;
                continue;
            }
        }
        appendText(QString(c));
        ++i;
    }
    // Tabs left at line ends by closing cells carry nothing visible.
    static const QRegularExpression trailingTabs(QStringLiteral("\t+(\n|$)"));
    // Runs before line breaks are trimmed: "a\n\t" becomes "a\n" here and then "a", while the
    // other order would leave the break in place.
    out.replace(trailingTabs, QStringLiteral("\\1"));
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

} // namespace

std::optional<QString> plainTextFromRTF(const QByteArray &data)
{
    // Trimming applies only to this signature test; the reader gets the bytes unchanged.
    if (!data.trimmed().startsWith("{\\rtf"))
        return std::nullopt;
    return RtfReader(data).read();
}

std::optional<QString> plainTextFromHTML(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the data an error instead of leaving it
    // pending for another call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString html = decoder(data);
    // Checked after the conversion to QString above, because that is when the bytes are actually
    // decoded.
    if (decoder.hasError())
        return std::nullopt;
    return htmlToText(html);
}

std::optional<QString> plainText(const QByteArray &data, ClipboardItemKind kind)
{
    switch (kind) {
    case ClipboardItemKind::Html:
        return plainTextFromHTML(data);
    case ClipboardItemKind::Rtf:
        return plainTextFromRTF(data);
    default:
        return std::nullopt;
    }
}

} // namespace ferrick::clipboard::RichTextPayload
