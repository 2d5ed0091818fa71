// A program of its own, started by the workshop tests: the import screen over real services,
// in the home it is given, fetching the page it is given under the usual desktop limit of
// 1,024 open files. It prints the import's peak memory and time, each failed link with why,
// then "done"; the sources are in its store file. A process that runs out of files dies or
// leaves links neither imported nor named.

#include "workshop_fixture.h"

#include "platform/kit/alerts/alert_controller.h"
#include "storage/records/LCRecordManagerV2.h"
#include "support/peak_memory.h"
#include "workshop/sync/ConfigSourceModelSyncCon.h"

#include <QApplication>
#include <QTimer>

#include <iostream>

#include <sys/resource.h>

class ManyLinks : public WorkshopTest
{
};

TEST_F(ManyLinks, ImportThePage)
{
    workshop::WorkshopServices current = workshop::WorkshopServices::current();
    current.records = services.records.get();
    workshop::WorkshopServices::install(current);
    showList();
    auto *sync = ConfigSourceModelSyncCon::create();
    nav->pushViewController(sync, false);
    driver.waitForAnimations();
    const testsupport::PeakWatch peak;
    sync->loadStr(qEnvironmentVariable("QUORVEL_IMPORT_PAGE"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return driver.topAlert() && driver.topAlert()->title() == "同步提示"; }, 300000));
    if (peak.canMeasure())
        std::cout << "peak memory growth " << peak.growthMiB() << " MiB, " << peak.seconds()
                  << " s\n";
    for (const auto &[url, why] : sync->failures())
        std::cout << "failed " << url.toStdString() << '\t' << why.toStdString() << '\n';
    driver.answerAlert("确定");
    std::cout << "done" << std::endl;
}

int main(int argc, char **argv)
{
    const rlimit files{1024, 1024};
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0) return 3;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    return result;
}
