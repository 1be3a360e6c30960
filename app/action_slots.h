#pragma once
#include <QVariantMap>

namespace tally::app {

// The argument checks of the conversion and check pages, each ending in one
// processing call or one message.
void hpt_pre_request(const QVariantMap& args);
void hpt_hstd_request(const QVariantMap& args);
void hpt_dup_request(const QVariantMap& args);
void hpt_more_request(const QVariantMap& args);
void hpt_mtl_request(const QVariantMap& args);
void hpt_sum_request(const QVariantMap& args);

} // namespace tally::app
