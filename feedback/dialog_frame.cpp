#include "feedback/dialog_frame.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStringList>

namespace tally::feedback {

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

} // namespace tally::feedback
