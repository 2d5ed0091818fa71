#pragma once
// The compiled form of a JSONPath and the evaluation state shared by one run (internal to
// foundation).

#include "platform/foundation/jsonpath.h"

#include <optional>
#include <QHash>
#include <QRegularExpression>

namespace fnd {

struct JsonPathFilter;

struct JsonPath::Step
{
    enum class Kind { Names, Wildcard, Indices, Slice, Filter };
    Kind kind = Kind::Names;
    bool deep = false; // after ".."
    QStringList names;
    std::vector<qint64> indices;
    std::optional<qint64> from, to, step;
    std::shared_ptr<const JsonPathFilter> filter;
};

struct JsonPathOperand
{
    enum class Kind { Literal, ItemPath, RootPath, Regex };
    Kind kind = Kind::Literal;
    Value literal;
    std::shared_ptr<const JsonPath> path;
    QRegularExpression regex;
};

struct JsonPath::Function
{
    enum class Kind {
        Length,
        Min,
        Max,
        Avg,
        StdDev,
        Sum,
        Keys,
        First,
        Last,
        Index,
        Concat,
        Append
    };
    Kind kind = Kind::Length;
    qint64 index = 0;                       // index(i)
    std::vector<JsonPathOperand> arguments; // concat(), append(): literals and $-paths
};

struct JsonPathFilter
{
    enum class Kind { Or, And, Not, Exists, Compare };
    enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Match, In, Nin, SubsetOf, AnyOf, NoneOf, Size, Empty };
    Kind kind = Kind::Exists;
    std::shared_ptr<const JsonPathFilter> left, right; // Or, And; Not uses left
    JsonPathOperand a, b;                              // Exists uses a; Compare a op b
    Op op = Op::Eq;
};

// One evaluation: the root, the work left, and the answers of $-paths inside filters (they
// do not depend on the item, so each is evaluated once per run).
struct JsonPath::Run
{
    explicit Run(const Value &r, qint64 budget) : root(r), left(budget) {}
    // Takes n units of work; false once the budget is spent (and from then on).
    bool spend(qint64 n)
    {
        left -= n;
        return left >= 0;
    }
    bool exhausted() const { return left < 0; }

    const Value &root;
    qint64 left;
    QHash<const JsonPath *, Value> rootValues;
    QHash<const JsonPath *, bool> rootExists;
};

// Parses a whole path text; nullptr and the reason in *error when it is not one.
std::shared_ptr<const JsonPath> parseJsonPath(QStringView text, QString *error);

// Filter truth: a comparison that meets a missing member is neither true nor false; it stays
// so under negation and rejects the item unless an "||" finds another side true.
enum class JsonPathTruth { False, True, Missing };
JsonPathTruth acceptsItem(JsonPath::Run &run, const JsonPathFilter &f, const Value &item);

// The value a function at the end of a path gives for the path's output; nil when it has none.
// scanRooted: the path begins with "..".
Value applyJsonPathFunction(JsonPath::Run &run, const JsonPath::Function &fn, const Value &input,
                            bool scanRooted);

} // namespace fnd
