#pragma once
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>

namespace tally::test {

// Delivers the events so far, then waits until every shown window has drawn a
// frame after them (layouts are polished before a frame, so positions are
// right after it). Returns the first window that drew none in time, or null.
inline QQuickWindow* draw_frames(int timeout_ms = 5000)
{
    QCoreApplication::processEvents();
    // Held weakly: a window released while an earlier one is waited for (a
    // page left, a message closed) drops out of the list.
    QList<QPointer<QQuickWindow>> windows;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        windows << qobject_cast<QQuickWindow*>(w);
    for (const QPointer<QQuickWindow>& window : windows) {
        if (!window || !window->isVisible() || !window->isExposed()) continue;
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        if (!frame.wait(timeout_ms)) return window;
    }
    return nullptr;
}

// Waits until the window has drawn a frame and then stops drawing by itself:
// a running animation makes a window draw frame after frame, so this returns
// once colour changes and transitions have run out (or after 200 frames). A
// window at rest shows it only by drawing nothing, hence the short quiet wait.
inline bool draw_until_still(QQuickWindow* window, int timeout_ms = 5000)
{
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    window->update();
    if (!frames.wait(timeout_ms)) return false;
    for (int k = 0; k < 200 && frames.wait(40);)
        ++k;
    return true;
}

} // namespace tally::test
