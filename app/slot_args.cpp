/*
 * Reads typed values out of the argument maps that pages send, and holds small text and path
 * helpers the slots share. Each arg_ reader finds its key through value_of and throws
 * std::runtime_error naming the key when the key is missing or holds the wrong kind, so a bad
 * request fails as one exception.
 */
#include "app/slot_args.h"

#include <QRegularExpression>

#include "prepare/dataset_paths.h"

#include <optional>
#include <stdexcept>

namespace tally::app {

namespace {
const QVariant& value_of(const QVariantMap& args, const char* key)
{
    auto it = args.constFind(QString::fromUtf8(key));
    if (it == args.constEnd()) throw std::runtime_error(std::string("请求缺少参数: ") + key);
    return it.value();
}
[[noreturn]] void wrong_kind(const char* key)
{
    throw std::runtime_error(std::string("请求参数的类型不对: ") + key);
}
} // namespace

QString arg_text(const QVariantMap& args, const char* key)
{
    const QVariant& v = value_of(args, key);
    if (v.typeId() != QMetaType::QString) wrong_kind(key);
    return v.toString();
}

int arg_int(const QVariantMap& args, const char* key)
{
    const QVariant& v = value_of(args, key);
    bool ok = false;
    const int i = v.toInt(&ok);
    // A string is refused even when it parses as a number, so "5" fails where 5 passes.
    if (!ok || v.typeId() == QMetaType::QString) wrong_kind(key);
    return i;
}

QStringList arg_list(const QVariantMap& args, const char* key)
{
    const QVariant& v = value_of(args, key);
    // A single string would convert to a one-item list, so it is refused explicitly.
    if (!v.canConvert<QStringList>() || v.typeId() == QMetaType::QString) wrong_kind(key);
    return v.toStringList();
}

QVariantMap arg_map(const QVariantMap& args, const char* key)
{
    const QVariant& v = value_of(args, key);
    if (v.typeId() != QMetaType::QVariantMap) wrong_kind(key);
    return v.toMap();
}

std::optional<QString> tip_message(const std::vector<std::pair<QString, QString>>& value_and_message,
                                   const QString& unset)
{
    std::vector<std::pair<QString, QString>> table;
    // Later duplicates overwrite the message in place: inputs (a,1),(b,2),(a,3) give the table
    // (a,3),(b,2), so an unset of a yields 3.
    for (const auto& [value, message] : value_and_message) {
        bool found = false;
        for (auto& entry : table)
            if (entry.first == value) {
                entry.second = message;
                found = true;
            }
        if (!found) table.emplace_back(value, message);
    }
    for (const auto& [value, message] : table)
        if (value == unset) return message;
    return std::nullopt;
}

bool is_blank_text(const QString& text)
{
    for (QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\v' && c != u'\f') return false;
    return true;
}

std::filesystem::path to_path(const QString& text)
{
    return prepare::path_from_utf8(text.toStdString());
}

bool path_exists(const QString& text)
{
    std::error_code ec;
    return std::filesystem::exists(to_path(text), ec);
}

std::vector<std::string> split_lines(const QString& text)
{
    std::vector<std::string> out;
    for (const QString& piece : text.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r"))))
        out.push_back(piece.toStdString());
    return out;
}

} // namespace tally::app
