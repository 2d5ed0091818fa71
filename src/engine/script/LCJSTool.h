#pragma once
// The bridge that book-source scripts reach as params.nativeTool: ids, digests and Base64, the
// HTTP stack's cookies, a cache and files of the source's own, ZIP archives, AES decryption, an
// HTML parser and a log for the workshop.
//
// Every operation takes script values and answers nil (or does nothing) for unusable input;
// none raises into the script. Scripts name the operations by the export rule (log:withKey:
// -> logWithKey, set:cache: -> setCache ...).
//
// Files: scripts may touch only their source's sandbox folder, sandboxDirPath(source), where
// the source's "filePath" replies and downloads land; each source has its own below
// sandboxRootPath() (the shared instance's is the folder of no source). A relative path is
// taken inside it; a path that leads out of it (through "..", an absolute path elsewhere,
// another source's folder or a symbolic link) is refused. Unzipping extracts into the
// archive's path plus "_uzip", refuses archives whose entries would land outside that folder,
// skips symbolic-link entries, stops past kMaxUnzippedBytes, and answers nil when it fails; the
// archive is deleted either way.
//
// Cookies come from the HTTP client's jar, and a script reads only its own source's partition
// (net::CookieJar): the cookies that replies to the source's requests, its login and its web
// pages received, the same that its requests send. The query engine gives each query's scripts
// a bridge of their own (valueForSource) that knows the query's source; the shared instance
// knows none and reads no cookie, not even those of requests of no source. Every other
// operation is the shared instance's: a query's bridge logs into the shared log.
//
// Safe from any thread: the log is appended under a lock; the cache is the toolbox's.

#include "platform/foundation/value.h"

#include <atomic>
#include <memory>
#include <mutex>
class LCJSTool final : public fnd::Object
{
public:
    static LCJSTool &sharedInstance();
    // Makes the exported operations known to the script engine (idempotent).
    static void installExports();
    // A bridge for one query's scripts that reads the cookies of the source's (its name's)
    // partition; none for an empty name.
    static fnd::Value valueForSource(const QString &source);

    static constexpr qint64 kMaxUnzippedBytes = qint64(1) << 30;
    // A source's script cache (set:cache:, keyed by source and name) is emptied when it holds
    // this many keys before a new one is added; every source has its own, so the total is
    // this many keys per source in the store. The workshop log keeps at most this many
    // entries (the newest).
    static constexpr int kScriptCacheEmptyAt = 1000;
    static constexpr qsizetype kMaxLogEntries = 5000;
    // The folder that holds every source's sandbox folder.
    static QString sandboxRootPath();
    // The folder a source's scripts' file operations are confined to (made when missing).
    static QString sandboxDirPath(const QString &source);
    // Drops a source's script cache and sandbox folder (the source was deleted).
    static void forgetSource(const QString &source);

    QString typeName() const override { return QStringLiteral("LCJSTool"); }

    // ---- Exported to scripts
    void log(const fnd::Value &value);
    void log(const fnd::Value &value, const fnd::Value &key);
    fnd::Value stringByObject(const fnd::Value &value);
    fnd::Value deviceIdWithTemplate(const fnd::Value &templateText, const fnd::Value &separator);
    fnd::Value deviceId();
    fnd::Value base64EncodeWithData(const fnd::Value &data);
    fnd::Value base64Encode(const fnd::Value &text);
    fnd::Value base64Decode(const fnd::Value &text);
    fnd::Value sha1Encode(const fnd::Value &text);
    fnd::Value md5Encode(const fnd::Value &text);
    fnd::Value cookieByKey(const fnd::Value &name);
    fnd::Value cookiesByUrl(const fnd::Value &url);
    fnd::Value getCache(const fnd::Value &key);
    void set(const fnd::Value &key, const fnd::Value &value); // set:cache:
    fnd::Value readFile(const fnd::Value &path);
    fnd::Value readTxtFile(const fnd::Value &path);
    fnd::Value unzipFile(const fnd::Value &path);
    fnd::Value unzipFile(const fnd::Value &path, const fnd::Value &password);
    fnd::Value allFilesAtPath(const fnd::Value &path);
    fnd::Value dataByAesDecryptWithData(const fnd::Value &data, const fnd::Value &key,
                                        const fnd::Value &iv);
    fnd::Value dataByAesDecryptWithBase64Data(const fnd::Value &data, const fnd::Value &key,
                                              const fnd::Value &iv);
    fnd::Value dataByAesDecryptWithBase64String(const fnd::Value &text, const fnd::Value &key,
                                                const fnd::Value &iv);
    fnd::Value XPathParserWithSource(const fnd::Value &html);

    // ---- Native side only
    bool debug() const { return m_debug; }
    // On: logging starts with an empty log. Off: logging stops and the log is dropped.
    void setDebug(bool debug);
    // A snapshot of the log entries ({"key", "timeStamp", "value"}), or nil while off.
    fnd::Value arrLog() const;
    void setArrLog(const fnd::Value &log);

    explicit LCJSTool(QString source = {});

private:
    static QString scriptCacheType(const QString &source);

    std::atomic_bool m_debug{false};
    mutable std::mutex m_mutex; // guards the log
    fnd::Value m_arrLog;
    const QString m_source;
};

// AES in CBC mode with PKCS#7 padding; the key's size (16, 24 or 32 bytes) picks AES-128,
// -192 or -256, the IV is 16 bytes. Nil for another key size, a bad IV or input that does not
// decrypt.
std::optional<QByteArray> aesCbcDecrypt(const QByteArray &data, const QByteArray &key,
                                        const QByteArray &iv);
