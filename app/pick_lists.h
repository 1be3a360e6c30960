#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tally::app {

// The pick lists of the pages. nullopt means "no list" after a message.
std::optional<QStringList> column_pick_list(const QString& file);
std::optional<QStringList> code_pick_list(const QString& file);
std::optional<QStringList> item_pick_list(const QVariantMap& args);
QStringList filter_pick_list(const QVariantMap& args);

} // namespace tally::app
