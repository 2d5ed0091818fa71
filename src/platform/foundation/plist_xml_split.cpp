/*
 * Scans the markup of an XML property list once, leaving the values unread, to pick one large
 * dictionary and cut it between entries into runs of roughly equal length. splitXml() keeps a
 * stack of open containers; dictionaries on it gather the positions of their own keys and are
 * weighed against the best so far at their closing tags. runsOf() chooses the cuts from those
 * positions. The results point into the caller's buffer and hold only as long as it does.
 */
#include "platform/foundation/plist_xml_split.h"

#include <cstring>
#include <string_view>

namespace fnd::plist::detail {

namespace {

// Dictionaries enclosed by more containers than this are not candidates.
constexpr size_t kMaxDepth = 4;
// A candidate makes up at least half of the document and has this many entries a run.
constexpr size_t kEntriesPerRun = 16;

struct Frame
{
    bool isDict = false;
    const char *open = nullptr;
    const char *body = nullptr;
    std::vector<const char *> keys;
};

const char *find(const char *from, const char *end, std::string_view s)
{
    for (const char *at = from; size_t(end - at) >= s.size(); ++at) {
        at = static_cast<const char *>(std::memchr(at, s[0], size_t(end - at)));
        if (!at || size_t(end - at) < s.size()) return nullptr;
        if (std::memcmp(at, s.data(), s.size()) == 0) return at;
    }
    return nullptr;
}

bool startsWith(const char *p, const char *end, std::string_view s)
{
    return size_t(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// Past the markup at '<' that is not an element tag (a comment, CDATA section, declaration
// or document type); nil when it does not end.
const char *pastOther(const char *p, const char *end)
{
    std::string_view close = ">";
    size_t skip = 2;
    if (startsWith(p, end, "<!--")) {
        close = "-->";
        skip = 4;
    } else if (startsWith(p, end, "<![CDATA[")) {
        close = "]]>";
        skip = 9;
    } else if (startsWith(p, end, "<?")) {
        close = "?>";
        skip = 0;
    } else {
        // A document type, with its internal subset when it has one.
        const char *stop = p + 2;
        // Declarations in the subset have their own '>', so when '[' comes first the end is "]>"
        // instead.
        while (stop < end && *stop != '>' && *stop != '[')
            ++stop;
        if (stop < end && *stop == '[') close = "]>";
    }
    const char *at = find(p + skip, end, close);
    return at ? at + close.size() : nullptr;
}

// Cuts greedily at the first key at least target bytes past the last cut. With a 1000-byte body, 4
// parts and a key every 100 bytes, target is 250 and the cuts fall at 300, 600 and 900, leaving
// 100 bytes for the last run. Long entries can give fewer runs than parts, never more.
std::vector<const char *> runsOf(const Frame &dict, const char *closing, size_t parts)
{
    std::vector<const char *> bounds{dict.body};
    const size_t target = size_t(closing - dict.body) / parts;
    for (const char *key : dict.keys) {
        if (bounds.size() < parts && size_t(key - bounds.back()) >= target) bounds.push_back(key);
    }
    bounds.push_back(closing);
    return bounds;
}

} // namespace

XmlSplit splitXml(const char *data, size_t size, size_t parts)
{
    XmlSplit best;
    if (parts < 2) return best;
    const char *end = data + size;
    std::vector<Frame> stack;
    bool inLeaf = false;
    size_t bestKeys = 0;
    for (const char *p = data;
         (p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p))));) {
        // Skipped whole, since a '<' inside a comment or CDATA section starts no tag.
        if (startsWith(p, end, "<!") || startsWith(p, end, "<?")) {
            if (!(p = pastOther(p, end))) return {};
            continue;
        }
        const bool closing = p + 1 < end && p[1] == '/';
        const char *nameStart = p + (closing ? 2 : 1);
        const char *gt = nameStart;
        // A '>' within a quoted attribute value does not end the tag.
        while (gt < end && *gt != '>') {
            if (*gt == '"' || *gt == '\'') {
                const char *quote =
                    static_cast<const char *>(std::memchr(gt + 1, *gt, size_t(end - gt - 1)));
                if (!quote) return {};
                gt = quote;
            }
            ++gt;
        }
        if (gt >= end) return {};
        const char *nameEnd = nameStart;
        while (nameEnd < gt && *nameEnd != ' ' && *nameEnd != '\t' && *nameEnd != '\r' &&
               *nameEnd != '\n' && *nameEnd != '/')
            ++nameEnd;
        const std::string_view name(nameStart, size_t(nameEnd - nameStart));
        const bool empty = !closing && gt[-1] == '/';
        const bool container = name == "dict" || name == "array";
        if (!closing && container) {
            // An empty container has no closing tag to pop a frame, so it gets none.
            if (!empty) stack.push_back(Frame{name == "dict", p, gt + 1, {}});
        } else if (!closing && name != "plist") {
            // Deeper dictionaries gather no keys and so fail the entry count at their closing tag.
            if (name == "key" && !inLeaf && !stack.empty() && stack.back().isDict &&
                stack.size() <= kMaxDepth)
                stack.back().keys.push_back(p);
            inLeaf = !empty;
        } else if (closing && container) {
            if (stack.empty() || inLeaf) return {};
            const Frame done = std::move(stack.back());
            // Popped first, so that stack.size() below counts just the containers around this one.
            stack.pop_back();
            const char *after = gt + 1;
            // With 4 parts this needs 64 entries. On equal counts the dictionary that closed first
            // stays, so an inner one wins over the one around it.
            if (done.isDict && size_t(after - done.open) * 2 >= size &&
                done.keys.size() >= parts * kEntriesPerRun && done.keys.size() > bestKeys) {
                bestKeys = done.keys.size();
                best = XmlSplit{done.open, after, stack.size(), runsOf(done, p, parts)};
            }
        } else if (closing && name != "plist") {
            inLeaf = false;
        }
        p = gt + 1;
    }
    return best;
}

} // namespace fnd::plist::detail
