/*
 * Compiles JSONPath texts and evaluates them over Value trees. compile() answers from a
 * mutex-guarded cache shared by the process, or has parseJsonPath() build the steps. evaluate()
 * then keeps a list of current nodes and lets a Walker turn it into the next list, one step at a
 * time, before a trailing function folds the result. A Run carries the root and the work budget
 * through the walk and the filters inside it; once the budget is spent the loops unwind and the
 * answer is nil. Existence tests use the Walker in strict mode.
 */
#include "platform/foundation/jsonpath.h"

#include "platform/foundation/jsonpath_syntax.h"

#include <algorithm>
#include <mutex>
#include <QHash>

namespace fnd {

namespace {

using Step = JsonPath::Step;
using Filter = JsonPathFilter;
using Run = JsonPath::Run;

// Book sources hold a bounded set of paths; the bound only guards against a flood of
// generated ones.
constexpr qsizetype kCacheLimit = 4096;
// A value appended to a result holds memory until the evaluation ends, so it costs more than
// a node visited: the budget then holds at most a million values.
constexpr qint64 kAppendCost = 4;

// Holds either a path or the reason there is none. Failures are cached as well, so a malformed
// path is parsed once while it stays in the cache.
struct Compiled
{
    std::shared_ptr<const JsonPath> path;
    QString error;
};

// Applies the steps of one path. In strict mode (existence tests) a plain name step on a
// dictionary without that name marks the walk as missing.
class Walker
{
public:
    Walker(Run &run, bool strict) : m_run(run), m_strict(strict) {}

    bool missing() const { return m_missing; }
    // Missing is never reset, so a Walker serves one walk only.
    bool stopped() const { return m_missing || m_run.exhausted(); }

    void apply(const Step &step, const Value &v, bool leaf, std::vector<Value> &out)
    {
        if (step.deep)
            scan(step, v, leaf, out);
        else
            applyHere(step, v, leaf, false, out);
    }

private:
    // The budget is charged before the value is stored, and a false answer tells the calling loop
    // to stop.
    bool add(std::vector<Value> &out, const Value &v)
    {
        if (!m_run.spend(kAppendCost)) return false;
        out.push_back(v);
        return true;
    }

    // The node itself comes first, then its children in order: $..a on {"a":{"a":1}} yields
    // {"a":1} and then 1. Each visited node costs a unit even when the step finds nothing there.
    void scan(const Step &step, const Value &v, bool leaf, std::vector<Value> &out)
    {
        if (!m_run.spend(1)) return;
        applyHere(step, v, leaf, true, out);
        if (v.isDict()) {
            for (const auto &[key, child] : v.dict()) {
                if (stopped()) return;
                scan(step, child, leaf, out);
            }
        } else if (v.isArray()) {
            for (const Value &child : v.array()) {
                if (stopped()) return;
                scan(step, child, leaf, out);
            }
        }
    }

    void applyHere(const Step &step, const Value &v, bool leaf, bool scanning,
                   std::vector<Value> &out)
    {
        switch (step.kind) {
        case Step::Kind::Names:
            names(step.names, v, leaf, scanning, out);
            break;
        case Step::Kind::Wildcard:
            if (v.isDict()) {
                for (const auto &[key, child] : v.dict())
                    if (!add(out, child)) return;
            } else if (v.isArray()) {
                for (const Value &child : v.array())
                    if (!add(out, child)) return;
            }
            break;
        case Step::Kind::Indices:
            if (!v.isArray()) break;
            // Indices are taken in the order written, repeats included. With three items -1
            // becomes 2, while -4 becomes -1 and finds nothing.
            for (qint64 i : step.indices) {
                const qint64 n = v.array().size();
                const qint64 at = i < 0 ? n + i : i;
                if (at >= 0 && at < n && !add(out, v.array().at(at))) return;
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

    void names(const QStringList &keys, const Value &v, bool leaf, bool scanning,
               std::vector<Value> &out)
    {
        if (!v.isDict()) return;
        const Dict d = v.dict();
        // Every listed name must be present before any value is taken. While scanning this is not
        // asked, since a name absent from one node may well be present in another.
        if (m_strict && !scanning) {
            for (const QString &k : keys)
                if (!d.contains(k)) {
                    m_missing = true;
                    return;
                }
        }
        // A single name, or several before the end of the path, put each member found into the
        // list on its own, so $['a','b'].c goes on from both a and b.
        if (keys.size() == 1 || !leaf) {
            for (const QString &k : keys)
                if (d.contains(k) && !add(out, d.value(k))) return;
            return;
        }
        // Several names at the end of the path gather into one dictionary; while scanning, only
        // dictionaries holding all of them count.
        Dict merged;
        // On {"a":1,"c":2}, $['a','b'] gives {"a":1}, but $..['a','b'] passes this dictionary
        // over. Without scanning, a dictionary holding none of the names still yields an empty
        // one.
        for (const QString &k : keys) {
            if (d.contains(k))
                merged.set(k, d.value(k));
            else if (scanning)
                return;
        }
        if (m_run.spend(keys.size())) add(out, merged);
    }

    void slice(const Step &step, const Value &v, std::vector<Value> &out)
    {
        if (!v.isArray()) return;
        const Array items = v.array();
        const qint64 n = items.size();
        // A step longer than the array takes one item; clamping keeps the arithmetic in range.
        const qint64 by = step.step && *step.step != 0 ? std::clamp(*step.step, -n - 1, n + 1) : 1;
        // Counts a negative bound from the end, then clamps it: with five items -2 becomes 3, and
        // -9 becomes -4 and then 0. The fallback for an absent bound is not counted from the end.
        auto bound = [n](std::optional<qint64> b, qint64 fallback, qint64 lo, qint64 hi) {
            const qint64 x = b ? (*b < 0 ? n + *b : *b) : fallback;
            return std::clamp<qint64>(x, lo, hi);
        };
        if (by > 0) {
            const qint64 from = bound(step.from, 0, 0, n), to = bound(step.to, n, 0, n);
            for (qint64 i = from; i < to; i += by) {
                // Ends the loop once the next step would reach the bound: [::2] over five items
                // takes 0, 2 and 4.
                if (!add(out, items.at(i)) || by >= to - i) return;
            }
        } else {
            // Walking backwards, -1 is the place before the first item, so [3::-1] takes 3, 2, 1,
            // 0. A written -1 still means the last item, which is why an absent end is told apart
            // here.
            const qint64 from = bound(step.from, n - 1, -1, n - 1);
            const qint64 to = step.to ? bound(step.to, -1, -1, n - 1) : -1;
            for (qint64 i = from; i > to; i += by) {
                if (!add(out, items.at(i)) || -by >= i - to) return;
            }
        }
    }

    // The scan visits an array's items as nodes of their own, so testing them from the array too
    // would yield accepted containers twice. An item whose test comes out as Missing is left out
    // just like a False one.
    void filter(const Filter &f, const Value &v, bool scanning, std::vector<Value> &out)
    {
        // While scanning, every container is tested as itself; otherwise an array's items are.
        if (v.isArray() && !scanning) {
            for (const Value &item : v.array()) {
                if (stopped()) return;
                if (acceptsItem(m_run, f, item) == JsonPathTruth::True && !add(out, item)) return;
            }
        } else if ((v.isDict() || v.isArray()) && m_run.spend(1) &&
                   acceptsItem(m_run, f, v) == JsonPathTruth::True) {
            add(out, v);
        }
    }

    Run &m_run;
    bool m_strict;
    bool m_missing = false;
};

} // namespace

// Works out once what evaluate() and exists() need. Several names at the end count as single
// because they gather into one dictionary: $['a','b'] is definite, $['a','b'].c is not. For
// $.a[*].b.* the strict steps are 3, up to and including b.
JsonPath::JsonPath(std::vector<Step> steps, std::shared_ptr<const Function> function)
    : m_steps(std::move(steps)), m_function(std::move(function)), m_definite(true), m_strictSteps(0)
{
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const Step &s = m_steps[i];
        const bool leaf = i + 1 == m_steps.size();
        const bool single = (s.kind == Step::Kind::Names && (s.names.size() == 1 || leaf)) ||
                            (s.kind == Step::Kind::Indices && s.indices.size() == 1);
        m_definite = m_definite && single && !s.deep;
        if (s.kind == Step::Kind::Names && !s.deep) m_strictSteps = i + 1;
    }
}

JsonPath::~JsonPath() = default;

// Matches keep document order because each node's results are appended in turn. A definite path
// has at most one node left and answers it bare, or nil when there is none; other paths answer an
// array even when it is empty.
Value JsonPath::evaluate(Run &run, const Value &start) const
{
    Walker walker(run, false);
    std::vector<Value> current{start};
    for (size_t i = 0; i < m_steps.size() && !current.empty(); ++i) {
        std::vector<Value> next;
        const bool leaf = i + 1 == m_steps.size();
        for (const Value &v : current) {
            walker.apply(m_steps[i], v, leaf, next);
            // A partial list must not pass for the full answer, so a spent budget gives nil.
            if (run.exhausted()) return {};
        }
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
    if (m_function) {
        const bool scanRooted = !m_steps.empty() && m_steps.front().deep;
        result = applyJsonPathFunction(run, *m_function, result, scanRooted);
    }
    // The function draws on the same budget and may have spent the last of it.
    return run.exhausted() ? Value() : result;
}

// A definite path exists when its value is not nil, so a JSON null counts. For other paths one
// node without the name is enough to fail: $.a[*].b needs b in every dictionary of a.
bool JsonPath::exists(Run &run, const Value &start) const
{
    if (isDefinite()) return !evaluate(run, start).isNil();
    // Only plain name steps can fail; past the last of them the path exists whatever the rest
    // selects, so the walk stops there.
    Walker walker(run, true);
    std::vector<Value> current{start};
    for (size_t i = 0; i < m_strictSteps && !current.empty(); ++i) {
        std::vector<Value> next;
        const bool leaf = i + 1 == m_steps.size();
        for (const Value &v : current) {
            walker.apply(m_steps[i], v, leaf, next);
            if (walker.stopped()) return false;
        }
        current.swap(next);
    }
    // Also reached when the walk runs out of nodes: with an empty array in a, $.a[*].b exists.
    return true;
}

// Each call starts with a full budget. The error text is written only when that runs out and is
// otherwise left as it was.
Value JsonPath::evaluate(const Value &root, QString *error) const
{
    Run run(root, kWorkBudget);
    const Value result = evaluate(run, root);
    if (run.exhausted() && error)
        *error = QStringLiteral("the path needs more than %1 units of work on this document")
                     .arg(kWorkBudget);
    return result;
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
    // Parsing happens outside the lock. Two threads may then compile the same text at once; the
    // later insert replaces the earlier entry, and both callers hold working paths.
    Compiled compiled;
    compiled.path = parseJsonPath(path, &compiled.error);
    if (error && !compiled.path) *error = compiled.error;
    std::lock_guard lock(mutex);
    // The cache is dropped whole at the limit. Paths still in use live on through their shared
    // pointers.
    if (cache.size() >= kCacheLimit) cache.clear();
    cache.insert(path, compiled);
    return compiled.path;
}

Value JsonPath::read(const Value &root, const QString &path, QString *error)
{
    const auto compiled = compile(path, error);
    return compiled ? compiled->evaluate(root, error) : Value();
}

} // namespace fnd
