#include "platform/foundation/jsonpath.h"

#include "platform/foundation/jsonpath_syntax.h"

#include <algorithm>
#include <mutex>
#include <QHash>

namespace fnd {

namespace {

using Step = JsonPath::Step;
using Filter = JsonPathFilter;
using Operand = JsonPathOperand;

// Book sources hold a bounded set of paths; the bound only guards against a flood of
// generated ones.
constexpr qsizetype kCacheLimit = 4096;

struct Compiled
{
    std::shared_ptr<const JsonPath> path;
    QString error;
};

bool accepts(const Filter &f, const Value &item, const Value &root);

Value lengthOf(const Value &v)
{
    if (v.isArray()) return v.array().size();
    if (v.isDict()) return v.dict().size();
    if (v.isText()) return v.text().size();
    return {};
}

bool exists(const JsonPath &path, const Value &target)
{
    const Value v = path.evaluate(target);
    return path.isDefinite() ? !v.isNil() : !v.array().isEmpty();
}

Value operandValue(const Operand &o, const Value &item, const Value &root)
{
    switch (o.kind) {
    case Operand::Kind::ItemPath:
        return o.path->evaluate(item);
    case Operand::Kind::RootPath:
        return o.path->evaluate(root);
    default:
        return o.literal;
    }
}

std::optional<double> asNumber(const Value &v, bool fromText)
{
    if (v.isNumber()) return v.toDouble();
    if (fromText && v.isText()) {
        bool ok = false;
        const double d = v.text().trimmed().toDouble(&ok);
        if (ok) return d;
    }
    return std::nullopt;
}

bool equal(const Value &a, const Value &b)
{
    if (a.isNil() || b.isNil()) return false;
    if (a.isNumber() || b.isNumber()) {
        const auto x = asNumber(a, true), y = asNumber(b, true);
        return x && y && *x == *y;
    }
    return a == b;
}

// <0, 0, >0, or nullopt when the two have no order.
std::optional<int> order(const Value &a, const Value &b)
{
    if (a.isNumber() && b.isNumber()) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.isText() && b.isText()) return a.text().compare(b.text());
    return std::nullopt;
}

bool matches(const Value &v, const QRegularExpression &regex)
{
    QString input;
    if (v.isText() || v.isNumber())
        input = v.toString();
    else if (v.isBool())
        input = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        return false;
    return regex.match(input).hasMatch();
}

bool compare(const Filter &f, const Value &item, const Value &root)
{
    const Value a = operandValue(f.a, item, root);
    if (f.op == Filter::Op::Match) return matches(a, f.b.regex);
    const Value b = operandValue(f.b, item, root);
    switch (f.op) {
    case Filter::Op::Eq:
        return equal(a, b);
    case Filter::Op::Ne:
        return !equal(a, b);
    default:
        break;
    }
    const std::optional<int> c = order(a, b);
    if (!c) return false;
    switch (f.op) {
    case Filter::Op::Lt:
        return *c < 0;
    case Filter::Op::Le:
        return *c <= 0;
    case Filter::Op::Gt:
        return *c > 0;
    default:
        return *c >= 0;
    }
}

bool accepts(const Filter &f, const Value &item, const Value &root)
{
    switch (f.kind) {
    case Filter::Kind::Or:
        return accepts(*f.left, item, root) || accepts(*f.right, item, root);
    case Filter::Kind::And:
        return accepts(*f.left, item, root) && accepts(*f.right, item, root);
    case Filter::Kind::Exists:
        return exists(*f.a.path, f.a.kind == Operand::Kind::RootPath ? root : item);
    case Filter::Kind::Compare:
        return compare(f, item, root);
    }
    return false;
}

class Evaluator
{
public:
    explicit Evaluator(const Value &root) : m_root(root) {}

    // Applies one step to v, appending what it selects.
    void apply(const Step &step, const Value &v, bool leaf, std::vector<Value> &out) const
    {
        if (step.deep)
            scan(step, v, leaf, out);
        else
            applyHere(step, v, leaf, false, out);
    }

private:
    void scan(const Step &step, const Value &v, bool leaf, std::vector<Value> &out) const
    {
        applyHere(step, v, leaf, true, out);
        if (v.isDict()) {
            for (const auto &[key, child] : v.dict())
                scan(step, child, leaf, out);
        } else if (v.isArray()) {
            for (const Value &child : v.array())
                scan(step, child, leaf, out);
        }
    }

    void applyHere(const Step &step, const Value &v, bool leaf, bool scanning,
                   std::vector<Value> &out) const
    {
        switch (step.kind) {
        case Step::Kind::Names:
            names(step.names, v, leaf, scanning, out);
            break;
        case Step::Kind::Wildcard:
            if (v.isDict())
                for (const auto &[key, child] : v.dict())
                    out.push_back(child);
            else if (v.isArray())
                out.insert(out.end(), v.array().begin(), v.array().end());
            break;
        case Step::Kind::Indices:
            for (qint64 i : step.indices) {
                const qint64 n = v.array().size();
                const qint64 at = i < 0 ? n + i : i;
                if (v.isArray() && at >= 0 && at < n) out.push_back(v.array().at(at));
            }
            break;
        case Step::Kind::Slice:
            slice(step, v, out);
            break;
        case Step::Kind::Filter:
            filter(*step.filter, v, scanning, out);
            break;
        }
    }

    static void names(const QStringList &keys, const Value &v, bool leaf, bool scanning,
                      std::vector<Value> &out)
    {
        if (!v.isDict()) return;
        const Dict d = v.dict();
        if (keys.size() == 1 || !leaf) {
            for (const QString &k : keys)
                if (d.contains(k)) out.push_back(d.value(k));
            return;
        }
        // Several names at the end of the path gather into one dictionary; while scanning, only
        // dictionaries holding all of them count.
        Dict merged;
        for (const QString &k : keys) {
            if (d.contains(k))
                merged.set(k, d.value(k));
            else if (scanning)
                return;
        }
        out.push_back(merged);
    }

    static void slice(const Step &step, const Value &v, std::vector<Value> &out)
    {
        if (!v.isArray()) return;
        const qint64 n = v.array().size();
        auto bound = [n](std::optional<qint64> b, qint64 fallback) {
            const qint64 x = b ? (*b < 0 ? n + *b : *b) : fallback;
            return std::clamp<qint64>(x, 0, n);
        };
        const qint64 from = bound(step.from, 0), to = bound(step.to, n);
        for (qint64 i = from; i < to; ++i)
            out.push_back(v.array().at(i));
    }

    void filter(const Filter &f, const Value &v, bool scanning, std::vector<Value> &out) const
    {
        // While scanning, every container is tested as itself; otherwise an array's items are.
        if (v.isArray() && !scanning) {
            for (const Value &item : v.array())
                if (accepts(f, item, m_root)) out.push_back(item);
        } else if ((v.isDict() || v.isArray()) && accepts(f, v, m_root)) {
            out.push_back(v);
        }
    }

    const Value &m_root;
};

} // namespace

JsonPath::JsonPath(std::vector<Step> steps, bool lengthAtEnd)
    : m_steps(std::move(steps)), m_lengthAtEnd(lengthAtEnd), m_definite(true)
{
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const Step &s = m_steps[i];
        const bool leaf = i + 1 == m_steps.size();
        const bool single = (s.kind == Step::Kind::Names && (s.names.size() == 1 || leaf)) ||
                            (s.kind == Step::Kind::Indices && s.indices.size() == 1);
        m_definite = m_definite && single && !s.deep;
    }
}

JsonPath::~JsonPath() = default;

Value JsonPath::evaluate(const Value &root) const
{
    const Evaluator evaluator(root);
    std::vector<Value> current{root};
    for (size_t i = 0; i < m_steps.size() && !current.empty(); ++i) {
        std::vector<Value> next;
        const bool leaf = i + 1 == m_steps.size();
        for (const Value &v : current)
            evaluator.apply(m_steps[i], v, leaf, next);
        current.swap(next);
    }
    Value result;
    if (m_definite) {
        if (!current.empty()) result = current.front();
    } else {
        Array all;
        all.items() = std::move(current);
        result = all;
    }
    return m_lengthAtEnd ? lengthOf(result) : result;
}

std::shared_ptr<const JsonPath> JsonPath::compile(const QString &path, QString *error)
{
    static std::mutex mutex;
    static QHash<QString, Compiled> cache;
    {
        std::lock_guard lock(mutex);
        auto it = cache.constFind(path);
        if (it != cache.constEnd()) {
            if (error && !it->path) *error = it->error;
            return it->path;
        }
    }
    Compiled compiled;
    compiled.path = parseJsonPath(path, &compiled.error);
    if (error && !compiled.path) *error = compiled.error;
    std::lock_guard lock(mutex);
    if (cache.size() >= kCacheLimit) cache.clear();
    cache.insert(path, compiled);
    return compiled.path;
}

Value JsonPath::read(const Value &root, const QString &path)
{
    const auto compiled = compile(path);
    return compiled ? compiled->evaluate(root) : Value();
}

} // namespace fnd
