#pragma once
// The start-up floors' end: with QUORVEL_EXIT_AFTER_FIRST_FRAME set, prints "first frame"
// once the watched widget's first frame has been painted and flushed, and quits
// (bench_startup times it against the app).

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>

namespace benchsupport {

class FirstPaint : public QObject
{
public:
    // Watches `widget` when the variable is set.
    explicit FirstPaint(QWidget *widget)
    {
        if (!qEnvironmentVariableIsEmpty("QUORVEL_EXIT_AFTER_FIRST_FRAME"))
            widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Runs once the painting pass and its flush to the window are done.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::printf("first frame\n");
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace benchsupport
