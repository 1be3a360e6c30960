#pragma once
// The HTTPS side of the update: one network manager per check, so one set of
// trusted authorities holds for every request it makes.
#include "tools/update_settings.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tally::tools {

class UpdateClient {
  public:
    explicit UpdateClient(const UpdateSettings& settings);

    // The body of a 200 answer, at most max_bytes, received within
    // timeout_ms; nullopt otherwise (the check then offers nothing).
    std::optional<QByteArray> fetch_small(const QUrl& url, qsizetype max_bytes, int timeout_ms);

    // A GET whose body is read by the caller; redirects that keep https are
    // followed. The reply buffers at most a few chunks.
    std::unique_ptr<QNetworkReply> get(const QUrl& url);

  private:
    QNetworkAccessManager manager_;
    UpdateSettings settings_;
};

// Runs the event loop until done() holds, the reply has finished or stop()
// holds (when given). Windows keep painting and take clicks meanwhile.
void wait_for_reply(QNetworkReply& reply, const std::function<bool()>& done,
                    const std::function<bool()>& stop = {});

} // namespace tally::tools
