// A ZIP archive a site sent, unzipped by a book-source script through the bridge: nothing may
// crash, and nothing may land outside the archive's own folder in the sandbox.
#include "engine/script/LCJSTool.h"
#include "platform/foundation/files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QUORVEL_HOME")) qputenv("QUORVEL_HOME", home.path().toUtf8());
    const QString sandbox = LCJSTool::sandboxDirPath(QString());
    const QString archive = sandbox + QStringLiteral("/fuzz.zip");
    fnd::files::writeAtomically(archive,
                                QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    LCJSTool &tool = LCJSTool::sharedInstance();
    const fnd::Value dest =
        size % 2 ? tool.unzipFile(QStringLiteral("fuzz.zip"))
                 : tool.unzipFile(QStringLiteral("fuzz.zip"), QStringLiteral("secret"));
    // Nothing may appear beside the sandbox: whatever the archive holds lands inside it.
    static const QStringList before =
        QDir(QFileInfo(sandbox).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (QDir(QFileInfo(sandbox).absolutePath())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot) != before)
        __builtin_trap();
    if (dest.isText()) QDir(dest.text()).removeRecursively();
    return 0;
}
