#pragma once
// A document of the container, opened and saved whole. A subclass says how its contents
// become bytes and back. An open or save in flight keeps the document alive until its
// completion has run (on the main thread), so callers may drop their handle at once.

#include "platform/cloud/container.h"

#include <optional>

namespace cloud {

class Document : public std::enable_shared_from_this<Document>
{
public:
    Document(std::shared_ptr<Container> container, QString fileName);
    virtual ~Document() = default;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    const QString &fileName() const { return m_fileName; }

    // Reads the bytes and hands them to loadFromContents(); done(true) when both succeeded.
    // A failed open leaves the document's contents as they were, and openError() says why.
    void open(std::function<void(bool success)> done);
    // Why the last open failed, for the user; empty after one that succeeded.
    const QString &openError() const { return m_openError; }
    // The reason given when the bytes were read but do not load.
    static QString notLoadableText();
    // Writes contentsForType() over the container's document; done(false) when there are no
    // contents or the write failed.
    void save(std::function<void(bool success)> done);

protected:
    virtual std::optional<QByteArray> contentsForType() = 0;
    virtual bool loadFromContents(const QByteArray &contents) = 0;

private:
    std::shared_ptr<Container> m_container;
    QString m_fileName;
    QString m_openError;
};

} // namespace cloud
