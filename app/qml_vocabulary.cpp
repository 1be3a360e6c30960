/*
 * Turns the backend's name constants into Qt values for QML. qs converts each std::string_view
 * from UTF-8 to a QString, and qs_list does the same for a fixed-size array of names.
 * qml_vocabulary gathers them into one map, and publish_vocabulary sets that map on a QML context.
 */
#include "app/qml_vocabulary.h"

#include "names/vocabulary.h"

#include <QQmlContext>
#include <QStringList>

namespace tally::app {
namespace v = vocabulary;

namespace {

QString qs(std::string_view s)
{
    // Passes the view's data and size instead of relying on a terminator, so a view that is not
    // null-terminated converts exactly its own characters.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

template <size_t N> QStringList qs_list(const std::array<std::string_view, N>& names)
{
    QStringList out;
    // Keeps the array's order, so QML sees the columns in the order the vocabulary lists them.
    for (std::string_view n : names)
        out.push_back(qs(n));
    return out;
}

} // namespace

QVariantMap qml_vocabulary()
{
    return {
        {QStringLiteral("patientCode"), qs(v::kPatientCode)},
        {QStringLiteral("patientName"), qs(v::kPatientName)},
        {QStringLiteral("itemCode"), qs(v::kItemCode)},
        {QStringLiteral("itemName"), qs(v::kItemName)},
        {QStringLiteral("quantity"), qs(v::kQuantity)},
        {QStringLiteral("amount"), qs(v::kAmount)},
        {QStringLiteral("chargeTime"), qs(v::kChargeTime)},
        {QStringLiteral("chargeColumns"), qs_list(v::kChargeColumns)},
        {QStringLiteral("consumablesColumns"), qs_list(v::kConsumablesColumns)},
        {QStringLiteral("standardColumns"), qs_list(v::kStandardColumns)},
        {QStringLiteral("stayDays"), qs(v::kStayDays)},
        {QStringLiteral("stayHours"), qs(v::kStayHours)},
        {QStringLiteral("unitDay"), qs(v::kUnitDay)},
        {QStringLiteral("unitHour"), qs(v::kUnitHour)},
        {QStringLiteral("unitMinute"), qs(v::kUnitMinute)},
        {QStringLiteral("unitSecond"), qs(v::kUnitSecond)},
        {QStringLiteral("unitWholeStay"), qs(v::kUnitWholeStay)},
        {QStringLiteral("tieredCategory"), qs(v::kTieredCategory)},
    };
}

void publish_vocabulary(QQmlContext& context)
{
    context.setContextProperty(QStringLiteral("vocabulary"), qml_vocabulary());
}

} // namespace tally::app
