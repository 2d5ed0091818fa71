// JSONPath compile and evaluate. The input is a path, a line feed, then a JSON document; paths
// are also run on a fixed document so that paths alone reach deep into the evaluator.

#include "platform/foundation/json.h"
#include "platform/foundation/jsonpath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const fnd::Value fixed = fnd::json::parse(QByteArray(
        R"({"a":[{"b":1,"c":"x","d":[1,2,{"e":null}]},{"b":2.5,"c":"yy"}],"f":{"g":{"h":true}},"i":"text"})"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\n');
    const QString path = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const auto compiled = fnd::JsonPath::compile(path);
    if (!compiled) return 0;
    const fnd::Value onFixed = compiled->evaluate(fixed);
    if (!compiled->isDefinite() && !onFixed.isArray()) __builtin_trap();
    if (cut >= 0) {
        const fnd::Value doc = fnd::json::parse(bytes.mid(cut + 1));
        if (!doc.isNil()) compiled->evaluate(doc);
    }
    return 0;
}
