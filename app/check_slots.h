#pragma once
#include <QVariantMap>

namespace tally::app {

// The argument checks of the check pages, each ending in one check or one
// message.
void hpt_hstd_request(const QVariantMap& args);
void hpt_dup_request(const QVariantMap& args);
void hpt_more_request(const QVariantMap& args);
void hpt_mtl_request(const QVariantMap& args);
void hpt_sum_request(const QVariantMap& args);

} // namespace tally::app
