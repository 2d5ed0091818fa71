// Process start to the first painted frame of the shelf, with 1,000 books on it, of the app
// itself (offscreen, in a home prepared beforehand through the app's own shelf code),
// against two floors: a Qt window that does the same job minimally, reading the same shelf
// file with libplist and showing its first rows' titles and covers in a QListWidget
// (startup_floor_shelf, the goal's yardstick), and a bare Qt Widgets window holding one label
// (startup_floor), the floor of any Qt app. All run with QUORVEL_EXIT_AFTER_FIRST_FRAME,
// print a line once their first frame is painted and flushed, and quit. Each round starts
// the three one after the other (the order turns each round) and gives one ratio against
// each floor; printed are the median ratios and their spread, the times and the peak
// resident memory of each child (its own getrusage, from wait4).

#include "core/constants/AppConfig.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ratio_main.h"
#include "shelf_books.h"

extern char **environ;

namespace {

constexpr int kBooks = 1000;
constexpr int kTimeoutMs = 120000;

// The shelf written by the app's own shelf code into the home QUORVEL_HOME names. Covers
// point at a closed loopback port: the shelf asks for them, nothing answers.
int prepareHome(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BookShelfManager &shelf = BookShelfManager::sharedInstance();
    for (int i = 0; i < kBooks; ++i)
        if (!shelf.addBook(benchsupport::makeShelfBook(i, QStringLiteral("http://127.0.0.1:9")),
                           QStringLiteral("0")))
            return 1;
    shelf.bookShelf().setChange(true);
    shelf.saveOnQuit();
    return shelf.getBooksByGroupKey(QStringLiteral("0")).size() == kBooks ? 0 : 1;
}

// The shelf file the prepared home holds.
std::string shelfFile(const QString &home)
{
    QDirIterator it(home, {QStringLiteral("bookShelf.plist")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next().toStdString() : std::string();
}

struct Start
{
    double seconds = 0;
    double peakMB = 0;
    bool ok = false;
    std::string line;
};

// Starts the program, times the line that starts with expected (none when empty) and waits
// for its exit.
Start run(const char *program, const std::string &expected,
          const std::vector<std::string> &args = {})
{
    Start result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return result;
    }
    std::string text;
    bool seen = false;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = poll(&p, 1, kTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            kill(pid, SIGKILL); // our own child, hung
            break;
        }
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        if (!seen && !expected.empty()) {
            for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
                 at = end + 1) {
                if (text.compare(at, expected.size(), expected) == 0) {
                    result.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
                    result.line = text.substr(at, end - at);
                    seen = true;
                    break;
                }
            }
        }
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peakMB = double(usage.ru_maxrss) / 1024.0;
    result.ok = (seen || expected.empty()) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void printTimes(const char *name, const std::vector<double> &seconds,
                const std::vector<double> &peaks)
{
    const auto [lo, hi] = std::minmax_element(seconds.begin(), seconds.end());
    std::printf("%-28s median %7.1f ms (min %.1f, max %.1f); peak resident median %.1f MB\n", name,
                benchsupport::median(seconds) * 1e3, *lo * 1e3, *hi * 1e3,
                benchsupport::median(peaks));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--prepare-home") == 0) return prepareHome(argc, argv);

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvel-startup-XXXXXX"));
    setenv("QUORVEL_HOME", home.path().toUtf8().constData(), 1);
    setenv("QUORVEL_EXIT_AFTER_FIRST_FRAME", "1", 1);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = 0;
    if (!run(self, "", {"--prepare-home"}).ok) {
        std::fprintf(stderr, "could not prepare the shelf\n");
        return 1;
    }

    const std::string shelf = shelfFile(home.path());
    if (shelf.empty()) {
        std::fprintf(stderr, "the prepared home holds no shelf file\n");
        return 1;
    }

    const char *env = std::getenv("QUORVEL_BENCH_ROUNDS");
    const int rounds = std::max(1, env ? std::atoi(env) : 7);
    const std::string appLine = "first shelf frame: " + std::to_string(kBooks) + " rows";
    auto startApp = [&] { return run(QUORVEL_APP_BINARY, appLine); };
    auto startShelfFloor = [&] { return run(QUORVEL_SHELF_FLOOR_BINARY, "first frame", {shelf}); };
    auto startLabelFloor = [] { return run(QUORVEL_FLOOR_BINARY, "first frame"); };
    // One start of each first, not counted: the first start of the app in a new home does
    // its first-use set-up, and the binaries reach the page cache.
    const Start warm = startApp();
    if (!warm.ok || !startShelfFloor().ok || !startLabelFloor().ok) {
        std::fprintf(stderr, "a start failed (app said \"%s\")\n", warm.line.c_str());
        return 1;
    }
    std::vector<double> shelfRatios, labelRatios, appTimes, shelfTimes, labelTimes, appPeaks,
        shelfPeaks, labelPeaks;
    for (int round = 0; round < rounds; ++round) {
        Start app, shelfFloor, labelFloor;
        // Each takes each place in turn.
        for (int i = 0; i < 3; ++i) {
            switch ((round + i) % 3) {
            case 0:
                app = startApp();
                break;
            case 1:
                shelfFloor = startShelfFloor();
                break;
            default:
                labelFloor = startLabelFloor();
                break;
            }
        }
        if (!app.ok || !shelfFloor.ok || !labelFloor.ok) {
            std::fprintf(stderr, "round %d: a start failed\n", round);
            continue;
        }
        shelfRatios.push_back(app.seconds / shelfFloor.seconds);
        labelRatios.push_back(app.seconds / labelFloor.seconds);
        appTimes.push_back(app.seconds);
        shelfTimes.push_back(shelfFloor.seconds);
        labelTimes.push_back(labelFloor.seconds);
        appPeaks.push_back(app.peakMB);
        shelfPeaks.push_back(shelfFloor.peakMB);
        labelPeaks.push_back(labelFloor.peakMB);
    }
    if (shelfRatios.empty()) return 1;
    std::printf("%d books on the shelf, %zu rounds\n", kBooks, shelfRatios.size());
    printTimes("app, first shelf frame", appTimes, appPeaks);
    printTimes("shelf-list Qt window", shelfTimes, shelfPeaks);
    printTimes("one-label Qt window", labelTimes, labelPeaks);
    benchsupport::printRatio("AppFirstShelfFrame", "ShelfListFirstFrame", shelfRatios);
    benchsupport::printRatio("AppFirstShelfFrameOverLabel", "QtLabelFirstFrame", labelRatios);
    return 0;
}
