#pragma once
#include <QString>
#include <QUrl>

#include <memory>
#include <stdexcept>

class QEventLoop;
class QObject;
class QQmlApplicationEngine;
class QQuickWindow;

namespace tally::feedback {

// A dialog window could not be built (its QML file or one of its buttons is
// missing, or there is no GUI application).
class DialogError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What every dialog window shares: a QML engine of its own, the window loaded
// from its file, its title and the blocking wait. Destroying the frame
// releases engine and window together.
class DialogFrame {
  public:
    enum class Imports {
        // "import Components" resolves through the import path "qrc:/qml".
        ComponentsByName,
        // The file imports the controls by their folder URL.
        None,
    };

    DialogFrame(const QUrl& qml_file, const QString& title, Imports imports = Imports::ComponentsByName);
    ~DialogFrame();
    DialogFrame(const DialogFrame&) = delete;
    DialogFrame& operator=(const DialogFrame&) = delete;

    QQuickWindow* window() const { return window_; }
    QQmlApplicationEngine& engine() const { return *engine_; }

    // The descendant with this object name; throws DialogError when missing.
    QObject* button(const char* object_name) const;

    // Shows the window application-modal and runs `loop` until the window is
    // hidden, by its own button handler or by the window system.
    void wait_modal(QEventLoop& loop, bool raise_and_activate);

    // Shows a window of a running operation (a busy notice, a progress
    // window) without modality, kept above the window the user works in: a
    // click there must not bury it.
    void show_above_application_window();

    // Shows the window the same way, moved off the windows of a running
    // operation first: below them where the screen has room, else above them.
    // A message shown beside a running operation must not hide its progress.
    void show_off_operation_windows();

  private:
    void show_transient();

    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
};

} // namespace tally::feedback
