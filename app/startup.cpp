#include "app/startup.h"

#include "app/app_info.h"
#include "app/backend.h"
#include "app/picker_paths.h"
#include "app/qml_vocabulary.h"
#include "app/single_instance.h"
#include "app/window_close_guard.h"
#include "io/stale_files.h"
#include "tools/update_check.h"
#include "tools/update_download.h"
#include "tools/update_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QTranslator>
#include <QWindow>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

namespace tally::app {

namespace {

QString& stored_base_dir()
{
    static QString dir;
    return dir;
}

// The folder of the running executable file. Read from the kernel, because
// the application object that knows it does not exist yet.
QString executable_dir()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return QDir::currentPath();
    return QFile::decodeName(exe.parent_path().c_str());
}

// The update check may offer a newer version and, when the user agrees, the
// start-up ends there with status 0. Without a configured address of the
// version information it is off and nothing touches the network.
bool update_ends_start_up(const StartupHooks& hooks)
{
    if (hooks.update_settings)
        return tools::check_update(version(), *hooks.update_settings) == tools::UpdateOutcome::ProgramEnds;
    if (std::string_view(TALLY_UPDATE_URL).empty()) return false;
    return tools::check_update(version()) == tools::UpdateOutcome::ProgramEnds;
}

QWindow* main_window(const QQmlApplicationEngine& engine)
{
    const QList<QObject*> roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QWindow*>(roots.first());
}

} // namespace

QString get_base_dir(const QString& argv0, const QString& working_dir, const QString& path_env,
                     const QString& fallback_dir)
{
    if (argv0.isEmpty()) return fallback_dir;
    const QDir cwd(working_dir);
    if (argv0.contains(QLatin1Char('/'))) return QFileInfo(cwd, argv0).absolutePath();
    // A start through PATH: the shell found the program in one of its folders.
    for (const QString& entry : path_env.split(QLatin1Char(':'))) {
        const QDir dir(cwd.absoluteFilePath(entry.isEmpty() ? QStringLiteral(".") : entry));
        const QFileInfo candidate(dir, argv0);
        if (candidate.isFile() && candidate.isExecutable()) return candidate.absolutePath();
    }
    return fallback_dir;
}

QString get_base_dir(const char* argv0)
{
    return get_base_dir(argv0 ? QFile::decodeName(argv0) : QString(), QDir::currentPath(),
                        qEnvironmentVariable("PATH"), executable_dir());
}

QString base_dir()
{
    return stored_base_dir();
}

QString platform_plugin_dir()
{
#if TALLY_PACKAGED
    return QDir::cleanPath(
        QDir(executable_dir()).absoluteFilePath(QStringLiteral(TALLY_PACKAGED_PLUGIN_PATH)));
#else
    return QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
#endif
}

void setup_qt_plugin_path()
{
    qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", QFile::encodeName(platform_plugin_dir()));
}

void setup_environment()
{
    setup_qt_plugin_path();
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QML_USE_SOFTWARE_RENDERER", "1");
}

void configure_application(QGuiApplication& app)
{
    app.setWindowIcon(QIcon(QStringLiteral(":/qml/imgs/logo.ico")));
    app.setApplicationName(application_name());
    const int font_id =
        QFontDatabase::addApplicationFont(QStringLiteral(":/qml/fonts/NotoSansSC-Regular.otf"));
    if (font_id != -1) {
        const QStringList families = QFontDatabase::applicationFontFamilies(font_id);
        if (!families.isEmpty()) app.setFont(QFont(families.first()));
    }
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // The window speaks Chinese whatever the system's locale: Qt Quick's file
    // dialog writes its sizes and dates in the default locale and reads its
    // labels through the translators.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    static QTranslator dialog_texts;
    if (dialog_texts.isEmpty() && dialog_texts.load(QStringLiteral(":/i18n/dialog_texts_zh_CN.qm")))
        app.installTranslator(&dialog_texts);
}

int run_application(int argc, char** argv)
{
    return run_application(argc, argv, StartupHooks{});
}

// The resource tree is registered before this runs: its object library is
// linked into the program and registers itself when the program loads.
int run_application(int argc, char** argv, const StartupHooks& hooks)
{
    try {
        stored_base_dir() = get_base_dir(argc > 0 ? argv[0] : nullptr);
        setup_environment();

        QGuiApplication app(argc, argv);
        configure_application(app);

        SingleInstanceChecker instance_checker(QGuiApplication::applicationName());
        if (!instance_checker.is_primary()) return 0;

        // Download folders of earlier runs that were killed or crashed.
        tools::remove_stale_download_folders(hooks.update_settings
                                                 ? hooks.update_settings->temp_dir
                                                 : tools::product_update_settings().temp_dir);
        if (update_ends_start_up(hooks)) return 0;
        // Spill folders of earlier runs that were killed or crashed.
        io::remove_stale_spill_folders();

        Backend backend;
        QQmlApplicationEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("backend"), &backend);
        publish_vocabulary(*engine.rootContext());
        publish_picker_paths(*engine.rootContext());
        engine.addImportPath(QStringLiteral("qrc:/qml"));
        engine.load(hooks.root_qml);
        // Without a window the process would hold the single-instance socket
        // invisibly, and every later start would end at once.
        QWindow* window = main_window(engine);
        if (!window) {
            std::cerr << "tally_hawk: " << hooks.root_qml.toString().toStdString()
                      << " did not create the main window" << std::endl;
            return 1;
        }
        WindowCloseGuard::install(*window, backend);
        QObject::connect(&instance_checker, &SingleInstanceChecker::activationRequested, &engine,
                         [&engine] { SingleInstanceChecker::bring_window_to_front(&engine); });

        if (hooks.after_load) {
            RunningApplication running{app, instance_checker, backend, engine};
            hooks.after_load(running);
        }
        return app.exec();
    } catch (const std::exception& e) {
        std::cerr << "tally_hawk: " << e.what() << std::endl;
        return 1;
    }
}

} // namespace tally::app
