/*
 * Turns a list of item dictionaries into the bytes of a cloud file and back. The base class uses a
 * plain JSON array; the derived one converts between the array callers see and an enciphered
 * object keyed by name. Bytes for writing come from the virtual serialise(), called on demand and
 * cached until setItemList() drops them. Reading empties the list first, so a failed load leaves a
 * null value and not the previous list.
 */
#include "shelf/backup/CloudItemDocument.h"

#include "core/codec/LCViewLayerDraw.h"
#include "platform/foundation/json.h"

#include <algorithm>
#include <cmath>

namespace {

bool isJsonContent(const fnd::Value &v)
{
    switch (v.type()) {
    case fnd::Value::Type::Null:
    case fnd::Value::Type::Bool:
    case fnd::Value::Type::Int:
    case fnd::Value::Type::Text:
        return true;
    case fnd::Value::Type::Double:
    case fnd::Value::Type::Float:
        // NaN and infinity have no JSON form, so a single one, however deep, makes the whole list
        // unwritable.
        return std::isfinite(v.toDouble());
    case fnd::Value::Type::Array: {
        const fnd::Array items = v.array();
        return std::all_of(items.begin(), items.end(), isJsonContent);
    }
    case fnd::Value::Type::Dict:
        for (const auto &[key, value] : v.dict()) {
            if (!isJsonContent(value)) return false;
        }
        return true;
    default:
        return false;
    }
}

int typeRank(const fnd::Value &source)
{
    const QString type = source[QStringLiteral("sourceType")].toString();
    if (type == QLatin1String("comic")) return 1;
    if (type == QLatin1String("audio")) return 2;
    if (type == QLatin1String("video")) return 3;
    return 0;
}

} // namespace

bool CloudItemDocument::isValidJsonObject(const fnd::Value &value)
{
    return (value.isArray() || value.isDict()) && isJsonContent(value);
}

void CloudItemDocument::setItemList(const fnd::Value &list)
{
    m_itemList = list;
    m_itemData.reset();
}

const std::optional<QByteArray> &CloudItemDocument::itemData()
{
    // The outer optional says whether serialise() has run, the inner one whether it gave bytes. A
    // refusal is therefore cached too, and the list is not walked again until it changes.
    if (!m_itemData) m_itemData = serialise();
    return *m_itemData;
}

std::optional<QByteArray> CloudItemDocument::serialise() const
{
    if (!m_itemList.isArray() || !isValidJsonObject(m_itemList)) return std::nullopt;
    return fnd::json::write(m_itemList);
}

bool CloudItemDocument::loadFromContents(const QByteArray &contents)
{
    setItemList(fnd::Value());
    const fnd::Value parsed = fnd::json::parse(contents);
    if (parsed.isArray()) setItemList(parsed);
    return m_itemList.isArray();
}

std::optional<QByteArray> CloudItemDocSource::serialise() const
{
    if (!m_itemList.isArray()) return std::nullopt;
    // One entry per name: a later source of the same name takes the place of the earlier.
    fnd::Dict byName;
    for (const fnd::Value &item : m_itemList.array())
        byName.set(item[QStringLiteral("sourceName")].toString(), item);
    if (!isValidJsonObject(byName)) return std::nullopt;
    return LCViewLayerDraw::encrypt(fnd::json::write(byName), LCViewLayerDraw::defaultKey());
}

bool CloudItemDocSource::loadFromContents(const QByteArray &contents)
{
    setItemList(fnd::Value());
    const std::optional<QByteArray> plain =
        LCViewLayerDraw::decrypt(contents, LCViewLayerDraw::defaultKey());
    if (!plain) return false;
    const fnd::Value parsed = fnd::json::parse(*plain);
    if (!parsed.isDict()) return false;
    // The object's keys are dropped here; serialise() builds them again from each item's
    // sourceName.
    fnd::Array sources;
    for (const auto &[name, source] : parsed.dict())
        sources.append(source);
    // The flag has to be set before the document is opened. Rank goes up and weight goes down:
    // comic 5, untyped 1, comic 9 becomes untyped 1, comic 9, comic 5. Equal pairs keep the order
    // the object gave them.
    if (fromVC()) {
        std::stable_sort(sources.items().begin(), sources.items().end(),
                         [](const fnd::Value &a, const fnd::Value &b) {
                             const int ra = typeRank(a), rb = typeRank(b);
                             if (ra != rb) return ra < rb;
                             return a[QStringLiteral("weight")].toInt() >
                                    b[QStringLiteral("weight")].toInt();
                         });
    }
    setItemList(sources);
    return true;
}
