/*
 * Serves documents from a WebDAV share. refresh() reads the marker file at the share's top,
 * uploading one if the share has none, and its content becomes the token that makes the store
 * available. find(), read() and write() turn into PROPFIND, GET and an upload followed by a move.
 * They pass the replies through noteStatus(), which drops the token when the login is refused, and
 * a later refresh() has to bring it back. The token and the last failure are guarded by m_mutex,
 * while the list of refresh waiters has no lock and belongs to the main thread.
 */
#include "platform/cloud/webdav_store.h"

#include "platform/foundation/dispatch.h"
#include "platform/net/http_client.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>
#include <QXmlStreamReader>

namespace cloud {

namespace {

constexpr qsizetype kMaxMarkerBytes = 4096;
// 1 MiB, set as the limit for a PROPFIND reply, which describes a single document.
constexpr qsizetype kMaxListingBytes = 1 << 20;
// Seconds a whole transfer may take: documents of a large shelf go over slow links.
constexpr double kTransferDeadline = 300;

// Asks for the modification date alone, the one property find() reports.
const QByteArray kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:getlastmodified/></d:prop></d:propfind>";

// Percent-encoding would not catch these names: it leaves dots as they are, so "." and ".." would
// address the Documents collection itself or the folder above it.
bool plainName(const QString &fileName)
{
    return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) &&
           fileName != QLatin1String(".") && fileName != QLatin1String("..");
}

// True only when the exchange itself worked and the server answered with a success status.
bool success(const net::Response &r)
{
    return r.ok() && r.hasSuccessStatus();
}

// Why the exchange failed, for the user; empty when it succeeded. A refused login says so
// before its status, and so does a write into a folder the share lacks.
QString failureOf(const net::Response &r)
{
    if (!r.ok()) return r.error;
    if (r.status == 401) return QStringLiteral("用户名或密码错误（401）");
    if (r.status == 403) return QStringLiteral("没有访问这个共享的权限（403）");
    if (r.status == 409) return QStringLiteral("共享上没有这个文件夹（409）");
    if (!r.hasSuccessStatus()) return net::statusErrorText(r.status);
    return QString();
}

template <class F> void onMain(F &&f)
{
    fnd::dispatch::main(std::forward<F>(f));
}

} // namespace

std::shared_ptr<WebDavStore> WebDavStore::create(const DavAccount &account, net::HttpClient &client)
{
    std::shared_ptr<WebDavStore> store(new WebDavStore(account, client));
    store->refresh({});
    return store;
}

WebDavStore::WebDavStore(const DavAccount &account, net::HttpClient &client)
    : m_account(account), m_client(client)
{
    const QUrl url(account.url.trimmed());
    const QString scheme = url.scheme().toLower();
    // Anything but an http or https address with a host leaves m_base empty. That is the mark of
    // an unusable account: documentsUrl() is then empty and each operation refuses before sending.
    if (url.isValid() && !url.host().isEmpty() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        m_base = QString::fromUtf8(url.toEncoded());
        // Names are appended directly to the base, so without the slash "dav" and "Documents/"
        // would run together as "davDocuments/".
        if (!m_base.endsWith(QLatin1Char('/'))) m_base += QLatin1Char('/');
    }
}

QString WebDavStore::documentsUrl() const
{
    // Tells only that the address is usable, not that the share answers; for isAvailable() the
    // token settles that. No lock is needed, as m_base is set in the constructor and only read by
    // the methods after it.
    return m_base.isEmpty() ? QString() : m_base + QStringLiteral("Documents/");
}

QString WebDavStore::identityToken() const
{
    std::lock_guard lock(m_mutex);
    return m_token;
}

// Leaves m_failure alone, so lastFailure() keeps telling the outcome of the last check even when
// an operation drops the token.
void WebDavStore::setToken(const QString &token)
{
    std::lock_guard lock(m_mutex);
    m_token = token;
}

void WebDavStore::setChecked(const QString &token, const QString &failure)
{
    std::lock_guard lock(m_mutex);
    m_token = token;
    m_failure = failure;
}

QString WebDavStore::lastFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

QString WebDavStore::fileUrl(const QString &fileName) const
{
    // Encoding keeps the name a single path segment: "a #1.txt" becomes "a%20%231.txt", where a
    // bare "#" would start a fragment and cut the name short.
    return documentsUrl() + QString::fromUtf8(QUrl::toPercentEncoding(fileName));
}

void WebDavStore::noteStatus(const net::Response &r)
{
    // Only a refused login or access makes the account unavailable. A timeout or a status such as
    // 500 may pass, so the token stays.
    if (r.ok() && (r.status == 401 || r.status == 403)) setToken(QString());
}

namespace {

net::Request request(net::Method method, const QString &url, const DavAccount &account)
{
    net::Request r;
    r.method = method;
    r.url = url;
    r.forbidCookie = true;
    r.deadline = kTransferDeadline;
    // Basic authentication is the Base64 form of the UTF-8 text "user:password", so "a" and "b"
    // give "YTpi". With both empty the header is left out, for a share that needs no login.
    if (!account.user.isEmpty() || !account.password.isEmpty())
        r.headers.set(
            QStringLiteral("Authorization"),
            QStringLiteral("Basic ") +
                QString::fromLatin1(
                    (account.user + QLatin1Char(':') + account.password).toUtf8().toBase64()));
    return r;
}

} // namespace

void WebDavStore::refresh(std::function<void()> done)
{
    // One check at a time: two at once would each make a marker of their own.
    m_refreshWaiters.push_back(std::move(done));
    // A longer list means a check is already under way; its finish() will call this waiter too.
    // The list has no lock, so refresh() has to be called on the main thread, where finish()
    // empties it.
    if (m_refreshWaiters.size() > 1) return;
    auto self = std::static_pointer_cast<WebDavStore>(shared_from_this());
    auto finish = [self] {
        onMain([self] {
            // The list is emptied before the waiters run, so one that calls refresh() again starts
            // a new check instead of growing the list being walked.
            const std::vector<std::function<void()>> waiters =
                std::exchange(self->m_refreshWaiters, {});
            for (const std::function<void()> &waiter : waiters) {
                if (waiter) waiter();
            }
        });
    };
    if (m_base.isEmpty()) {
        setChecked(QString(), QStringLiteral("地址无效：请填写http://或https://开头的地址"));
        finish();
        return;
    }
    const QString marker = m_base + QLatin1String(kMarkerName);
    net::Request get = request(net::Method::Get, marker, m_account);
    get.maxBodyBytes = kMaxMarkerBytes;
    // Turns a marker reply into the outcome of the check. An empty marker gives no token but a
    // failure text of its own, as the exchange itself succeeded.
    auto take = [self, finish](const net::Response &r) {
        self->noteStatus(r);
        const QString token = success(r) ? QString::fromUtf8(r.body).trimmed() : QString();
        self->setChecked(token, !token.isEmpty() ? QString()
                                : success(r) ? QStringLiteral("共享上的账户标识是空的")
                                             : failureOf(r));
        finish();
    };
    m_client.send(get, [self, get, marker, finish, take](const net::Response &r) {
        // Only a definite 404 leads to making a marker. On a timeout or a server error one may
        // well exist, so the reply is reported as it is.
        if (!r.ok() || r.status != 404) {
            take(r);
            return;
        }
        // A share used for the first time: its account id is made now, unless another
        // machine made one meanwhile (412); the id is whatever the share then holds. A
        // refused upload is the answer: the marker read again would only be missing.
        net::Request put = request(net::Method::Put, marker, self->m_account);
        // Asks the server to store the file only if none is there, so an id made by another
        // machine in the meantime is not overwritten.
        put.headers.set(QStringLiteral("If-None-Match"), QStringLiteral("*"));
        put.body = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        self->m_client.send(put, [self, get, finish, take](const net::Response &w) {
            self->noteStatus(w);
            if (!w.ok() || (!w.hasSuccessStatus() && w.status != 412)) {
                self->setChecked(QString(), failureOf(w));
                finish();
                return;
            }
            // The marker is read back instead of trusting the id just sent, because after a 412
            // the share holds another one. The reply goes straight to take(), so a second 404 ends
            // as a failure and does not start another upload.
            self->m_client.send(get, take);
        });
    });
}

std::optional<double> WebDavStore::lastModifiedOf(const QByteArray &multistatus)
{
    QXmlStreamReader xml(multistatus);
    while (!xml.atEnd()) {
        // Malformed XML ends the loop as well, since atEnd() turns true on an error, and the
        // result is then empty.
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // Compared by namespace, not by prefix, because servers choose their own prefix for
        // "DAV:".
        if (xml.namespaceUri() == QLatin1String("DAV:") &&
            xml.name() == QLatin1String("getlastmodified")) {
            // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT".
            const QString text = xml.readElementText().trimmed();
            QDateTime t =
                QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
            // The parsed time counts as local until this relabels it as UTC without moving the
            // clock. The date in the example above then gives 784111777 seconds, whatever the
            // machine's time zone.
            t.setTimeZone(QTimeZone::utc());
            if (!t.isValid()) t = QDateTime::fromString(text, Qt::RFC2822Date);
            if (t.isValid()) return double(t.toMSecsSinceEpoch()) / 1000.0;
            // The first such element decides; later ones are not tried when its text is no date.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void WebDavStore::find(const QString &fileName, FindDone done)
{
    auto self = std::static_pointer_cast<WebDavStore>(shared_from_this());
    if (!plainName(fileName) || m_base.isEmpty()) {
        onMain([done] { done({}, QStringLiteral("地址或文件名无效")); });
        return;
    }
    net::Request r = request(net::Method::Propfind, fileUrl(fileName), m_account);
    // Depth 0 asks about the document itself and nothing below it.
    r.headers.set(QStringLiteral("Depth"), QStringLiteral("0"));
    r.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/xml; charset=utf-8"));
    r.body = kPropfindBody;
    r.maxBodyBytes = kMaxListingBytes;
    m_client.send(r, [self, fileName, done](const net::Response &reply) {
        self->noteStatus(reply);
        std::vector<Item> items;
        // Only a listing or a plain "not found" tells; anything else leaves it open.
        QString error = failureOf(reply);
        // A missing document is an answer, not a failure, so the caller gets an empty list with an
        // empty error.
        if (reply.ok() && reply.status == 404) error.clear();
        if (success(reply) && reply.status == 207) {
            if (const std::optional<double> t = lastModifiedOf(reply.body))
                items.push_back({fileName, *t});
        }
        onMain(
            [done, items = std::move(items), error]() mutable { done(std::move(items), error); });
    });
}

void WebDavStore::read(const QString &fileName, ReadDone done)
{
    auto self = std::static_pointer_cast<WebDavStore>(shared_from_this());
    if (!plainName(fileName) || m_base.isEmpty()) {
        onMain([done] { done(false, {}, QStringLiteral("地址或文件名无效")); });
        return;
    }
    net::Request r = request(net::Method::Get, fileUrl(fileName), m_account);
    r.maxBodyBytes = kMaxDocumentBytes;
    m_client.send(r, [self, done](const net::Response &reply) {
        self->noteStatus(reply);
        const bool ok = success(reply);
        // The body of a failed reply is dropped, so a server's error page cannot be taken for a
        // document.
        const QByteArray body = ok ? reply.body : QByteArray();
        const QString error = failureOf(reply);
        onMain([done, ok, body, error] { done(ok, body, error); });
    });
}

// Saves in three requests, each sent from the reply to the one before: make the Documents
// collection, upload to a temporary name, move that over the target. The target is touched only by
// the move, so an upload that breaks off leaves the old document in place.
void WebDavStore::write(const QString &fileName, const QByteArray &bytes, WriteDone done)
{
    auto self = std::static_pointer_cast<WebDavStore>(shared_from_this());
    auto finish = [done](bool ok) { onMain([done, ok] { done(ok); }); };
    if (!plainName(fileName) || m_base.isEmpty()) {
        finish(false);
        return;
    }
    const QString target = fileUrl(fileName);
    // For "shelf.db" this is ".shelf.db.", 32 hex digits and ".part". The random part keeps two
    // saves of one document from writing to the same temporary file.
    const QString temp =
        documentsUrl() + QString::fromUtf8(QUrl::toPercentEncoding(
                             QStringLiteral(".%1.%2.part")
                                 .arg(fileName, QUuid::createUuid().toString(QUuid::Id128))));
    const DavAccount account = m_account;
    // Sent without waiting: the save has already failed, and the outcome of the clean-up does not
    // change what the caller is told.
    auto dropTemp = [self, temp, account] {
        self->m_client.send(request(net::Method::Delete, temp, account),
                            [](const net::Response &) {});
    };
    // The collection may already be there (405); only a failed exchange stops the save.
    m_client.send(request(net::Method::Mkcol, documentsUrl(), account),
                  [=](const net::Response &made) {
                      self->noteStatus(made);
                      // Other refusals are let through, because the upload that follows will show
                      // whether the collection can be used.
                      if (!made.ok() || made.status == 401 || made.status == 403) {
                          finish(false);
                          return;
                      }
                      net::Request put = request(net::Method::Put, temp, account);
                      put.body = bytes;
                      self->m_client.send(put, [=](const net::Response &sent) {
                          self->noteStatus(sent);
                          // A failed upload may still have left a partial file on the share, hence
                          // the clean-up.
                          if (!success(sent)) {
                              dropTemp();
                              finish(false);
                              return;
                          }
                          net::Request move = request(net::Method::Move, temp, account);
                          // WebDAV expects the full encoded address here, which fileUrl()
                          // provides.
                          move.headers.set(QStringLiteral("Destination"), target);
                          // "T" lets the move replace an existing document; with "F" each save
                          // after the first would be refused with 412.
                          move.headers.set(QStringLiteral("Overwrite"), QStringLiteral("T"));
                          self->m_client.send(move, [=](const net::Response &moved) {
                              self->noteStatus(moved);
                              const bool ok = success(moved);
                              // After a successful move the temporary name no longer exists, so
                              // only a failed one needs clearing.
                              if (!ok) dropTemp();
                              finish(ok);
                          });
                      });
                  });
}

} // namespace cloud
