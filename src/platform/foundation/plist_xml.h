#pragma once
// The XML property-list writer behind fnd::plist::writeXml. It writes straight from the
// values, in one pass into one buffer: whole shelves and record files are saved often, and
// building the parser library's node tree first doubled the cost of every save.

#include "platform/foundation/value.h"

namespace fnd::plist::detail {

// The XML text; empty (and the reason in *error) when the tree holds nil, a null marker or
// a native object, unless skipNulls, which leaves null markers out as stripNulls would. The
// buffer starts a little larger than expectedSize.
QByteArray xmlOf(const Value &v, bool skipNulls, QString *error, qsizetype expectedSize = 0);

} // namespace fnd::plist::detail
