// A text file the user imports as a book, with any bytes in it: decoded by guessing its
// encoding, cut into chapters (by headings, else by slices) and written into a book folder as
// chapter files and a catalogue. Whatever the file holds, the catalogue read back names every
// chapter with a title and each chapter file holds its text.
#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "shelf/local/LocalTextImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir home(qEnvironmentVariable("QUORVEL_HOME", QDir::tempPath()) +
                              QStringLiteral("/local_text_XXXXXX"));
    const QString file = home.path() + QStringLiteral("/inbox.txt");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        out.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const auto chapters = shelf::loadLocalTextFile(file);
    if (!chapters) return 0;
    if (chapters->empty()) __builtin_trap();

    const QString bookDir = home.path() + QStringLiteral("/book");
    if (!shelf::writeLocalBookFiles(bookDir, *chapters).isEmpty()) __builtin_trap();
    const fnd::Array list =
        fnd::plist::readFile(bookDir + u'/' + shelf::kLocalSourceName)[QStringLiteral("list")]
            .array();
    if (list.size() != qsizetype(chapters->size())) __builtin_trap();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const shelf::LocalChapter &chapter = (*chapters)[size_t(i)];
        // A title keeps its text; characters a property list cannot hold (controls) are left out.
        if (chapter.title.isEmpty() || list.at(i)[QStringLiteral("title")].toString().isEmpty())
            __builtin_trap();
        bool ok = false;
        const QByteArray text =
            fnd::files::readAll(bookDir + u'/' + list.at(i)[QStringLiteral("url")].toString(), &ok);
        if (!ok || text != chapter.titlesub.toUtf8()) __builtin_trap();
    }
    return 0;
}
