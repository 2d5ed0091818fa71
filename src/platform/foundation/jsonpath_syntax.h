#pragma once
// The compiled form of a JSONPath (internal to foundation).

#include "platform/foundation/jsonpath.h"

#include <optional>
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
    std::optional<qint64> from, to;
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

struct JsonPathFilter
{
    enum class Kind { Or, And, Exists, Compare };
    enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Match };
    Kind kind = Kind::Exists;
    std::shared_ptr<const JsonPathFilter> left, right; // Or, And
    JsonPathOperand a, b;                              // Exists uses a; Compare a op b
    Op op = Op::Eq;
};

// Parses a whole path text; nullptr and the reason in *error when it is not one.
std::shared_ptr<const JsonPath> parseJsonPath(QStringView text, QString *error);

} // namespace fnd
