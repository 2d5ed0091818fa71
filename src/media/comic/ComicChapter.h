#pragma once
// A comic chapter's reply turned into pages: one picture address a page, the header fields
// the chapter names and the reader's header set carried by each page (so they go out with
// the reader's pictures and no other load of the app), a height a page for the strip (the one
// stored beside the cached picture, else the screen's longer side), and the addresses not cached
// yet, to prefetch. format() runs on any thread; typesetting() is made on the main thread and runs
// on the chapter loader's worker, handing the prefetch list back to the main thread.

#include "media/comic/ComicContent.h"
#include "media/comic/ComicHeaders.h"
#include "platform/image/image_manager.h"
#include "reader/containers/ChapterLoader.h"

#include <QPointer>

#include <memory>
#include <vector>

class ComicReadVC;

// One page's entry.
struct ComicPage
{
    QString url;
    // The book source whose chapter names the picture: its cookie partition fetches it.
    QString source;
    // The chapter's own fields.
    net::Headers headers;
    // The set of the reader that read the chapter; none outside a reader.
    std::shared_ptr<const comic::ReaderHeaders> readerHeaders;

    // What the picture's load sends.
    net::Headers headersToSend() const
    {
        return readerHeaders ? readerHeaders->forChapter(headers) : headers;
    }
};

struct ComicFormat
{
    QStringList urls;
    net::Headers headers;
    // One a page when asked for.
    std::vector<double> heights;
    QStringList prefetch;
};

namespace comic {

// The height stored beside an address's cached picture under the context's key; 0 when none.
int storedHeight(image::ImageCache &cache, const QString &key);
void storeHeight(image::ImageCache &cache, const QString &key, int height);

// Reads a chapter's content, which came from chapterAddress; heights are made when
// withHeights, the longer screen side standing for a picture not seen yet.
ComicFormat format(const QString &content, const QString &chapterAddress, bool withHeights,
                   const image::Context &context, image::ImageManager &manager, int defaultHeight);

// The typesetting both comic containers hand to the chapter loader: reader receives each
// chapter's header fields, prefetch list and source (main thread) unless it is gone.
ChapterTypesetting typesetting(ComicReadVC *reader, bool withHeights, int defaultHeight);

} // namespace comic
