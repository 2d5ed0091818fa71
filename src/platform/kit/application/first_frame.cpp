#include "platform/kit/application/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace kit {

namespace {

// Runs a task once, after the first paint pass of any window, or after the longest wait when
// nothing is painted (a start that shows no window).
class AfterFirstPaint : public QObject
{
public:
    explicit AfterFirstPaint(std::function<void()> task) : QObject(qApp), m_task(std::move(task))
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(kLongestWaitMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            qApp->removeEventFilter(this);
            // Posted: it runs once the whole pass has been painted and flushed, and behind
            // what that pass and the user asked for meanwhile.
            QCoreApplication::postEvent(this, new QEvent(kRun), Qt::LowEventPriority);
        }
        return false;
    }

    bool event(QEvent *event) override
    {
        if (event->type() != kRun) return QObject::event(event);
        run();
        return true;
    }

private:
    static constexpr int kLongestWaitMs = 1000;
    static constexpr QEvent::Type kRun = QEvent::User;

    void run()
    {
        if (!m_task) return;
        qApp->removeEventFilter(this);
        std::exchange(m_task, nullptr)();
        deleteLater();
    }

    std::function<void()> m_task;
};

// A window's paint pass is a posted event of low priority, delivered after the events of
// normal priority and in order with those of its own: a task posted at low priority after
// the pass was asked for runs once the pass has been painted and flushed.
class PaintedTask : public QEvent
{
public:
    PaintedTask(QObject *guard, std::function<void()> task)
        : QEvent(kType), guard(guard), task(std::move(task))
    {
    }
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 1);
    const QPointer<QObject> guard;
    const std::function<void()> task;
};

class PaintedTaskRunner : public QObject
{
public:
    using QObject::QObject;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != PaintedTask::kType) return QObject::event(event);
        const auto *posted = static_cast<PaintedTask *>(event);
        if (posted->guard) posted->task();
        return true;
    }
};

} // namespace

void afterPendingPaint(QObject *guard, std::function<void()> task)
{
    static PaintedTaskRunner *runner = new PaintedTaskRunner(qApp);
    QCoreApplication::postEvent(runner, new PaintedTask(guard, std::move(task)),
                                Qt::LowEventPriority);
}

void afterFirstFrame(std::function<void()> task)
{
    new AfterFirstPaint(std::move(task));
}

} // namespace kit
