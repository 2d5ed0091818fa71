/*
 * Serves documents from a folder on disk. Each operation hops to the global queue, runs check()
 * there to look at the root and its marker afresh, does its file work and sends the answer back to
 * the main thread. check() publishes what it found in m_exists and m_token, which the getters and
 * isAvailable() read under m_mutex without touching the disk. The paths are built from the file
 * name, so plainName() has to pass before one is used.
 */
#include "platform/cloud/folder_store.h"

#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace cloud {

namespace {

// Keeps a document directly inside the Documents folder: a slash or ".." would lead out of it or
// below it, and "." names the folder itself.
bool plainName(const QString &fileName)
{
    return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) &&
           fileName != QLatin1String(".") && fileName != QLatin1String("..");
}

} // namespace

std::shared_ptr<FolderStore> FolderStore::create(const QString &root)
{
    // The constructor is private and cannot start the check itself: refresh() calls
    // shared_from_this(), which needs a shared_ptr to own the store first.
    std::shared_ptr<FolderStore> store(new FolderStore(QDir::cleanPath(root)));
    store->refresh({});
    return store;
}

QString FolderStore::documentsPath() const
{
    return m_root + QStringLiteral("/Documents");
}

QString FolderStore::documentsUrl() const
{
    std::lock_guard lock(m_mutex);
    return m_exists ? documentsPath() : QString();
}

QString FolderStore::identityToken() const
{
    std::lock_guard lock(m_mutex);
    return m_token;
}

void FolderStore::check()
{
    // Held through all the disk work, while m_mutex is taken only to publish the result, so a
    // getter on the main thread does not wait for a slow disk.
    std::lock_guard checking(m_checking);
    const bool exists = !m_root.isEmpty() && QFileInfo(m_root).isDir();
    QString token;
    if (exists) {
        const QString marker = m_root + QLatin1Char('/') + QLatin1String(kMarkerName);
        QFile f(marker);
        if (f.open(QIODevice::ReadOnly)) token = QString::fromUtf8(f.read(128)).trimmed();
        // A marker that opened is taken as it stands. Only one that could not be opened leads to
        // making a new one.
        if (!f.isOpen()) {
            // Made once, whole, by whoever comes first (another check, or another machine's
            // app): a finished file is renamed into place only where none is yet.
            const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
            // The random id in the name gives each attempt its own temporary file.
            const QString temp = marker + QLatin1Char('.') + QString::fromLatin1(id);
            if (fnd::files::writeAtomically(temp, id) && QFile::rename(temp, marker))
                token = QString::fromUtf8(id);
            // Does nothing after a successful rename. When another marker got there first,
            // QFile::rename refuses to overwrite it, so this attempt's file is cleared away and
            // the marker in place is read below.
            QFile::remove(temp);
            if (token.isEmpty() && f.open(QIODevice::ReadOnly))
                token = QString::fromUtf8(f.read(128)).trimmed();
        }
    }
    std::lock_guard lock(m_mutex);
    m_exists = exists;
    m_token = token;
}

void FolderStore::refresh(std::function<void()> done)
{
    // shared_from_this() yields the base type, hence the cast. The captured pointer keeps the
    // store alive until the worker is through.
    auto self = std::static_pointer_cast<FolderStore>(shared_from_this());
    fnd::dispatch::global([self, done] {
        self->check();
        fnd::dispatch::main([done] {
            if (done) done();
        });
    });
}

void FolderStore::find(const QString &fileName, FindDone done)
{
    auto self = std::static_pointer_cast<FolderStore>(shared_from_this());
    fnd::dispatch::global([self, fileName, done] {
        self->check();
        std::vector<Item> items;
        QString error;
        const QFileInfo fi(self->documentsPath() + QLatin1Char('/') + fileName);
        if (!plainName(fileName))
            error = QStringLiteral("文件名无效");
        else if (!self->isAvailable())
            error = QStringLiteral("找不到云盘的文件夹");
        else if (fi.isFile())
            items.push_back({fileName, double(fi.lastModified().toMSecsSinceEpoch()) / 1000.0});
        else if (fi.exists())
            error = QStringLiteral("同名的不是文件");
        // With no branch taken, both items and error are empty: the store answered and the
        // document is not there. Unlike in refresh(), done is called unchecked and must be set.
        fnd::dispatch::main(
            [done, items = std::move(items), error]() mutable { done(std::move(items), error); });
    });
}

void FolderStore::read(const QString &fileName, ReadDone done)
{
    auto self = std::static_pointer_cast<FolderStore>(shared_from_this());
    fnd::dispatch::global([self, fileName, done] {
        self->check();
        bool ok = false;
        QByteArray bytes;
        QString error;
        const QString path = self->documentsPath() + QLatin1Char('/') + fileName;
        const QFileInfo fi(path);
        if (!plainName(fileName))
            error = QStringLiteral("文件名无效");
        else if (!self->isAvailable())
            error = QStringLiteral("找不到云盘的文件夹");
        else if (!fi.isFile())
            error = QStringLiteral("找不到文件");
        else if (fi.size() > kMaxDocumentBytes)
            error = QStringLiteral("文件大于%1 MB").arg(kMaxDocumentBytes >> 20);
        else
            bytes = fnd::files::readAll(path, &ok);
        // The refusals above carry their own reason, so this text is left for a readAll() that
        // failed.
        if (error.isEmpty() && !ok) error = QStringLiteral("无法读取文件");
        fnd::dispatch::main([done, ok, bytes, error] { done(ok, bytes, error); });
    });
}

void FolderStore::write(const QString &fileName, const QByteArray &bytes, WriteDone done)
{
    auto self = std::static_pointer_cast<FolderStore>(shared_from_this());
    fnd::dispatch::global([self, fileName, bytes, done] {
        self->check();
        bool ok = false;
        // Only inside a folder that is there: the Documents folder is made, the root never.
        if (plainName(fileName) && self->isAvailable() && QDir().mkpath(self->documentsPath()))
            ok = fnd::files::writeAtomically(self->documentsPath() + QLatin1Char('/') + fileName,
                                             bytes);
        fnd::dispatch::main([done, ok] { done(ok); });
    });
}

} // namespace cloud
