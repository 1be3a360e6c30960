/*
 * Parses the fetched version information and checks or rewrites the texts taken from it.
 * parse_version_info rejects oversized bodies, non-objects, missing string fields and malformed
 * digests before it fills VersionInfo. The hex digest becomes 32 raw bytes, and the optional size
 * is kept only as an exact whole double. is_newer_version compares strictly parsed dotted numbers,
 * and the remaining helpers are plain string checks and rewrites.
 */
#include "tools/update_version_info.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>
#include <QVersionNumber>

#include <cmath>

namespace tally::tools {

namespace {

bool is_hex_digest(const QString& text)
{
    // Exactly 64 hex digits in either case; fromHex later turns them into the 32 raw bytes of
    // PackageCheck.
    if (text.size() != 64) return false;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
    return true;
}

// Strict: every component is one or more ASCII digits, nothing before or after.
std::optional<QVersionNumber> parse_version(const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    const QStringList parts = text.split(u'.');
    QList<int> numbers;
    for (const QString& part : parts) {
        // An empty part rejects "1..2" and a leading or trailing dot; at most nine digits keeps
        // toInt within int, since 999999999 is below 2^31.
        if (part.isEmpty() || part.size() > 9) return std::nullopt;
        for (QChar c : part)
            if (c < u'0' || c > u'9') return std::nullopt;
        numbers.append(part.toInt());
    }
    // QVersionNumber compares component by component as numbers, so "1.7.10" is newer than
    // "1.7.9".
    return QVersionNumber(numbers);
}

} // namespace

std::optional<VersionInfo> parse_version_info(const QByteArray& document)
{
    // The size is checked before parsing, so an oversized body never reaches the JSON parser.
    if (document.size() > max_version_info_bytes) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) return std::nullopt;
    const QJsonObject object = json.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue link = object.value(QStringLiteral("link"));
    const QJsonValue sha256 = object.value(QStringLiteral("sha256"));
    if (!version.isString() || !link.isString() || !sha256.isString()) return std::nullopt;
    if (!is_hex_digest(sha256.toString())) return std::nullopt;

    VersionInfo info;
    info.version = version.toString();
    info.link = link.toString();
    info.check.sha256 = QByteArray::fromHex(sha256.toString().toLatin1());
    const QJsonValue size = object.value(QStringLiteral("size"));
    if (!size.isUndefined()) {
        // JSON numbers are doubles: accept only whole values that a double holds exactly.
        const double bytes = size.toDouble(-1);
        // Example: 73400320 passes, while 1.5 fails the floor test; a string "100" or a null fails
        // isDouble. 9007199254740992 is 2^53.
        if (!size.isDouble() || bytes < 0 || bytes > 9007199254740992.0 || std::floor(bytes) != bytes)
            return std::nullopt;
        info.check.size = static_cast<qint64>(bytes);
    }
    return info;
}

bool is_newer_version(const QString& own, const QString& latest)
{
    const auto a = parse_version(own);
    const auto b = parse_version(latest);
    // If either text does not parse, the result is false, so "1.8.0-beta" is never newer; equal
    // versions compare 0 and are not newer either.
    return a && b && QVersionNumber::compare(*a, *b) < 0;
}

bool is_safe_version_text(const QString& version)
{
    // Only letters, digits and . _ + - are allowed, and ".." is refused even though both
    // characters are allowed on their own.
    if (version.isEmpty() || version.contains(QStringLiteral(".."))) return false;
    for (QChar c : version) {
        const bool ok = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        c == u'.' || c == u'_' || c == u'+' || c == u'-';
        if (!ok) return false;
    }
    return true;
}

QString download_link(const QString& link)
{
    QString out = link;
    return out.replace(QStringLiteral(".exe"), QStringLiteral(".deb"));
}

bool is_usable_link(const QString& link)
{
    if (!link.contains(QStringLiteral("http"))) return false;
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

QString package_file_name(const QString& version)
{
    return QStringLiteral("tally_hawk_") + version + QStringLiteral(".deb");
}

} // namespace tally::tools
