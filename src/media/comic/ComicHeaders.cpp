#include "media/comic/ComicHeaders.h"

namespace comic {

namespace {

// Appends to `into` the fields of `from` whose name it lacks; true when one was appended.
bool addMissing(net::Headers &into, const net::Headers &from)
{
    bool added = false;
    for (const net::Headers::Field &field : from.fields()) {
        if (into.contains(field.first)) continue;
        into.set(field.first, field.second);
        added = true;
    }
    return added;
}

} // namespace

bool ReaderHeaders::take(const net::Headers &chapter)
{
    return addMissing(m_fields, chapter);
}

net::Headers ReaderHeaders::forChapter(const net::Headers &chapter) const
{
    net::Headers out = m_fields;
    addMissing(out, chapter);
    return out;
}

} // namespace comic
