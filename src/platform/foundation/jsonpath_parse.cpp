// The JSONPath parser: recursive descent over the text, with a bound on nesting so that a
// hostile rule cannot exhaust the stack.

#include "platform/foundation/jsonpath_syntax.h"

namespace fnd {

namespace {

// Turns the text of a path such as "$.a[?(@.b > 1)].size()" into an immutable JsonPath, a list of
// steps with an optional closing function. parseJsonPath makes one Parser per text, and its
// methods share a single read position that moves forward as tokens are taken. Paths, filters and
// literals call each other: a bracket may hold a filter, whose operands are again paths or literal
// values. The first failure is kept as a message with its position, and empty results then carry
// it back up to the caller. A path inside a filter stops at the first character it cannot use,
// while the outermost path must use up the whole text.
constexpr int kMaxNesting = 32;

using Step = JsonPath::Step;
using Filter = JsonPathFilter;
using Operand = JsonPathOperand;
using Function = JsonPath::Function;

// One instance serves one text, since neither the position nor the error is ever reset. A method
// that returns an empty result has normally recorded why; parseInteger and parseOperator are the
// exceptions, where empty can also mean that nothing of the kind stands here.
class Parser
{
public:
    explicit Parser(QStringView text) : m_s(text) {}

    // parsePath stops quietly at text it does not know, so the check for leftovers belongs here.
    // For "$.a b" the path ends after "a", the space is skipped, and the error is "unexpected 'b'
    // at 4", counting from zero.
    std::shared_ptr<const JsonPath> wholePath()
    {
        skipSpace();
        auto path = parsePath(u'$');
        skipSpace();
        if (path && !atEnd()) {
            fail(QStringLiteral("unexpected '%1'").arg(peek()));
            return nullptr;
        }
        return path;
    }

    QString error() const { return m_error; }

private:
    bool atEnd() const { return m_pos >= m_s.size(); }
    // Past the end this gives a null QChar, which equals none of the delimiters, so callers can
    // compare without testing for the end first.
    QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_s.size() ? m_s[m_pos + ahead] : QChar();
    }
    // Takes the whole token or nothing: on false the position is unchanged and another token can
    // be tried at the same place.
    bool take(QStringView token)
    {
        if (!m_s.mid(m_pos).startsWith(token)) return false;
        m_pos += token.size();
        return true;
    }
    void skipSpace()
    {
        while (!atEnd() && peek().isSpace())
            ++m_pos;
    }
    // Records the first failure; answers false so callers can return it.
    bool fail(const QString &why)
    {
        if (m_error.isEmpty()) m_error = QStringLiteral("%1 at %2").arg(why).arg(m_pos);
        return false;
    }

    // Decides where an unquoted name ends. Operator characters are excluded so that "@.price<10"
    // gives the name "price" and leaves "<10" for the filter, and "," and ")" so that a path can
    // be an argument of concat(). A hyphen is allowed, so "$.book-id" is one name.
    static bool isNameChar(QChar c)
    {
        return !c.isSpace() && !QStringView(u".[]()<>=!&|,~/").contains(c);
    }

    // Used for whole paths, filter operands and function arguments alike; rootChar is '$' or '@'.
    // A function is stored beside the steps, not among them, and ends the loop once set.
    std::shared_ptr<const JsonPath> parsePath(QChar rootChar)
    {
        if (!take(QStringView(&rootChar, 1))) {
            fail(QStringLiteral("a path starts with '%1'").arg(rootChar));
            return nullptr;
        }
        std::vector<Step> steps;
        std::shared_ptr<const Function> function;
        while (!atEnd() && !function && m_error.isEmpty()) {
            // ".." has to be tried before ".", which would otherwise match its first dot and leave
            // the second where a name is expected.
            if (take(u"..")) {
                if (!parseAfterDot(steps, true, function)) return nullptr;
            } else if (take(u".")) {
                if (!parseAfterDot(steps, false, function)) return nullptr;
            } else if (peek() == u'[') {
                if (!parseBracket(steps, false)) return nullptr;
            } else {
                // Not an error here: in "@.a == 1" the space ends the path, and the filter goes on
                // reading from it.
                break;
            }
        }
        if (!m_error.isEmpty()) return nullptr;
        // Checked here for a clearer message; without it the caller would meet the "." or "[" and
        // report it as an unexpected character or an unclosed filter.
        if (function && (peek() == u'.' || peek() == u'[')) {
            fail(QStringLiteral("a function ends a path"));
            return nullptr;
        }
        return std::make_shared<JsonPath>(std::move(steps), std::move(function));
    }

    // Reads what follows "." or "..", with deep telling which it was. A bracket may follow either,
    // so "$.[0]" gives the same step as "$[0]", while "$..[0]" gives a deep one.
    bool parseAfterDot(std::vector<Step> &steps, bool deep,
                       std::shared_ptr<const Function> &function)
    {
        if (peek() == u'[') return parseBracket(steps, deep);
        Step step;
        step.deep = deep;
        if (take(u"*")) {
            step.kind = Step::Kind::Wildcard;
            steps.push_back(std::move(step));
            return true;
        }
        const qsizetype start = m_pos;
        while (!atEnd() && isNameChar(peek()))
            ++m_pos;
        const QString name = m_s.mid(start, m_pos - start).toString();
        if (name.isEmpty()) return fail(QStringLiteral("a name must follow '.'"));
        // The "(" must touch the name to make it a function: "$.size" is a member called size,
        // "$.size()" is a function.
        if (peek() == u'(') {
            if (deep) return fail(QStringLiteral("a function cannot follow '..'"));
            // Arguments of concat() and append() can be paths that end in functions themselves, so
            // this recursion needs a bound too. The count is shared with parseOr, which limits
            // functions and filters nested in each other by their sum.
            if (++m_depth > kMaxNesting) return fail(QStringLiteral("functions nested too deeply"));
            function = parseFunction(name);
            --m_depth;
            return function != nullptr;
        }
        step.names = {name};
        steps.push_back(std::move(step));
        return true;
    }

    // Called with the position on "(", which the caller has seen but not taken. Functions other
    // than index(), concat() and append() take no arguments, so anything between their parentheses
    // fails at the check for ")".
    std::shared_ptr<const Function> parseFunction(const QString &name)
    {
        static const QHash<QString, Function::Kind> kinds = {
            {QStringLiteral("length"), Function::Kind::Length},
            {QStringLiteral("size"), Function::Kind::Length},
            {QStringLiteral("min"), Function::Kind::Min},
            {QStringLiteral("max"), Function::Kind::Max},
            {QStringLiteral("avg"), Function::Kind::Avg},
            {QStringLiteral("stddev"), Function::Kind::StdDev},
            {QStringLiteral("sum"), Function::Kind::Sum},
            {QStringLiteral("keys"), Function::Kind::Keys},
            {QStringLiteral("first"), Function::Kind::First},
            {QStringLiteral("last"), Function::Kind::Last},
            {QStringLiteral("index"), Function::Kind::Index},
            {QStringLiteral("concat"), Function::Kind::Concat},
            {QStringLiteral("append"), Function::Kind::Append}};
        auto kind = kinds.constFind(name);
        if (kind == kinds.constEnd()) {
            fail(QStringLiteral("unknown function %1()").arg(name));
            return nullptr;
        }
        auto fn = std::make_shared<Function>();
        fn->kind = *kind;
        take(u"(");
        skipSpace();
        if (fn->kind == Function::Kind::Index) {
            const std::optional<qint64> i = parseInteger();
            if (!i) {
                fail(QStringLiteral("index() takes an index"));
                return nullptr;
            }
            fn->index = *i;
        } else if (fn->kind == Function::Kind::Concat || fn->kind == Function::Kind::Append) {
            // The body runs before any comma is looked for, so at least one argument is required:
            // "concat()" reaches parseLiteral at ")" and fails with "expected a value".
            do {
                skipSpace();
                Operand arg;
                if (peek() == u'$') {
                    arg.kind = Operand::Kind::RootPath;
                    arg.path = parsePath(u'$');
                    if (!arg.path) return nullptr;
                } else {
                    std::optional<Value> v = parseLiteral(0);
                    if (!v) return nullptr;
                    arg.literal = *v;
                }
                fn->arguments.push_back(std::move(arg));
                skipSpace();
            } while (take(u","));
        }
        skipSpace();
        if (!take(u")")) {
            fail(QStringLiteral("expected ')' to end %1()").arg(name));
            return nullptr;
        }
        return fn;
    }

    // Reads one bracket into one step. The first character picks the form, and forms do not mix:
    // ['a',0] fails because each item after a quoted name must be quoted as well. The step is
    // added after "]" is seen.
    bool parseBracket(std::vector<Step> &steps, bool deep)
    {
        take(u"[");
        skipSpace();
        Step step;
        step.deep = deep;
        if (take(u"*")) {
            step.kind = Step::Kind::Wildcard;
        } else if (take(u"?")) {
            skipSpace();
            if (!take(u"(")) return fail(QStringLiteral("a filter is ?( ... )"));
            step.kind = Step::Kind::Filter;
            step.filter = parseOr();
            skipSpace();
            // When parseOr failed, its own message was recorded first and stays; "unclosed filter"
            // shows up when the filter itself was read but ")" is absent.
            if (!step.filter || !take(u")")) return fail(QStringLiteral("unclosed filter"));
        } else if (peek() == u'\'' || peek() == u'"') {
            step.kind = Step::Kind::Names;
            do {
                skipSpace();
                std::optional<QString> name = parseQuoted();
                if (!name) return false;
                step.names.append(*name);
                skipSpace();
            } while (take(u","));
        } else if (!parseIndices(step)) {
            return false;
        }
        skipSpace();
        if (!take(u"]")) return fail(QStringLiteral("expected ']'"));
        steps.push_back(std::move(step));
        return true;
    }

    // An index list and a slice can start with the same number, so the number is read first and
    // the next character decides. "[1:5:2]" sets from, to and step to 1, 5 and 2; "[:3]" sets to
    // alone and leaves the others unset; "[0,2]" becomes a list of indices.
    bool parseIndices(Step &step)
    {
        std::optional<qint64> first = parseInteger();
        skipSpace();
        if (take(u":")) {
            step.kind = Step::Kind::Slice;
            step.from = first;
            skipSpace();
            step.to = parseInteger();
            skipSpace();
            if (take(u":")) {
                skipSpace();
                step.step = parseInteger();
            }
            // Parts of a slice may be absent, so an empty parseInteger result is no failure by
            // itself. The recorded error tells an absent part from a number that is out of range.
            return m_error.isEmpty();
        }
        if (!first) return fail(QStringLiteral("expected an index, a name or a filter"));
        step.kind = Step::Kind::Indices;
        step.indices.push_back(*first);
        while (take(u",")) {
            skipSpace();
            std::optional<qint64> next = parseInteger();
            if (!next) return fail(QStringLiteral("expected an index"));
            step.indices.push_back(*next);
            skipSpace();
        }
        return true;
    }

    // Empty has two meanings: with no error recorded there was no number here and the position is
    // put back; with an error the digits did not fit 64 bits.
    std::optional<qint64> parseInteger()
    {
        const qsizetype start = m_pos;
        if (peek() == u'-') ++m_pos;
        // isDigit() also accepts digits of other scripts; the limit of 128 keeps to 0-9.
        while (!atEnd() && peek().isDigit() && peek().unicode() < 128)
            ++m_pos;
        // A lone "-" is not a number, so the sign is given back for the caller to report.
        if (m_pos == start || (m_pos == start + 1 && m_s[start] == u'-')) {
            m_pos = start;
            return std::nullopt;
        }
        bool ok = false;
        const qint64 n = m_s.mid(start, m_pos - start).toLongLong(&ok);
        if (!ok) {
            fail(QStringLiteral("index out of range"));
            return std::nullopt;
        }
        return n;
    }

    // Either quote character opens the text, and the same one must close it. Characters that would
    // end a plain name, such as dots and spaces, are kept.
    std::optional<QString> parseQuoted()
    {
        const QChar quote = peek();
        if (quote != u'\'' && quote != u'"') {
            fail(QStringLiteral("expected a quoted name"));
            return std::nullopt;
        }
        ++m_pos;
        QString text;
        while (!atEnd() && peek() != quote) {
            // A backslash is dropped and the character after it is taken as it is, so 'it\'s'
            // gives it's and the inner quote does not end the text.
            if (peek() == u'\\' && m_pos + 1 < m_s.size()) ++m_pos;
            text.append(peek());
            ++m_pos;
        }
        if (!take(QStringView(&quote, 1))) {
            fail(QStringLiteral("unclosed quote"));
            return std::nullopt;
        }
        return text;
    }

    // ---- Filters

    std::shared_ptr<const Filter> parseOr()
    {
        // Each "?(" and each "(" group comes through here, which makes it the one place to count
        // filter nesting. On failure the count is not wound back, which does not matter because
        // parsing ends with the first error.
        if (++m_depth > kMaxNesting) {
            fail(QStringLiteral("filter nested too deeply"));
            return nullptr;
        }
        auto chain = parseChain(Filter::Kind::Or, u"||", &Parser::parseAnd);
        --m_depth;
        return chain;
    }

    // Sitting between parseOr and parseTerm gives "&&" the tighter binding: "a || b && c" becomes
    // Or(a, And(b, c)).
    std::shared_ptr<const Filter> parseAnd()
    {
        return parseChain(Filter::Kind::And, u"&&", &Parser::parseTerm);
    }

    // Operands joined by one operator, grouped from the left.
    std::shared_ptr<const Filter> parseChain(Filter::Kind kind, QStringView op,
                                             std::shared_ptr<const Filter> (Parser::*operand)())
    {
        // A single operand comes back without a wrapping node. Otherwise each new node takes the
        // tree so far as its left side, so "a && b && c" becomes And(And(a, b), c).
        auto left = (this->*operand)();
        skipSpace();
        while (left && take(op)) {
            auto node = std::make_shared<Filter>();
            node->kind = kind;
            node->left = left;
            node->right = (this->*operand)();
            if (!node->right) return nullptr;
            left = node;
            skipSpace();
        }
        return left;
    }

    // Reads the smallest filter unit: a negation, a group in parentheses, a comparison, or a path
    // alone, which tests that the path exists.
    std::shared_ptr<const Filter> parseTerm()
    {
        skipSpace();
        if (take(u"!")) {
            skipSpace();
            auto node = std::make_shared<Filter>();
            node->kind = Filter::Kind::Not;
            // The "(" is left in place so that the recursive call takes its group branch, nesting
            // count included.
            if (peek() == u'(') {
                node->left = parseTerm();
            } else {
                auto test = std::make_shared<Filter>();
                if (!parseOperand(test->a, false)) return nullptr;
                skipSpace();
                // "!@.a == 1" could be read as negating the path or the comparison, so it is
                // refused; "!(@.a == 1)" states the second.
                if (test->a.kind == Operand::Kind::Literal || peekOperator()) {
                    fail(QStringLiteral("'!' negates a path or a group"));
                    return nullptr;
                }
                test->kind = Filter::Kind::Exists;
                node->left = test;
            }
            return node->left ? node : nullptr;
        }
        if (take(u"(")) {
            auto inner = parseOr();
            skipSpace();
            if (!inner || !take(u")")) {
                fail(QStringLiteral("unclosed '('"));
                return nullptr;
            }
            return inner;
        }
        auto node = std::make_shared<Filter>();
        if (!parseOperand(node->a, false)) return nullptr;
        skipSpace();
        const std::optional<Filter::Op> op = parseOperator();
        if (!op) {
            if (node->a.kind == Operand::Kind::Literal) {
                fail(QStringLiteral("a filter needs a comparison or a path"));
                return nullptr;
            }
            node->kind = Filter::Kind::Exists;
            return node;
        }
        node->kind = Filter::Kind::Compare;
        node->op = *op;
        skipSpace();
        // A "/" opens a regex here and nowhere else, so the test below catches "=~" followed by a
        // path or a literal.
        if (!parseOperand(node->b, *op == Filter::Op::Match)) return nullptr;
        if ((*op == Filter::Op::Match) != (node->b.kind == Operand::Kind::Regex)) {
            fail(QStringLiteral("=~ takes a /regex/"));
            return nullptr;
        }
        return node;
    }

    // parseOperator changes nothing but the position and records no error, so restoring the
    // position undoes it completely.
    bool peekOperator()
    {
        const qsizetype at = m_pos;
        const bool found = parseOperator().has_value();
        m_pos = at;
        return found;
    }

    std::optional<Filter::Op> parseOperator()
    {
        // The first match wins, so the two-character symbols must stand before "<" and ">". With
        // "<" first, "<=" would be read as Lt and leave "=" behind.
        static const std::pair<const char16_t *, Filter::Op> symbols[] = {
            {u"==", Filter::Op::Eq}, {u"!=", Filter::Op::Ne},    {u"<=", Filter::Op::Le},
            {u">=", Filter::Op::Ge}, {u"=~", Filter::Op::Match}, {u"<", Filter::Op::Lt},
            {u">", Filter::Op::Gt}};
        for (const auto &[text, op] : symbols)
            if (take(text)) return op;
        static const std::pair<const char16_t *, Filter::Op> words[] = {
            {u"in", Filter::Op::In},
            {u"nin", Filter::Op::Nin},
            {u"subsetof", Filter::Op::SubsetOf},
            {u"anyof", Filter::Op::AnyOf},
            {u"noneof", Filter::Op::NoneOf},
            {u"size", Filter::Op::Size},
            {u"empty", Filter::Op::Empty}};
        for (const auto &[text, op] : words) {
            const QStringView word(text);
            // The character after the word must not continue it, so "in" is not found at the start
            // of "index". At the end of the text peek gives a null character, which lets the word
            // match.
            if (m_s.mid(m_pos).startsWith(word) && !isWordChar(peek(word.size()))) {
                m_pos += word.size();
                return op;
            }
        }
        return std::nullopt;
    }

    static bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    // The root character is only looked at here; parsePath takes it again as its own first token.
    // For a literal the kind is left as it is, relying on the operand being newly made with
    // Literal as its default.
    bool parseOperand(Operand &operand, bool regexAllowed)
    {
        const QChar c = peek();
        if (c == u'@' || c == u'$') {
            operand.kind = c == u'@' ? Operand::Kind::ItemPath : Operand::Kind::RootPath;
            operand.path = parsePath(c);
            return operand.path != nullptr;
        }
        if (c == u'/' && regexAllowed) return parseRegex(operand);
        std::optional<Value> v = parseLiteral(0);
        if (!v) return false;
        operand.literal = *v;
        return true;
    }

    // A literal value: number, 'text', "text", true, false, null, [array] or {object}.
    std::optional<Value> parseLiteral(int depth)
    {
        // Literals carry their own depth, starting from 0 for each operand or argument and growing
        // by one per enclosing array or object, independent of m_depth.
        if (depth > kMaxNesting) {
            fail(QStringLiteral("literal nested too deeply"));
            return std::nullopt;
        }
        skipSpace();
        const QChar c = peek();
        if (c == u'\'' || c == u'"') {
            std::optional<QString> text = parseQuoted();
            return text ? std::optional<Value>(Value(*text)) : std::nullopt;
        }
        if (c == u'[') return parseArrayLiteral(depth);
        if (c == u'{') return parseObjectLiteral(depth);
        for (const auto &[word, value] :
             {std::pair{u"true", Value(true)}, std::pair{u"false", Value(false)},
              std::pair{u"null", Value::null()}}) {
            if (take(word)) return value;
        }
        // Whatever matched none of the forms above ends up here, so parseNumber also gives the
        // general "expected a value" error.
        return parseNumber();
    }

    std::optional<Value> parseArrayLiteral(int depth)
    {
        take(u"[");
        skipSpace();
        Array items;
        // The empty array needs its own exit because the loop insists on an item. For the same
        // reason "[1,]" fails: a value must follow each comma.
        if (take(u"]")) return Value(items);
        do {
            std::optional<Value> item = parseLiteral(depth + 1);
            if (!item) return std::nullopt;
            items.append(*item);
            skipSpace();
        } while (take(u","));
        if (!take(u"]")) {
            fail(QStringLiteral("expected ']' to end an array"));
            return std::nullopt;
        }
        return Value(items);
    }

    std::optional<Value> parseObjectLiteral(int depth)
    {
        take(u"{");
        skipSpace();
        Dict members;
        if (take(u"}")) return Value(members);
        do {
            skipSpace();
            // Keys must be quoted, with either quote character; a bare name fails in parseQuoted.
            std::optional<QString> key = parseQuoted();
            if (!key) return std::nullopt;
            skipSpace();
            if (!take(u":")) {
                fail(QStringLiteral("expected ':' in an object"));
                return std::nullopt;
            }
            std::optional<Value> value = parseLiteral(depth + 1);
            if (!value) return std::nullopt;
            members.set(*key, *value);
            skipSpace();
        } while (take(u","));
        if (!take(u"}")) {
            fail(QStringLiteral("expected '}' to end an object"));
            return std::nullopt;
        }
        return Value(members);
    }

    // Collects characters that can occur in a number without checking their order, and lets the
    // conversion judge the result: "1-2" is collected whole and then refused.
    std::optional<Value> parseNumber()
    {
        const qsizetype start = m_pos;
        if (peek() == u'-') ++m_pos;
        bool fraction = false;
        while (!atEnd() && (peek().isDigit() || QStringView(u".eE+-").contains(peek())) &&
               peek().unicode() < 128) {
            // Any character but a digit after the leading sign makes the number a double. "-5"
            // stays a 64-bit integer because its sign was passed before the loop, while "1e3"
            // becomes the double 1000.
            fraction = fraction || !peek().isDigit();
            ++m_pos;
        }
        const QStringView text = m_s.mid(start, m_pos - start);
        bool ok = false;
        Value v;
        if (!fraction)
            v = text.toLongLong(&ok);
        else
            v = text.toDouble(&ok);
        if (!ok) {
            fail(QStringLiteral("expected a value"));
            return std::nullopt;
        }
        return v;
    }

    bool parseRegex(Operand &operand)
    {
        ++m_pos;
        QString pattern;
        while (!atEnd() && peek() != u'/') {
            if (peek() == u'\\' && m_pos + 1 < m_s.size()) {
                // An escaped slash loses its backslash, and other escapes keep theirs for the
                // regex engine: /a\/b\d/ gives the pattern a/b\d. Taking both characters of a pair
                // together also keeps the second backslash of "\\" from escaping a closing slash.
                if (peek(1) != u'/') pattern.append(peek());
                ++m_pos;
            }
            pattern.append(peek());
            ++m_pos;
        }
        if (!take(u"/")) return fail(QStringLiteral("unclosed regex"));
        QRegularExpression::PatternOptions options;
        // Flags may be combined, as in /a/im. Letters other than these four are read and have no
        // effect.
        while (!atEnd() && peek().isLetter()) {
            const QChar flag = peek();
            ++m_pos;
            if (flag == u'i')
                options |= QRegularExpression::CaseInsensitiveOption;
            else if (flag == u'm')
                options |= QRegularExpression::MultilineOption;
            else if (flag == u's')
                options |= QRegularExpression::DotMatchesEverythingOption;
            else if (flag == u'x')
                options |= QRegularExpression::ExtendedPatternSyntaxOption;
        }
        // The limit has to come before the pattern text, because PCRE accepts such settings at the
        // very start of a pattern only.
        operand.kind = Operand::Kind::Regex;
        // Found anywhere in the text; the step limit keeps a backtracking pattern from running
        // for ever on a long text.
        operand.regex =
            QRegularExpression(QStringLiteral("(*LIMIT_MATCH=100000)") + pattern, options);
        // Checked while parsing so that a bad pattern is reported with the path, not when the
        // filter runs.
        if (!operand.regex.isValid())
            return fail(QStringLiteral("bad regex: %1").arg(operand.regex.errorString()));
        return true;
    }

    // A view, not a copy: the caller's text must outlive the parser. Names and literals are copied
    // into strings of their own, so the finished path does not depend on it.
    QStringView m_s;
    qsizetype m_pos = 0;
    // Open filters, groups and functions at the current position, each lowering it again when it
    // completes.
    int m_depth = 0;
    // Empty means no failure so far, and the path loop and parseIndices test it for that.
    QString m_error;
};

} // namespace

// error may be null when the caller does not want the reason. It is written on failure alone, so
// after a success it still holds what it held before.
std::shared_ptr<const JsonPath> parseJsonPath(QStringView text, QString *error)
{
    Parser parser(text);
    auto path = parser.wholePath();
    if (!path && error) *error = parser.error();
    return path;
}

} // namespace fnd
