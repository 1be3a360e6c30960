#pragma once
#include <QMetaObject>
#include <QRect>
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
    // hidden, by its own button handler or by the window system. A window
    // that was shown beside an operation before comes back as every dialog
    // comes up: centred on its screen, a window of its own.
    void wait_modal(QEventLoop& loop, bool raise_and_activate);

    // Shows a window of a running operation (a busy notice, a progress
    // window) without modality, kept above the window the user works in: a
    // click there must not bury it.
    void show_above_application_window();

    // Shows the window the same way, moved off the windows of a running
    // operation first: below them where the screen has room, else above,
    // right or left of them; where none has room they stay above it. A window
    // shown beside a running operation must not hide its progress. A window
    // already on screen is brought to the front where it stands.
    void show_off_operation_windows();

    // Where a button of an operation window lay when that window closed: a
    // second click aimed at it must not land on the dialog that comes up
    // next, so the next modal dialog is shown off that place.
    static void remember_vacated_button(const QRect& global_rect);

  private:
    void show_transient();
    // Moves the window, not yet shown, off `taken`: below it where the screen
    // has room, else above, right or left of it.
    void move_off(const QRect& taken);

    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    // The flags the window was loaded with, and whether it was moved off the
    // centre; a modal showing restores both.
    Qt::WindowFlags loaded_flags_;
    bool moved_ = false;
    QMetaObject::Connection raise_with_parent_;
};

// Brings the busy notices and progress windows on screen to the front, above
// the window just raised: the job they show must stay in sight.
void raise_operation_windows();

} // namespace tally::feedback
