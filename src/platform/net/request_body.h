#pragma once
// Putting parameters into a request the way the app's HTTP session always has: as a
// form, JSON or an XML property list made from values, or as hand-formatted text in any
// of the platform's numeric string encodings.

#include "platform/net/http_types.h"

#include <optional>

namespace net::body {

enum class Kind { Form, Json, Plist };

// Form encoding: "key=value" pairs joined by "&" in the order the keys were given;
// nested dictionaries become "key[sub]=...", arrays "key[]=..." per item; a null value
// leaves the bare key; empty containers give nothing. Keys and values are UTF-8 and
// percent-escaped except for letters, digits and "-._~/?".
QByteArray form(const fnd::Dict &params);

// The address with a query appended after "?", or after "&" when it has a query already.
// An empty query leaves the address as it is.
QString withQuery(const QString &url, const QByteArray &query);

// Puts params where the serializer of kind would: GET (whatever the kind) appends them
// to the address as a form query; POST sends them as the body and sets the kind's
// Content-Type unless the request has one. Form needs a dictionary, JSON a dictionary
// or array; a property list takes any value without null markers. False (and the
// reason in *error) when params cannot be serialized; nil params change nothing.
bool setParameters(Request &request, const fnd::Value &params, Kind kind, QString *error = nullptr);

// Text in a numeric string encoding (fnd::encoding); nil when the encoding is unknown or
// lacks one of the characters.
std::optional<QByteArray> encodeText(const QString &text, quint32 encoding);

// Text for a query string: the bytes in the encoding, each one percent-escaped unless it
// is a letter, a digit or one of "-_.!~*'();/?:@&=+$,". So "%" and "#" are escaped too:
// the text is taken as not escaped yet. Nil as for encodeText().
std::optional<QByteArray> escapeQuery(const QString &text, quint32 encoding);

// Hand-formatted parameters: GET appends "?" + the escaped text to the address; POST
// sends the text's bytes as the body. False when the encoding cannot carry the text.
bool setFormattedParameters(Request &request, const QString &text, quint32 encoding);

} // namespace net::body
