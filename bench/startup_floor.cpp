// The floor of any Qt Widgets start: a window of the app's size holding one label. With
// QUORVEL_EXIT_AFTER_FIRST_FRAME set it prints "first frame" once its first frame has been
// painted and flushed, and quits (bench_startup times it against the app).

#include <QApplication>
#include <QEvent>
#include <QLabel>

#include <cstdio>

namespace {

class FirstPaint : public QObject
{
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("书架"));
    label.resize(390, 844);
    FirstPaint watcher;
    if (!qEnvironmentVariableIsEmpty("QUORVEL_EXIT_AFTER_FIRST_FRAME"))
        label.installEventFilter(&watcher);
    label.show();
    return app.exec();
}
