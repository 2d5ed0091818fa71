#pragma once
// The XML property-list writer and reader behind fnd::plist. It writes straight from the
// values, in one pass into one buffer: whole shelves and record files are saved often, and
// building the parser library's node tree first doubled the cost of every save.

#include "platform/foundation/value.h"

namespace fnd::plist::detail {

// The XML text; empty (and the reason in *error) when the tree holds nil, a null marker or
// a native object, unless skipNulls, which leaves null markers out as stripNulls would. The
// buffer starts a little larger than expectedSize.
QByteArray xmlOf(const Value &v, bool skipNulls, QString *error, qsizetype expectedSize = 0);

// The value of an XML property list, read in one pass straight into values (no parser tree
// in between: loading the shelf at start spent most of its time building one). Nil, and the
// reason in *error, when the text is not a well-formed property list.
Value valueOfXml(const char *data, qsizetype size, QString *error);

} // namespace fnd::plist::detail
