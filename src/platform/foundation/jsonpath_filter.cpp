// JSONPath filters and functions: how items are judged and how a path's output is folded.
// Every loop here takes its work from the run's budget.

#include "platform/foundation/jsonpath_syntax.h"

#include <cmath>

namespace fnd {

namespace {

using Filter = JsonPathFilter;
using Operand = JsonPathOperand;
using Run = JsonPath::Run;
using Truth = JsonPathTruth;
using Function = JsonPath::Function;

// Item paths are evaluated afresh for each item. A root path gives the same answer throughout a
// run, so it is evaluated once and kept under its path object: a filter comparing a thousand items
// with $.limit looks it up once.
Value operandValue(Run &run, const Operand &o, const Value &item)
{
    switch (o.kind) {
    case Operand::Kind::ItemPath:
        return o.path->evaluate(run, item);
    case Operand::Kind::RootPath: {
        auto it = run.rootValues.constFind(o.path.get());
        if (it != run.rootValues.constEnd()) return *it;
        const Value v = o.path->evaluate(run, run.root);
        run.rootValues.insert(o.path.get(), v);
        return v;
    }
    default:
        return o.literal;
    }
}

// The operand must be a path, since a literal has none to follow. Existence has its own cache
// because it is a different answer from the value: a list path that matches nothing has an empty
// array as its value, yet may or may not exist.
bool operandExists(Run &run, const Operand &o, const Value &item)
{
    if (o.kind == Operand::Kind::ItemPath) return o.path->exists(run, item);
    auto it = run.rootExists.constFind(o.path.get());
    if (it != run.rootExists.constEnd()) return *it;
    const bool found = o.path->exists(run, run.root);
    run.rootExists.insert(o.path.get(), found);
    return found;
}

// Keeps true from counting as 1 in sums or as a size.
bool isPlainNumber(const Value &v)
{
    return v.isNumber() && !v.isBool();
}

// Surrounding blanks are ignored, so " 12 " is 12, while "12a" is no number.
std::optional<double> asNumber(const Value &v)
{
    if (v.isNumber()) return v.toDouble();
    if (v.isText()) {
        bool ok = false;
        const double d = v.text().trimmed().toDouble(&ok);
        if (ok) return d;
    }
    return std::nullopt;
}

// Equality as filters see it: numbers by value (a text holding a number equals it at the top
// level), containers item by item.
bool equal(Run &run, const Value &a, const Value &b, bool top = true)
{
    // A spent budget reads as unequal here; the run as a whole then answers nil, so that result
    // does not get out.
    if (!run.spend(1)) return false;
    // Nil equals nothing, not even another Nil.
    if (a.isNil() || b.isNil()) return false;
    // At the top level 5 equals "5", and 5 against "abc" is unequal. Inside containers this
    // conversion is not applied.
    if (top && (a.isNumber() || b.isNumber())) {
        const auto x = asNumber(a), y = asNumber(b);
        return x && y && *x == *y;
    }
    if (a.isArray() && b.isArray()) {
        const Array x = a.array(), y = b.array();
        if (x.size() != y.size()) return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!equal(run, x.at(i), y.at(i), false)) return false;
        return true;
    }
    if (a.isDict() && b.isDict()) {
        const Dict x = a.dict(), y = b.dict();
        // With equal sizes, finding each key of one in the other is enough, and key order does not
        // matter.
        if (x.size() != y.size()) return false;
        for (const auto &[key, value] : x)
            if (!y.contains(key) || !equal(run, value, y.value(key), false)) return false;
        return true;
    }
    if (a.isArray() || b.isArray() || a.isDict() || b.isDict()) return false;
    return a == b;
}

// <0, 0, >0, or nullopt when the two have no order.
std::optional<int> order(const Value &a, const Value &b)
{
    auto sign = [](double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (a.isNumber() && b.isNumber()) return sign(a.toDouble(), b.toDouble());
    // Two texts compare as texts even when both hold numbers, so "10" comes before "9".
    if (a.isText() && b.isText()) return a.text().compare(b.text());
    // Against a number, "10" is read as 10 and comes after 9. "abc" cannot be read so, and is
    // compared as text with the number's text.
    if ((a.isText() && b.isNumber()) || (a.isNumber() && b.isText())) {
        const auto x = asNumber(a), y = asNumber(b);
        if (x && y) return sign(*x, *y);
        return a.toString().compare(b.toString());
    }
    return std::nullopt;
}

// Numbers are matched by their text and booleans as true or false; null, arrays and dictionaries
// match no pattern.
bool matches(Run &run, const Value &v, const QRegularExpression &regex)
{
    QString input;
    if (v.isBool())
        input = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (v.isText() || v.isNumber())
        input = v.toString();
    else
        return false;
    // A match costs at least a unit per 64 characters; the pattern's own step limit bounds
    // backtracking.
    if (!run.spend(64 + input.size() / 64)) return false;
    return regex.match(input).hasMatch();
}

// Items are compared at the top level, so "5" is found in [5].
bool contains(Run &run, const Array &list, const Value &v)
{
    for (const Value &item : list) {
        if (run.exhausted()) return false;
        if (equal(run, item, v)) return true;
    }
    return false;
}

Truth truth(bool b)
{
    return b ? Truth::True : Truth::False;
}

// Both values are present here, as compare() has already turned a nil on either side into Missing.
Truth relate(Run &run, Filter::Op op, const Value &a, const Value &b)
{
    switch (op) {
    case Filter::Op::Eq:
        return truth(equal(run, a, b));
    case Filter::Op::Ne:
        return truth(!equal(run, a, b));
    case Filter::Op::In:
        return truth(b.isArray() && contains(run, b.array(), a));
    case Filter::Op::Nin:
        // Unlike the three set operators below, nin holds when the right side is not an array.
        return truth(!(b.isArray() && contains(run, b.array(), a)));
    case Filter::Op::SubsetOf:
    case Filter::Op::AnyOf:
    case Filter::Op::NoneOf: {
        if (!a.isArray() || !b.isArray()) return Truth::False;
        // These starting values decide an empty left array: it is a subset of anything, has none
        // of the items, and fails anyof.
        bool all = true, any = false;
        for (const Value &item : a.array()) {
            const bool found = contains(run, b.array(), item);
            all = all && found;
            any = any || found;
        }
        if (run.exhausted()) return Truth::False;
        if (op == Filter::Op::SubsetOf) return truth(all);
        return truth(op == Filter::Op::AnyOf ? any : !any);
    }
    case Filter::Op::Size: {
        // The length is compared with the number as it stands, so 2.5 fits nothing. Texts count in
        // UTF-16 units, and a dictionary has no size here.
        if (!isPlainNumber(b)) return Truth::False;
        const double n = b.toDouble();
        if (a.isArray()) return truth(a.array().size() == n);
        if (a.isText()) return truth(a.text().size() == n);
        return Truth::False;
    }
    case Filter::Op::Empty: {
        // The right side says which state is wanted: [] passes "empty true" and [1] passes "empty
        // false".
        if (!b.isBool()) return Truth::False;
        if (a.isArray()) return truth(a.array().isEmpty() == b.toBool());
        if (a.isDict()) return truth(a.dict().isEmpty() == b.toBool());
        if (a.isText()) return truth(a.text().isEmpty() == b.toBool());
        return Truth::False;
    }
    default:
        break;
    }
    const std::optional<int> c = order(a, b);
    // Values without an order fail all four comparisons, so a false < does not imply a true >=.
    if (!c) return Truth::False;
    switch (op) {
    case Filter::Op::Lt:
        return truth(*c < 0);
    case Filter::Op::Le:
        return truth(*c <= 0);
    case Filter::Op::Gt:
        return truth(*c > 0);
    // Only >= is left at this point: the other relations returned above, and a regex match is
    // handled in compare().
    default:
        return truth(*c >= 0);
    }
}

// A nil operand gives Missing rather than False, which lets a negation around the comparison still
// reject the item. A JSON null is not nil and is compared normally.
Truth compare(Run &run, const Filter &f, const Value &item)
{
    const Value a = operandValue(run, f.a, item);
    if (a.isNil()) return Truth::Missing;
    // Decided before the right operand is evaluated, because for a match that operand is a pattern
    // and not a value.
    if (f.op == Filter::Op::Match) return truth(matches(run, a, f.b.regex));
    const Value b = operandValue(run, f.b, item);
    if (b.isNil()) return Truth::Missing;
    return relate(run, f.op, a, b);
}

// ---- Functions

std::vector<double> numbersOf(Run &run, const Value &input)
{
    std::vector<double> numbers;
    // Input that is not an array, or a spent budget, leaves the list empty, which aggregate()
    // answers with nil.
    if (!input.isArray() || !run.spend(input.array().size())) return numbers;
    // Texts holding numbers are skipped, unlike in comparisons: [1,"2",3] gives 1 and 3.
    for (const Value &v : input.array())
        if (isPlainNumber(v)) numbers.push_back(v.toDouble());
    return numbers;
}

// A whole result answers as a whole number, as the library's numbers read in text.
Value number(double d)
{
    // Below this limit, which is under 2^53, a double holds every whole number exactly. The
    // average of 2 and 4 answers as the integer 3, that of 2 and 3 as 2.5.
    if (d == std::trunc(d) && std::abs(d) < 9.0e15) return qint64(d);
    return d;
}

Value aggregate(Function::Kind kind, const std::vector<double> &numbers)
{
    // With no numbers even a sum is nil, not 0.
    if (numbers.empty()) return {};
    double sum = 0, squares = 0, least = numbers.front(), most = numbers.front();
    for (double x : numbers) {
        sum += x;
        squares += x * x;
        least = std::min(least, x);
        most = std::max(most, x);
    }
    const double n = double(numbers.size());
    switch (kind) {
    case Function::Kind::Min:
        return number(least);
    case Function::Kind::Max:
        return number(most);
    case Function::Kind::Sum:
        return number(sum);
    case Function::Kind::Avg:
        return number(sum / n);
    default: // population standard deviation
        // The mean of the squares less the square of the mean: for 2 and 4 that is 10 - 9 = 1, so
        // the answer is 1. Rounding can push the difference just below zero, where the root would
        // be NaN, hence the floor.
        return number(std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n))));
    }
}

Value lengthOf(const Value &v)
{
    if (v.isArray()) return v.array().size();
    if (v.isDict()) return v.dict().size();
    if (v.isText()) return v.text().size();
    return {};
}

// The texts concat() joins from one value: a text, a number, or the scalar items of an array.
bool appendText(Run &run, const Value &v, QString &out)
{
    // Nulls and nested containers add nothing to the text.
    auto scalar = [&out](const Value &x) {
        if (x.isBool())
            out += x.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (x.isText() || x.isNumber())
            out += x.toString();
    };
    if (v.isArray()) {
        if (!run.spend(v.array().size())) return false;
        for (const Value &item : v.array())
            scalar(item);
    } else {
        scalar(v);
    }
    return true;
}

} // namespace

// Judges an item with three answers, recursing through the filter tree at a unit per filter node.
// Callers take an item only on True; Missing exists so that the operators above a comparison can
// tell an absent member from a failed test.
Truth acceptsItem(Run &run, const Filter &f, const Value &item)
{
    if (!run.spend(1)) return Truth::False;
    switch (f.kind) {
    case Filter::Kind::Or: {
        // True when either side is; missing when neither is and one side is missing.
        const Truth left = acceptsItem(run, *f.left, item);
        if (left == Truth::True) return left;
        const Truth right = acceptsItem(run, *f.right, item);
        // Left is False or Missing here. Missing || False stays Missing, and Missing || True is
        // True.
        return right == Truth::False ? left : right;
    }
    case Filter::Kind::And: {
        // False when either side is; missing when neither is and one side is missing.
        const Truth left = acceptsItem(run, *f.left, item);
        if (left == Truth::False) return left;
        const Truth right = acceptsItem(run, *f.right, item);
        // Left is True or Missing here. Missing && True stays Missing, and Missing && False is
        // False.
        return right == Truth::True ? left : right;
    }
    case Filter::Kind::Not: {
        const Truth inner = acceptsItem(run, *f.left, item);
        // For an item without a, !(@.a == 1) stays Missing and the item is rejected.
        return inner == Truth::Missing ? inner : truth(inner == Truth::False);
    }
    case Filter::Kind::Exists:
        // An existence test answers only True or False, so !@.a does accept an item without a.
        return truth(operandExists(run, f.a, item));
    case Filter::Kind::Compare:
        return compare(run, f, item);
    }
    return Truth::False;
}

// Folds the finished output of a path. For a path that is not definite the input is the array of
// its matches, so sum() adds up the matches; for a definite one it is the value itself.
Value applyJsonPathFunction(Run &run, const Function &fn, const Value &input, bool scanRooted)
{
    switch (fn.kind) {
    case Function::Kind::Length:
        // When the one match of $..book is an array of three books, the answer is 3 and not 1.
        // Matches that are neither arrays nor dictionaries add nothing.
        if (scanRooted && input.isArray()) {
            // "$..book.length()" counts the books: the members of every match.
            qint64 n = 0;
            if (!run.spend(input.array().size())) return {};
            for (const Value &match : input.array())
                if (match.isArray() || match.isDict()) n += lengthOf(match).toInt();
            return n;
        }
        return lengthOf(input);
    case Function::Kind::Min:
    case Function::Kind::Max:
    case Function::Kind::Avg:
    case Function::Kind::StdDev:
    case Function::Kind::Sum:
        return aggregate(fn.kind, numbersOf(run, input));
    case Function::Kind::Keys:
        if (!input.isDict() || !run.spend(input.dict().size())) return {};
        return Value::fromStringList(input.dict().keys());
    case Function::Kind::First:
    case Function::Kind::Last:
    case Function::Kind::Index: {
        if (!input.isArray()) return {};
        const qint64 n = input.array().size();
        qint64 at = fn.kind == Function::Kind::First  ? 0
                    : fn.kind == Function::Kind::Last ? n - 1
                                                      : fn.index;
        // With three items index(-1) becomes 2, while index(-4) becomes -1 and gives nil. On an
        // empty array last() starts at -1, stays there and gives nil too.
        if (at < 0) at += n;
        return at >= 0 && at < n ? input.array().at(at) : Value();
    }
    case Function::Kind::Concat: {
        QString text;
        // Arguments are evaluated with the root as their item, and one that is nil adds no text.
        if (!appendText(run, input, text)) return {};
        for (const Operand &arg : fn.arguments)
            if (!appendText(run, operandValue(run, arg, run.root), text)) return {};
        if (!run.spend(1 + text.size() / 64)) return {};
        return text;
    }
    case Function::Kind::Append: {
        // Input that is not an array is handed back unchanged.
        if (!input.isArray()) return input;
        if (!run.spend(input.array().size() + qint64(fn.arguments.size()))) return {};
        // The input may be an array of the document itself, so the values are appended to a copy.
        Array out = input.array().shallowCopy();
        for (const Operand &arg : fn.arguments) {
            const Value v = operandValue(run, arg, run.root);
            // A path argument that finds nothing is left out, while a JSON null is appended.
            if (!v.isNil()) out.append(v);
        }
        return out;
    }
    }
    return {};
}

} // namespace fnd
