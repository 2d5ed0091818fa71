/*
 * Clears a cover view that may have shown another book, then fills it from a web address or from a
 * file on disk. The letter is put back first and hidden only once an image has arrived, so a
 * missing or failed cover leaves the placeholder standing. The "shelfCoverPath" property on the
 * image view ties a background decode to the book shown now, and weak pointers allow both views to
 * go away before a result comes back.
 */
#include "shelf/cells/ShelfCover.h"

#include "core/constants/AppConfig.h"
#include "engine/query/BookQueryManager.h"
#include "engine/records/BookRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/image/image_view_loading.h"
#include "platform/kit/controls/controls.h"
#include "shelf/ShelfServices.h"
#include "ui/widgets/BookCoverTransformer.h"

#include <QFile>
#include <QPointer>

namespace shelf {

namespace {

// 8 << 20 is 8 * 1,048,576 = 8,388,608 bytes. A larger file is not read, and its book keeps the
// letter.
constexpr qint64 kMaxLocalCoverBytes = 8 << 20;

net::Headers coverHeaders(const fnd::Dict &book)
{
    net::Headers headers;
    const ShelfServices &s = ShelfServices::current();
    auto add = [&headers](const fnd::Value &fields) {
        if (!fields.isDict()) return;
        for (const auto &[name, value] : fields.dict()) {
            if (value.isText()) headers.set(name, value.text());
        }
    };
    const fnd::Value defaults = s.engine->getDefaultHttpHeaders();
    // The defaults may be an array, of which only the first element is used, or a dictionary. The
    // source's own fields follow, so they are set last where both give the same name. Values that
    // are not text are skipped.
    add(defaults.isArray() ? defaults.at(0) : defaults);
    add(s.store->modelByName(BookRecord{book}.coverSName())[QStringLiteral("httpHeaders")]);
    return headers;
}

void showLocalCover(kit::ImageView *imgView, kit::Label *letter, const QString &path)
{
    QPointer<kit::ImageView> guard(imgView);
    QPointer<kit::Label> letterGuard(letter);
    // The tag is set before the work is queued, so the result can be compared with it back on the
    // main queue.
    imgView->setProperty("shelfCoverPath", path);
    fnd::dispatch::async(fnd::dispatch::Queue::Global, [guard, letterGuard, path] {
        QFile file(path);
        QImage image;
        if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxLocalCoverBytes)
            image = image::ImageManager::decode(file.readAll(), QSize(264, 372));
        fnd::dispatch::async(fnd::dispatch::Queue::Main, [guard, letterGuard, path, image] {
            // A reused cell may show another book by now.
            if (!guard || guard->property("shelfCoverPath").toString() != path || image.isNull())
                return;
            guard->setImage(image);
            if (letterGuard) letterGuard->setHidden(true);
        });
    });
}

} // namespace

void resetBookCover(kit::ImageView *imgView, kit::Label *letter, const fnd::Dict &book)
{
    image::cancelImageLoad(imgView);
    imgView->setImage(QImage());
    // An empty tag makes a decode still running for the previous book fail its path comparison,
    // even when the new cover comes from the web.
    imgView->setProperty("shelfCoverPath", QString());
    letter->setText(book.value(QStringLiteral("bookName")).toString().left(1));
    letter->setHidden(false);

    const QString cover = book.value(QStringLiteral("cover")).toString();
    // The prefix also matches "https". This branch returns after starting the load, so a web cover
    // that fails does not fall back to the local file.
    if (cover.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        image::ViewLoad load;
        // Covers are scaled to the shelf's size once, as they are cached. The decode size is
        // that size too, not the view's bounds: a cell configured before its first layout
        // then finds the same memory-cached cover as a laid-out one, with no blink on reload.
        const auto transformer = BookCoverTransformer::sharedInstance();
        load.context.transformer = transformer;
        load.context.thumbnailPixelSize =
            (transformer->transformSize() * transformer->transformScale()).toSize();
        load.context.headers = coverHeaders(book);
        QPointer<kit::Label> letterGuard(letter);
        load.completion = [letterGuard](const QImage &image, const QString &, image::CacheType,
                                        const QString &) {
            if (letterGuard && !image.isNull()) letterGuard->setHidden(true);
        };
        image::setImageWithURL(imgView, cover, BookRecord{book}.coverSName(), load);
        return;
    }
    const QString localCover = book.value(QStringLiteral("localCover")).toString();
    const ShelfServices &s = ShelfServices::current();
    // A name containing ".." is not joined to the book folder, and that book keeps its letter.
    if (!localCover.isEmpty() && !localCover.contains(QLatin1String(".."))) {
        const QString dir = s.app->getBookDir(book).toString();
        if (!dir.isEmpty()) showLocalCover(imgView, letter, dir + QLatin1Char('/') + localCover);
    }
}

} // namespace shelf
