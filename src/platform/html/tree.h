#pragma once
// The libxml2 side of documents (internal to platform/html).

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <QString>

namespace html {

struct Tree
{
    explicit Tree(xmlDocPtr d) : doc(d) {}
    ~Tree() { xmlFreeDoc(doc); }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    xmlDocPtr doc;
};

// libxml2 is made ready for use from many threads once, before the first parse.
void initLibxml();

// A libxml2 string, freed here.
QString takeXmlString(xmlChar *s);

inline QString fromXml(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

} // namespace html
