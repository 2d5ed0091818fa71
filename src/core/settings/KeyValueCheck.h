#pragma once
// The value check of key-value records ("kv_" key information): whether a value may be
// stored under a key, and why not. The settings use it; the key-value list screens offer
// the same check as class operations of their own.

#include "platform/foundation/value.h"

#include <optional>

namespace KeyValueCheck {

// Nil when the value is acceptable (always so when the value or the key information is
// missing); otherwise the Chinese reason: not one of "kv_valueList", above "kv_valueMax",
// below "kv_valueMin", longer than "kv_maxLength", or not of the record's type.
std::optional<QString> keyValue_canUseValueBackError(const fnd::Value &value,
                                                     const fnd::Value &keyInfo);
bool keyValue_canUseValue(const fnd::Value &value, const fnd::Value &keyInfo);

} // namespace KeyValueCheck
