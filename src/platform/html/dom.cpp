#include "platform/html/dom.h"

#include "platform/html/tree.h"

#include "platform/foundation/work_budget.h"

#include <climits>
#include <QHash>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xpath.h>

namespace html {

namespace {

// XPath steps one query may take. Real rules on real pages stay far below; a pathological
// expression ("//*//*//*//*" on a large page) ends with no result instead of a hung worker.
constexpr unsigned long kXPathOpLimit = 20'000'000;

void ignoreError(void *, xmlErrorPtr) {}

// XPath expressions compiled on one thread, by their text. A page's rules ask the same few
// expressions of every item, so each is compiled once; past kMaxCompiled expressions the cache
// starts again empty.
constexpr qsizetype kMaxCompiled = 64;

// The calling thread's XPath context, made by its first query (making one registers every
// XPath function anew, which costs more than a small query) and pointed at each query's
// document and node, with its compiled expressions.
struct ThreadXPath
{
    xmlXPathContextPtr ctx = xmlXPathNewContext(nullptr);
    QHash<QByteArray, xmlXPathCompExprPtr> compiled;

    ~ThreadXPath()
    {
        clear();
        xmlXPathFreeContext(ctx);
    }
    void clear()
    {
        for (xmlXPathCompExprPtr comp : std::as_const(compiled))
            xmlXPathFreeCompExpr(comp);
        compiled.clear();
    }
    // The expression compiled; nullptr when it does not compile (remembered as such).
    xmlXPathCompExprPtr compile(const QByteArray &expr)
    {
        if (const auto found = compiled.constFind(expr); found != compiled.constEnd())
            return *found;
        if (compiled.size() >= kMaxCompiled) clear();
        xmlXPathCompExprPtr comp =
            xmlXPathCtxtCompile(ctx, reinterpret_cast<const xmlChar *>(expr.constData()));
        compiled.insert(expr, comp);
        return comp;
    }
};

ThreadXPath &threadXPath()
{
    thread_local ThreadXPath xpath;
    return xpath;
}

Elements evaluate(const std::shared_ptr<Tree> &tree, xmlNodePtr contextNode, const QString &xpath)
{
    Elements found;
    const QByteArray expr = xpath.toUtf8();
    if (expr.isEmpty()) return found;
    if (fnd::WorkBudget::spent()) return found;
    ThreadXPath &xp = threadXPath();
    xmlXPathContextPtr ctx = xp.ctx;
    if (!ctx) return found;
    // Nothing the previous query left behind (its step count, or a depth an error cut short)
    // carries over.
    ctx->doc = tree->doc;
    ctx->node = contextNode;
    ctx->error = &ignoreError;
    ctx->opLimit = kXPathOpLimit;
    ctx->opCount = 0;
    ctx->depth = 0;
    ctx->contextSize = -1;
    ctx->proximityPosition = -1;
    xmlXPathCompExprPtr comp = xp.compile(expr);
    if (!comp) return found;
    xmlXPathObjectPtr result = xmlXPathCompiledEval(comp, ctx);
    const qint64 nodes = result && result->type == XPATH_NODESET && result->nodesetval
                             ? result->nodesetval->nodeNr
                             : 0;
    if (!fnd::WorkBudget::charge(qint64(ctx->opCount) + nodes)) {
        xmlXPathFreeObject(result);
        return found;
    }
    if (result && result->type == XPATH_NODESET && result->nodesetval) {
        const xmlNodeSetPtr set = result->nodesetval;
        for (int i = 0; i < set->nodeNr; ++i) {
            // Namespace entries of a node set are not nodes of the tree.
            if (set->nodeTab[i] && set->nodeTab[i]->type != XML_NAMESPACE_DECL)
                found.push_back(std::make_shared<Element>(tree, set->nodeTab[i]));
        }
    }
    xmlXPathFreeObject(result);
    return found;
}

xmlNodePtr nodeOf(void *node)
{
    return static_cast<xmlNodePtr>(node);
}

// The nodes of a subtree, its top and attributes included.
qint64 countNodes(xmlNodePtr top)
{
    qint64 count = 0;
    for (xmlNodePtr n = top; n;) {
        ++count;
        if (n->type == XML_ELEMENT_NODE)
            for (xmlAttrPtr a = n->properties; a; a = a->next)
                ++count;
        if (n->children && n->type != XML_ENTITY_REF_NODE) {
            n = n->children;
            continue;
        }
        while (n != top && !n->next)
            n = n->parent;
        n = n == top ? nullptr : n->next;
    }
    return count;
}

// The text of an element or a document as libxml2 reads it (the text and CDATA nodes below
// it in document order, entity references by their content; nothing of comments or the DTD),
// gathered in one buffer that grows geometrically: the library's own buffer grows a little at
// each of many small text nodes, which some allocators turn into copying the text over and
// over. Charged to the work budget as it grows; empty once the budget is spent.
QString subtreeText(xmlNodePtr top)
{
    QByteArray text;
    auto add = [&text](const xmlChar *s) {
        const qsizetype n = s ? qsizetype(qstrlen(reinterpret_cast<const char *>(s))) : 0;
        if (!fnd::WorkBudget::charge(n)) return false;
        text.append(reinterpret_cast<const char *>(s), n);
        return true;
    };
    for (xmlNodePtr n = top; n;) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (!add(n->content)) return {};
        } else if (n->type == XML_ENTITY_REF_NODE) {
            xmlChar *value = xmlNodeGetContent(n);
            const bool added = add(value);
            xmlFree(value);
            if (!added) return {};
        }
        const bool descend = n->children && n->type != XML_ENTITY_REF_NODE &&
                             n->type != XML_DTD_NODE && n->children->type != XML_ENTITY_DECL;
        if (descend) {
            n = n->children;
            continue;
        }
        while (n != top && !n->next)
            n = n->parent;
        n = n == top ? nullptr : n->next;
    }
    return QString::fromUtf8(text);
}

// Text a node gave, charged to the thread's work budget; empty once the budget is spent.
QString charged(QString text)
{
    return fnd::WorkBudget::charge(text.size()) ? text : QString();
}

// Names a thread's parser context may hold before it is made anew: names come from the pages,
// and a hostile page invents as many tag and attribute names as it likes.
constexpr int kMaxKeptNames = 10'000;

// The calling thread's HTML parser context, reset for each document. Making one allocates its
// name dictionary and tables, which costs as much as parsing a small page. Documents take
// nothing from it (the HTML parser copies names into each document), so a document outlives
// it and may be freed on any thread.
struct ThreadParser
{
    htmlParserCtxtPtr ctxt = nullptr;

    ~ThreadParser()
    {
        if (ctxt) htmlFreeParserCtxt(ctxt);
    }
    // As htmlReadMemory reads, on the kept context: each read starts from a reset context
    // with none of the earlier reads' options, reading UTF-8 unless the encoding or the page
    // says otherwise (a reset context would fall back on Latin-1).
    htmlDocPtr read(const QByteArray &bytes, const char *encoding, int options)
    {
        if (!ctxt) ctxt = htmlNewParserCtxt();
        if (!ctxt) return nullptr;
        htmlCtxtReset(ctxt);
        ctxt->options = 0;
        xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateMem(
            bytes.constData(), int(bytes.size()), XML_CHAR_ENCODING_NONE);
        xmlParserInputPtr input =
            buffer ? xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE) : nullptr;
        if (!input) {
            if (buffer) xmlFreeParserInputBuffer(buffer);
            return nullptr;
        }
        inputPush(ctxt, input);
        ctxt->charset = XML_CHAR_ENCODING_UTF8;
        htmlCtxtUseOptions(ctxt, options);
        if (encoding) {
            if (xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding)) {
                xmlSwitchToEncoding(ctxt, handler);
                xmlFree(const_cast<xmlChar *>(ctxt->input->encoding));
                ctxt->input->encoding = xmlStrdup(reinterpret_cast<const xmlChar *>(encoding));
            }
        }
        htmlParseDocument(ctxt);
        htmlDocPtr doc = ctxt->myDoc;
        ctxt->myDoc = nullptr;
        // The reply's copy in the input goes now, not with the next document.
        htmlCtxtReset(ctxt);
        if (xmlDictSize(ctxt->dict) > kMaxKeptNames) {
            htmlFreeParserCtxt(ctxt);
            ctxt = nullptr;
        }
        return doc;
    }
};

ThreadParser &threadParser()
{
    thread_local ThreadParser parser;
    return parser;
}

// The subtree copy the thread queried last: the copies of a page's items stay alive only while
// their queries run (or their results are kept), not all at once.
thread_local std::shared_ptr<Tree> t_lastSubtree;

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
        doc = threadParser().read(bytes, encoding.isEmpty() ? nullptr : encoding.constData(),
                                  options);
    if (!doc) doc = htmlNewDocNoDtD(nullptr, nullptr);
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
    if (fnd::WorkBudget::spent()) return {};
    const xmlNodePtr node = nodeOf(m_node);
    if (node->type == XML_ELEMENT_NODE || isDocumentNode()) return subtreeText(node);
    return charged(takeXmlString(xmlNodeGetContent(node)));
}

QString Element::raw() const
{
    if (fnd::WorkBudget::spent()) return {};
    xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr);
    if (!out) return {};
    htmlNodeDumpFormatOutput(out, m_tree->doc, nodeOf(m_node), "UTF-8", 0);
    xmlOutputBufferFlush(out);
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(xmlOutputBufferGetContent(out)),
                          qsizetype(xmlOutputBufferGetSize(out)));
    xmlOutputBufferClose(out);
    return charged(text);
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
    if (std::shared_ptr<Tree> kept = m_subtree.lock()) return kept;
    if (fnd::WorkBudget::spent()) return nullptr;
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
    auto made = std::make_shared<Tree>(doc);
    if (!fnd::WorkBudget::charge(copy ? countNodes(copy) : 0)) return nullptr;
    m_subtree = made;
    t_lastSubtree = made;
    return made;
}

Elements Element::query(const QString &xpath) const
{
    if (isDocumentNode()) return evaluate(m_tree, nodeOf(m_node), xpath);
    const std::shared_ptr<Tree> sub = subtree();
    if (!sub) return {};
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
