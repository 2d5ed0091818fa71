/*
 * Reads a chapter's text into page entries and reports what is still to be fetched. typesetting()
 * gathers on the main thread what its closure needs, and the chapter loader later runs that
 * closure on a worker. There format() turns the text into addresses, heights and a prefetch list,
 * and each address becomes a ComicPage. The header fields and the prefetch list then go back to
 * the main thread, where the reader is looked up again.
 */
#include "media/comic/ComicChapter.h"

#include "media/comic/ComicImgTransformer.h"
#include "media/comic/ComicReadVC.h"
#include "platform/foundation/dispatch.h"

#include <QFileInfo>

namespace comic {

int storedHeight(image::ImageCache &cache, const QString &key)
{
    bool ok = false;
    const int height = cache.extendedData(key).trimmed().toInt(&ok);
    // " 812 " gives 812; empty data, text that is no number, "0" and "-5" all give 0, which
    // format() takes as no stored height.
    return ok && height >= 1 ? height : 0;
}

void storeHeight(image::ImageCache &cache, const QString &key, int height)
{
    if (height >= 1) cache.setExtendedData(QByteArray::number(height), key);
}

ComicFormat format(const QString &content, const QString &chapterAddress, bool withHeights,
                   const image::Context &context, image::ImageManager &manager, int defaultHeight)
{
    const ChapterContent parsed = parseContent(content);
    ComicFormat out;
    out.headers = parsed.headers;
    out.urls = pageUrls(parsed, chapterAddress);
    if (withHeights) out.heights.reserve(size_t(out.urls.size()));
    for (const QString &url : out.urls) {
        const QString key = manager.cacheKeyForURL(url, context);
        // The placeholder is neither looked up on disk nor prefetched, but keeps its place in urls
        // and heights, so both lists stay aligned.
        const bool cached =
            url != kPlaceholderUrl && QFileInfo::exists(manager.cache().cachePathForKey(key));
        if (!cached && url != kPlaceholderUrl) out.prefetch.append(url);
        if (withHeights) {
            // A stored height counts only while the picture's file exists. With a default of 844
            // and only the second of three ordinary pages cached, at 812, the heights are 844,
            // 812, 844 and the first and third are prefetched.
            const int stored = cached ? storedHeight(manager.cache(), key) : 0;
            out.heights.push_back(stored ? stored : defaultHeight);
        }
    }
    return out;
}

ChapterTypesetting typesetting(ComicReadVC *reader, bool withHeights, int defaultHeight)
{
    const image::Context context = ComicImgTransformer::webImageContext();
    const QPointer<ComicReadVC> guard(reader);
    // The worker only copies this pointer into the entries and does not read the set, which
    // belongs to the main thread.
    std::shared_ptr<const ReaderHeaders> readerHeaders =
        reader ? reader->pictureHeaders() : nullptr;
    const fnd::Dict layout{{"width", ComicImgTransformer::narrowSide()}, {"height", defaultHeight}};
    return ChapterTypesetting(
        [context, guard, readerHeaders, withHeights,
         defaultHeight](const fnd::Value &response, const QString &, qint64, const QString &address,
                        const QString &source, std::vector<double> &heights) -> ReadPageEntries {
            const QString text =
                response.isDict() ? response["content"].toString() : response.toString();
            ComicFormat made = format(text, address, withHeights, context,
                                      image::ImageManager::shared(), defaultHeight);
            auto entries = std::make_shared<std::vector<std::any>>();
            entries->reserve(size_t(made.urls.size()));
            for (const QString &url : made.urls)
                entries->emplace_back(ComicPage{url, source, made.headers, readerHeaders});
            heights.insert(heights.end(), made.heights.begin(), made.heights.end());
            // Fields alone are reason enough to post: a fully cached chapter may still name some
            // that later chapters need.
            if (!made.prefetch.isEmpty() || !made.headers.isEmpty()) {
                fnd::dispatch::main([guard, urls = made.prefetch, headers = made.headers, source] {
                    if (guard) guard->chapterRead(headers, urls, source);
                });
            }
            return entries;
        },
        layout);
}

} // namespace comic
