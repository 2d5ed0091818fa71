// The cloud drive's two stores over real files and a real WebDAV server: the account
// marker, finding, reading and replacing documents, and failures that lose nothing.

#include "platform/cloud/cloud_document.h"
#include "platform/cloud/folder_store.h"
#include "platform/cloud/query.h"
#include "platform/cloud/webdav_store.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/net/http_client.h"
#include "shelf/dav_relay.h"
#include "support/event_loop.h"
#include "support/webdav_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using testsupport::waitUntil;

// A document whose two directions a test controls: contents is what a save sends, with nullopt
// meaning there is nothing to save, and text keeps the last bytes an open accepted.
class TextDocument : public cloud::Document
{
public:
    using cloud::Document::Document;
    QByteArray text = "unset";
    std::optional<QByteArray> contents;

protected:
    std::optional<QByteArray> contentsForType() override { return contents; }
    // Refused bytes leave text as it was, so "unset" after an open proves that nothing was loaded.
    bool loadFromContents(const QByteArray &bytes) override
    {
        if (!bytes.startsWith("ok:")) return false;
        text = bytes;
        return true;
    }
};

// Makes the asynchronous check synchronous. A failed ASSERT leaves only this helper, so the
// calling test goes on with a store that was not checked.
void refresh(cloud::Container &c)
{
    bool done = false;
    c.refresh([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

bool write(cloud::Container &c, const QString &name, const QByteArray &bytes)
{
    // Empty means no answer yet, which an answer of false is not. EXPECT is used below because
    // ASSERT cannot return from a function with a value; without an answer the result is false.
    std::optional<bool> result;
    c.write(name, bytes, [&](bool ok) { result = ok; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(false);
}

// The bytes, or nothing and (in *why) the reason the store gave.
std::optional<QByteArray> read(cloud::Container &c, const QString &name, QString *why = nullptr)
{
    // The outer optional says whether the store has answered, the inner one whether it gave bytes.
    std::optional<std::optional<QByteArray>> result;
    c.read(name, [&](bool ok, const QByteArray &bytes, const QString &error) {
        // The conditional is itself an optional, so a failed read still fills the outer one and
        // ends the wait. Assigning a bare nullopt would clear the outer one and leave the wait to
        // time out.
        result = ok ? std::optional(bytes) : std::nullopt;
        // Holds every store to one rule: a reason comes with a failure and only with a failure.
        EXPECT_EQ(ok, error.isEmpty()) << error.toStdString();
        if (why) *why = error;
    });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(std::nullopt);
}

// An empty list alone is ambiguous: with an empty reason the document is not there, with a reason
// the store could not tell. Callers that care pass why.
std::vector<cloud::Item> find(cloud::Container &c, const QString &name, QString *why = nullptr)
{
    std::optional<std::vector<cloud::Item>> result;
    c.find(name, [&](std::vector<cloud::Item> items, const QString &error) {
        // A failed search must not hand over a partial list as well.
        EXPECT_TRUE(error.isEmpty() || items.empty());
        if (why) *why = error;
        result = std::move(items);
    });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result.value_or(std::vector<cloud::Item>{});
}

// What every store must do: find, read and replace whole, refuse names outside the
// container, and keep the document when a write fails.
void exerciseStore(cloud::Container &store)
{
    ASSERT_TRUE(store.isAvailable());
    // Not there is an answer; reading it is a failure with a reason.
    QString why = "unset";
    EXPECT_TRUE(find(store, "qvBookShelf.json", &why).empty());
    EXPECT_EQ(why, "");
    EXPECT_FALSE(read(store, "qvBookShelf.json", &why));
    EXPECT_FALSE(why.isEmpty());
    ASSERT_TRUE(write(store, "qvBookShelf.json", "[1]"));
    const std::vector<cloud::Item> found = find(store, "qvBookShelf.json");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fileName, "qvBookShelf.json");
    // 1.6e9 seconds after 1970 falls in September 2020, so an unset time of 0 fails, as would
    // seconds counted from 2001.
    EXPECT_GT(found[0].changeTime, 1.6e9);
    ASSERT_TRUE(write(store, "qvBookShelf.json", "[1,2]"));
    EXPECT_EQ(read(store, "qvBookShelf.json"), QByteArray("[1,2]"));
    // A step up, a subfolder, the parent itself and an empty name: a document name has to be a
    // single plain file name.
    for (const char *bad : {"../escape.json", "a/b.json", "..", ""})
        EXPECT_FALSE(write(store, bad, "x")) << bad;
}

TEST(FolderStore, ChosenFolderIsAnAccountWithDocuments)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/Sync";
    QDir().mkpath(root);
    auto store = cloud::FolderStore::create(root);
    refresh(*store);
    exerciseStore(*store);
    EXPECT_TRUE(QFile::exists(root + "/Documents/qvBookShelf.json"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/escape.json"));

    // The marker keeps the account across launches; another folder is another account.
    auto again = cloud::FolderStore::create(root);
    // The token is compared after a refresh of its own, so the second store must have found the
    // marker in the folder rather than shared anything with the first.
    refresh(*again);
    EXPECT_EQ(again->identityToken(), store->identityToken());
    QDir().mkpath(dir.path() + "/Other");
    auto other = cloud::FolderStore::create(dir.path() + "/Other");
    refresh(*other);
    // Checked by itself because an empty token would also differ from the first one and let the
    // next line pass.
    EXPECT_FALSE(other->identityToken().isEmpty());
    EXPECT_NE(other->identityToken(), store->identityToken());
}

TEST(FolderStore, MissingFolderIsUnavailableAndNeverMade)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/Mount";
    QDir().mkpath(root);
    auto store = cloud::FolderStore::create(root);
    refresh(*store);
    // This write succeeds first, so the later failure can come only from the folder's removal.
    ASSERT_TRUE(write(*store, "qvReadHistory.json", "[]"));

    // The share goes away (unmounted): nothing answers and nothing is written in its place.
    QDir(root).removeRecursively();
    // No refresh runs after the removal: the store has to notice the loss during the call itself,
    // not rely on its last check.
    EXPECT_FALSE(write(*store, "qvReadHistory.json", "[1]"));
    EXPECT_FALSE(store->isAvailable());
    // A write that made missing parent folders would bring the root back and fill the bare mount
    // point.
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(find(*store, "qvReadHistory.json").empty());

    // With no folder chosen, a refresh still completes and simply leaves the store unavailable.
    auto none = cloud::FolderStore::create(QString());
    refresh(*none);
    EXPECT_FALSE(none->isAvailable());
}

TEST(FolderStore, DocumentsThatCannotBeReadSayWhy)
{
    QTemporaryDir dir;
    auto store = cloud::FolderStore::create(dir.path());
    refresh(*store);
    // Also makes the Documents folder that the next steps change behind the store's back.
    ASSERT_TRUE(write(*store, "qvBookShelf.json", "[]"));
    // Over the size limit (sparse: no disk is used), and a folder where the document should be.
    QFile big(dir.path() + "/Documents/qvBookShelf.json");
    // One byte over the limit is the smallest size that must be refused.
    ASSERT_TRUE(big.resize(cloud::Container::kMaxDocumentBytes + 1));
    QDir().mkpath(dir.path() + "/Documents/qvReadHistory.json");
    // The two calls judge differently. An oversized document is found, as only reading it is
    // refused; a folder of that name is an error to find and a missing file to read.
    struct Case
    {
        const char *name;
        bool found;
        QString findError, readError;
    } const cases[] = {
        {"qvBookShelf.json", true, "", "文件大于128 MB"},
        {"qvReadHistory.json", false, "同名的不是文件", "找不到文件"},
    };
    for (const Case &c : cases) {
        QString why;
        EXPECT_EQ(find(*store, c.name, &why).size(), c.found ? 1u : 0u) << c.name;
        EXPECT_EQ(why, c.findError) << c.name;
        EXPECT_FALSE(read(*store, c.name, &why)) << c.name;
        EXPECT_EQ(why, c.readError) << c.name;
    }
}

TEST(FolderStore, FullDiskKeepsThePreviousCopy)
{
    QTemporaryDir dir;
    auto store = cloud::FolderStore::create(dir.path());
    refresh(*store);
    ASSERT_TRUE(write(*store, "qvBookSource.qbs", "old"));

    // A file size limit stands in for a full disk: the write fails part way (EFBIG).
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default; ignored, it lets the
    // write return an error instead.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered, so the process may raise it again. 4096 bytes fit and the 64
    // KiB document does not, which breaks the write off in the middle.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the handler are restored. Both
    // belong to the whole process, so an early return from here would carry them into later tests.
    const bool written = write(*store, "qvBookSource.qbs", QByteArray(64 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(read(*store, "qvBookSource.qbs"), QByteArray("old"));
    // Hidden files are listed too, so an abandoned partial copy would show up beside the document.
    EXPECT_EQ(QDir(dir.path() + "/Documents").entryList(QDir::Files | QDir::Hidden),
              QStringList{"qvBookSource.qbs"});
}

TEST(CloudDocument, OpenAndSaveThroughTheContainer)
{
    QTemporaryDir dir;
    auto store = cloud::FolderStore::create(dir.path());
    refresh(*store);

    auto doc = std::make_shared<TextDocument>(store, "note.txt");
    doc->contents = QByteArray("ok:first");
    std::optional<bool> saved;
    // The callback captures only the flag, not the document, so the reset below drops the test's
    // last reference.
    doc->save([&](bool ok) { saved = ok; });
    // The caller may let go of the document while it saves.
    doc.reset();
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);

    auto reader = std::make_shared<TextDocument>(store, "note.txt");
    std::optional<bool> opened;
    reader->open([&](bool ok) { opened = ok; });
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_TRUE(*opened);
    EXPECT_EQ(reader->text, "ok:first");
    EXPECT_EQ(reader->openError(), "");

    // Contents the document refuses, a missing file, no contents to save: failures, each
    // with its reason.
    ASSERT_TRUE(write(*store, "bad.txt", "garbage"));
    // "garbage" arrives but lacks the "ok:" that loadFromContents asks for, while missing.txt
    // fails before any contents exist; the reasons must tell the two apart.
    const std::pair<const char *, QString> failures[] = {
        {"bad.txt", cloud::Document::notLoadableText()}, {"missing.txt", "找不到文件"}};
    for (const auto &[name, reason] : failures) {
        auto d = std::make_shared<TextDocument>(store, name);
        // Still holds the previous answer; without the reset the wait would end at once and judge
        // this open by the old result.
        opened.reset();
        d->open([&](bool ok) { opened = ok; });
        ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
        EXPECT_FALSE(*opened) << name;
        EXPECT_EQ(d->text, "unset");
        EXPECT_EQ(d->openError(), reason) << name;
    }
    // Its contents are never set, so the save has nothing to write. It must answer false and leave
    // the first document's bytes alone, not empty the file.
    auto empty = std::make_shared<TextDocument>(store, "note.txt");
    saved.reset();
    empty->save([&](bool ok) { saved = ok; });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_FALSE(*saved);
    EXPECT_EQ(read(*store, "note.txt"), QByteArray("ok:first"));
}

TEST(CloudQuery, FindsInTheContainerInForce)
{
    QTemporaryDir dir;
    auto store = cloud::FolderStore::create(dir.path());
    refresh(*store);
    ASSERT_TRUE(write(*store, "qvBookShelf.json", "[]"));

    cloud::Query query("qvBookShelf.json");
    // Counts the reports instead of setting a flag, so that a second report for one start would be
    // seen.
    int finished = 0;
    query.didFinishGathering = [&](cloud::Query *) { ++finished; };

    // Without a container a query still finishes, with no results, so a caller waiting for the
    // report is not left hanging.
    cloud::Container::setCurrent(nullptr);
    query.start();
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    EXPECT_TRUE(query.results().empty());

    cloud::Container::setCurrent(store);
    query.start();
    // Still gathering right after start: the answer comes later, through the event loop.
    EXPECT_TRUE(query.isGathering());
    query.start(); // ignored while gathering
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    // Gives a report from the ignored second start the chance to arrive before the count is
    // checked again.
    testsupport::drainEvents();
    EXPECT_EQ(finished, 2);
    ASSERT_EQ(query.results().size(), 1u);

    // A stopped query reports nothing.
    query.start();
    query.stop();
    ASSERT_TRUE(waitUntil([&] { return !query.isGathering(); }));
    // The search may still be running after the stop. Letting the background work end and then
    // handling its events makes sure that a late report would have been counted by now.
    fnd::dispatch::waitForGlobal();
    testsupport::drainEvents();
    EXPECT_EQ(finished, 2);
    // The current container is shared by the whole process; a later test must not inherit this
    // one, whose folder is about to be deleted.
    cloud::Container::setCurrent(nullptr);
}

// Each test gets its own server over its own folder, so the files can be checked on disk without
// going through the store. The folder is declared before the server that takes its path, and the
// jar before the client that uses it.
class WebDavStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also skips the test body, so no test runs against a server that was not
        // started.
        if (!testsupport::WebDavServer::installed())
            GTEST_SKIP() << "rclone is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(server.start());
    }
    cloud::DavAccount account(const QString &password = testsupport::WebDavServer::kPassword) const
    {
        // Built on each call, since the address is asked of the running server; the password can
        // be replaced to provoke a refused login.
        return {server.url() + "dav/", testsupport::WebDavServer::kUser, password};
    }

    QTemporaryDir dir;
    testsupport::WebDavServer server{dir.path() + "/share"};
    net::CookieJar jar;
    net::HttpClient client{jar};
};

TEST_F(WebDavStoreTest, ShareIsAnAccountWithDocuments)
{
    // The account's address ends in dav/, which is this folder inside the share.
    QDir().mkpath(server.folder() + "/dav");
    auto store = cloud::WebDavStore::create(account(), client);
    refresh(*store);
    exerciseStore(*store);
    // Read straight from the server's folder, so a store that merely remembered its own write
    // would not pass.
    EXPECT_EQ(fnd::files::readAll(server.folder() + "/dav/Documents/qvBookShelf.json"),
              QByteArray("[1,2]"));
    // No temporary file is left beside the document.
    EXPECT_EQ(QDir(server.folder() + "/dav/Documents").entryList(QDir::Files | QDir::Hidden),
              QStringList{"qvBookShelf.json"});

    auto again = cloud::WebDavStore::create(account(), client);
    refresh(*again);
    EXPECT_EQ(again->identityToken(), store->identityToken());
}

TEST_F(WebDavStoreTest, RefusedLoginOrLostServerLosesNothing)
{
    QDir().mkpath(server.folder() + "/dav");
    auto store = cloud::WebDavStore::create(account(), client);
    refresh(*store);
    ASSERT_TRUE(write(*store, "qvBookShelf.json", "[\"kept\"]"));

    // A refused login says so, in the check as in every exchange after it.
    const QString refused = QStringLiteral("用户名或密码错误（401）");
    // A second store with its own login, so the checks below can show that its failure does not
    // mark the first store.
    auto wrong = cloud::WebDavStore::create(account("wrong"), client);
    refresh(*wrong);
    EXPECT_FALSE(wrong->isAvailable());
    EXPECT_EQ(wrong->lastFailure(), refused);
    EXPECT_FALSE(write(*wrong, "qvBookShelf.json", "[]"));
    // A refused listing is no answer: the document may well be there.
    QString why;
    EXPECT_TRUE(find(*wrong, "qvBookShelf.json", &why).empty());
    EXPECT_EQ(why, refused);
    EXPECT_FALSE(read(*wrong, "qvBookShelf.json", &why));
    EXPECT_EQ(why, refused);
    EXPECT_TRUE(store->lastFailure().isEmpty());
    EXPECT_EQ(read(*store, "qvBookShelf.json"), QByteArray("[\"kept\"]"));

    // The server's files outlive it, which is why the last check of the document reads the disk.
    server.stop();
    refresh(*store);
    EXPECT_FALSE(store->isAvailable());
    EXPECT_FALSE(store->lastFailure().isEmpty()) << "a server that is gone gives no reason";
    EXPECT_FALSE(write(*store, "qvBookShelf.json", "[]"));
    EXPECT_FALSE(read(*store, "qvBookShelf.json", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(find(*store, "qvBookShelf.json", &why).empty());
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(fnd::files::readAll(server.folder() + "/dav/Documents/qvBookShelf.json"),
              QByteArray("[\"kept\"]"));

    auto ftp = cloud::WebDavStore::create({"ftp://host/x", "", ""}, client);
    // An address that is not HTTP is reported as invalid by the check itself, not as an
    // unreachable server.
    refresh(*ftp);
    EXPECT_FALSE(ftp->isAvailable());
    EXPECT_TRUE(ftp->lastFailure().startsWith(QStringLiteral("地址无效")))
        << ftp->lastFailure().toStdString();
}

// A share used for the first time that refuses the account marker's upload: the check says
// that refusal and why, not that the marker it then reads again is missing.
TEST_F(WebDavStoreTest, ARefusedMarkerUploadSaysWhy)
{
    QDir().mkpath(server.folder() + "/dav");
    testsupport::DavRelay relay("127.0.0.1", QUrl(server.url()).port());
    ASSERT_TRUE(relay.start());
    const struct
    {
        testsupport::DavRelay::Fault refusal;
        QString failure;
    } cases[] = {
        {testsupport::DavRelay::Fault::Unauthorized, QStringLiteral("用户名或密码错误（401）")},
        {testsupport::DavRelay::Fault::Forbidden, QStringLiteral("没有访问这个共享的权限（403）")},
        {testsupport::DavRelay::Fault::Conflict, QStringLiteral("共享上没有这个文件夹（409）")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        // Only the marker's upload is refused; the reads around it reach the server, which has no
        // marker, so the failure reported must be the upload's own.
        relay.setFault("PUT", "/dav/.quorvel-cloud-id", c.refusal);
        // Cleared each round, or the PUT of an earlier case would satisfy the check below.
        relay.clearRequests();
        auto store =
            cloud::WebDavStore::create({relay.url() + "dav/", testsupport::WebDavServer::kUser,
                                        testsupport::WebDavServer::kPassword},
                                       client);
        refresh(*store);
        EXPECT_FALSE(store->isAvailable());
        EXPECT_EQ(store->lastFailure().toStdString(), c.failure.toStdString());
        EXPECT_TRUE(relay.requests().contains("PUT /dav/.quorvel-cloud-id"));
        // The marker was never stored, so the next case again begins with a share used for the
        // first time.
        EXPECT_FALSE(QFile::exists(server.folder() + "/dav/.quorvel-cloud-id"));
    }
}

// A share used for the first time whose marker another machine makes between this check's
// read and its upload: the upload is refused as made meanwhile (412), and the marker read
// again is the account, the same for both machines.
TEST_F(WebDavStoreTest, AMarkerMadeMeanwhileElsewhereIsTheAccount)
{
    QDir().mkpath(server.folder() + "/dav");
    testsupport::DavRelay relay("127.0.0.1", QUrl(server.url()).port());
    ASSERT_TRUE(relay.start());
    const QByteArray marker = "/dav/.quorvel-cloud-id";
    relay.setFault("PUT", marker, testsupport::DavRelay::Fault::PreconditionFailed);
    // The other machine checks the share, straight at the server, as this upload comes.
    std::shared_ptr<cloud::WebDavStore> elsewhere;
    // Runs while the store under test waits for its upload's answer. The relay answers that upload
    // with 412 itself, so the only marker on the server is the one made here.
    relay.setOnRequest([&](const QByteArray &request) {
        if (request != "PUT " + marker) return;
        // Uses account(), the server's own address: going through the relay would set off this
        // hook again and add to the list of requests.
        elsewhere = cloud::WebDavStore::create(account(), client);
        refresh(*elsewhere);
    });
    auto store = cloud::WebDavStore::create({relay.url() + "dav/", testsupport::WebDavServer::kUser,
                                             testsupport::WebDavServer::kPassword},
                                            client);
    refresh(*store);
    // The exact sequence is the point: a read that finds nothing, the refused upload, and one more
    // read that finds the other machine's marker.
    EXPECT_EQ(relay.requests().join(", ").toStdString(),
              QList<QByteArray>({"GET " + marker, "PUT " + marker, "GET " + marker})
                  .join(", ")
                  .toStdString());
    EXPECT_EQ(store->lastFailure().toStdString(), "");
    EXPECT_TRUE(store->isAvailable());
    // Stays null if no upload came, so this has to stop the test before the pointer is used.
    ASSERT_TRUE(elsewhere);
    EXPECT_FALSE(elsewhere->identityToken().isEmpty());
    EXPECT_EQ(store->identityToken().toStdString(), elsewhere->identityToken().toStdString());
}

TEST(WebDavReply, LastModifiedOfAMultistatus)
{
    const QByteArray reply = R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:"><D:response>
        <D:href>/Documents/qvBookShelf.json</D:href><D:propstat><D:prop>
        <D:getlastmodified>Sun, 13 Dec 2026 10:00:00 GMT</D:getlastmodified></D:prop>
        <D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>)";
    // 13 December 2026 is day 20800 since 1970, and 20800 * 86400 + 10 * 3600 = 1797156000.
    EXPECT_EQ(cloud::WebDavStore::lastModifiedOf(reply), std::optional<double>(1797156000));
    // A reply without a usable date gives no value rather than 0, which would read as a change
    // made in 1970.
    EXPECT_FALSE(cloud::WebDavStore::lastModifiedOf("<a><getlastmodified>x</getlastmodified></a>"));
    EXPECT_FALSE(cloud::WebDavStore::lastModifiedOf("not xml <<<"));
}

} // namespace
