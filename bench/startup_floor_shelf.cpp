// The floor of the app's own start: the same job done minimally. A window of the app's size
// reads the shelf file given as the argument with libplist (the whole file, as the app
// does) and shows the first rows' titles and covers in a QListWidget. A cover is what the
// app shows until the image comes: the title's first character on grey. With
// QUORVEL_EXIT_AFTER_FIRST_FRAME set it prints "first frame" once its first frame has been
// painted and flushed, and quits (bench_startup times it against the app).

#include "first_paint.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kRows = 10; // more than a window of the app's size shows
const QSize kCover(60, 84);

QString stringOf(plist_t dict, const char *key)
{
    plist_t node = dict ? plist_dict_get_item(dict, key) : nullptr;
    uint64_t length = 0;
    const char *text = node && plist_get_node_type(node) == PLIST_STRING
                           ? plist_get_string_ptr(node, &length)
                           : nullptr;
    return text ? QString::fromUtf8(text, qsizetype(length)) : QString();
}

QIcon coverOf(const QString &title)
{
    QPixmap pixmap(kCover);
    pixmap.fill(QColor(230, 230, 230));
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(30);
    painter.setFont(font);
    painter.setPen(QColor(150, 150, 156));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, title.left(1));
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    const std::unique_ptr<void, decltype(&plist_free)> owner(root, plist_free);
    // The shelf: groups by key, each with its books ("items") by key; the first group's.
    plist_t group = root ? plist_dict_get_item(root, "0") : nullptr;
    plist_t items = group ? plist_dict_get_item(group, "items") : nullptr;
    if (!items || plist_get_node_type(items) != PLIST_DICT) return 1;

    QListWidget list;
    list.resize(390, 844);
    list.setIconSize(kCover);
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(items, &iter);
    for (int row = 0; row < kRows; ++row) {
        char *key = nullptr;
        plist_t book = nullptr;
        plist_dict_next_item(items, iter, &key, &book);
        std::free(key);
        if (!book) break;
        const QString title = stringOf(book, "bookName");
        list.addItem(new QListWidgetItem(coverOf(title),
                                         title + QLatin1Char('\n') + stringOf(book, "author")));
    }
    std::free(iter);
    benchsupport::FirstPaint watcher(list.viewport());
    list.show();
    return app.exec();
}
