#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tally::app {

// The value under a key of a page's argument dictionary; a missing key or a
// value of another kind is a failure of the request.
QString arg_text(const QVariantMap& args, const char* key);
int arg_int(const QVariantMap& args, const char* key);
QStringList arg_list(const QVariantMap& args, const char* key);
QVariantMap arg_map(const QVariantMap& args, const char* key);

// The message table of the slots: entries keyed by the inputs' values in the
// order listed (an input whose value is already present replaces that entry's
// message but keeps its place); the message of the entry whose value equals
// `unset`, if any.
std::optional<QString> tip_message(const std::vector<std::pair<QString, QString>>& value_and_message,
                                   const QString& unset);

// The path a page passed as text (UTF-8 on every platform).
std::filesystem::path to_path(const QString& text);
// Whether that path exists; false when it cannot be told.
bool path_exists(const QString& text);
// A typed list of paths cut at every line break; the pieces stay as typed,
// an empty one (after a final line break) included.
std::vector<std::string> split_lines(const QString& text);

// Blanks, tabs and line breaks only (or nothing at all).
bool is_blank_text(const QString& text);

} // namespace tally::app
