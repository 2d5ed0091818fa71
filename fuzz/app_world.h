#pragma once
// The set-up shared by the targets that run the app's own stores: a Qt application object and
// the app's services in a home of their own, made once for the target's whole run.

#include "support/app_services.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace fuzzsupport {

// The app's services in a temporary home (or the QUORVEL_HOME fuzz.sh gives). A later launch
// reads what lies in the home and sets nothing up.
struct AppHome
{
    explicit AppHome(bool laterLaunch)
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_HOME"))
            qputenv("QUORVEL_HOME", home.path().toUtf8());
        services = std::make_unique<testsupport::AppServices>();
        if (laterLaunch) services->restart();
    }

    QTemporaryDir home;
    std::unique_ptr<testsupport::AppServices> services;
};

// The target's one world W, made on first use after the application object. Neither is ever
// destroyed: the fuzzer ends the process.
template <class W> W &worldOf(const char *name)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(name), nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    static W *world = new W;
    (void)app;
    return *world;
}

} // namespace fuzzsupport
