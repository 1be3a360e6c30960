#pragma once
#include <QVariantMap>

namespace tally::app {

// The argument check of the conversion page, ending in the conversion or one
// message.
void hpt_pre_request(const QVariantMap& args);

} // namespace tally::app
