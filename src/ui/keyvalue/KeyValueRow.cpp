/*
 * Turns a key's information record and its stored value into what a row displays. rowDisplay does
 * the main work: it settles the current value first, then treats the key as a switch, a choice
 * from a list or a free value, in that order. The smaller functions supply the default, the
 * placeholder and the text, while the value checks pass straight on to KeyValueCheck.
 */
#include "ui/keyvalue/KeyValueRow.h"

#include "core/settings/KeyValueCheck.h"

#include <algorithm>

namespace KeyValueRow {

namespace {

// Deeper levels than this draw nothing different on any screen; hostile records stop here.
constexpr qint64 kMaxIndentLevel = 8;
constexpr double kIndentStep = 33;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

QString keyValue_placeHolder(const fnd::Value &keyInfo)
{
    const fnd::Value placeholder = keyInfo[s("kv_placeHolder")];
    // A placeholder text wins even when it is empty; the limits are used only if there is no text.
    if (placeholder.isText()) return placeholder.text();
    const fnd::Value min = keyInfo[s("kv_valueMin")];
    const fnd::Value max = keyInfo[s("kv_valueMax")];
    // A minimum of 1 and a maximum of 9 give "需大于1且小于9". Passing both to one arg() call fills the
    // places together, so a "%2" inside the first text is not replaced.
    if (!min.isNil() && !max.isNil())
        return s("需大于%1且小于%2").arg(min.description(), max.description());
    if (!min.isNil()) return s("需大于%1").arg(min.description());
    if (!max.isNil()) return s("需小于%1").arg(max.description());
    return {};
}

std::optional<QString> keyValue_canUseValueBackError(const fnd::Value &value,
                                                     const fnd::Value &keyInfo)
{
    return KeyValueCheck::keyValue_canUseValueBackError(value, keyInfo);
}

bool keyValue_canUseValue(const fnd::Value &value, const fnd::Value &keyInfo)
{
    return KeyValueCheck::keyValue_canUseValue(value, keyInfo);
}

fnd::Value defaultValue(const fnd::Value &keyInfo)
{
    // The first choice stands in only when the default is nil; a default of 0 or false is kept.
    const fnd::Value def = keyInfo[s("kv_defaultValue")];
    if (!def.isNil()) return def;
    return keyInfo[s("kv_valueList")].at(0)[s("kv_value")];
}

QString valueText(const fnd::Value &value)
{
    if (value.isNil()) return {};
    if (value.isText()) return value.text();
    return value.description();
}

Display rowDisplay(const fnd::Value &keyInfo, const fnd::Value &stored)
{
    Display d;
    if (!keyInfo.isDict()) return d;
    d.hasRecord = true;
    const fnd::Value level = keyInfo[s("kv_titleHeadIndent")];
    // Level 2 gives 66 points, level 20 is held at 8 and gives 264, and a negative level gives 0.
    if (!level.isNil())
        d.indent = double(std::clamp<qint64>(level.toInt(), 0, kMaxIndentLevel)) * kIndentStep;
    d.title = valueText(keyInfo[s("kv_title")]);
    const fnd::Value def = defaultValue(keyInfo);
    const fnd::Value current = stored.isNil() ? def : stored;
    // A stored value equal to the default is coloured like one that was never stored.
    d.placeholderColour = stored.isNil() || stored == def;
    const fnd::Value editable = keyInfo[s("kv_editable")];
    d.editable = editable.isNil() || editable.toBool();
    // The type is tested before the choices, so a BOOL key with a list is still a switch. Its
    // detail stays empty.
    if (keyInfo[s("kv_valueType")] == fnd::Value(s("BOOL"))) {
        d.isSwitch = true;
        d.switchOn = current.toBool();
        return d;
    }
    const fnd::Array list = keyInfo[s("kv_valueList")].array();
    if (!list.isEmpty()) {
        // Happens when nothing is stored, there is no default and the first choice has no value of
        // its own; that choice's title is shown.
        if (current.isNil()) {
            d.detail = valueText(list.first()[s("kv_title")]);
            return d;
        }
        for (const fnd::Value &entry : list) {
            if (entry[s("kv_value")] == current) {
                d.detail = valueText(entry[s("kv_title")]);
                return d;
            }
        }
        // A choice the list no longer offers (a remote list that changed for a while)
        // stays the user's: shown as it is, kept in the store.
        d.detail = valueText(current);
        return d;
    }
    // Reached only without choices, so nil here means neither a stored value nor a default exists.
    if (current.isNil()) {
        d.detail = keyValue_placeHolder(keyInfo);
        d.placeholderColour = true;
        return d;
    }
    d.detail = valueText(current);
    return d;
}

} // namespace KeyValueRow
