#pragma once
#include "feedback/dialog_frame.h"

#include <QEventLoop>
#include <QObject>
#include <QString>

namespace tally::feedback {

// The about window. Built once and shown again at every request.
class InfoWindow : public QObject {
    Q_OBJECT
  public:
    InfoWindow(const QString& version, const QString& release);
    // Application-modal, raised and activated; returns once OK was pressed
    // (or the window system closed the window).
    void show();
    QQuickWindow* window() const { return frame_.window(); }

  public slots:
    void _close_window();

  private:
    DialogFrame frame_;
    QEventLoop loop_;
    QObject* btn_;
};

// The contact window. Built once and shown again at every request.
class ContactWindow : public QObject {
    Q_OBJECT
  public:
    ContactWindow();
    void show();
    QQuickWindow* window() const { return frame_.window(); }

  public slots:
    void _close_window();

  private:
    DialogFrame frame_;
    QEventLoop loop_;
    QObject* btn_;
};

} // namespace tally::feedback
