// A loopback server of its own, for trying the app on a fixture site by hand: it serves one
// site of tests/fixtures/sites/ on 127.0.0.1 and, given an app home, puts book sources
// pointed at itself into that home's book-source store.
//
//   quorvel_fixture_server [--port N] [--home DIR --sources FILE] SITE
//
// --port     the port to try first (any free one when it is taken)
// --home     an app home (the folder QUORVEL_HOME names); with --sources, the book sources of
//            FILE (JSON, name -> source) are written into its store, replacing sources of the
//            same names and keeping the others, with their addresses set to this server
// A site with a "search_index.json" (an array of books) answers "/api/search?kw=WORD" with
// {"books": [...]}: the books whose "name" or "author" holds the word.
//
// A site with an "audio_tracks.json" (an array of {"path", "seconds", optional "referer"})
// answers each path with a quiet WAV tone of that length, made at start; a track with a
// "referer" answers 403 unless the request's Referer is this server's address followed by it.
//
// Pictures under "/referer/" answer 403 unless the request's Referer is an address of this
// server (a site that guards its pictures against other sites).
//
// A site with a "session.json" ({"login": PATH, "cookie": "NAME=VALUE", "guarded": [PATHS]})
// is a members' site: a GET of the login path sets the cookie for a day and says so;
// the guarded paths answer 403 to a request without it. A source's "loginUrl" that is a
// path is set to this server.
//
// "/_fixture/fail?path=P&status=N" makes the server answer GET P with status N (a site that
// fails), until "/_fixture/fail?path=P&status=0" lets it recover.
//
// Once it listens it prints its address on a line of its own, then a line per request
// answered ("GET /path 200"). It ends on SIGTERM, SIGINT or SIGHUP, and when the process that
// started it ends.

#include "support/audio_services.h"
#include "support/loopback_server.h"

#include "core/codec/LCViewLayerDraw.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/paths.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <cstdio>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: quorvel_fixture_server [--port N] [--home DIR --sources FILE] SITE\n");
    return 2;
}

// The books of the index whose name or author holds the word, as the search reply.
std::string searchReply(const fnd::Value &index, const QString &word)
{
    fnd::Array found;
    for (const fnd::Value &book : index.array()) {
        const bool hit =
            !word.isEmpty() && (book["name"].toString().contains(word, Qt::CaseInsensitive) ||
                                book["author"].toString().contains(word, Qt::CaseInsensitive));
        if (hit) found.append(book);
    }
    return fnd::json::write(fnd::Dict{{"books", found}}).toStdString();
}

// Writes the sources of the file, pointed at the server, into the store of the app home.
bool installSources(const QString &home, const QString &sourcesFile, const QString &base)
{
    QString error;
    const fnd::Value models = fnd::json::parse(fnd::files::readAll(sourcesFile), &error);
    if (!models.isDict()) {
        std::fprintf(stderr, "%s: not a JSON object of sources %s\n", qPrintable(sourcesFile),
                     qPrintable(error));
        return false;
    }
    qputenv("QUORVEL_HOME", QDir(home).absolutePath().toUtf8());
    fnd::paths::reset();
    const QString storePath =
        fnd::paths::file(fnd::paths::PrivateData, QStringLiteral("sourceModelList.qbs"));
    fnd::Dict store;
    if (QFileInfo::exists(storePath)) {
        const fnd::Value stored =
            BookSourceModelManager::modelsFromQbs(fnd::files::readAll(storePath));
        // Sources the user added in this home are kept; a store that cannot be read is left
        // alone rather than replaced.
        if (!stored.isDict()) {
            std::fprintf(stderr, "%s: cannot read the book-source store\n", qPrintable(storePath));
            return false;
        }
        store = stored.dict();
    }
    for (const auto &[name, value] : models.dict()) {
        if (!value.isDict()) continue;
        fnd::Dict model = value.dict().deepCopy();
        model.set(QStringLiteral("sourceUrl"), base);
        const QString login = model.value(QStringLiteral("loginUrl")).toString();
        if (login.startsWith(QLatin1Char('/'))) model.set(QStringLiteral("loginUrl"), base + login);
        for (const auto &[key, config] : model) {
            if (config.isDict()) config.dict().set(QStringLiteral("host"), base);
        }
        store.set(name, model);
    }
    const QByteArray bytes =
        LCViewLayerDraw::encrypt(fnd::json::write(store), LCViewLayerDraw::defaultKey());
    if (!fnd::files::writeAtomically(storePath, bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(storePath), qPrintable(error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Ends with the process that started it, so a script killed outright leaves no server.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 0;

    int port = 0;
    QString home, sources, site;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == u"--port" && hasValue)
            port = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (arg == u"--home" && hasValue)
            home = QString::fromLocal8Bit(argv[++i]);
        else if (arg == u"--sources" && hasValue)
            sources = QString::fromLocal8Bit(argv[++i]);
        else if (!arg.startsWith(u"--") && site.isEmpty())
            site = arg;
        else
            return usage();
    }
    if (site.isEmpty() || home.isEmpty() != sources.isEmpty()) return usage();
    const QString siteDir =
        testsupport::LoopbackServer::fixturesDir() + QStringLiteral("/sites/") + site;
    if (!QFileInfo(siteDir).isDir()) {
        std::fprintf(stderr, "no fixture site %s\n", qPrintable(siteDir));
        return 2;
    }

    // The signals are taken by sigwait below; the server's threads inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopSignals, s);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    testsupport::LoopbackServer server(site);
    const QString indexPath = siteDir + QStringLiteral("/search_index.json");
    const fnd::Value index = QFileInfo::exists(indexPath)
                                 ? fnd::json::parse(fnd::files::readAll(indexPath))
                                 : fnd::Value();
    if (index.isArray()) {
        server.server().Get("/api/search", [index](const httplib::Request &req,
                                                   httplib::Response &res) {
            res.set_content(searchReply(index, QString::fromStdString(req.get_param_value("kw"))),
                            "application/json; charset=utf-8");
        });
    }
    const QString tracksPath = siteDir + QStringLiteral("/audio_tracks.json");
    const fnd::Value tracks = QFileInfo::exists(tracksPath)
                                  ? fnd::json::parse(fnd::files::readAll(tracksPath))
                                  : fnd::Value();
    testsupport::LoopbackServer *self = &server;
    for (const fnd::Value &track : tracks.isArray() ? tracks.array() : fnd::Array()) {
        const std::string wav = testsupport::makeWav(track["seconds"].toDouble()).toStdString();
        const QString referer = track["referer"].toString();
        server.server().Get(
            track["path"].toString().toStdString(),
            [wav, referer, self](const httplib::Request &req, httplib::Response &res) {
                const QString expected = self->baseUrl() + referer;
                if (!referer.isEmpty() &&
                    QString::fromStdString(req.get_header_value("Referer")) != expected) {
                    res.status = 403;
                    return;
                }
                res.set_content(wav, "audio/wav");
            });
    }
    const QString sessionPath = siteDir + QStringLiteral("/session.json");
    const fnd::Value session = QFileInfo::exists(sessionPath)
                                   ? fnd::json::parse(fnd::files::readAll(sessionPath))
                                   : fnd::Value();
    const std::string sessionCookie = session["cookie"].toString().toStdString();
    std::set<std::string> guarded;
    for (const fnd::Value &path :
         session["guarded"].isArray() ? session["guarded"].array() : fnd::Array())
        guarded.insert(path.toString().toStdString());
    if (!sessionCookie.empty()) {
        const auto logIn = [sessionCookie](const httplib::Request &, httplib::Response &res) {
            res.set_header("Set-Cookie", sessionCookie + "; Max-Age=86400; Path=/");
            res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                            "<body style=\"font-size:28px\"><h1>登录成功</h1></body></html>",
                            "text/html; charset=utf-8");
        };
        server.server().Get(session["login"].toString().toStdString(), logIn);
    }
    // Paths made to fail, with the status they answer.
    auto failing = std::make_shared<std::map<std::string, int>>();
    auto failLock = std::make_shared<std::mutex>();
    server.server().Get("/_fixture/fail",
                        [failing, failLock](const httplib::Request &req, httplib::Response &res) {
                            const std::string path = req.get_param_value("path");
                            const int status = std::atoi(req.get_param_value("status").c_str());
                            std::lock_guard lock(*failLock);
                            if (status > 0)
                                (*failing)[path] = status;
                            else
                                failing->erase(path);
                            res.set_content("ok", "text/plain");
                        });
    server.setPreRouting([failing, failLock, self, guarded,
                          sessionCookie](const httplib::Request &req, httplib::Response &res) {
        if (guarded.count(req.path) &&
            req.get_header_value("Cookie").find(sessionCookie) == std::string::npos) {
            res.status = 403;
            res.set_content("请先登录", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.path.rfind("/referer/", 0) == 0 &&
            req.get_header_value("Referer").rfind(self->baseUrl().toStdString() + "/", 0) != 0) {
            res.status = 403;
            res.set_content("no Referer of this site", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        std::lock_guard lock(*failLock);
        const auto it = failing->find(req.path);
        if (it == failing->end()) return httplib::Server::HandlerResponse::Unhandled;
        res.status = it->second;
        res.set_content("failing on purpose", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Lines from the server's threads are written whole, each as soon as it is known.
    auto printLock = std::make_shared<std::mutex>();
    server.server().set_logger(
        [printLock](const httplib::Request &req, const httplib::Response &res) {
            std::lock_guard lock(*printLock);
            std::printf("%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
            std::fflush(stdout);
        });
    if (!server.start(port)) {
        std::fprintf(stderr, "no free port on 127.0.0.1\n");
        return 1;
    }
    if (!home.isEmpty() && !installSources(home, sources, server.baseUrl())) return 1;
    {
        std::lock_guard lock(*printLock);
        std::printf("%s\n", qPrintable(server.baseUrl()));
        std::fflush(stdout);
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
