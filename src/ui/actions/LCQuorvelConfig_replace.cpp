// Key-word replacement over texts, dictionaries, arrays and an item's JSON text.

#include "ui/actions/LCQuorvelConfig.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/json.h"

namespace {

const QString kMarkerN = QStringLiteral("^cf_rpkeyN^");
const QString kMarkerY = QStringLiteral("^cf_rpkeyY^");
const QString kNeedReplaceKeys = QStringLiteral("cf_needreplacekeys");

// The text as it stands inside a JSON string, quotes and backslashes escaped.
QString jsonStringBody(const QString &text)
{
    // The writer returns the text with its surrounding quotes, and dropping the first and last
    // character leaves the body: the three characters a"b become "a\"b" and then a\"b.
    const QString literal = fnd::json::writeText(fnd::Value(text));
    return literal.mid(1, literal.size() - 2);
}

// The keys "cf_needreplacekeys" names; nothing when it is absent or of no usable kind.
std::optional<QStringList> neededKeys(const fnd::Dict &dic)
{
    // No result and an empty list mean different things to replaceDic(): no result leaves the
    // dictionary as it is, while an empty text or array makes it visit all keys.
    const fnd::Value keys = dic.value(kNeedReplaceKeys);
    if (keys.isText()) return keys.text().isEmpty() ? QStringList() : QStringList{keys.text()};
    if (keys.isArray()) {
        QStringList out;
        for (const fnd::Value &k : keys.array())
            out << k.toString();
        return out;
    }
    return std::nullopt;
}

// Replacement over the whole JSON text of the dictionary; nil when it cannot be done.
fnd::Value replaceInJson(const fnd::Dict &dic, const QString &keyWord)
{
    const auto text = LCCommonTool::parseObjectToJson(dic);
    if (!text) return {};
    QString json = *text;
    // The raw word goes in last, so marker text inside it is not replaced a second time. Working
    // on the text also reaches key names and nested levels, which the walk by keys does not do
    // without being told.
    json.replace(kMarkerY, jsonStringBody(LCCommonTool::getUrlEncode(keyWord)));
    json.replace(kMarkerN, jsonStringBody(keyWord));
    return fnd::json::parse(json);
}

} // namespace

fnd::Value LCQuorvelConfig::replaceStr(const fnd::Value &object, const QString &keyWord)
{
    // Numbers and other kinds pass through unchanged. A null word counts as empty here, so the
    // markers are removed.
    if (!object.isText()) return object;
    const QString word = keyWord.isNull() ? QString(QLatin1String("")) : keyWord;
    QString out = object.text();
    out.replace(kMarkerN, word);
    out.replace(kMarkerY, LCCommonTool::getUrlEncode(word));
    return out;
}

fnd::Value LCQuorvelConfig::replaceDic(const fnd::Value &dicValue, const QString &keyWord,
                                       bool backMutable)
{
    // A null word means no replacement and returns the input itself, whereas an empty word goes on
    // and clears the markers.
    if (!dicValue.isDict() || keyWord.isNull()) return dicValue;
    const fnd::Dict dic = dicValue.dict();
    const auto keys = neededKeys(dic);
    if (!keys) return backMutable ? fnd::Value(dic.shallowCopy()) : dicValue;
    if (dic.value(QStringLiteral("cf_replaceInJson")).toString() == QLatin1String("1")) {
        const fnd::Value replaced = replaceInJson(dic, keyWord);
        // When the JSON route gives no dictionary, the walk over the keys below takes over.
        if (replaced.isDict()) return replaced;
    }
    // Named keys change a copy, so the other entries are kept and the caller's dictionary is not
    // written to. With "a" named and the word "x", a marker under "a" becomes "x" and one under
    // "b" stays. An empty list rebuilds the result from all keys.
    fnd::Dict out = keys->isEmpty() ? fnd::Dict() : dic.shallowCopy();
    const QStringList visit = keys->isEmpty() ? dic.keys() : *keys;
    for (const QString &key : visit) {
        // A named key that the dictionary lacks is not added.
        if (!dic.contains(key)) continue;
        const fnd::Value v = dic.value(key);
        // The list of keys is carried over untouched, even if it holds a marker. A nested
        // dictionary is judged by its own list, so without one it stays unreplaced although its
        // key is named here.
        if (key == kNeedReplaceKeys)
            out.set(key, v);
        else if (v.isDict())
            out.set(key, replaceDic(v, keyWord, backMutable));
        else if (v.isArray())
            out.set(key, replaceArr(v, fnd::Value(), keyWord, backMutable));
        else
            out.set(key, replaceStr(v, keyWord));
    }
    return out;
}

fnd::Value LCQuorvelConfig::replaceArr(const fnd::Value &arr, const fnd::Value &addToArr,
                                       const QString &keyWord, bool backMutable)
{
    // Without an array to read, the result is whatever was to be added to.
    if (!arr.isArray()) return addToArr;
    fnd::Array target = addToArr.isArray() ? addToArr.array() : fnd::Array();
    // Appending to the array being read would walk into the new items.
    const fnd::Array source = arr.array().same(target) ? target.shallowCopy() : arr.array();
    // Results go after the items already there: [2] added to [1] gives [1, 2]. An array has no key
    // list, so each text in it is replaced, while dictionaries inside still follow their own
    // lists.
    for (const fnd::Value &v : source) {
        if (v.isArray())
            target.append(replaceArr(v, fnd::Value(), keyWord, backMutable));
        else if (v.isDict())
            target.append(replaceDic(v, keyWord, backMutable));
        else
            target.append(replaceStr(v, keyWord));
    }
    return target;
}

fnd::Value LCQuorvelConfig::replaceObj(const fnd::Value &object, const fnd::Value &addToArrIfArr,
                                       const QString &keyWord, bool backMutable)
{
    // The array to add to matters only in this branch; for the other kinds it is ignored.
    if (object.isArray()) return replaceArr(object, addToArrIfArr, keyWord, backMutable);
    if (object.isDict()) return replaceDic(object, keyWord, backMutable);
    return replaceStr(object, keyWord);
}
