// HTML parsing plus XPath. The input is an XPath expression, a line feed, then the page; the
// expression runs on the document and again inside each node it finds, whose fields are read.

#include "platform/html/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\n');
    const QString xpath = QString::fromUtf8(cut < 0 ? QByteArray("//*") : bytes.left(cut));
    const auto doc = html::Document::parse(cut < 0 ? bytes : bytes.mid(cut + 1));
    const html::Elements found = doc->query(xpath);
    size_t visited = 0;
    for (const html::ElementPtr &e : found) {
        if (++visited > 16) break;
        e->raw();
        e->content();
        e->tagName();
        e->attributes();
        for (const html::ElementPtr &inner : e->query(xpath))
            inner->content();
    }
    return 0;
}
