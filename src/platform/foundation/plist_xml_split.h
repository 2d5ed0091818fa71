#pragma once
// Splitting a big XML property list for reading on several threads: most of a big list is
// one wide dictionary (the shelf's books, a record file's records), whose entries can be
// read apart and joined in order.

#include <cstddef>
#include <vector>

namespace fnd::plist::detail {

struct XmlSplit
{
    // The dictionary's opening tag ('<' of "<dict>") and the end of its closing tag.
    const char *open = nullptr;
    const char *end = nullptr;
    // How many containers enclose it (the document's own value has none).
    size_t depth = 0;
    // Consecutive runs of its entries, each from a "<key>" tag to the next run's; the last
    // ends at the dictionary's closing tag.
    std::vector<const char *> bounds;
};

// The widest dictionary of the document, split into at most `parts` runs of about equal
// size, when it makes up most of the document and has enough entries; else no runs. Only
// the markup is looked at: the reading of each run still checks everything.
XmlSplit splitXml(const char *data, size_t size, size_t parts);

} // namespace fnd::plist::detail
