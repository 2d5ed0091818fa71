#pragma once
// The cloud drive as the app sees it: one container of documents under a user's account,
// found by file name, opened and saved whole. Two stores stand behind it: a folder that a
// sync tool keeps in step across machines (folder_store.h) and a WebDAV share
// (webdav_store.h). The container in force is the one the user chose; none chosen means
// the drive is unavailable.
//
// The container's address and identity token are the last known ones: each store checks
// them on a worker (refresh(), and again with every operation), so asking never touches the
// disk or the network on the caller's thread. Every completion runs on the main thread.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace cloud {

// One document a query found.
struct Item
{
    QString fileName;
    // Its content's last change, seconds since 1970.
    double changeTime = 0;
};

class Container : public std::enable_shared_from_this<Container>
{
public:
    // error: why the store could not answer (then items is empty); empty when it answered,
    // with the document or without it.
    using FindDone = std::function<void(std::vector<Item> items, const QString &error)>;
    // error: why the bytes could not be had; empty when ok.
    using ReadDone = std::function<void(bool ok, const QByteArray &bytes, const QString &error)>;
    using WriteDone = std::function<void(bool ok)>;

    // Documents larger than this are refused on reading: another machine wrote them.
    static constexpr qint64 kMaxDocumentBytes = qint64(128) << 20;

    virtual ~Container() = default;

    // Where the documents live; empty when the container cannot be reached.
    virtual QString documentsUrl() const = 0;
    // The account's token; empty when none answers.
    virtual QString identityToken() const = 0;
    bool isAvailable() const { return !documentsUrl().isEmpty() && !identityToken().isEmpty(); }

    // Checks the container and its token again.
    virtual void refresh(std::function<void()> done) = 0;
    // The documents of that name (none, or one).
    virtual void find(const QString &fileName, FindDone done) = 0;
    virtual void read(const QString &fileName, ReadDone done) = 0;
    // Replaces the document whole: a reader sees the old bytes or the new ones, never a mix;
    // a failed write leaves the old document as it was.
    virtual void write(const QString &fileName, const QByteArray &bytes, WriteDone done) = 0;

    // The container in force (null: none chosen). Main thread.
    static std::shared_ptr<Container> current();
    static void setCurrent(std::shared_ptr<Container> container);
};

} // namespace cloud
