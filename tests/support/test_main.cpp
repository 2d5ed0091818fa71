// The main of every test binary: headless Qt, a fresh QUORVEL_HOME, GoogleTest/GoogleMock.

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvel-test-XXXXXX"));
    if (!home.isValid()) return 2;
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Quit as the app does, so that what is released on quitting (web pages) goes while
    // the application is whole.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    return result;
}
