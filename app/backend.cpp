#include "app/backend.h"

#include "app/app_info.h"
#include "app/batch_rules.h"
#include "app/check_slots.h"
#include "app/conversion_slots.h"
#include "app/data_slots.h"
#include "app/pick_lists.h"
#include "app/tool_slots.h"
#include "feedback/dialogs.h"
#include "feedback/ok_window.h"

#include <QDesktopServices>
#include <QtDebug>

#include <exception>

namespace tally::app {

namespace {

const QString busy_text = QStringLiteral("当前有任务正在运行，请等待其完成");

// Takes down the refusals still on screen: they refused work that has ended,
// and none may outlive it. A window that cannot be closed goes to the log.
void close_refusals()
{
    try {
        feedback::close_messagewindows_without_waiting(busy_text);
    } catch (const std::exception& e) {
        qWarning().noquote() << busy_text << "/" << e.what();
    }
}

// Counts a piece of backend work for as long as it runs, on every way out.
// When the last one ends, so do its refusals: its final message, shown
// within it, has been closed by then, and a press that came before that
// message opened must not leave a refusal behind it.
class RunningScope {
  public:
    explicit RunningScope(int& count) : count_(count) { ++count_; }
    ~RunningScope()
    {
        if (--count_ == 0) close_refusals();
    }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

  private:
    int& count_;
};

// Shows the text with `show`; a dialog that cannot be shown goes to the log.
void show_or_log(const QString& text, void (*show)(const QString&))
{
    try {
        show(text);
    } catch (const std::exception& e) {
        qWarning().noquote() << text << "/" << e.what();
    }
}

// The text of a failure: its own, or a fixed one for a failure without text.
QString failure_text(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("发生未知错误");
    }
}

} // namespace

Backend::Backend() : open_url_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {}

Backend::~Backend() = default;

void Backend::set_url_opener(UrlOpener opener)
{
    open_url_ = std::move(opener);
}

void Backend::report(const QString& text)
{
    show_or_log(text, &feedback::show_messagewindow);
}

void Backend::catch_failures(const std::function<void()>& work)
{
    try {
        work();
    } catch (...) {
        report(failure_text(std::current_exception()));
    }
}

void Backend::refuse_while_busy()
{
    // Not waited for: the running operation goes on while it is on screen.
    show_or_log(busy_text, &feedback::show_messagewindow_without_waiting);
}

void Backend::run_action(const std::function<void()>& work)
{
    if (is_busy()) {
        refuse_while_busy();
        return;
    }
    RunningScope scope(running_);
    catch_failures(work);
}

QStringList Backend::run_list(const std::function<QStringList()>& work)
{
    RunningScope scope(running_);
    QStringList list;
    catch_failures([&] { list = work(); });
    return list;
}

QStringList Backend::get_cols(const QString& filePath)
{
    return run_list([&] { return column_pick_list(filePath).value_or(QStringList()); });
}

QStringList Backend::get_rows(const QString& filePath)
{
    return run_list([&] { return code_pick_list(filePath).value_or(QStringList()); });
}

QStringList Backend::get_items(const QVariantMap& args)
{
    return run_list([&] { return item_pick_list(args).value_or(QStringList()); });
}

QStringList Backend::filter_rows(const QVariantMap& args)
{
    return run_list([&] { return filter_pick_list(args); });
}

// Ignored while an operation runs: the page that started it is still on the
// call stack and must not be destroyed under it.
void Backend::request_switch(const QString& page)
{
    if (is_busy()) return;
    emit switch_page(page);
}

void Backend::show_info()
{
    open_window(info_window, [] { return feedback::OkWindow::about(version(), release()); });
}

void Backend::contact()
{
    open_window(contact_window, [] { return feedback::OkWindow::contact(); });
}

void Backend::open_window(std::unique_ptr<feedback::OkWindow>& window,
                          const std::function<std::unique_ptr<feedback::OkWindow>()>& make)
{
    // While an operation runs, neither the window nor a failure to build it
    // may hold the operation: both are shown without waiting.
    const bool beside_operation = is_busy();
    try {
        if (!window) window = make();
        if (beside_operation)
            window->show_without_waiting();
        else
            window->show();
    } catch (...) {
        show_or_log(failure_text(std::current_exception()),
                    beside_operation ? &feedback::show_messagewindow_without_waiting
                                     : &feedback::show_messagewindow);
    }
}

void Backend::manual()
{
    open_url_(QUrl(manual_link()));
}

void Backend::video()
{
    open_url_(QUrl(video_link()));
}

void Backend::csv_concat(const QVariantMap& args)
{
    run_action([&] { csv_concat_request(args); });
}

void Backend::csv_select_data(const QVariantMap& args)
{
    run_action([&] { csv_select_data_request(args); });
}

void Backend::csv_select_field(const QVariantMap& args)
{
    run_action([&] { csv_select_field_request(args); });
}

void Backend::rename_field(const QVariantMap& args)
{
    run_action([&] { rename_field_request(args); });
}

void Backend::hpt_merge_origin(const QVariantMap& args)
{
    run_action([&] { hpt_merge_origin_request(args); });
}

void Backend::hpt_get(const QVariantMap& args)
{
    run_action([&] { hpt_get_request(args); });
}

void Backend::hpt_dup(const QVariantMap& args)
{
    run_action([&] { hpt_dup_request(args); });
}

void Backend::hpt_multi_dup(const QVariantMap& args)
{
    run_action([&] { hpt_multi_dup_request(args); });
}

void Backend::hpt_multi_more(const QVariantMap& args)
{
    run_action([&] { hpt_multi_more_request(args); });
}

void Backend::hpt_pre(const QVariantMap& args)
{
    run_action([&] { hpt_pre_request(args); });
}

void Backend::hpt_hstd(const QVariantMap& args)
{
    run_action([&] { hpt_hstd_request(args); });
}

void Backend::hpt_more(const QVariantMap& args)
{
    run_action([&] { hpt_more_request(args); });
}

void Backend::hpt_mtl(const QVariantMap& args)
{
    run_action([&] { hpt_mtl_request(args); });
}

void Backend::hpt_sum(const QVariantMap& args)
{
    run_action([&] { hpt_sum_request(args); });
}

void Backend::hpt_demand(const QVariantMap& args)
{
    run_action([&] { hpt_demand_request(args); });
}

void Backend::access2csv(const QVariantMap& args)
{
    run_action([&] { access2csv_request(args); });
}

} // namespace tally::app
