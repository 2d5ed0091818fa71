#pragma once
// A position in a sectioned list: section and row (item, for collections).

#include <QtGlobal>

#include <compare>
#include <functional>

namespace kit {

struct IndexPath
{
    int section = 0;
    int row = 0;
    int item() const { return row; }
    static IndexPath forItem(int item, int section) { return {section, item}; }
    auto operator<=>(const IndexPath &) const = default;
};

enum class ScrollPosition { None, Top, Middle, Bottom };

// How inserted, deleted and reloaded rows show their change.
enum class RowAnimation { None, Fade, Right, Left, Top, Bottom, Automatic };

} // namespace kit
