#pragma once
// JSONPath over values, with the syntax and answers of the library book-source rules were
// written for.
//
// A path starts at "$". It yields the value itself when it is definite (only single names and
// single indices, or a function at the end) and nil when that value is missing; any other path
// yields an array of every match in document order (empty when nothing matches).
//
//   $.a.b  $['a']["b"]  $.['a'] members (bracket names may hold any character; \' \" \\ escape;
//                         a dotted name is taken as written, quotes included: $.'a' is the
//                         member named 'a' with its quotes)
//   $['a','b']            several members: at the end of the path, a dictionary of those
//                         present (definite); inside it, each member in turn
//   $.*  $[*]             every member of a dictionary, every item of an array
//   $..name  $..*  $..[0] the same step applied at every depth (pre-order)
//   $[0]  $[-1]  $[0,2]   indices, negative ones from the end; out-of-range ones find nothing
//   $[1:3]  $[-2:]  $[::2]  $[3::-1]   slices (end exclusive, negative bounds count from the
//                         end, a step takes every n-th item, a negative step walks backwards;
//                         a step of 0 is no step)
//   $[?(<filter>)]        the items of an array (or a dictionary itself) the filter accepts
//   .fn()                 at the end: length() size() min() max() avg() stddev() sum() keys()
//                         first() last() index(i) concat(x, ...) append(x, ...)
//
// Filters: operands are @-paths (the item), $-paths (the root), numbers, 'texts', "texts",
// true, false, null, [arrays] and {objects}; operators == != < <= > >=, =~ /regex/flags (found
// anywhere in the text; flags i m s x), in nin subsetof anyof noneof size empty; ! negates an
// existence test or a group; && binds before ||; parentheses group. A path alone tests that
// it exists: a definite path that it finds a value (null counts), any other path that every
// member it names is there, whatever the rest selects.
// A text holding a number equals and orders as that number; other texts order against a
// number as text against the number's text. A comparison with a missing member rejects the
// item, also under ! and != (unless the other side of an || accepts it).
//
// Evaluation has a work budget (nodes visited, values appended, items compared): past it the
// path yields nil and says why. Compiled paths are cached by their text.

#include "platform/foundation/value.h"

#include <memory>
#include <vector>

namespace fnd {

class JsonPath
{
public:
    // Units of work one evaluation may take; real rules on real replies stay far below.
    static constexpr qint64 kWorkBudget = qint64(1) << 22;

    // The compiled path, shared from the cache; nullptr (and the reason in *error) when the
    // text is not a path.
    static std::shared_ptr<const JsonPath> compile(const QString &path, QString *error = nullptr);
    // compile() and evaluate() in one; nil (and the reason in *error) for a malformed path or
    // one past the work budget.
    static Value read(const Value &root, const QString &path, QString *error = nullptr);

    Value evaluate(const Value &root, QString *error = nullptr) const;
    // Whether the path yields one value (or nil) rather than a list.
    bool isDefinite() const { return m_definite || m_function; }

    struct Step;
    struct Function;
    struct Run;
    JsonPath(std::vector<Step> steps, std::shared_ptr<const Function> function);
    ~JsonPath();

    // Within a run (filters): the path's answer from start, and whether it exists there.
    Value evaluate(Run &run, const Value &start) const;
    bool exists(Run &run, const Value &start) const;

private:
    std::vector<Step> m_steps;
    std::shared_ptr<const Function> m_function;
    bool m_definite;
    size_t m_strictSteps; // steps up to the last plain name step; existence looks no further
};

} // namespace fnd
