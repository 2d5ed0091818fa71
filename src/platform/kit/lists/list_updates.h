#pragma once
// The index arithmetic of list updates shared by tables and collections: where a row
// (item) that existed before a batch of changes is afterwards. Deletes and reloads name
// positions before the batch, inserts positions after it (the platform's rule).

#include "platform/kit/lists/index_path.h"

#include <optional>
#include <vector>

namespace kit {

class ListUpdate
{
public:
    std::vector<int> deletedSections, insertedSections, reloadedSections;
    std::vector<IndexPath> deletedRows, insertedRows, reloadedRows;

    // Sorts and removes duplicates; call once after filling.
    void normalize();
    // Where an old row is now; nothing when it was deleted.
    std::optional<IndexPath> map(const IndexPath &old) const;
    // Whether an old row's content must be fetched again.
    bool isReloaded(const IndexPath &old) const;
};

} // namespace kit
