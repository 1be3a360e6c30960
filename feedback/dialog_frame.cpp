#include "feedback/dialog_frame.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QScreen>
#include <QStringList>

#include <optional>

namespace tally::feedback {

namespace {

// Marks the windows of this module, which are never the application window.
const char* const dialog_marker = "tallyDialogWindow";
// Marks the busy notices and progress windows among them.
const char* const operation_marker = "tallyOperationWindow";
// The room left between a window and the operation windows it is moved off.
constexpr int placement_gap = 10;
// See DialogFrame::remember_vacated_button.
std::optional<QRect> vacated_button;

// The window the user works in: the focus window when it is one, else the
// first visible top-level window that is neither a dialog nor a child window.
QWindow* application_window(const QWindow* self)
{
    auto candidate = [self](QWindow* w) {
        return w && w != self && w->isVisible() && !w->transientParent() &&
               !w->property(dialog_marker).toBool();
    };
    if (QWindow* focus = QGuiApplication::focusWindow(); candidate(focus)) return focus;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (candidate(w)) return w;
    return nullptr;
}

// The busy notices and progress windows on screen, but `self`.
QList<QWindow*> operation_windows(const QWindow* self)
{
    QList<QWindow*> found;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w != self && w->isVisible() && w->property(operation_marker).toBool()) found << w;
    return found;
}

// Raises the operation windows that `shown`, a window beside them, overlaps,
// so that it never hides their progress (an operation window itself is left
// as it is).
void keep_operation_windows_above(const QWindow* shown)
{
    if (shown->property(operation_marker).toBool()) return;
    for (QWindow* w : operation_windows(shown))
        if (w->frameGeometry().intersects(shown->frameGeometry())) w->raise();
}

} // namespace

DialogFrame::DialogFrame(const QUrl& qml_file, const QString& title, Imports imports)
{
    if (!qGuiApp) throw DialogError("无法显示窗口：没有图形界面应用程序");
    engine_ = std::make_unique<QQmlApplicationEngine>();
    if (imports == Imports::ComponentsByName) engine_->addImportPath(QStringLiteral("qrc:/qml"));

    QStringList errors;
    auto collect =
        QObject::connect(engine_.get(), &QQmlEngine::warnings, [&errors](const QList<QQmlError>& list) {
            for (const QQmlError& e : list)
                errors << e.toString();
        });
    engine_->load(qml_file);
    QObject::disconnect(collect);

    const QList<QObject*> roots = engine_->rootObjects();
    window_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!window_) {
        QString text = QStringLiteral("无法加载窗口 ") + qml_file.toString();
        if (!errors.isEmpty()) text += QLatin1Char('\n') + errors.join(QLatin1Char('\n'));
        throw DialogError(text.toStdString());
    }
    window_->setTitle(title);
    window_->setProperty(dialog_marker, true);
    loaded_flags_ = window_->flags();
}

DialogFrame::~DialogFrame() = default;

QObject* DialogFrame::button(const char* object_name) const
{
    QObject* found = window_->findChild<QObject*>(QString::fromLatin1(object_name));
    if (!found) {
        throw DialogError(QStringLiteral("窗口 %1 缺少按钮 %2")
                              .arg(window_->title(), QString::fromLatin1(object_name))
                              .toStdString());
    }
    return found;
}

void DialogFrame::wait_modal(QEventLoop& loop, bool raise_and_activate)
{
    // Modality takes effect when a window is shown: one on screen without it
    // is taken down first.
    if (window_->isVisible() && window_->modality() != Qt::ApplicationModal) window_->hide();
    if (window_->transientParent() || moved_) {
        QObject::disconnect(raise_with_parent_);
        window_->setTransientParent(nullptr);
        window_->setFlags(loaded_flags_);
        if (moved_ && window_->screen()) {
            // Where the window's own centring puts it.
            const QRect screen = window_->screen()->geometry();
            QQmlProperty::write(window_, QStringLiteral("x"), (screen.width() - window_->width()) / 2);
            QQmlProperty::write(window_, QStringLiteral("y"), (screen.height() - window_->height()) / 2);
        }
        moved_ = false;
    }
    if (vacated_button) {
        move_off(*vacated_button);
        vacated_button.reset();
    }
    // Ending the wait on every hide covers both the button handlers and a
    // close request from the window system, so the caller is never stranded.
    auto ended = QObject::connect(window_, &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible) loop.quit();
    });
    window_->setModality(Qt::ApplicationModal);
    window_->show();
    if (raise_and_activate) {
        window_->raise();
        window_->requestActivate();
    }
    if (window_->isVisible()) loop.exec();
    QObject::disconnect(ended);
}

void DialogFrame::show_above_application_window()
{
    window_->setProperty(operation_marker, true);
    show_transient();
}

void DialogFrame::show_off_operation_windows()
{
    if (!window_->isVisible()) {
        QRect taken;
        for (QWindow* w : operation_windows(window_))
            taken |= w->frameGeometry();
        move_off(taken);
        show_transient();
    }
    window_->raise();
    keep_operation_windows_above(window_);
}

void DialogFrame::remember_vacated_button(const QRect& global_rect)
{
    vacated_button = global_rect;
}

void DialogFrame::move_off(const QRect& taken)
{
    const QRect own = window_->frameGeometry();
    const QRect screen = window_->screen() ? window_->screen()->availableGeometry() : QRect();
    if (!taken.intersects(own) || !screen.isValid()) return;
    QRect below = own, above = own, right = own, left = own;
    below.moveTop(taken.bottom() + 1 + placement_gap);
    above.moveBottom(taken.top() - 1 - placement_gap);
    right.moveLeft(taken.right() + 1 + placement_gap);
    left.moveRight(taken.left() - 1 - placement_gap);
    for (const QRect& place : {below, above, right, left}) {
        if (!screen.contains(place)) continue;
        // Written as QML writes them, so that the window's centring
        // bindings are dropped and cannot move it back.
        QQmlProperty::write(window_, QStringLiteral("x"), place.x() + window_->x() - own.x());
        QQmlProperty::write(window_, QStringLiteral("y"), place.y() + window_->y() - own.y());
        moved_ = true;
        return;
    }
}

void raise_operation_windows()
{
    for (QWindow* w : operation_windows(nullptr))
        w->raise();
}

void DialogFrame::show_transient()
{
    window_->setModality(Qt::NonModal);
    if (QWindow* parent = application_window(window_)) {
        // A dialog window transient for its parent stays above it under the
        // window managers that follow the convention (the X11 platform
        // announces the parent only for dialog windows); under the others it
        // is raised again whenever its parent becomes the active window.
        window_->setFlags((window_->flags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        window_->setTransientParent(parent);
        QWindow* self = window_;
        QObject::disconnect(raise_with_parent_);
        raise_with_parent_ = QObject::connect(parent, &QWindow::activeChanged, self, [self, parent] {
            if (!parent->isActive() || !self->isVisible()) return;
            self->raise();
            keep_operation_windows_above(self);
        });
    }
    window_->show();
}

} // namespace tally::feedback
