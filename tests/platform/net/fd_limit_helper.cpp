// Lowers its open-file limit to 1,024, sends a number of GETs to one address at once through
// one HTTP client, waits for them all and prints "<n> of <count> succeeded" (the first
// failure's text on stderr); exits 0 when all did. The client's bounds test runs it as a
// process of its own, so that what runs out under the limit stays out of the test.
//
// Usage: net_fd_limit_helper <url> <count>

#include "platform/net/http_client.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

int main(int argc, char **argv)
{
    if (argc != 3) return 2;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;

    QCoreApplication app(argc, argv);
    const QString url = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    std::atomic<int> done = 0;
    std::atomic<int> succeeded = 0;
    std::mutex failureMutex;
    QString firstFailure;
    {
        net::CookieJar jar;
        net::HttpClient client(jar);
        for (int i = 0; i < count; ++i) {
            net::Request r;
            r.url = url + QStringLiteral("?n=%1").arg(i);
            client.send(r, [&](const net::Response &response) {
                if (response.ok() && response.body == "ok") {
                    ++succeeded;
                } else {
                    std::lock_guard lock(failureMutex);
                    if (firstFailure.isEmpty())
                        firstFailure =
                            response.ok() ? QString::fromUtf8(response.body) : response.error;
                }
                if (++done == count)
                    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
            });
        }
        if (count > 0) app.exec();
    }
    std::printf("%d of %d succeeded\n", succeeded.load(), count);
    if (!firstFailure.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(firstFailure));
    return succeeded == count ? 0 : 1;
}
