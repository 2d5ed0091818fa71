#pragma once
// JSONPath over values, with the semantics book-source rules were written for.
//
// A path starts at "$". It yields the value itself when it is definite (only single names and
// single indices) and nil when that value is missing; any other path yields an array of every
// match in document order (empty when nothing matches). Neither case is an error.
//
//   $.a.b  $['a']["b"]    members (bracket names may hold any character; \' \" \\ escape)
//   $['a','b']            several members: at the end of the path, a dictionary of those
//                         present (definite); inside it, each member in turn
//   $.*  $[*]             every member of a dictionary, every item of an array
//   $..name  $..*  $..[0] the same step applied at every depth (pre-order)
//   $[0]  $[-1]  $[0,2]   indices, negative ones from the end; out-of-range ones find nothing
//   $[1:3]  $[:2]  $[-2:] slices (end exclusive; negative bounds count from the end)
//   $[?(<filter>)]        the items of an array (or a dictionary itself) the filter accepts
//   .length()             at the end: the count of an array or dictionary, the length of a text
//
// Filters: operands are @-paths (the item), $-paths (the root), numbers, 'texts', "texts",
// true, false, null; operators == != < <= > >= and =~ /regex/flags (the whole text must match;
// flags i m s x); && binds before ||; parentheses group. A path alone tests that it exists.
// Numbers compare as numbers (also against a text holding a number in == and !=), texts
// compare as texts; other mixes are unequal and unordered. A missing member is unequal to
// everything.
//
// Compiled paths are cached by their text, so rules that repeat a path compile it once.

#include "platform/foundation/value.h"

#include <memory>
#include <vector>

namespace fnd {

class JsonPath
{
public:
    // The compiled path, shared from the cache; nullptr (and the reason in *error) when the
    // text is not a path.
    static std::shared_ptr<const JsonPath> compile(const QString &path, QString *error = nullptr);
    // compile() and evaluate() in one; nil for a malformed path.
    static Value read(const Value &root, const QString &path);

    Value evaluate(const Value &root) const;
    // Whether the path yields one value (or nil) rather than a list.
    bool isDefinite() const { return m_definite || m_lengthAtEnd; }

    struct Step;
    JsonPath(std::vector<Step> steps, bool lengthAtEnd);
    ~JsonPath();

private:
    std::vector<Step> m_steps;
    bool m_lengthAtEnd;
    bool m_definite;
};

} // namespace fnd
