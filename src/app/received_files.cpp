#include "app/received_files.h"

#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/inbox.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/alerts/hud.h"
#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"
#include "reader/typesetting/ThemeManager.h"
#include "shelf/local/LocalTextImport.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"

#include <QFileInfo>
#include <QPointer>

#include <iterator>
#include <limits>
#include <mutex>

struct ReceivedFiles::Kind
{
    const char *extension;
    const char *name;
    fnd::inbox::Bounds bounds;
    // A quit still imports it; any other kind asks or tells, which nobody would see then, so
    // a quit keeps it for the next start.
    bool importedAtQuit;
    // Opens an inbox copy of this kind.
    void (ReceivedFiles::*open)(const QString &copy);
};

// The kinds the app takes, by the file's extension (any case), with the sizes their importers
// read: a text is never empty.
const ReceivedFiles::Kind ReceivedFiles::kKinds[] = {
    {"txt", "文本文件", {1, shelf::kMaxTextFileBytes}, false, &ReceivedFiles::askAboutText},
    {"qbs",
     "书源文件",
     {0, BookSourceModelManager::kMaxQbsFileBytes},
     true,
     &ReceivedFiles::importSources},
    {"qts",
     "排版文件",
     {0, PaibanManager::kMaxImportBytes},
     false,
     &ReceivedFiles::importTypesetting},
    {"qms", "主题文件", {0, ThemeManager::kMaxImportBytes}, false, &ReceivedFiles::importTheme},
    {"otf", "字体文件", {0, LCFontManager::kMaxFontBytes}, false, &ReceivedFiles::importFont},
    {"ttf", "字体文件", {0, LCFontManager::kMaxFontBytes}, false, &ReceivedFiles::importFont},
};

namespace {

// Opening waits this long, as an address handed to the app does, so a start's own screens
// are up first.
constexpr double kOpenDelay = 0.3;

// The message names this many files; the rest are counted.
constexpr qsizetype kNamedFiles = 6;

using Refusals = QList<std::pair<QString, QString>>;

// Why a file is refused for a fault found in it; kind is null for a file of no kind the app
// takes, which has no size fault.
QString faultText(fnd::inbox::Fault fault, qint64 size, const ReceivedFiles::Kind *kind);

} // namespace

// Files received and accepted, until their copies are opened: quitting opens what a worker
// has not handed on yet. The worker holds the lock while it copies.
struct ReceivedFiles::Reception
{
    QStringList accepted;
    std::mutex mutex;
    QStringList copies;
    // Accepted files whose copy failed (they changed meanwhile), with why.
    Refusals failed;
    bool copied = false;
    bool opened = false;

    // Called with the lock held. A fault found now begins "复制时" (while copied), as the file
    // changed since it was received (the checks at reception never say so).
    void copy()
    {
        for (const QString &path : accepted) {
            const Kind *kind = kindOf(path);
            const fnd::inbox::Copy made = fnd::inbox::copy(path, kind->bounds);
            if (made.fault == fnd::inbox::Fault::None) {
                copies << made.path;
                continue;
            }
            const QString why = faultText(made.fault, made.size, kind);
            failed.append({path, made.fault == fnd::inbox::Fault::CannotCopy
                                     ? why
                                     : QStringLiteral("复制时") + why});
        }
        copied = true;
    }
};

namespace {

QString unsupported(const ReceivedFiles::Kind *kinds, qsizetype count)
{
    QStringList extensions;
    for (qsizetype i = 0; i < count; ++i)
        extensions << QString::fromLatin1(kinds[i].extension);
    return QStringLiteral("是不支持的文件类型（可导入%1）").arg(extensions.join(u'、'));
}

QString faultText(fnd::inbox::Fault fault, qint64 size, const ReceivedFiles::Kind *kind)
{
    if (fault == fnd::inbox::Fault::TooSmall) return QStringLiteral("是空文件，没有可导入的文字");
    return kind ? fnd::inbox::faultText(fault, size, kind->bounds, QString::fromUtf8(kind->name))
                : fnd::inbox::faultText(fault, size, {}, QString());
}

} // namespace

ReceivedFiles::ReceivedFiles(std::function<kit::View *()> hudHost) : m_hudHost(std::move(hudHost))
{
}

ReceivedFiles::~ReceivedFiles() = default;

const ReceivedFiles::Kind *ReceivedFiles::kindOf(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    for (const Kind &kind : kKinds)
        if (extension == QLatin1String(kind.extension)) return &kind;
    return nullptr;
}

void ReceivedFiles::tellRefused(const Refusals &refused) const
{
    if (refused.isEmpty()) return;
    QStringList lines;
    for (const auto &[path, why] : refused.mid(0, kNamedFiles)) {
        const QFileInfo file(path);
        const QString name = file.fileName().isEmpty() ? path : file.fileName();
        lines << QStringLiteral("“%1”%2").arg(name, why);
    }
    if (refused.size() > kNamedFiles)
        lines << QStringLiteral("另有%1个文件无法导入").arg(refused.size() - kNamedFiles);
    LCInterfaceTool::sharedInstance().showAlert(QStringLiteral("导入失败"), lines.join(u'\n'));
}

void ReceivedFiles::launch()
{
    // Nothing has arrived yet: whatever the inbox holds was left by an earlier run, and only
    // what it kept unanswered is offered again.
    const QStringList kept = fnd::inbox::emptyButKept();
    if (kept.isEmpty()) return;
    // Unanswered still, should the app quit before they are opened.
    m_unanswered << kept;
    fnd::dispatch::after(kOpenDelay, fnd::dispatch::Queue::Main, [this, alive = alive(), kept] {
        if (alive.expired()) return;
        QStringList files;
        for (const QString &path : kept) {
            if (!m_unanswered.removeOne(path)) continue;
            // A copy was judged when it was received; the user's own files are judged now.
            if (fnd::inbox::holds(path))
                openCopy(path);
            else
                files << path;
        }
        if (!files.isEmpty()) receive(files);
    });
}

void ReceivedFiles::hand(const QStringList &paths)
{
    if (paths.isEmpty()) return;
    if (m_quitting) {
        m_unanswered << paths;
        return;
    }
    // Held until they are received; a quit meanwhile receives them at once.
    auto handed = std::make_shared<QStringList>(paths);
    m_handed.push_back(handed);
    fnd::dispatch::after(kOpenDelay, fnd::dispatch::Queue::Main, [this, alive = alive(), handed] {
        if (!alive.expired() && std::erase(m_handed, handed) > 0) receive(*handed);
    });
}

void ReceivedFiles::receive(const QStringList &paths)
{
    // Each file is judged by its kind, status and size before anything of it is read or
    // copied (a fifo or a device is never opened); those refused are named in one alert.
    auto reception = std::make_shared<Reception>();
    Refusals refused;
    for (const QString &path : paths) {
        const Kind *kind = kindOf(path);
        // A file of a kind the app does not take is judged by its status alone, whatever its
        // size.
        const fnd::inbox::Verdict verdict = fnd::inbox::examine(
            path, kind ? kind->bounds : fnd::inbox::Bounds{0, std::numeric_limits<qint64>::max()});
        if (verdict.fault != fnd::inbox::Fault::None)
            refused.append({path, faultText(verdict.fault, verdict.size, kind)});
        else if (!kind)
            refused.append({path, unsupported(kKinds, std::size(kKinds))});
        else
            reception->accepted << path;
    }
    if (m_quitting) {
        // Nobody would see the alert now: the next start judges them again and names them.
        for (const auto &[path, why] : refused)
            m_unanswered << path;
    } else {
        tellRefused(refused);
    }
    if (reception->accepted.isEmpty()) return;
    m_receptions.push_back(reception);
    // Quitting copies them itself (finish).
    if (m_quitting) return;
    // A copy of a large file takes seconds: the window stays live while a worker makes them,
    // and the copies are opened in the order the files came.
    fnd::dispatch::global([this, alive = alive(), reception] {
        {
            std::lock_guard lock(reception->mutex);
            if (reception->opened) return;
            reception->copy();
        }
        fnd::dispatch::main([this, alive, reception] {
            if (!alive.expired()) open(reception);
        });
    });
}

void ReceivedFiles::open(const std::shared_ptr<Reception> &reception)
{
    {
        std::lock_guard lock(reception->mutex);
        if (reception->opened) return;
        if (!reception->copied) reception->copy();
        reception->opened = true;
    }
    std::erase(m_receptions, reception);
    if (m_quitting) {
        for (const auto &[path, why] : reception->failed)
            m_unanswered << path;
    } else {
        tellRefused(reception->failed);
    }
    for (const QString &copy : reception->copies) {
        if (m_quitting && !kindOf(copy)->importedAtQuit)
            m_unanswered << copy;
        else
            openCopy(copy);
    }
}

void ReceivedFiles::openCopy(const QString &path)
{
    if (!QFileInfo::exists(path)) return;
    if (const Kind *kind = kindOf(path)) (this->*kind->open)(path);
}

void ReceivedFiles::finish()
{
    m_quitting = true;
    const std::vector<std::shared_ptr<QStringList>> handed = std::exchange(m_handed, {});
    for (const std::shared_ptr<QStringList> &files : handed)
        receive(*files);
    const std::vector<std::shared_ptr<Reception>> receptions = m_receptions;
    for (const std::shared_ptr<Reception> &reception : receptions)
        open(reception);
    BookSourceModelManager::sharedInstance().finishImports();
    fnd::inbox::keepForNextRun(m_unanswered);
}

void ReceivedFiles::askAboutText(const QString &copy)
{
    // Unanswered at a quit, it is asked again at the next start.
    m_unanswered << copy;
    LCInterfaceTool::sharedInstance().showAlert(
        nullptr, QStringLiteral("提示"),
        QStringLiteral("是否导入文件: %1").arg(QFileInfo(copy).fileName()), QStringLiteral("取消"),
        QStringLiteral("确定"),
        [this, alive = alive(), copy](kit::AlertAction *) {
            if (!alive.expired()) m_unanswered.removeOne(copy);
            fnd::inbox::remove(copy);
        },
        [this, alive = alive(), copy](kit::AlertAction *) {
            // The import page keeps the copy for the next start until it is done with it.
            if (!alive.expired()) m_unanswered.removeOne(copy);
            LCControllerManager::sharedInstance().showParamsParent(
                QStringLiteral("LocalTextImportVC"), {{QStringLiteral("filePath"), copy}}, nullptr);
        });
}

void ReceivedFiles::importSources(const QString &copy)
{
    // The file is read, deciphered, parsed and merged on workers while a HUD says what is
    // going on: a file at the size limit takes seconds, and the window must not stand still.
    const QString name = QFileInfo(copy).fileName();
    QPointer<kit::Hud> progress = LCInterfaceTool::sharedInstance().showHud(
        QStringLiteral("正在导入书源"), name, 0, m_hudHost(), 0, true);
    BookSourceModelManager::sharedInstance().importFile(
        copy,
        [progress](qsizetype count) {
            if (progress) progress->setDetailsText(QStringLiteral("正在保存%1个站点").arg(count));
        },
        [this, alive = alive(), copy, name, progress](const QString &error) {
            if (progress) progress->hide(false);
            if (alive.expired()) return;
            if (!error.isEmpty() && m_quitting) {
                // Nobody would see the alert now: the next start imports it again and says so.
                m_unanswered << copy;
                return;
            }
            if (!error.isEmpty())
                LCInterfaceTool::sharedInstance().showAlert(
                    QStringLiteral("导入失败"), QStringLiteral("“%1”%2").arg(name, error));
            fnd::inbox::remove(copy);
        });
}

void ReceivedFiles::importTypesetting(const QString &copy)
{
    PaibanManager::sharedInstance().importCusPaiban(copy);
}

void ReceivedFiles::importTheme(const QString &copy)
{
    ThemeManager::sharedInstance().importCusTheme(copy);
}

void ReceivedFiles::importFont(const QString &copy)
{
    LCFontManager::sharedInstance().importFont(copy);
}
