#pragma once
// The header fields of one comic reader's pictures. A chapter's content may name fields
// ("httpHeaders"); the first value given for a field stays in force for every chapter the
// reader shows after it, chapters that name none too, until the reader jumps (the catalogue,
// a reading record) or closes. Only the reader's own picture loads and prefetch send them.
// Main thread only; the chapters' pages hold the set they belong to.

#include "platform/net/http_types.h"

namespace comic {

class ReaderHeaders
{
public:
    // Takes the chapter's fields the set does not hold yet; true when one was new.
    bool take(const net::Headers &chapter);
    // What a picture of a chapter with these fields of its own sends: the set's fields,
    // then the chapter's that the set does not hold.
    net::Headers forChapter(const net::Headers &chapter) const;
    void forget() { m_fields = {}; }
    const net::Headers &fields() const { return m_fields; }

private:
    net::Headers m_fields;
};

} // namespace comic
