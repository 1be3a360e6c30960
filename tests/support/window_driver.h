#pragma once
// Drives real dialog windows in offscreen tests: finds them by title, presses
// their buttons by object name and answers blocking dialogs from a timer that
// runs inside their nested event loop.
#include "support/test_support.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace tally::test {

inline QQuickWindow* find_window(const QString& title, bool visible_only = true)
{
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(w);
        if (quick && quick->title() == title && (!visible_only || quick->isVisible())) return quick;
    }
    return nullptr;
}

inline int count_visible_windows(const QString& title)
{
    int n = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->title() == title && w->isVisible()) ++n;
    return n;
}

template <typename T = QObject> T* child(QQuickWindow* w, const char* object_name)
{
    return w ? w->findChild<T*>(QString::fromLatin1(object_name)) : nullptr;
}

// Emits the control's click() signal, as its mouse area does.
inline void press(QQuickWindow* w, const char* object_name)
{
    QObject* button = child(w, object_name);
    ASSERT_NE(button, nullptr) << object_name;
    QMetaObject::invokeMethod(button, "click");
}

// A real left click on the middle of the item.
inline void mouse_click(QQuickWindow* w, const char* object_name)
{
    auto* item = child<QQuickItem>(w, object_name);
    ASSERT_NE(item, nullptr) << object_name;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// What a window manager's close request delivers to the window.
inline void close_by_window_system(QQuickWindow* w)
{
    QCloseEvent event;
    QCoreApplication::sendEvent(w, &event);
}

// Calls act once a visible window with this title is up (polled from the
// event loop that is running then, usually the dialog's own). If none shows
// up in time, the test fails and every visible window of that title is closed
// so the blocked call returns.
inline void when_shown(const QString& title, std::function<void(QQuickWindow*)> act, int timeout_ms = 10000)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, title, act, timeout_ms] {
        QQuickWindow* w = find_window(title);
        if (!w && clock->elapsed() < timeout_ms) return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (w) {
            act(w);
            return;
        }
        ADD_FAILURE() << "no window " << title.toStdString() << " appeared";
    });
    timer->start(10);
}

} // namespace tally::test
