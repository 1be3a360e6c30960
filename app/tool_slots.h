#pragma once
#include <QVariantMap>

namespace tally::app {

// The table-tool requests: the page's values go to the tools unchanged (the
// typed path list split at every line break, empty lines kept); the tools
// test them and report.
void csv_concat_request(const QVariantMap& args);
void csv_select_data_request(const QVariantMap& args);
void csv_select_field_request(const QVariantMap& args);
void rename_field_request(const QVariantMap& args);
void access2csv_request(const QVariantMap& args);

} // namespace tally::app
