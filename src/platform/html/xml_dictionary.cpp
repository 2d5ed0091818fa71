/*
 * Parses XML with libxml2 and turns its element tree into nested values. Both entry points go
 * through one conversion, which walks the tree recursively from the root and keys each child by
 * its qualified name. The root always becomes a dictionary; a deeper element with nothing but text
 * shrinks to a string. Input that does not parse gives nil.
 */
#include "platform/html/xml_dictionary.h"

#include "platform/html/tree.h"

#include <climits>
#include <libxml/parser.h>

namespace html {

namespace {

const QString kNameKey = QStringLiteral("__name");
const QString kTextKey = QStringLiteral("__text");

QString qualifiedName(const xmlChar *name, const xmlNs *ns)
{
    const QString local = fromXml(name);
    return ns && ns->prefix ? fromXml(ns->prefix) + u':' + local : local;
}

// The first value under a name is stored bare and a second makes it an array: "1", then ["1",
// "2"]. A nil child adds no entry, but still wraps an earlier single value: "1" becomes ["1"].
void addChild(fnd::Dict &parent, const QString &name, const fnd::Value &child)
{
    const fnd::Value existing = parent.value(name);
    if (existing.isNil()) {
        if (!child.isNil()) parent.set(name, child);
    } else if (existing.isArray()) {
        if (!child.isNil()) existing.array().append(child);
    } else {
        fnd::Array both{existing};
        if (!child.isNil()) both.append(child);
        parent.set(name, both);
    }
}

class Converter
{
public:
    // Nil for an element that is left out.
    fnd::Value element(xmlNodePtr el, bool isRoot)
    {
        fnd::Dict d;
        if (isRoot) d.set(kNameKey, qualifiedName(el->name, el->ns));
        const bool hasAttributes = addAttributes(el, d);
        bool hasChildren = false;
        QStringList texts;
        QString run;
        // Adjacent text and CDATA form one run; any other node, even a comment, ends it.
        // Whitespace-only runs are dropped, so indentation leaves no text.
        auto endRun = [&] {
            const QString t = run.trimmed();
            if (!t.isEmpty()) texts.append(t);
            run.clear();
        };
        for (xmlNodePtr c = el->children; c; c = c->next) {
            if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
                run += fromXml(c->content);
                continue;
            }
            endRun();
            if (c->type != XML_ELEMENT_NODE) continue;
            const fnd::Value child = element(c, false);
            hasChildren = hasChildren || !child.isNil();
            addChild(d, qualifiedName(c->name, c->ns), child);
        }
        endRun();
        // Children that came back nil do not count: x<q/>y inside a plain element gives "x\ny".
        if (!isRoot && !hasAttributes && !hasChildren)
            return texts.isEmpty() ? fnd::Value() : fnd::Value(texts.join(u'\n'));
        if (texts.size() == 1)
            d.set(kTextKey, texts.first());
        else if (texts.size() > 1)
            d.set(kTextKey, fnd::Array::fromStrings(texts));
        return d;
    }

private:
    static bool addAttributes(xmlNodePtr el, fnd::Dict &d)
    {
        bool any = false;
        // libxml2 keeps namespace declarations apart from the attributes. They count as attributes
        // here, so an element with only an xmlns stays a dictionary.
        for (xmlNsPtr ns = el->nsDef; ns; ns = ns->next, any = true)
            d.set(ns->prefix ? QStringLiteral("_xmlns:") + fromXml(ns->prefix)
                             : QStringLiteral("_xmlns"),
                  fromXml(ns->href));
        for (xmlAttrPtr a = el->properties; a; a = a->next, any = true)
            d.set(u'_' + qualifiedName(a->name, a->ns),
                  takeXmlString(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a))));
        return any;
    }
};

fnd::Value convert(const QByteArray &bytes, const char *encoding, int extraOptions)
{
    initLibxml();
    // xmlReadMemory takes the size as an int.
    if (bytes.isEmpty() || bytes.size() >= INT_MAX) return {};
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                        XML_PARSE_NOCDATA | extraOptions;
    xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, encoding, options);
    if (!doc) return {};
    // Frees the document on return; the strings in the result are copies.
    const Tree tree(doc);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    return root ? Converter().element(root, true) : fnd::Value();
}

} // namespace

fnd::Value dictionaryWithXmlData(const QByteArray &bytes)
{
    // Without a named encoding, libxml2 goes by the byte-order mark or the XML declaration.
    return convert(bytes, nullptr, 0);
}

fnd::Value dictionaryWithXmlString(const QString &text)
{
    // The text is UTF-8 by now, so a declaration naming another encoding must not apply.
    return convert(text.toUtf8(), "UTF-8", XML_PARSE_IGNORE_ENC);
}

} // namespace html
