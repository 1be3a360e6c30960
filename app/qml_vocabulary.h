#pragma once
#include <QVariantMap>

class QQmlContext;

namespace tally::app {

// The names of names/vocabulary.h for QML, keyed in lowerCamelCase
// ("itemCode", "chargeColumns", "unitDay" ...), so that pages send and show
// exactly the texts the backend expects.
QVariantMap qml_vocabulary();
// Publishes qml_vocabulary() as the context property "vocabulary"; every
// engine that loads pages does this next to publishing `backend`.
void publish_vocabulary(QQmlContext& context);

} // namespace tally::app
