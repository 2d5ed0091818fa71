// The floor of any Qt Widgets start: a window of the app's size holding one label. With
// QUORVEL_EXIT_AFTER_FIRST_FRAME set it prints "first frame" once its first frame has been
// painted and flushed, and quits (bench_startup times it against the app).

#include "first_paint.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("书架"));
    label.resize(390, 844);
    benchsupport::FirstPaint watcher(&label);
    label.show();
    return app.exec();
}
