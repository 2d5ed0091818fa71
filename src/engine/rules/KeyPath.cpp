#include "engine/rules/RuleLanguage.h"

#include "platform/foundation/jsonpath.h"

#include <limits>

namespace rules {

namespace {

// An index as users type it: optional blanks, a sign and digits; anything else reads as 0.
qint64 leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    qint64 n = 0;
    constexpr qint64 kLimit = std::numeric_limits<qint32>::max();
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        n = std::min(kLimit, n * 10 + (text[i].unicode() - u'0'));
    return negative ? -n : n;
}

// One array element by a 1-based index (0 and out-of-range ones take the first element,
// negative ones count from the end).
fnd::Value elementAt(const fnd::Array &array, qint64 n)
{
    const qint64 count = array.size();
    if (n >= 1) return array.at(count >= n ? n - 1 : 0);
    if (n < 0) return array.at(count >= -n ? count + n : 0);
    return array.first();
}

// The indices of "name[1][2]" (given as "1][2]") applied to an array in turn.
fnd::Value applyIndices(fnd::Value current, QStringView indices)
{
    if (indices.endsWith(u']')) indices.chop(1);
    for (QStringView piece : indices.split(u"][")) {
        if (!current.isArray()) break;
        const fnd::Array array = current.array();
        if (array.isEmpty()) return {};
        current = elementAt(array, leadingInteger(piece));
    }
    return current;
}

fnd::Value walkComponent(const fnd::Value &current, QStringView component)
{
    const qsizetype bracket = component.indexOf(u'[');
    if (current.isDict()) {
        const fnd::Dict dict = current.dict();
        const QString whole = component.toString();
        if (dict.contains(whole)) return dict.value(whole);
        if (bracket < 0) return {};
        const fnd::Value entry = dict.value(component.left(bracket).toString());
        return entry.isArray() ? applyIndices(entry, component.mid(bracket + 1)) : entry;
    }
    if (current.isArray() && bracket >= 0) return applyIndices(current, component.mid(bracket + 1));
    return current; // a component on a text, a number or an array without indices
}

} // namespace

fnd::Value valueForNodeJsonPath(const fnd::Value &node, const QString &path)
{
    if (path.isEmpty()) return node;
    if (path.startsWith(u'$')) return fnd::JsonPath::read(node, path);
    fnd::Value current = node;
    for (QStringView component : QStringView(path).split(u'/')) {
        current = walkComponent(current, component);
        if (current.isNil()) return {};
    }
    return current;
}

} // namespace rules
