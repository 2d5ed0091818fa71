#include "platform/web/content_rules.h"

#include <QUrl>

// The input is a rule list as a book source gives it (JSON text). What compiles must answer
// for any address without failing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto rules = web::ContentRules::compile(text);
    if (!rules) return 0;
    const QUrl page(QStringLiteral("http://www.example.org/a/b.html"));
    for (const QString &url : {QStringLiteral("http://www.example.org/x.png"), text.left(200)}) {
        for (int type = 0; type <= int(web::ResourceType::Raw); ++type)
            rules->blocks(QUrl(url), web::ResourceType(type), page);
    }
    rules->hidingScript();
    return 0;
}
