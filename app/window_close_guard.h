#pragma once
#include <QObject>

class QWindow;

namespace tally::app {

class Backend;

// Keeps the main window open while an operation runs: its close button and a
// close request from the window system are refused like a second action
// press, so that no job goes on without a window. With nothing running the
// close ends the program. Owned by the window.
class WindowCloseGuard : public QObject {
    Q_OBJECT
  public:
    static void install(QWindow& window, const Backend& backend);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    WindowCloseGuard(QWindow& window, const Backend& backend);

    const Backend& backend_;
};

} // namespace tally::app
