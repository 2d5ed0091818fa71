/*
 * Runs the import page as a chain of steps that alternate between the main thread and a worker.
 * viewDidLoad starts the loading, onLoadComplete shows three editable rows and the import button,
 * and addBook passes the chapters to a second worker whose result ends in onStoreComplete.
 * m_arrCpInfo stays null until there is something to import, and m_storing blocks editing, the
 * back button and a second import while files are written. Callbacks hold the page through a
 * QPointer and test it on the main thread, since the page may be gone by then.
 */
#include "shelf/local/LocalTextImportVC.h"

#include "core/constants/AppConfig.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/inbox.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "shelf/ShelfServices.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/BackBarButton.h"

#include <QFileInfo>
#include <QFont>
#include <QPointer>

namespace {

// Hints for empty rows, by row index: name, author, introduction. The order has to match the rows
// built in onLoadComplete.
const char *const kEmptyTexts[] = {"请务必输入，有助于搜索更多源", "请务必输入，有助于搜索更多源",
                                   "可选"};

} // namespace

void LocalTextImportVC::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    setTitle(QStringLiteral("导入:%1").arg(QFileInfo(m_filePath).fileName()));
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        return new kit::TableViewCell(kit::CellStyle::Value1, id);
    });
    navigationItem()->setLeftBarButtonItem(ui::backBarButton([this] { onBackEvent(); }));
    kit::View *host = navigationController() ? navigationController()->view() : view();
    m_loadingView = LCInterfaceTool::sharedInstance().showHud(QString(), 0, host);
    m_loading = true;
    // The worker gets its own copy of the path, as the page and its members may be gone while it
    // runs.
    const QString path = m_filePath;
    // The app's copy stays until the book is imported or the page is left: a quit meanwhile
    // leaves it to be offered again at the next start.
    fnd::inbox::keepUntilRemoved(path);
    QPointer<LocalTextImportVC> self(this);
    fnd::dispatch::global([self, path] {
        // A shared pointer carries the chapters through both lambdas, so the text of a whole book
        // is moved and not copied. A reset pointer stands for a file that gave no chapters.
        auto chapters = std::make_shared<std::vector<shelf::LocalChapter>>();
        std::optional<std::vector<shelf::LocalChapter>> loaded = shelf::loadLocalTextFile(path);
        if (loaded)
            *chapters = std::move(*loaded);
        else
            chapters.reset();
        // A file that gives no text is done with: the page says so.
        if (!chapters) fnd::inbox::remove(path);
        // The worker only passes the QPointer on; testing it is reliable on the main thread, where
        // the page lives and is destroyed.
        fnd::dispatch::main([self, chapters] {
            if (self) self->onLoadComplete(chapters);
        });
    });
}

void LocalTextImportVC::onLoadComplete(std::shared_ptr<std::vector<shelf::LocalChapter>> chapters)
{
    m_loading = false;
    if (m_loadingView) m_loadingView->hide(true);
    m_loadingView = nullptr;
    m_arrCpInfo = std::move(chapters);
    // Without chapters the page gets neither rows nor an import button, and onAddBookEvent and
    // addBook return early on the null pointer.
    if (!m_arrCpInfo) {
        LCInterfaceTool::sharedInstance().showHudTextDelayView(QStringLiteral("无法识别文件"), 0,
                                                               view());
        return;
    }
    QPointer<LocalTextImportVC> self(this);
    // Added only now, so the button cannot be pressed before there are chapters.
    setRightBarButtons(kit::BarButtonItem::withTitle(
        QStringLiteral("导入"), kit::BarButtonItem::Plain, [self](kit::BarButtonItem *) {
            if (self) self->onAddBookEvent();
        }));
    auto row = [](const QString &title, const QString &value) {
        return fnd::Dict{{"kv_title", title}, {"kv_value", value}};
    };
    // The row order matters: onAddBookEvent and addBook read rows 0, 1 and 2 by index as name,
    // author and introduction. The name starts as the file name without its last extension, so
    // my.book.txt gives my.book.
    setArrBaseData(fnd::Array{row(QStringLiteral("书名"), QFileInfo(m_filePath).completeBaseName()),
                              row(QStringLiteral("作者"), QString()),
                              row(QStringLiteral("简介"), QString())});
    tableView()->reloadData();
}

QString LocalTextImportVC::rowValue(int row)
{
    return arrBaseData().at(row)[QStringLiteral("kv_value")].toString();
}

kit::TableViewCell *LocalTextImportVC::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                      const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    cell->setAccessoryType(kit::AccessoryType::DisclosureIndicator);
    QFont label = cell->textLabel()->font();
    label.setPixelSize(15);
    cell->textLabel()->setFont(label);
    QFont detail = cell->detailTextLabel()->font();
    detail.setPixelSize(14);
    cell->detailTextLabel()->setFont(detail);
    cell->textLabel()->setText(arrBaseData().at(path.row)[QStringLiteral("kv_title")].toString());
    const QString value = rowValue(path.row);
    // The hint is only displayed and not stored in the row, so rowValue still gives an empty
    // string and a hint cannot end up as the book's author. The bound on the row keeps the index
    // inside kEmptyTexts.
    cell->detailTextLabel()->setText(
        value.isEmpty() && path.row < 3 ? QString::fromUtf8(kEmptyTexts[path.row]) : value);
    return cell;
}

void LocalTextImportVC::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                         const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    // An edit during the write would show values that differ from the copy addBook has already
    // taken for the shelf.
    if (m_storing || !navigationController()) return;
    LCKeyValueEditConBase *editor = LCKeyValueEditConBase::create();
    // The row number travels as the editor's key, and lcKeyValueEditConDelegateChange turns it
    // back into the row to update.
    editor->setKey(QString::number(path.row));
    editor->setValue(rowValue(path.row));
    editor->setDelegate(this);
    editor->setTitle(arrBaseData().at(path.row)[QStringLiteral("kv_title")].toString());
    navigationController()->pushViewController(editor, true);
}

void LocalTextImportVC::lcKeyValueEditConDelegateChange(LCKeyValueEditConBase *editor)
{
    bool ok = false;
    const int row = editor->key().toInt(&ok);
    // The key comes back as text, so it must be a number and lie within the rows: with three rows,
    // 0 to 2 pass.
    if (!ok || !arrBaseData().isArray() || row < 0 || row >= arrBaseData().array().size()) return;
    const fnd::Value value = editor->value();
    // A nil value is stored as an empty string, which brings the row's hint back.
    arrBaseData().at(row).dict().set(QStringLiteral("kv_value"),
                                     value.isNil() ? QString() : value.toString());
    tableView()->reloadData();
}

void LocalTextImportVC::onBackEvent()
{
    // Leaving now could destroy the page before onStoreComplete shelves the book whose files are
    // being written.
    if (m_storing) return;
    QPointer<LocalTextImportVC> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, QStringLiteral("提示"), QStringLiteral("是否放弃导入书本"),
        QStringLiteral("继续导入"), QStringLiteral("放弃"), nullptr, [self](kit::AlertAction *) {
            if (self && self->navigationController())
                self->navigationController()->popViewController(true);
        });
}

void LocalTextImportVC::onAddBookEvent()
{
    const ShelfServices &services = ShelfServices::current();
    if (m_storing || !m_arrCpInfo) return;
    // Built from name and author, the same pair addBook uses for the folder, so the book looked up
    // here is the one whose files would be replaced.
    const fnd::Value key = services.app->getBookKeyByBookName(rowValue(0), rowValue(1));
    if (key.toString().isEmpty()) {
        LCInterfaceTool::sharedInstance().showHudText(QStringLiteral("书名错误"), view());
        return;
    }
    // A book not yet on the shelf is imported at once; for one already there the user confirms
    // first, because the import writes into that book's folder.
    if (!services.shelf->getBookByBookKey(key.toString()).isDict()) {
        addBook();
        return;
    }
    QPointer<LocalTextImportVC> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, QStringLiteral("本地已存在该书籍"),
        QStringLiteral("将替换本地书籍里的'本地站点'，阅读记录会保留"), QStringLiteral("取消"),
        QStringLiteral("替换"), nullptr, [self](kit::AlertAction *) {
            if (self) self->addBook();
        });
}

void LocalTextImportVC::addBook()
{
    const ShelfServices &services = ShelfServices::current();
    // Tested again because the answer to the replace question comes later, when the state may have
    // changed since onAddBookEvent looked.
    if (m_storing || !m_arrCpInfo) return;
    // A snapshot of the rows. The folder is chosen from it now and the shelf record is looked up
    // or made from it later, so both use the same name and author.
    const shelf::LocalBookInfo info{rowValue(0), rowValue(1), rowValue(2)};
    const QString dir =
        services.app
            ->getBookDirByBookKey(services.app->getBookKeyByBookName(info.bookName, info.author))
            .toString();
    m_storing = true;
    QPointer<kit::Hud> hud = LCInterfaceTool::sharedInstance().showHudAnnular(
        QStringLiteral("导入中..."), 0, view(), false);
    QPointer<LocalTextImportVC> self(this);
    // Keeps the chapters alive for the worker even when the page is destroyed meanwhile.
    std::shared_ptr<const std::vector<shelf::LocalChapter>> chapters = m_arrCpInfo;
    fnd::dispatch::global([self, hud, chapters, dir, info] {
        // The progress callback runs on the worker, so each share is posted to the main thread,
        // where the HUD is tested and updated.
        const QString error = shelf::writeLocalBookFiles(dir, *chapters, [hud](double share) {
            fnd::dispatch::main([hud, share] {
                if (hud) hud->setProgress(float(share));
            });
        });
        fnd::dispatch::main([self, hud, error, info] {
            if (hud) hud->hide(false);
            if (self) self->onStoreComplete(error, info);
        });
    });
}

void LocalTextImportVC::willMoveToParentViewController(kit::ViewController *parent)
{
    LCTableViewControllerBase_Group::willMoveToParentViewController(parent);
    // Left without importing. A page gone while its book is written leaves the copy to the
    // next start, as the book is not shelved then.
    if (!parent && !m_storing) fnd::inbox::remove(m_filePath);
}

void LocalTextImportVC::onStoreComplete(const QString &error, const shelf::LocalBookInfo &info)
{
    // Cleared first, so that after an error the import and back buttons work again; the rows and
    // chapters are still there for another try.
    m_storing = false;
    const ShelfServices &services = ShelfServices::current();
    if (!error.isEmpty()) {
        LCInterfaceTool::sharedInstance().showHudText(
            error.isEmpty() ? QStringLiteral("导入失败") : error, view());
        return;
    }
    // back() needs a non-empty list. writeLocalBookFiles reports an error for an empty one, so
    // that case has already returned above.
    shelf::shelveLocalBook(*services.shelf, *services.sources, *services.app, info,
                           m_arrCpInfo->back().title);
    // The inbox copy goes only after the book is on the shelf; a quit before this step leaves the
    // file to be offered again.
    fnd::inbox::remove(m_filePath);
    if (navigationController()) navigationController()->popViewController(true);
}
