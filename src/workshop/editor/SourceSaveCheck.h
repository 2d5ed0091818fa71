#pragma once
// The checks a book source passes before the editor stores it, as one pure function so the
// screen and its tests share them. A refusal is the alert text; nothing is stored then.
//
// Names: a name the store does not hold yet (a new source, or a rename) may use letters,
// marks, digits and the plain space only, which is what the refusal says ("no punctuation or
// special characters"); this also keeps "/" and "\" out of the share files named after a
// source. A name the store already holds under this source is not checked again, so a source
// imported with other characters can still be edited and saved under its own name.
//
// Any thread (reads only the values it is given).

#include "platform/foundation/value.h"

#include <QString>

namespace workshop {

struct SourceSaveInput
{
    fnd::Value working; // the edited source
    QString storedName; // the store key of the source as it was opened or last saved
    bool isCreateNew = false;
    fnd::Dict models;     // the store's sources by name
    fnd::Value weightMax; // "kv_valueMax" of the "weight" key information (nil: no cap)
};

// True for a character a new source name may hold.
bool isSourceNameCharacter(char32_t c);

// Null when the source may be stored, else the text of the refusal.
QString sourceSaveRefusal(const SourceSaveInput &input);

} // namespace workshop
