#include "platform/kit/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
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

} // namespace

void afterFirstFrame(std::function<void()> task)
{
    new AfterFirstPaint(std::move(task));
}

} // namespace kit
