#pragma once
// The cloud drive as a folder the user picked: any folder a sync tool keeps in step across
// machines, or a mounted share. Its "Documents" subfolder is the container. The account is
// a marker file with a random id at the folder's top, made the first time the folder is
// used: another folder is another account. A missing folder is an unavailable drive; it is
// never made again (a share that is not mounted must not be filled underneath).
//
// Files are read and written on the global queue; a save goes to a temporary file beside
// the document, is flushed to the disk and renamed over it.

#include "platform/cloud/container.h"

#include <mutex>

namespace cloud {

class FolderStore final : public Container
{
public:
    // The marker file that holds the account's id.
    static constexpr const char *kMarkerName = ".quorvel-cloud-id";

    // Checks the folder (and makes its marker) on the global queue at once.
    static std::shared_ptr<FolderStore> create(const QString &root);

    const QString &root() const { return m_root; }
    QString documentsUrl() const override;
    QString identityToken() const override;
    void refresh(std::function<void()> done) override;
    void find(const QString &fileName, FindDone done) override;
    void read(const QString &fileName, ReadDone done) override;
    void write(const QString &fileName, const QByteArray &bytes, WriteDone done) override;

private:
    explicit FolderStore(QString root) : m_root(std::move(root)) {}
    // On a worker: whether the folder is there, and its token (made when missing). One check
    // at a time: two at once could both find no token, and the one that lost making it set an
    // empty token over the other's, so a write right after saw no store.
    void check();
    QString documentsPath() const;

    const QString m_root;
    std::mutex m_checking;
    mutable std::mutex m_mutex;
    bool m_exists = false;
    QString m_token;
};

} // namespace cloud
