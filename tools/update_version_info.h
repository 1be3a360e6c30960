#pragma once
// The version information document that the update check fetches: a small
// UTF-8 JSON object
//   {"version": "1.8.0", "link": "https://…/tally_hawk_1.8.0.deb",
//    "sha256": "<64 hex digits>", "size": 73400320}
// where "size" may be left out. Everything here is pure and offline.
#include <QByteArray>
#include <QString>

#include <optional>

namespace tally::tools {

// Larger documents are refused unread: the real one is a few hundred bytes.
inline constexpr qsizetype max_version_info_bytes = 64 * 1024;

// What the package must be for it to be handed over.
struct PackageCheck {
    QByteArray sha256;                         // 32 raw bytes
    std::optional<qint64> size = std::nullopt; // bytes, when the document gives it
};

struct VersionInfo {
    QString version;
    QString link;
    PackageCheck check;
};

// nullopt for anything but an object with a string "version", a string
// "link" and a 64-hex-digit "sha256" (and, if present, a whole non-negative
// "size"). Unknown fields are ignored.
std::optional<VersionInfo> parse_version_info(const QByteArray& document);

// True when latest is a newer release than own. Both must be dot-separated
// whole numbers ("1.7.10"); anything else is never newer.
bool is_newer_version(const QString& own, const QString& latest);

// Whether the version text can stand in a file name as it is.
bool is_safe_version_text(const QString& version);

// The link that is downloaded: the installer of this platform is the .deb.
QString download_link(const QString& link);

// Whether the downloaded link is one the program fetches at all: it must name
// an https address with a host.
bool is_usable_link(const QString& link);

// The package file name for a version, "tally_hawk_<version>.deb".
QString package_file_name(const QString& version);

} // namespace tally::tools
