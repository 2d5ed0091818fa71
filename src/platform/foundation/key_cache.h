#pragma once
// Dictionary keys repeat through a document (every book has its "bookName") and sibling
// dictionaries mostly hold them in the same order. A reader keeps the key last met at the same
// depth and place as one shared text and reuses it while the next sibling has the same key
// there, instead of one allocation per occurrence. Used by the JSON and XML property-list
// readers.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace fnd::detail {

class KeyCache
{
public:
    QString keyOf(std::string_view key, size_t depth, size_t index)
    {
        if (depth >= kDepths || index >= kWidth)
            return QString::fromUtf8(key.data(), qsizetype(key.size()));
        if (m_slots.size() <= depth) m_slots.resize(depth + 1);
        std::vector<Slot> &row = m_slots[depth];
        if (row.size() <= index) row.resize(index + 1);
        Slot &slot = row[index];
        if (slot.bytes != key) {
            slot.bytes.assign(key);
            slot.text = QString::fromUtf8(key.data(), qsizetype(key.size()));
        }
        return slot.text;
    }

private:
    static constexpr size_t kDepths = 16;
    static constexpr size_t kWidth = 64;
    struct Slot
    {
        std::string bytes;
        QString text;
    };
    std::vector<std::vector<Slot>> m_slots;
};

} // namespace fnd::detail
