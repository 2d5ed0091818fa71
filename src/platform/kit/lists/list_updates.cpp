/*
 * Sorts the recorded changes and answers, for a position before a batch, where it ends up and
 * whether its content must be fetched again; normalize() has to run first, since the lookups are
 * binary searches.
 */
#include "platform/kit/lists/list_updates.h"

#include <algorithm>

namespace kit {

namespace {

template <class T> void sortUnique(std::vector<T> &v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

template <class T> int countBelow(const std::vector<T> &sorted, const T &value)
{
    return int(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

} // namespace

void ListUpdate::normalize()
{
    sortUnique(deletedSections);
    sortUnique(insertedSections);
    sortUnique(reloadedSections);
    sortUnique(deletedRows);
    sortUnique(insertedRows);
    sortUnique(reloadedRows);
}

std::optional<IndexPath> ListUpdate::map(const IndexPath &p) const
{
    if (std::binary_search(deletedSections.begin(), deletedSections.end(), p.section) ||
        std::binary_search(deletedRows.begin(), deletedRows.end(), p))
        return std::nullopt;
    // Only deletions above p in its own section count: with rows 1 and 3 of section 0 deleted, row
    // 4 gets 2 - 0 and becomes row 2.
    const int rowsDeletedAbove =
        countBelow(deletedRows, p) - countBelow(deletedRows, IndexPath{p.section, 0});
    IndexPath r{p.section - countBelow(deletedSections, p.section), p.row - rowsDeletedAbove};
    // Inserted positions are final ones: walk them in order, each pushing what follows.
    for (int s : insertedSections) {
        // Old section 1, with sections 1 and 2 inserted, moves to 2 and then 3.
        if (r.section >= s) ++r.section;
    }
    // Row inserts name final sections, so r.section must be settled first.
    for (const IndexPath &i : insertedRows) {
        if (i.section == r.section && r.row >= i.row) ++r.row;
    }
    return r;
}

bool ListUpdate::isReloaded(const IndexPath &p) const
{
    return std::binary_search(reloadedRows.begin(), reloadedRows.end(), p) ||
           std::binary_search(reloadedSections.begin(), reloadedSections.end(), p.section);
}

} // namespace kit
