#pragma once
// The three backup documents of the cloud drive: "qvBookShelf.json" and
// "qvReadHistory.json" (compact JSON arrays, CloudItemDocument) and "qvBookSource.qbs"
// (CloudItemDocSource: a JSON object from source name to source, enciphered with the
// codec's XXTEA entry and its default key). A document holds a list of item dictionaries;
// itemData() is that list's bytes, made on first use and kept until the list changes.
//
// Main thread only (the open and save completions run there).

#include "platform/cloud/cloud_document.h"
#include "platform/foundation/value.h"

class CloudItemDocument : public cloud::Document
{
public:
    CloudItemDocument(std::shared_ptr<cloud::Container> container, const QString &fileName)
        : cloud::Document(std::move(container), fileName)
    {
    }

    const fnd::Value &itemList() const { return m_itemList; }
    void setItemList(const fnd::Value &list);
    // The list's bytes; nothing when it is not an array of JSON values.
    const std::optional<QByteArray> &itemData();
    bool fromVC() const { return m_fromVC; }
    void setFromVC(bool v) { m_fromVC = v; }

    // True when the value is made of dictionaries, arrays, texts, numbers, booleans and null
    // only (finite numbers, and an array or a dictionary at the top).
    static bool isValidJsonObject(const fnd::Value &value);

protected:
    std::optional<QByteArray> contentsForType() override { return itemData(); }
    bool loadFromContents(const QByteArray &contents) override;
    virtual std::optional<QByteArray> serialise() const;

    fnd::Value m_itemList;

private:
    std::optional<std::optional<QByteArray>> m_itemData;
    bool m_fromVC = false;
};

class CloudItemDocSource : public CloudItemDocument
{
public:
    using CloudItemDocument::CloudItemDocument;

protected:
    bool loadFromContents(const QByteArray &contents) override;
    std::optional<QByteArray> serialise() const override;
};

// Makes a document of one of the two classes for a file of the container.
using CloudDocumentClass = std::shared_ptr<CloudItemDocument> (*)(std::shared_ptr<cloud::Container>,
                                                                  const QString &);
template <class Doc>
std::shared_ptr<CloudItemDocument> makeCloudDocument(std::shared_ptr<cloud::Container> container,
                                                     const QString &name)
{
    return std::make_shared<Doc>(std::move(container), name);
}
