#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tally::feedback {
class OkWindow;
} // namespace tally::feedback

namespace tally::app {

// The one object QML reaches (context property "backend"). Every slot runs on
// the GUI thread, returns when its work and dialogs are done, and reports only
// through dialogs and files: no exception leaves a slot.
class Backend : public QObject {
    Q_OBJECT
  public:
    using UrlOpener = std::function<void(const QUrl&)>;

    Backend();
    ~Backend() override;

    // How the help slots open a web page; the default is the desktop's browser.
    void set_url_opener(UrlOpener opener);

    // True while a processing operation or a list slot runs: the windows
    // answer input meanwhile, and the caller is still on the call stack.
    bool is_busy() const { return running_ > 0; }
    // Shows the refusal of an action while one runs, without waiting. It is
    // taken down when that work ends, if its OK has not closed it before.
    static void refuse_while_busy();

    // Runs one processing operation: refused while other work runs (its
    // steps let input through, so a page can ask again) with a message that
    // is not waited for, and any failure that escapes is shown with its own
    // text.
    void run_action(const std::function<void()>& work);
    // Runs the work of a list slot: never refused, a failure is shown and
    // gives an empty list.
    QStringList run_list(const std::function<QStringList()>& work);

  public slots:
    QStringList get_cols(const QString& filePath);
    QStringList get_rows(const QString& filePath);
    QStringList get_items(const QVariantMap& args);
    QStringList filter_rows(const QVariantMap& args);
    void request_switch(const QString& page);
    void show_info();
    void contact();
    void manual();
    void video();
    void csv_concat(const QVariantMap& args);
    void csv_select_data(const QVariantMap& args);
    void csv_select_field(const QVariantMap& args);
    void rename_field(const QVariantMap& args);
    void hpt_merge_origin(const QVariantMap& args);
    void hpt_get(const QVariantMap& args);
    void hpt_dup(const QVariantMap& args);
    void hpt_multi_dup(const QVariantMap& args);
    void hpt_multi_more(const QVariantMap& args);
    void hpt_pre(const QVariantMap& args);
    void hpt_hstd(const QVariantMap& args);
    void hpt_more(const QVariantMap& args);
    void hpt_mtl(const QVariantMap& args);
    void hpt_sum(const QVariantMap& args);
    void hpt_demand(const QVariantMap& args);
    void access2csv(const QVariantMap& args);

  signals:
    void switch_page(const QString& page);

  private:
    // Shows a failure's text; a dialog that cannot be shown goes to the log.
    static void report(const QString& text);
    // Runs work and shows whatever failure escapes it.
    static void catch_failures(const std::function<void()>& work);
    // Builds the window at the first request and shows it: application-modal
    // and waited for, or, while an operation runs, beside it without waiting.
    void open_window(std::unique_ptr<feedback::OkWindow>& window,
                     const std::function<std::unique_ptr<feedback::OkWindow>()>& make);

    std::unique_ptr<feedback::OkWindow> info_window;
    std::unique_ptr<feedback::OkWindow> contact_window;
    UrlOpener open_url_;
    // The operation and list slots on the call stack.
    int running_ = 0;
};

} // namespace tally::app
