#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tally::app {

// The argument checks of the pages "提取数据", "匹配原始数据" and "数据格式要求".
void hpt_get_request(const QVariantMap& args);
void hpt_merge_origin_request(const QVariantMap& args);
void hpt_demand_request(const QVariantMap& args);

// The six data-requirement documents, in copying order.
const QStringList& requirement_documents();
// The folder they are installed in: a fixed folder below the program folder.
QString requirement_documents_folder();
// Tests point the slot at another folder; an empty text restores the default.
void set_requirement_documents_folder(const QString& folder);

} // namespace tally::app
