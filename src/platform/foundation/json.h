#pragma once
// JSON to and from Value. Parsing accepts fragments (a bare string or number at the top).

#include "platform/foundation/value.h"

namespace fnd::json {

// Nil (and the reason in *error) when the bytes are not JSON.
Value parse(const QByteArray &bytes, QString *error = nullptr);
Value parse(const QString &text, QString *error = nullptr);

enum class Style { Compact, Pretty };

// Dictionaries keep their key order. Doubles that hold a whole number are written with
// ".0" so they read back as doubles; bytes are written as Base64 texts, dates as seconds
// since 1970 and native objects as null.
QByteArray write(const Value &v, Style style = Style::Compact);
QString writeText(const Value &v, Style style = Style::Compact);

} // namespace fnd::json
