#pragma once
// How a reader drives its page container (page turns or a vertical scroll), whatever the
// container is. The container reports every completed page turn back to the reader
// (ReadVCBase2::didPagingCompleted). Main thread only.

#include "platform/foundation/value.h"
#include "reader/containers/ReadPageModel.h"

class ReadPageContainerProtocol
{
public:
    virtual ~ReadPageContainerProtocol() = default;

    // The page shown now, or nullptr before any.
    virtual const ReadPageModel *curPageModel() const = 0;
    // Shows a reading record (its chapter and progress, or its place when the container
    // measures one; see ReadingRecord).
    virtual void gotoRecord(const fnd::Value &record) = 0;
    // Where in its chapter the person last moved to, in the container's measure (a text's
    // characters), kept through changes of the typesetting and the size; -1 without one.
    virtual qint64 curPlace() const { return -1; }
    // The next (true) or previous (false) chapter.
    virtual void gotoNextCp(bool next) = 0;
    virtual void gotoNextPage(bool next) = 0;
    // Forgets every typeset chapter (the catalogue or the source changed).
    virtual void clearPageData() = 0;

    // Only containers that scroll can read by themselves.
    virtual bool canAutoRead() const { return false; }
    virtual void startAutoRead() {}
    virtual void stopAutoRead() {}
};
