/*
 * Reads and writes the metadata map as one UTF-8 JSON object and guards its read-modify-write
 * across processes. load_meta reads the raw bytes with POSIX calls, so failures carry the
 * program's own system-error text, then turns each top-level value into a text, a text list or a
 * view table and rejects anything else with MetaFileError. save_meta builds the JSON back and
 * replaces the file through a StagedFile. save_meta_keys and create_meta_if_missing do their work
 * inside a MetaLock, an flock on a sibling ".lock" file that is polled with repaints until its
 * timeout. Prices are written in their shortest decimal form, but only when that form reads back
 * as exactly the same 32-bit float.
 */
#include "prepare/meta_file.h"

#include "feedback/step_pump.h"
#include "io/staged_file.h"
#include "names/vocabulary.h"
#include "prepare/dataset_paths.h"
#include "text/number_text.h"
#include "text/system_error_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tally::prepare {
namespace fs = std::filesystem;

namespace {

// The keys of the view table's two JSON columns, kept as QStrings so QJsonObject lookups and
// inserts can use them directly.
const QString kCodeColumn =
    QString::fromUtf8(vocabulary::kItemCode.data(), qsizetype(vocabulary::kItemCode.size()));
const QString kPriceColumn =
    QString::fromUtf8(vocabulary::kMaxUnitPrice.data(), qsizetype(vocabulary::kMaxUnitPrice.size()));

// Passes the byte count explicitly, so the whole string is converted, embedded NUL bytes included,
// and not just the part before the first one.
QString qtext(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string stext(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Marked [[noreturn]] so callers can use it as a bare statement after an if, and control never
// falls through to code that expects valid data.
[[noreturn]] void damaged(const fs::path& file, const std::string& detail)
{
    throw MetaFileError("元数据文件格式有误: " + file.string() + " (" + detail + ")");
}

[[noreturn]] void unreadable(const fs::path& file, int error)
{
    throw MetaFileError("无法读取元数据文件: " + file.string() + " (" + text::system_error_text(error) + ")");
}

// The whole file; the cause of a failure in the program's words (the Qt file
// classes give only English texts).
QByteArray file_bytes(const fs::path& file)
{
    // O_CLOEXEC keeps the descriptor from being inherited by any child process started while the
    // file is open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) unreadable(file, errno);
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // errno is saved before close, because close may overwrite it and the message would then
        // name the wrong cause.
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            unreadable(file, error);
        }
        if (n == 0) break;
        // A read may return fewer bytes than the buffer holds, so the loop runs until read returns
        // 0, which marks end of file.
        bytes.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return bytes;
}

// The number stored for a price: the double nearest to the float's shortest
// digits (so the file shows 12.35, not 12.350000381469727), unless that would
// not read back as the same float.
double stored_number(float price)
{
    // For example, 12.35f widens to 12.350000381469727; if format_number gives "12.35", strtod
    // returns 12.35, which narrows back to the same float, so 12.35 is stored. When the text does
    // not narrow back, the exact widened value is stored instead.
    const double shortest = std::strtod(text::format_number(price).c_str(), nullptr);
    return static_cast<float>(shortest) == price ? shortest : static_cast<double>(price);
}

// Prices that JSON numbers cannot carry (QJsonDocument also drops the sign of zero).
const std::pair<const char*, float> kSpecialPrices[] = {
    {"nan", NAN}, {"inf", INFINITY}, {"-inf", -INFINITY}, {"-0.0", -0.0f}};

QJsonValue price_to_json(const std::optional<float>& price)
{
    if (!price) return QJsonValue(QJsonValue::Null);
    // NaN is tested first because every comparison with NaN is false. Negative zero needs signbit,
    // because -0.0 == 0 is true.
    if (std::isnan(*price)) return QStringLiteral("nan");
    if (std::isinf(*price)) return *price > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    if (*price == 0 && std::signbit(*price)) return QStringLiteral("-0.0");
    return stored_number(*price);
}

// False when the value is not a stored price.
bool price_from_json(const QJsonValue& v, std::optional<float>& price)
{
    // Resetting first means any false return leaves price empty, and the string branch relies on
    // starting from empty to detect an unknown text.
    price.reset();
    if (v.isNull()) return true;
    if (v.isString()) {
        const QString s = v.toString();
        for (const auto& [text, value] : kSpecialPrices)
            if (s == QLatin1String(text)) price = value;
        return price.has_value();
    }
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    const float f = static_cast<float>(d);
    // Non-finite floats are always written as strings, so a non-finite number here was not
    // produced by save_meta.
    if (!std::isfinite(f)) return false;
    // Only the two forms written above read back; anything else was not a 32-bit price.
    if (static_cast<double>(f) != d && stored_number(f) != d) return false;
    price = f;
    return true;
}

std::optional<std::vector<std::string>> texts_from_json(const QJsonValue& v)
{
    // A missing key gives an undefined QJsonValue, which also ends here as nullopt. Callers turn
    // nullopt into a damaged-file error.
    if (!v.isArray()) return std::nullopt;
    const QJsonArray a = v.toArray();
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(a.size()));
    for (const QJsonValue& e : a) {
        if (!e.isString()) return std::nullopt;
        out.push_back(stext(e.toString()));
    }
    return out;
}

QJsonArray texts_to_json(const std::vector<std::string>& texts)
{
    QJsonArray a;
    for (const auto& t : texts)
        a.append(qtext(t));
    return a;
}

} // namespace

MetaMap MetaMap::fresh()
{
    MetaMap m;
    m.set_text("name", "title");
    return m;
}

std::optional<std::string> MetaMap::text(const std::string& key) const
{
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    // A key that is present but holds a list or a table throws instead of returning nullopt, so
    // callers can tell a missing key from a damaged one.
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    throw MetaFileError("元数据中的 " + key + " 不是文字");
}

std::optional<std::vector<std::string>> MetaMap::text_list(const std::string& key) const
{
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    if (const auto* l = std::get_if<std::vector<std::string>>(&it->second)) return *l;
    throw MetaFileError("元数据中的 " + key + " 不是文字列表");
}

std::optional<ViewTable> MetaMap::view_table(const std::string& key) const
{
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    if (const auto* t = std::get_if<ViewTable>(&it->second)) return *t;
    throw MetaFileError("元数据中的 " + key + " 不是单价表");
}

void MetaMap::set_text(const std::string& key, std::string value)
{
    entries_[key] = std::move(value);
}

void MetaMap::set_text_list(const std::string& key, std::vector<std::string> values)
{
    entries_[key] = std::move(values);
}

void MetaMap::set_view_table(const std::string& key, ViewTable table)
{
    // Checking here keeps the invariant that save_meta relies on when it writes codes and prices
    // as two parallel arrays.
    if (table.codes.size() != table.prices.size())
        throw std::invalid_argument("view table columns differ in length");
    entries_[key] = std::move(table);
}

MetaMap load_meta(const fs::path& file)
{
    const QByteArray bytes = file_bytes(file);
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse_error);
    // offset is the byte position where parsing stopped, so the message points into the raw file.
    if (parse_error.error != QJsonParseError::NoError)
        damaged(file, "第 " + std::to_string(parse_error.offset) + " 个字节处不是有效的JSON");
    if (!doc.isObject()) damaged(file, "内容不是JSON对象");

    MetaMap map;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string key = stext(it.key());
        const QJsonValue v = it.value();
        if (v.isString()) {
            map.set_text(key, stext(v.toString()));
        } else if (v.isArray()) {
            auto texts = texts_from_json(v);
            if (!texts) damaged(file, key + " 不是文字列表");
            map.set_text_list(key, std::move(*texts));
        } else if (v.isObject()) {
            const QJsonObject o = v.toObject();
            auto codes = texts_from_json(o.value(kCodeColumn));
            const QJsonValue prices = o.value(kPriceColumn);
            // Exactly the two column keys are allowed: an extra key, a codes array with a
            // non-string element, or a non-array prices value is each rejected.
            if (o.size() != 2 || !codes || !prices.isArray()) damaged(file, key + " 不是单价表");
            const QJsonArray price_array = prices.toArray();
            // Checked before set_view_table so the mismatch is reported as a MetaFileError naming
            // the file, not as std::invalid_argument.
            if (static_cast<size_t>(price_array.size()) != codes->size())
                damaged(file, key + " 的两列长度不同");
            ViewTable table;
            table.codes = std::move(*codes);
            table.prices.reserve(table.codes.size());
            for (const QJsonValue& p : price_array) {
                std::optional<float> price;
                if (!price_from_json(p, price)) damaged(file, key + " 中有单价不是32位数字");
                table.prices.push_back(price);
            }
            map.set_view_table(key, std::move(table));
        } else {
            damaged(file, key + " 的值不是文字、列表或单价表");
        }
    }
    return map;
}

void save_meta(const fs::path& file, const MetaMap& map)
{
    QJsonObject root;
    for (const auto& [key, entry] : map.entries()) {
        QJsonValue v;
        if (const auto* s = std::get_if<std::string>(&entry)) {
            v = qtext(*s);
        } else if (const auto* l = std::get_if<std::vector<std::string>>(&entry)) {
            v = texts_to_json(*l);
        } else {
            // After the string and list alternatives, ViewTable is the only one left in the
            // variant.
            const auto& table = std::get<ViewTable>(entry);
            QJsonArray prices;
            for (const auto& p : table.prices)
                prices.append(price_to_json(p));
            QJsonObject o;
            o.insert(kCodeColumn, texts_to_json(table.codes));
            o.insert(kPriceColumn, prices);
            v = o;
        }
        root.insert(qtext(key), v);
    }
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);

    try {
        // An error from either write or commit is rethrown as MetaFileError with the file's path.
        io::StagedFile out(file);
        out.write(std::string_view(bytes.constData(), size_t(bytes.size())));
        out.commit();
    } catch (const io::StagedFileError& e) {
        throw MetaFileError("无法写入元数据文件: " + file.string() + " (" + e.what() + ")");
    }
}

void save_meta_keys(const fs::path& file, const MetaMap& changes)
{
    // The lock is held across load, merge and save, so keys that another writer saved in between
    // are read back and kept. load_meta throws if the file is missing.
    MetaLock lock(file);
    MetaMap map = load_meta(file);
    // Entries are copied as they are. Their view tables already passed set_view_table's length
    // check when changes was built.
    for (const auto& [key, entry] : changes.entries())
        map.set_entry(key, entry);
    save_meta(file, map);
}

bool create_meta_if_missing(const fs::path& file)
{
    std::error_code ec;
    // symlink_status does not follow links, so any symlink at the path, even a dangling one,
    // counts as existing and is left alone.
    if (fs::exists(fs::symlink_status(file, ec))) return false;
    MetaLock lock(file);
    // Another writer may have made it while this one waited.
    if (fs::exists(fs::symlink_status(file, ec))) return false;
    save_meta(file, MetaMap::fresh());
    return true;
}

fs::path meta_lock_path(const fs::path& file)
{
    fs::path lock = file;
    // += appends to the file name itself: "meta.ruq" becomes "meta.ruq.lock", where / would have
    // made a child path.
    lock += ".lock";
    return lock;
}

MetaLock::MetaLock(const fs::path& file, std::chrono::milliseconds timeout)
{
    const fs::path path = meta_lock_path(file);
    // Network file systems lock only what is open for writing; locally a lock
    // file that another user made (and this one cannot write) serves as well.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // flock also works on a read-only descriptor, so a lock file this user cannot write can still
    // be locked.
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw MetaFileError("无法写入元数据文件: " + file.string() + " (" + text::system_error_text(errno) +
                            ")");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Non-blocking polling lets the windows repaint while waiting. EWOULDBLOCK (held elsewhere)
    // and EINTR lead to another try; any other error fails at once.
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            ::close(fd_);
            throw MetaFileError("无法写入元数据文件: " + file.string() + " (" + text::system_error_text(err) +
                                ")");
        }
        // The deadline is checked only after a failed try, so a zero timeout still makes one
        // attempt.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd_);
            throw MetaFileError("元数据文件正被其他程序写入，请稍后再试: " + file.string());
        }
        feedback::repaint_step();
        // With the default 30000 ms and this 20 ms sleep, there are about 1500 attempts before
        // giving up.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

MetaLock::~MetaLock()
{
    // Closing the descriptor releases the lock.
    ::close(fd_);
}

fs::path meta_path_beside_table(const fs::path& table)
{
    return absolute_clean(table).parent_path() / path_from_utf8(kMetaFileName);
}

fs::path meta_path_from_project(const fs::path& table)
{
    return project_folder_of_table(table) / path_from_utf8(vocabulary::kDataStoreFolder) /
           path_from_utf8(kMetaFileName);
}

} // namespace tally::prepare
