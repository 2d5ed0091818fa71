#pragma once
// The libxml2 API as this folder uses it. The library is not linked
// (platform/foundation/opened_library.h): this folder calls it through the functions of
// namespace libxml below, one for each library function it calls, of the same name and
// signature; the first parse opens it, on whatever thread it runs.

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

// Return type, name, parameters and arguments of each library function called.
#define QUORVEL_LIBXML_FUNCTIONS(X) \
    X(void, htmlCtxtReset, (htmlParserCtxtPtr ctxt), (ctxt)) \
    X(int, inputPush, (xmlParserCtxtPtr ctxt, xmlParserInputPtr value), (ctxt, value)) \
    X(int, htmlCtxtUseOptions, (htmlParserCtxtPtr ctxt, int options), (ctxt, options)) \
    X(void, htmlFreeParserCtxt, (htmlParserCtxtPtr ctxt), (ctxt)) \
    X(htmlDocPtr, htmlNewDocNoDtD, (const xmlChar *URI, const xmlChar *ExternalID), (URI, ExternalID)) \
    X(htmlParserCtxtPtr, htmlNewParserCtxt, (void), ()) \
    X(void, htmlNodeDumpFormatOutput, (xmlOutputBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur, const char *encoding, int format), (buf, doc, cur, encoding, format)) \
    X(int, htmlParseDocument, (htmlParserCtxtPtr ctxt), (ctxt)) \
    X(xmlNodePtr, xmlAddChild, (xmlNodePtr parent, xmlNodePtr cur), (parent, cur)) \
    X(xmlOutputBufferPtr, xmlAllocOutputBuffer, (xmlCharEncodingHandlerPtr encoder), (encoder)) \
    X(int, xmlDictSize, (xmlDictPtr dict), (dict)) \
    X(xmlNodePtr, xmlDocCopyNode, (xmlNodePtr node, xmlDocPtr doc, int recursive), (node, doc, recursive)) \
    X(xmlCharEncodingHandlerPtr, xmlFindCharEncodingHandler, (const char *name), (name)) \
    X(void, xmlFreeParserInputBuffer, (xmlParserInputBufferPtr in), (in)) \
    X(void, xmlInitParser, (void), ()) \
    X(xmlNodePtr, xmlNewDocText, (const xmlDoc *doc, const xmlChar *content), (doc, content)) \
    X(xmlParserInputPtr, xmlNewIOInputStream, (xmlParserCtxtPtr ctxt, xmlParserInputBufferPtr input, xmlCharEncoding enc), (ctxt, input, enc)) \
    X(xmlChar *, xmlNodeGetContent, (const xmlNode *cur), (cur)) \
    X(int, xmlOutputBufferClose, (xmlOutputBufferPtr out), (out)) \
    X(int, xmlOutputBufferFlush, (xmlOutputBufferPtr out), (out)) \
    X(const xmlChar *, xmlOutputBufferGetContent, (xmlOutputBufferPtr out), (out)) \
    X(size_t, xmlOutputBufferGetSize, (xmlOutputBufferPtr out), (out)) \
    X(xmlParserInputBufferPtr, xmlParserInputBufferCreateMem, (const char *mem, int size, xmlCharEncoding enc), (mem, size, enc)) \
    X(xmlChar *, xmlStrdup, (const xmlChar *cur), (cur)) \
    X(int, xmlSwitchToEncoding, (xmlParserCtxtPtr ctxt, xmlCharEncodingHandlerPtr handler), (ctxt, handler)) \
    X(xmlXPathObjectPtr, xmlXPathCompiledEval, (xmlXPathCompExprPtr comp, xmlXPathContextPtr ctx), (comp, ctx)) \
    X(xmlXPathCompExprPtr, xmlXPathCtxtCompile, (xmlXPathContextPtr ctxt, const xmlChar *str), (ctxt, str)) \
    X(void, xmlXPathFreeCompExpr, (xmlXPathCompExprPtr comp), (comp)) \
    X(void, xmlXPathFreeContext, (xmlXPathContextPtr ctxt), (ctxt)) \
    X(void, xmlXPathFreeObject, (xmlXPathObjectPtr obj), (obj)) \
    X(xmlXPathContextPtr, xmlXPathNewContext, (xmlDocPtr doc), (doc)) \
    X(void, xmlFreeDoc, (xmlDocPtr cur), (cur)) \
    X(xmlNodePtr, xmlDocGetRootElement, (const xmlDoc *doc), (doc)) \
    X(xmlDocPtr, xmlReadMemory, (const char *buffer, int size, const char *URL, const char *encoding, int options), (buffer, size, URL, encoding, options))

namespace libxml {

#define QUORVEL_LIBXML_DECLARE(ret, name, params, args) ret name params;
QUORVEL_LIBXML_FUNCTIONS(QUORVEL_LIBXML_DECLARE)
#undef QUORVEL_LIBXML_DECLARE

// What the library's xmlFree does: frees memory the library handed out.
void freeMemory(void *memory);

} // namespace libxml
