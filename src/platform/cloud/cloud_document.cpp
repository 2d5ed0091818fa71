/*
 * Moves a document's bytes between its subclass and the container. open() reads them and passes
 * them to the subclass to load, while save() asks the subclass for them and hands them on to be
 * written. Both call shared_from_this(), so a shared_ptr must already own the document.
 */
#include "platform/cloud/cloud_document.h"

#include "platform/foundation/dispatch.h"

namespace cloud {

Document::Document(std::shared_ptr<Container> container, QString fileName)
    : m_container(std::move(container)), m_fileName(std::move(fileName))
{
}

QString Document::notLoadableText()
{
    return QStringLiteral("内容不完整，或不是这份备份的格式");
}

void Document::open(std::function<void(bool)> done)
{
    auto self = shared_from_this();
    if (!m_container) {
        m_openError = QStringLiteral("没有选择云盘");
        fnd::dispatch::main([done] {
            if (done) done(false);
        });
        return;
    }
    m_container->read(m_fileName,
                      [self, done](bool ok, const QByteArray &bytes, const QString &error) {
                          const bool loaded = ok && self->loadFromContents(bytes);
                          // Set before done runs, so done can read openError(). The container's
                          // own error is kept only when the read itself failed.
                          self->m_openError = loaded ? QString() : ok ? notLoadableText() : error;
                          if (done) done(loaded);
                      });
}

void Document::save(std::function<void(bool)> done)
{
    auto self = shared_from_this();
    // Taken at the call itself, so later edits are not part of this save.
    const std::optional<QByteArray> contents = contentsForType();
    if (!m_container || !contents) {
        fnd::dispatch::main([done] {
            if (done) done(false);
        });
        return;
    }
    m_container->write(m_fileName, *contents, [self, done](bool ok) {
        if (done) done(ok);
    });
}

} // namespace cloud
