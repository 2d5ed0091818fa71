// HTML parsing plus XPath. The input is an XPath expression, a line feed, then the page; the
// expression runs on the document and again inside each of the first nodes it finds, whose
// fields are read, all under the work bound the engine gives one reply's parse.

#include "engine/network/LPNetWork2.h"
#include "platform/foundation/limit_note.h"
#include "platform/foundation/work_budget.h"
#include "platform/html/dom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fnd::WorkBudget budget(LPNetWork2::kMaxParseWork, QStringLiteral("spent"));
    fnd::takeLimitNote();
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
        size_t innerVisited = 0;
        for (const html::ElementPtr &inner : e->query(xpath)) {
            if (++innerVisited > 16) break;
            inner->content();
        }
    }
    return 0;
}
