#pragma once
// HTML documents and elements with XPath queries.
//
// A document is parsed from bytes in an explicit encoding, UTF-8 unless told otherwise: a reply
// is already text by then, so a meta tag naming another encoding is ignored. Only bytes that
// could not be decoded beforehand are parsed with an empty encoding, which lets the page's
// byte-order mark or meta tag decide. Malformed markup is repaired the way browsers do; parsing
// never fails (empty input gives an empty document).
//
// An element stands for any node a query finds: an element, a text node, an attribute or the
// document node itself (the query "/"). A query on an element searches only the subtree of that
// element, itself included: inside it "//a" finds the element's own links and "/" is the
// subtree's top.
//
// Documents and elements are native objects (fnd::Object), so rules and scripts can carry them
// inside values. An element keeps its document alive.
//
// Work: queries, subtree copies and the texts of nodes are charged to the thread's work budget
// (fnd::WorkBudget) as XPath steps, nodes copied and characters; once it is spent they give
// nothing. A query also stops at a step limit of its own.

#include "platform/foundation/value.h"

#include <memory>
#include <mutex>
#include <vector>

namespace html {

struct Tree; // a parsed libxml2 document, freed with the last element that uses it
class Element;
using ElementPtr = std::shared_ptr<Element>;
using Elements = std::vector<ElementPtr>;

class Document final : public fnd::Object
{
public:
    static std::shared_ptr<Document> parse(const QByteArray &bytes,
                                           const QByteArray &encoding = "UTF-8");
    static std::shared_ptr<Document> parse(const QString &text) { return parse(text.toUtf8()); }

    QString typeName() const override { return QStringLiteral("html::Document"); }

    // Nodes the XPath expression finds, in document order; empty for an expression that is
    // malformed or does not give nodes.
    Elements query(const QString &xpath) const;

    explicit Document(std::shared_ptr<Tree> tree);

private:
    std::shared_ptr<Tree> m_tree;
};

class Element final : public fnd::Object
{
public:
    QString typeName() const override { return QStringLiteral("html::Element"); }

    // The tag name; for other nodes libxml2's node name ("text", the attribute's name, "" for
    // the document node).
    QString tagName() const;
    // The text of the whole subtree (an attribute's value, a text node's text).
    QString content() const;
    // The node as HTML, as the serializer writes it.
    QString raw() const;
    // The element's attributes in document order; empty for other nodes.
    fnd::Dict attributes() const;
    // Nodes the XPath expression finds inside this node's subtree.
    Elements query(const QString &xpath) const;

    bool isDocumentNode() const;

    Element(std::shared_ptr<Tree> tree, void *node);

private:
    std::shared_ptr<Tree> subtree() const;

    std::shared_ptr<Tree> m_tree;
    void *m_node;
    // The subtree copied into a document of its own on the first query, reused while it is
    // the last one the thread copied or results of it are kept.
    mutable std::mutex m_mutex;
    mutable std::weak_ptr<Tree> m_subtree;
};

// The elements as a value: an array of native objects.
fnd::Array toArray(const Elements &elements);

} // namespace html
