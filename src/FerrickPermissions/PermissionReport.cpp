/*
 * Collects the state of each kind through the checker, joins it with the caller's process
 * identity, and renders the result as JSON text by hand. The read step fills the entries in the
 * order of allPermissionKinds, and json keeps that order. Every string value passes through quoted
 * and every flag through boolean, so layout and escaping are decided in this one place.
 */
#include "FerrickPermissions/PermissionReport.h"

#include "FerrickPermissions/Seams.h"

namespace ferrick::permissions {

QString rawValue(PermissionReadAttribution attribution)
{
    return attribution == PermissionReadAttribution::Launchd ? QStringLiteral("launchd")
                                                             : QStringLiteral("parentProcess");
}

std::optional<PermissionReadAttribution> permissionReadAttributionFromRaw(QStringView raw)
{
    // The match is exact and case-sensitive; other text gives none, so the caller decides what to
    // do with it.
    if (raw == u"launchd")
        return PermissionReadAttribution::Launchd;
    if (raw == u"parentProcess")
        return PermissionReadAttribution::ParentProcess;
    return std::nullopt;
}

PermissionReport PermissionReport::read(const PermissionChecking &checker, const QString &bundleIdentifier,
                                        const QString &bundlePath, PermissionReadAttribution attribution)
{
    PermissionReport report;
    for (const PermissionKind kind : allPermissionKinds())
        report.entries.append({kind, checker.state(kind)});
    report.bundleIdentifier = bundleIdentifier;
    report.bundlePath = bundlePath;
    report.attribution = attribution;
    return report;
}

namespace {

// Our own writer: Qt's leaves "/" as it is and spaces its output differently,
// while readers of this report compare it byte for byte.
QByteArray quoted(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        // Plain char may be signed, in which case a UTF-8 byte such as 0xC2 would be negative and
        // pass the "below 0x20" test. The unsigned copy keeps the bytes of non-ASCII characters
        // out of the escape branch: "·" stays 0xC2 0xB7.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (byte < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(byte, 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

QByteArray boolean(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

} // namespace

QByteArray PermissionReport::json() const
{
    QByteArray out = "{\n";
    // The sorted key order comes only from the order of these statements, here and inside each
    // entry, so a new key has to be inserted at its alphabetical place.
    out += "  \"attribution\" : " + quoted(rawValue(attribution)) + ",\n";
    out += "  \"bundleIdentifier\" : " + quoted(bundleIdentifier) + ",\n";
    out += "  \"bundlePath\" : " + quoted(bundlePath) + ",\n";
    if (entries.isEmpty()) {
        // An empty list is written with a blank line between the brackets. A default-constructed
        // report takes this branch.
        out += "  \"permissions\" : [\n\n  ],\n";
    } else {
        out += "  \"permissions\" : [\n";
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const Entry &entry = entries.at(i);
            out += "    {\n";
            out += "      \"displayName\" : " + quoted(displayName(entry.kind)) + ",\n";
            out += "      \"feature\" : " + quoted(feature(entry.kind)) + ",\n";
            out += "      \"kind\" : " + quoted(rawValue(entry.kind)) + ",\n";
            out += "      \"preflightable\" : " + boolean(isPreflightable(entry.kind)) + ",\n";
            out += "      \"requiresRelaunch\" : " + boolean(requiresRelaunch(entry.kind)) + ",\n";
            out += "      \"state\" : " + quoted(wireName(entry.state)) + "\n";
            // JSON allows no comma after the last element: with six entries, index 5 gives 6 < 6,
            // which is false, and the brace is closed without one.
            out += i + 1 < entries.size() ? "    },\n" : "    }\n";
        }
        out += "  ],\n";
    }
    // Derived from the attribution at writing time and not stored, so the two values can't
    // disagree within a report.
    out += "  \"trustworthy\" : " + boolean(attribution == PermissionReadAttribution::Launchd) + "\n";
    out += "}";
    return out;
}

} // namespace ferrick::permissions
