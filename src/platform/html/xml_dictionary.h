#pragma once
// XML replies as nested dictionaries, in the convention book-source rules are written for:
//
//   <book id="7"><title> A </title><tag>x</tag><tag>y</tag><note/></book>
//   -> {"__name": "book", "_id": "7", "title": "A", "tag": ["x", "y"]}
//
// - The result is the root element's own dictionary; the root's name is under "__name". Only
//   the root carries its name, and the root stays a dictionary even when it holds only text
//   ({"__name": "r", "__text": "hi"}).
// - Attributes are entries keyed by the attribute's name with "_" in front. Namespace
//   declarations count as attributes ("_xmlns", "_xmlns:p"). Names keep their prefixes.
// - A child element is an entry under its name; a name that repeats becomes an array of the
//   children in document order.
// - Text is trimmed of white space and line breaks at both ends; pieces that are empty then
//   are dropped. An element below the root with neither attributes nor child elements is its
//   text itself (pieces joined with a line feed). Any other element keeps its text under
//   "__text": one piece as a string, several (separated by child elements) as an array.
// - An element below the root with no attributes, no children and no text is left out; when
//   a sibling of the same name came before it, that entry still becomes an array.
// - CDATA sections are text. Comments and processing instructions are dropped.
// - Only the predefined entities and character references are expanded: an entity declared by
//   the reply is dropped, so a reply can neither read local files nor expand without bound.
//
// Input that is not well-formed XML gives nil.

#include "platform/foundation/value.h"

namespace html {

// The bytes' encoding comes from their byte-order mark or XML declaration (UTF-8 without one).
fnd::Value dictionaryWithXmlData(const QByteArray &bytes);
// Already decoded text; an encoding the declaration names is ignored.
fnd::Value dictionaryWithXmlString(const QString &text);

} // namespace html
