#pragma once
// What a key-value list knows from a key's information record ("kv_" keys): the
// placeholder, the value check (shared with the settings store) and how a row shows its
// value. The list screens, the editor and the settings screens all read records here.
//
// Pure functions; any thread.

#include "platform/foundation/value.h"

#include <optional>

namespace KeyValueRow {

// "kv_placeHolder", else a text from "kv_valueMin" and "kv_valueMax"; null when neither.
QString keyValue_placeHolder(const fnd::Value &keyInfo);
// Nil when the value is acceptable, else the reason (the settings store's own check).
std::optional<QString> keyValue_canUseValueBackError(const fnd::Value &value,
                                                     const fnd::Value &keyInfo);
bool keyValue_canUseValue(const fnd::Value &value, const fnd::Value &keyInfo);

// The value that stands while none is stored: "kv_defaultValue", else the first choice's.
fnd::Value defaultValue(const fnd::Value &keyInfo);
// The text a value shows as ("%@"); null for nil.
QString valueText(const fnd::Value &value);

// What one row of a key shows.
struct Display
{
    bool hasRecord = false;
    QString title;
    QString detail;
    // The detail (or the switch) stands for the default or a placeholder.
    bool placeholderColour = false;
    bool isSwitch = false;
    bool switchOn = false;
    bool editable = true;
    // Separator indentation in points ("kv_titleHeadIndent" levels of 33, bounded).
    double indent = 0;
};

// The row for a key given its record and the stored value (nil: none stored). A stored
// value missing from the record's choices shows as it is: the row never changes the store.
Display rowDisplay(const fnd::Value &keyInfo, const fnd::Value &stored);

} // namespace KeyValueRow
