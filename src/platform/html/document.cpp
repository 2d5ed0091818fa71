#include "platform/html/document.h"

#include "platform/html/tree.h"

#include <climits>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

namespace html {

namespace {

// XPath steps one query may take. Real rules on real pages stay far below; a pathological
// expression ("//*//*//*//*" on a large page) ends with no result instead of a hung worker.
constexpr unsigned long kXPathOpLimit = 20'000'000;

void ignoreError(void *, xmlErrorPtr) {}

// Making an XPath context registers every built-in function in a fresh hash table, which
// costs more than most queries themselves; each thread keeps one and points it at the
// document and node of each query. A query made while the thread's context is in use (none
// is today: no callback runs our code during an evaluation) gets a context of its own.
class ThreadContext
{
public:
    ~ThreadContext()
    {
        if (m_ctx) xmlXPathFreeContext(m_ctx);
    }
    xmlXPathContextPtr acquire(xmlDocPtr doc)
    {
        if (m_busy) return nullptr;
        if (!m_ctx) {
            m_ctx = xmlXPathNewContext(doc);
            if (!m_ctx) return nullptr;
        }
        m_busy = true;
        m_ctx->doc = doc;
        return m_ctx;
    }
    void release()
    {
        m_ctx->doc = nullptr;
        m_ctx->node = nullptr;
        m_busy = false;
    }

private:
    xmlXPathContextPtr m_ctx = nullptr;
    bool m_busy = false;
};

Elements evaluate(const std::shared_ptr<Tree> &tree, xmlNodePtr contextNode, const QString &xpath)
{
    Elements found;
    const QByteArray expr = xpath.toUtf8();
    if (expr.isEmpty()) return found;
    thread_local ThreadContext shared;
    xmlXPathContextPtr ctx = shared.acquire(tree->doc);
    const bool own = !ctx;
    if (own) ctx = xmlXPathNewContext(tree->doc);
    if (!ctx) return found;
    ctx->node = contextNode;
    ctx->error = &ignoreError;
    // The step count and depth are the context's: each query starts from zero.
    ctx->opLimit = kXPathOpLimit;
    ctx->opCount = 0;
    ctx->depth = 0;
    xmlXPathObjectPtr result =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(expr.constData()), ctx);
    if (result && result->type == XPATH_NODESET && result->nodesetval) {
        const xmlNodeSetPtr set = result->nodesetval;
        for (int i = 0; i < set->nodeNr; ++i) {
            // Namespace entries of a node set are not nodes of the tree.
            if (set->nodeTab[i] && set->nodeTab[i]->type != XML_NAMESPACE_DECL)
                found.push_back(std::make_shared<Element>(tree, set->nodeTab[i]));
        }
    }
    xmlXPathFreeObject(result);
    if (own)
        xmlXPathFreeContext(ctx);
    else
        shared.release();
    return found;
}

xmlNodePtr nodeOf(void *node)
{
    return static_cast<xmlNodePtr>(node);
}

} // namespace

void initLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

QString takeXmlString(xmlChar *s)
{
    QString text = fromXml(s);
    xmlFree(s);
    return text;
}

// ---- Document

Document::Document(std::shared_ptr<Tree> tree) : m_tree(std::move(tree)) {}

std::shared_ptr<Document> Document::parse(const QByteArray &bytes, const QByteArray &encoding)
{
    initLibxml();
    // Text decoded before it got here must not be decoded a second time because of a meta tag.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                        HTML_PARSE_NONET | (encoding.isEmpty() ? 0 : HTML_PARSE_IGNORE_ENC);
    htmlDocPtr doc = nullptr;
    if (!bytes.isEmpty() && bytes.size() < INT_MAX)
        doc = htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr,
                             encoding.isEmpty() ? nullptr : encoding.constData(), options);
    if (!doc)
        doc = htmlNewDocNoDtD(nullptr, nullptr);
    return std::make_shared<Document>(std::make_shared<Tree>(doc));
}

Elements Document::query(const QString &xpath) const
{
    return evaluate(m_tree, reinterpret_cast<xmlNodePtr>(m_tree->doc), xpath);
}

// ---- Element

Element::Element(std::shared_ptr<Tree> tree, void *node) : m_tree(std::move(tree)), m_node(node) {}

bool Element::isDocumentNode() const
{
    const xmlElementType type = nodeOf(m_node)->type;
    return type == XML_HTML_DOCUMENT_NODE || type == XML_DOCUMENT_NODE;
}

QString Element::tagName() const
{
    return fromXml(nodeOf(m_node)->name);
}

QString Element::content() const
{
    return takeXmlString(xmlNodeGetContent(nodeOf(m_node)));
}

QString Element::raw() const
{
    xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr);
    if (!out) return {};
    htmlNodeDumpFormatOutput(out, m_tree->doc, nodeOf(m_node), "UTF-8", 0);
    xmlOutputBufferFlush(out);
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(xmlOutputBufferGetContent(out)),
                          qsizetype(xmlOutputBufferGetSize(out)));
    xmlOutputBufferClose(out);
    return text;
}

fnd::Dict Element::attributes() const
{
    fnd::Dict attrs;
    const xmlNodePtr node = nodeOf(m_node);
    if (node->type != XML_ELEMENT_NODE) return attrs;
    for (xmlAttrPtr a = node->properties; a; a = a->next)
        attrs.set(fromXml(a->name),
                  takeXmlString(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a))));
    return attrs;
}

std::shared_ptr<Tree> Element::subtree() const
{
    std::lock_guard lock(m_mutex);
    if (m_subtree) return m_subtree;
    const xmlNodePtr node = nodeOf(m_node);
    htmlDocPtr doc = htmlNewDocNoDtD(nullptr, nullptr);
    xmlNodePtr copy = nullptr;
    if (node->type == XML_ATTRIBUTE_NODE) {
        const QByteArray value = content().toUtf8();
        copy = xmlNewDocText(doc, reinterpret_cast<const xmlChar *>(value.constData()));
    } else {
        copy = xmlDocCopyNode(node, doc, 1);
    }
    if (copy) xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), copy);
    m_subtree = std::make_shared<Tree>(doc);
    return m_subtree;
}

Elements Element::query(const QString &xpath) const
{
    if (isDocumentNode()) return evaluate(m_tree, nodeOf(m_node), xpath);
    const std::shared_ptr<Tree> sub = subtree();
    xmlNodePtr top =
        sub->doc->children ? sub->doc->children : reinterpret_cast<xmlNodePtr>(sub->doc);
    return evaluate(sub, top, xpath);
}

fnd::Array toArray(const Elements &elements)
{
    fnd::Array a;
    a.items().reserve(elements.size());
    for (const ElementPtr &e : elements)
        a.append(fnd::Value(fnd::ObjectPtr(e)));
    return a;
}

} // namespace html
