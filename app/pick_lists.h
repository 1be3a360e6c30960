#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tally::app {

// The pick lists of the pages. nullopt means "no list" after a message.
std::optional<QStringList> column_pick_list(const QString& file);
// The column list of a file that an operation goes on to read: a header that
// is not UTF-8 is named with its file, as every reader of the program names
// it (the pick list gives the bare text).
std::optional<QStringList> input_column_list(const QString& file);
std::optional<QStringList> code_pick_list(const QString& file);
std::optional<QStringList> item_pick_list(const QVariantMap& args);
QStringList filter_pick_list(const QVariantMap& args);

} // namespace tally::app
