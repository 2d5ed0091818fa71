#pragma once
// The baselines' XPath work straight on libxml2, as the rules do it: one context per query,
// texts of the nodes found joined with line feeds, items queried inside a copy of their own
// subtree (an item rule "//a" finds the links of that item only).

#include <libxml/HTMLtree.h>
#include <libxml/xpath.h>
#include <string>

namespace xpathbaseline {

// The search page's list rule and the six item rules both benchmarks evaluate.
inline const char *const kListRule = "//div[@class='result-item']";
inline const char *const kItemRules[][2] = {
    {"bookName", "//h3/a/text()"},
    {"author", "//p[@class='author']/span/text()"},
    {"cover", "//img/@src"},
    {"detailUrl", "//h3/a/@href"},
    {"lastChapterTitle", "//p[@class='latest']/a/text()"},
    {"desc", "//p[@class='intro']/text()"},
};

inline xmlXPathObjectPtr query(xmlDocPtr doc, xmlNodePtr node, const char *xpath)
{
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    ctx->node = node;
    xmlXPathObjectPtr result =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(xpath), ctx);
    xmlXPathFreeContext(ctx);
    return result;
}

inline std::string texts(xmlDocPtr doc, xmlNodePtr node, const char *xpath)
{
    std::string out;
    xmlXPathObjectPtr found = query(doc, node, xpath);
    for (int i = 0; found && found->nodesetval && i < found->nodesetval->nodeNr; ++i) {
        xmlChar *text = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
        if (text && *text) {
            if (!out.empty()) out += '\n';
            out += reinterpret_cast<const char *>(text);
        }
        xmlFree(text);
    }
    xmlXPathFreeObject(found);
    return out;
}

// A document of its own holding a copy of the node's subtree; the caller frees it.
inline htmlDocPtr subtreeDocument(xmlNodePtr node)
{
    htmlDocPtr sub = htmlNewDocNoDtD(nullptr, nullptr);
    xmlAddChild(reinterpret_cast<xmlNodePtr>(sub), xmlDocCopyNode(node, sub, 1));
    return sub;
}

} // namespace xpathbaseline
