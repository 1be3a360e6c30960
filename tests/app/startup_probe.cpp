// A test program that runs the real start-up and reports what it set up.
//   --root URL   load this root QML file instead of the main window
//   --report     print the start-up state as key=value lines
//   --watch      print a line for every activation by a later start
//   --minimize   minimise the window once it is up
//   --quit       quit the event loop at once (exit status from the loop)
//   --close-button  print "close_button=X,Y", the middle of the main window's
//                close button on the screen, once the window is on screen
//   --update-url URL --update-ca FILE --update-dir DIR --answer yes|no
//                run the update check against URL, trusting only the CA in
//                FILE, with update.sh and the temporary folder in DIR, and
//                answer its question; its dialogs are printed at the end
// It prints "ready" once the window is up.
#include "app/backend.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "support/recording_dialog_service.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>

#include <cstring>
#include <iostream>
#include <optional>

using namespace tally::app;

namespace {

bool has(int argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0) return true;
    return false;
}

const char* value_of(int argc, char** argv, const char* flag)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0) return argv[i + 1];
    return nullptr;
}

void print(const char* key, const QString& value)
{
    std::cout << key << '=' << value.toStdString() << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    StartupHooks hooks;
    if (const char* root = value_of(argc, argv, "--root")) hooks.root_qml = QUrl(QString::fromUtf8(root));
    const bool report = has(argc, argv, "--report");
    const bool watch = has(argc, argv, "--watch");
    const bool minimize = has(argc, argv, "--minimize");
    const bool quit = has(argc, argv, "--quit");
    const bool close_button = has(argc, argv, "--close-button");

    hooks.after_load = [=](RunningApplication& running) {
        auto* window = qobject_cast<QWindow*>(running.engine.rootObjects().first());
        if (report) {
            print("base_dir", base_dir());
            print("QT_QPA_PLATFORM_PLUGIN_PATH", qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"));
            print("QT_QUICK_BACKEND", qEnvironmentVariable("QT_QUICK_BACKEND"));
            print("QML_USE_SOFTWARE_RENDERER", qEnvironmentVariable("QML_USE_SOFTWARE_RENDERER"));
            print("font", QGuiApplication::font().family());
            print("application_name", QGuiApplication::applicationName());
            print("server", running.instance_checker.server_name());
            print("backend_published",
                  running.engine.rootContext()->contextProperty("backend").value<QObject*>() ==
                          &running.backend
                      ? "1"
                      : "0");
        }
        if (minimize) window->showMinimized();
        if (watch) {
            // Connected after the start-up's own hook, so it sees the result.
            QObject::connect(&running.instance_checker, &SingleInstanceChecker::activationRequested, window,
                             [window] {
                                 std::cout << "activated visible=" << window->isVisible() << " minimized="
                                           << bool(window->windowStates() & Qt::WindowMinimized) << std::endl;
                             });
        }
        std::cout << "ready" << std::endl;
        if (close_button) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            auto* poll = new QTimer(window);
            QObject::connect(poll, &QTimer::timeout, window, [quick, poll] {
                auto* button = quick->findChild<QQuickItem*>(QStringLiteral("buttonClose"));
                if (!quick->isExposed() || !button) return;
                poll->stop();
                const QPoint at =
                    button->mapToGlobal(QPointF(button->width() / 2, button->height() / 2)).toPoint();
                std::cout << "close_button=" << at.x() << ',' << at.y() << std::endl;
            });
            poll->start(20);
        }
        if (quit) QTimer::singleShot(0, &running.app, &QCoreApplication::quit);
    };
    tally::feedback::RecordingDialogService dialogs;
    std::optional<tally::feedback::ScopedDialogService> recording;
    if (const char* url = value_of(argc, argv, "--update-url")) {
        tally::tools::UpdateSettings s;
        s.info_url = QString::fromUtf8(url);
        QFile ca(QString::fromUtf8(value_of(argc, argv, "--update-ca")));
        ca.open(QIODevice::ReadOnly);
        s.ca_certificates = QSslCertificate::fromData(ca.readAll());
        s.script_dir = s.temp_dir = QString::fromUtf8(value_of(argc, argv, "--update-dir"));
        s.start_detached = &tally::tools::start_detached_in_new_session;
        hooks.update_settings = s;
        dialogs.default_answer = QByteArray(value_of(argc, argv, "--answer")) == "yes";
        recording.emplace(dialogs);
    }
    const int status = run_application(argc, argv, hooks);
    for (const std::string& line : dialogs.log())
        std::cout << "dialog: " << line << std::endl;
    return status;
}
