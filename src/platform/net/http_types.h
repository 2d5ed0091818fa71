#pragma once
// One HTTP exchange as the app sees it: the request it asked for and the reply (or the
// failure) it got, with the hops of a redirect chain folded into the final request.

#include "platform/foundation/value.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <QStringList>

namespace net {

// Seconds without a byte in either direction after which a request gives up, when the
// caller sets no limit of its own.
constexpr double kDefaultTimeout = 10.0;
// Seconds a whole request may take, redirects included, however steadily its bytes come, when
// the caller sets no limit of its own; no caller may set more than kMaxDeadline.
constexpr double kDefaultDeadline = 60.0;
constexpr double kMaxDeadline = 300.0;
// Reply body bytes (after decompression) past which a request fails rather than exhausting
// memory, when the caller sets no smaller bound.
constexpr qsizetype kMaxBodyBytes = qsizetype(256) << 20;

// Put, Delete and the WebDAV methods (Propfind, Mkcol, Move) serve the cloud store.
enum class Method { Get, Post, Put, Delete, Propfind, Mkcol, Move };

// Verify: the certificate chain and the host name must check out. AcceptAny: any
// certificate is taken; book-source sites often run on expired or self-made ones, so
// rule-driven queries use it, and nothing else does.
enum class TlsMode { Verify, AcceptAny };

// Header fields in the order they were added; names compare without regard to case.
class Headers
{
public:
    using Field = QPair<QString, QString>;

    void append(const QString &name, const QString &value);
    // Replaces every field of that name with one field (added at the end when new).
    void set(const QString &name, const QString &value);
    void remove(const QString &name);
    bool contains(const QString &name) const;
    // Every value of the name joined by ", "; empty when absent.
    QString value(const QString &name) const;
    QStringList values(const QString &name) const;
    bool isEmpty() const { return m_fields.isEmpty(); }
    const QList<Field> &fields() const { return m_fields; }
    // Name -> joined value, with the spelling of each name's first field.
    fnd::Dict toDict() const;
    bool operator==(const Headers &o) const { return m_fields == o.m_fields; }

private:
    QList<Field> m_fields;
};

struct Request
{
    Method method = Method::Get;
    // An absolute http or https address.
    QString url;
    Headers headers;
    // Sent with every method but GET.
    QByteArray body;
    // Neither send cookies from the jar nor store the ones the replies set.
    bool forbidCookie = false;
    // The cookie partition the request belongs to: the book source it is made for, whose
    // cookies alone it sends and whose cookies its replies set. Empty: the partition of
    // requests of no source.
    QString partition;
    // Inactivity limit in seconds.
    double timeout = kDefaultTimeout;
    // Overall limit in seconds (clamped to kMaxDeadline).
    double deadline = kDefaultDeadline;
    // Reply body bound in bytes (clamped to kMaxBodyBytes).
    qsizetype maxBodyBytes = kMaxBodyBytes;
    TlsMode tls = TlsMode::Verify;
    // Called on the client's thread as the reply body arrives: bytes so far and the whole
    // body's size (0 while unknown). Keep it short; hand work elsewhere.
    std::function<void(qint64 received, qint64 total)> onProgress;
    // When set, the body of the reply that ends the request (not that of a redirect being
    // followed) is handed here piece by piece as it arrives, on the client's thread, instead of
    // being kept in Response::body; the caller keeps it where it wants it without a second
    // copy. Returning false fails the request. maxBodyBytes still bounds it. Keep it short.
    std::function<bool(const char *data, qsizetype size)> onBody;
    // When set, called on the client's thread with the status and header fields of the reply
    // that ends the request once its body begins, before the body's first byte reaches onBody
    // or counts against maxBodyBytes (a reply without a body never gets here). Returning false
    // fails the request before any of the body is taken. Keep it short.
    std::function<bool(int status, const Headers &headers)> onHead;

    QString methodName() const;
};

struct Response
{
    // The request as asked for.
    Request request;
    // The last hop as it was sent: its address, method, headers (the Cookie field the jar
    // added included) and body.
    Request finalRequest;
    // Status, header fields and body of the last reply.
    int status = 0;
    Headers headers;
    QByteArray body;
    // Empty when a reply arrived, whatever its status; otherwise why none did.
    QString error;
    // No reply because the site could not be reached: the connection was refused, no server
    // has the host's name, or the request timed out.
    bool unreachable = false;

    bool ok() const { return error.isEmpty(); }
    bool hasSuccessStatus() const { return status >= 200 && status < 300; }
    const QString &url() const { return finalRequest.url; }
};

// The failure text for a reply whose status is not in the 200s.
QString statusErrorText(int status);

} // namespace net
