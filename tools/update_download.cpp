#include "tools/update_download.h"

#include "feedback/dialogs.h"
#include "io/stale_files.h"
#include "text/percent_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include <stdexcept>

namespace tally::tools {

namespace {

constexpr qint64 chunk_bytes = 4096;

using feedback::show_messagewindow;

// A failure whose text the user sees as it is.
struct DownloadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& text)
{
    throw DownloadFailure(text.toStdString());
}

// Fails with what ended a request on the transport's side. Qt's own texts
// of a closed connection and of a stall are English and name no cause: a
// stall ends the request through its transfer time-out, as a cancel.
[[noreturn]] void fail_transport(QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::RemoteHostClosedError:
        fail(QString::fromUtf8(connection_closed_text));
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        fail(QString::fromUtf8(stalled_text));
    default:
        fail(reply.errorString());
    }
}

// An HTTP answer's status, or the transport's failure (refused, TLS, time-out).
int status_or_fail(QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) fail_transport(reply);
    return status.toInt();
}

// The answer itself is in once its status is known and is not a redirect
// that is being followed.
bool has_final_status(QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && (status.toInt() < 300 || status.toInt() >= 400);
}

std::optional<qint64> content_length(QNetworkReply& reply)
{
    if (!reply.hasRawHeader("Content-Length")) return std::nullopt;
    bool ok = false;
    const qint64 n = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    if (!ok || n < 0) return std::nullopt;
    return n;
}

// The user pressed the progress window's stop button.
struct DownloadStopped {};

// Runs until the reply's final status is in. The stop button acts here too:
// a server may hold its headers back as long as the transfer time-out lets it.
void wait_for_headers(QNetworkReply& reply, const feedback::ProgressWindow& progress)
{
    wait_for_reply(
        reply, [&] { return has_final_status(reply); }, [&] { return progress.is_stop(); });
    // Checked first: a stop that comes with the time-out is still a stop.
    if (progress.is_stop()) {
        reply.abort();
        throw DownloadStopped{};
    }
}

// The size request: only its headers are read, then it is dropped.
qint64 expected_size(UpdateClient& client, const QUrl& url, const feedback::ProgressWindow& progress)
{
    std::unique_ptr<QNetworkReply> reply = client.get(url);
    wait_for_headers(*reply, progress);
    status_or_fail(*reply);
    const std::optional<qint64> size = content_length(*reply);
    reply->abort();
    if (!size) fail(QString::fromUtf8(no_size_text));
    return *size;
}

void show_download_progress(feedback::ProgressWindow& progress, double fraction)
{
    progress.update_progress(QStringLiteral("正在下载软件"), fraction,
                             QString::fromStdString(text::percent_text(fraction)));
}

// Writes the body to file in chunks of chunk_bytes, hashing what is written.
void stream_body(QNetworkReply& reply, qint64 expected, QFile& file, QCryptographicHash& hash,
                 feedback::ProgressWindow& progress)
{
    qint64 received = 0;
    for (;;) {
        wait_for_reply(
            reply, [&] { return reply.bytesAvailable() >= chunk_bytes; }, [&] { return progress.is_stop(); });
        if (progress.is_stop()) {
            reply.abort();
            throw DownloadStopped{};
        }
        const QByteArray chunk = reply.read(chunk_bytes);
        if (chunk.isEmpty()) {
            if (!reply.isFinished()) continue;
            if (reply.error() != QNetworkReply::NoError) fail_transport(reply);
            return;
        }
        received += chunk.size();
        // More than announced can never verify; stop reading it.
        if (received > expected) fail(QString::fromUtf8(size_mismatch_text));
        show_download_progress(progress, double(received) / double(expected));
        if (file.write(chunk) != chunk.size()) fail(file.errorString());
        hash.addData(chunk);
        feedback::process_events();
    }
}

// The package on disk, in its private folder, and its hash as written.
struct Download {
    std::optional<QTemporaryDir> folder;
    QString package;
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

// Fetches the package into a new private folder with the progress window up
// from the first request on. The window is closed when this returns or
// throws, before any message comes up: a second click aimed at its stop
// button must not land on that message. Throws DownloadFailure, or
// DownloadStopped.
void fetch_package(const QUrl& url, const QString& file_name, const PackageCheck& check, UpdateClient& client,
                   const QString& temp_dir, Download& out)
{
    feedback::ProgressWindow progress;
    show_download_progress(progress, 0.0);
    progress.show();
    qint64 expected = expected_size(client, url, progress);
    std::unique_ptr<QNetworkReply> reply = client.get(url);
    wait_for_headers(*reply, progress);
    if (status_or_fail(*reply) != 200) {
        reply->abort();
        fail(QString::fromUtf8(network_failure_text));
    }
    // The answer that carries the body knows its size best.
    if (const std::optional<qint64> size = content_length(*reply)) expected = *size;
    // No package is empty, and the progress is a share of this size.
    if (expected == 0) fail(QString::fromUtf8(zero_size_text));
    if (check.size && *check.size != expected) fail(QString::fromUtf8(size_mismatch_text));
    if (!check.size && expected > max_unsized_package_bytes) fail(QString::fromUtf8(too_large_text));

    // A folder only this user can enter: nobody can swap the package or
    // the script between the check and the installation. Its name carries
    // the process tag, so a later start removes it once this program has
    // ended, also when it was killed mid-download.
    out.folder.emplace(QDir(temp_dir).filePath(QString::fromUtf8(download_folder_prefix) +
                                               QString::fromStdString(io::process_tag()) +
                                               QStringLiteral("-XXXXXX")));
    if (!out.folder->isValid()) fail(out.folder->errorString());
    out.folder->setAutoRemove(false);
    out.package = out.folder->filePath(file_name);
    QFile file(out.package);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) fail(file.errorString());
    stream_body(*reply, expected, file, out.hash, progress);
    file.close();
    if (file.error() != QFileDevice::NoError) fail(file.errorString());
    if (file.size() != expected) fail(QString::fromUtf8(size_mismatch_text));
}

// Copies update.sh next to the package, makes it executable, starts it with
// the package path and hands the folder on to it: from then on the folder
// is the script's, which removes it when it ends, and a start while it runs
// leaves it alone. An empty text on success.
QString hand_over(const QString& folder, const QString& package, const UpdateSettings& settings)
{
    const QString script = QDir(settings.script_dir).filePath(QStringLiteral("update.sh"));
    const QString copy = QDir(folder).filePath(QStringLiteral("ruq_update.sh"));
    QFile source(script);
    if (!source.copy(copy)) return QString::fromUtf8(script_copy_failed_text) + source.errorString();
    QFile target(copy);
    if (!target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return QString::fromUtf8(script_mode_failed_text) + target.errorString();
    const DetachedStarter start =
        settings.start_detached ? settings.start_detached : &start_detached_in_new_session;
    const DetachedStart started = start(copy, {package});
    if (!started.error.isEmpty()) return QString::fromUtf8(script_start_failed_text) + started.error;
    // Until this program ends its own tag keeps the folder, so the script
    // may already run.
    if (!io::hand_folder_on(folder.toStdString(), long(started.pid)))
        return QString::fromUtf8(folder_hand_on_failed_text) + folder;
    return {};
}

} // namespace

bool update_new_version(const QString& new_version, const QString& link, const PackageCheck& check,
                        UpdateClient& client, const UpdateSettings& settings)
{
    Download download;
    try {
        fetch_package(QUrl(download_link(link)), package_file_name(new_version), check, client,
                      settings.temp_dir, download);
    } catch (const DownloadStopped&) {
        // The part written so far stays; the folder's tag lets a later
        // start remove it.
        show_messagewindow(QString::fromUtf8(download_stopped_text));
        return false;
    } catch (const DownloadFailure& e) {
        // Nothing unverified is left behind.
        if (download.folder) download.folder->remove();
        show_messagewindow(QString::fromStdString(e.what()));
        return false;
    }
    if (download.hash.result() != check.sha256) {
        download.folder->remove();
        show_messagewindow(QString::fromUtf8(hash_mismatch_text));
        return false;
    }
    const QString error = hand_over(download.folder->path(), download.package, settings);
    if (!error.isEmpty()) {
        download.folder->remove();
        show_messagewindow(error);
        return false;
    }
    return true;
}

void remove_stale_download_folders(const QString& temp_dir)
{
    io::remove_stale_folders(temp_dir.toStdString(), download_folder_prefix);
}

} // namespace tally::tools
