#pragma once
#include <QString>
#include <QUrl>

#include "tools/update_settings.h"

#include <functional>
#include <optional>

class QGuiApplication;
class QQmlApplicationEngine;

namespace tally::app {

class Backend;
class SingleInstanceChecker;

// The program folder. A start path holding a "/" is made absolute against
// working_dir without resolving links; a bare program name is looked up in
// path_env (":"-separated, as PATH) and falls back to fallback_dir.
QString get_base_dir(const QString& argv0, const QString& working_dir, const QString& path_env,
                     const QString& fallback_dir);
// The same for this process.
QString get_base_dir(const char* argv0);
// The program folder computed at start-up (empty before).
QString base_dir();

// The folder of Qt's platform plug-ins: the build's Qt installation, or the
// configured folder below the executable in a packaged build.
QString platform_plugin_dir();
// Sets QT_QPA_PLATFORM_PLUGIN_PATH, replacing any earlier value.
void setup_qt_plugin_path();
// The plug-in path and the software renderer for Qt Quick, replacing any
// earlier values; must run before the application object exists.
void setup_environment();

// Window icon, application name, the bundled font as default font, the
// "Basic" controls style and the Chinese labels of Qt Quick's file dialog:
// everything that must hold before a window is built.
void configure_application(QGuiApplication& app);

// What a running program consists of, for start-up hooks.
struct RunningApplication {
    QGuiApplication& app;
    SingleInstanceChecker& instance_checker;
    Backend& backend;
    QQmlApplicationEngine& engine;
};

// Changes to the start-up that only test programs make.
struct StartupHooks {
    QUrl root_qml = QUrl(QStringLiteral("qrc:/main.qml"));
    // Runs the update check with these settings instead of the built-in ones.
    std::optional<tools::UpdateSettings> update_settings;
    // Called once the main window is up, before the event loop runs.
    std::function<void(RunningApplication&)> after_load;
};

// The whole program: returns the exit status.
int run_application(int argc, char** argv);
int run_application(int argc, char** argv, const StartupHooks& hooks);

} // namespace tally::app
