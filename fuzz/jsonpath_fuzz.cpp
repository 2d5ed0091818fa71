// JSONPath compile and evaluate. The input is a path, a line feed, then a JSON document; paths
// are also run on a fixed document so that paths alone reach deep into the evaluator.

#include "platform/foundation/json.h"
#include "platform/foundation/jsonpath.h"

namespace {

void check(const fnd::JsonPath &path, const fnd::Value &doc)
{
    QString error;
    const fnd::Value v = path.evaluate(doc, &error);
    // Past the work budget the answer is nil with a reason; otherwise an indefinite path
    // always answers a list.
    if (!error.isEmpty() && !v.isNil()) __builtin_trap();
    if (error.isEmpty() && !path.isDefinite() && !v.isArray()) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const fnd::Value fixed = fnd::json::parse(QByteArray(
        R"({"a":[{"b":1,"c":"x","d":[1,2,{"e":null}]},{"b":2.5,"c":"yy","t":["x","y"]}],)"
        R"("f":{"g":{"h":true},"'q'":"quoted"},"i":"text","n":[3,"4",5.5,true,null,[]]})"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\n');
    const QString path = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const auto compiled = fnd::JsonPath::compile(path);
    if (!compiled) return 0;
    check(*compiled, fixed);
    if (cut >= 0) {
        const fnd::Value doc = fnd::json::parse(bytes.mid(cut + 1));
        if (!doc.isNil()) check(*compiled, doc);
    }
    return 0;
}
