#pragma once
// The cloud drive as a WebDAV share (a personal cloud's files, or any WebDAV server): the
// "Documents" collection under the share's address is the container, and the account is a
// marker file with a random id beside it, made on first use. A query is a PROPFIND of the
// document, an open a GET, a save a PUT to a temporary name followed by a MOVE over the
// document, so that a save cut short leaves the old document whole. A refused login (401)
// makes the drive unavailable until the next check. Everything goes through the app's
// HTTP client with the user's name and password (Basic); completions run on the main
// thread.

#include "platform/cloud/container.h"

#include <mutex>
#include <optional>

namespace net {
class HttpClient;
struct Response;
} // namespace net

namespace cloud {

struct DavAccount
{
    // The share's address, http or https.
    QString url;
    QString user;
    QString password;
};

class WebDavStore final : public Container
{
public:
    static constexpr const char *kMarkerName = ".quorvel-cloud-id";

    // Checks the share (and makes its marker) at once.
    static std::shared_ptr<WebDavStore> create(const DavAccount &account, net::HttpClient &client);

    QString documentsUrl() const override;
    QString identityToken() const override;
    void refresh(std::function<void()> done) override;
    void find(const QString &fileName, FindDone done) override;
    void read(const QString &fileName, ReadDone done) override;
    void write(const QString &fileName, const QByteArray &bytes, WriteDone done) override;

    // Why the last check found the share unavailable, for the user ("用户名或密码错误（401）");
    // empty when it answered.
    QString lastFailure() const;

    // The last-modified time of a PROPFIND reply for one resource, or nothing.
    static std::optional<double> lastModifiedOf(const QByteArray &multistatus);

private:
    WebDavStore(const DavAccount &account, net::HttpClient &client);
    QString fileUrl(const QString &fileName) const;
    void noteStatus(const net::Response &r);
    void setToken(const QString &token);
    // The outcome of a check: the token it found, or why there is none.
    void setChecked(const QString &token, const QString &failure);

    DavAccount m_account;
    QString m_base;
    net::HttpClient &m_client;
    mutable std::mutex m_mutex;
    QString m_token;
    QString m_failure;
    // Main thread: the callers waiting for the check in flight.
    std::vector<std::function<void()>> m_refreshWaiters;
};

} // namespace cloud
