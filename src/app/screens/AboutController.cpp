/*
 * Builds a table screen whose rows are dictionaries: the title is drawn here, and a tap hands the
 * whole dictionary to the shared action opener together with this controller. The rows come from
 * the configuration or, failing that, from a built-in list. One built-in row names sendLog, which
 * packs two data files into a zip at a fixed cache path, passes that path to the share sheet and
 * removes the archive in the sheet's callback.
 */
#include "app/screens/AboutController.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/rating/LCCommentTool.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/analytics/LCShareManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/paths.h"
#include <zip.h>
#include "platform/kit/controls/controls.h"
#include "platform/kit/views/image.h"
#include "platform/kit/lists/table_view_cell.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/UiServices.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

const char kLogPassword[] = "蓝桥夜雨听风落叶qpzvm";

// The desktop's keys, listed under the rows.
kit::View *shortcutsFooter(double width)
{
    // The height of 190 covers the 16 inset, the 170 label and 4 to spare. The seven lines of text
    // have to fit in the label, so a longer list needs both heights raised.
    auto *footer = new kit::View(QRectF(0, 0, width, 190));
    auto *keys = new kit::Label(footer);
    keys->setFrame(QRectF(16, 16, width - 32, 170));
    keys->setAutoresizingMask(kit::FlexibleWidth);
    keys->setNumberOfLines(0);
    keys->setFont(kit::systemFont(13));
    keys->setTextColor(QColor(138, 138, 142));
    keys->setText(QStringLiteral("键盘快捷键\n"
                                 "Ctrl+F　搜索书籍；阅读时搜索书中文字\n"
                                 "Ctrl+O　打开文件（书源、TXT小说、字体、排版、主题）\n"
                                 "Esc　返回，或关闭最上层的弹窗；阅读时显示或隐藏菜单\n"
                                 "← → Page Up/Down 空格　阅读时翻页\n"
                                 "F11　全屏\n"
                                 "Ctrl+Q　退出"));
    return footer;
}

} // namespace

// Only cf_title is read in this class; the other keys are for the action opener. The sendLog row
// refers to the method by its name as a string, so renaming the method means changing the row too.
fnd::Array AboutController::defaultRows()
{
    return fnd::Array{
        fnd::Dict{{"cf_title", "去评分"}, {"cf_opentype", 3}},
        fnd::Dict{{"cf_title", "版本更新"},
                  {"cf_opentype", 0},
                  {"cf_targeturl", LCCommentTool::sharedInstance().appstoreUrl()}},
        fnd::Dict{{"cf_title", "联系我们"}, {"cf_controller_class", "LCFeedbackController"}},
        fnd::Dict{{"cf_title", "发送日志"}, {"cf_selectorname", "sendLog"}},
        fnd::Dict{{"cf_title", "分享App"}, {"cf_opentype", 302}},
        fnd::Dict{{"cf_title", "免责声明"}, {"cf_opentype", 120}},
    };
}

void AboutController::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    setTitle(QStringLiteral("Quorvel"));
    const double width = view()->bounds().width();
    auto *header = new kit::View(QRectF(0, 0, width, 170));
    auto *logo = new kit::ImageView(header);
    logo->setImage(
        QImage(fnd::paths::file(fnd::paths::Bundle, QStringLiteral("dir_res/logo.png"))));
    // The logo is centred on y = 66 and spans 34 to 98. The version label below starts at 98 + 18
    // - 15 = 101, which puts its centre 18 under the logo. Flexible margins on both sides keep the
    // two centred when the width changes.
    logo->setFrame(QRectF(width / 2 - 32, 66 - 32, 64, 64));
    logo->setAutoresizingMask(kit::FlexibleLeftMargin | kit::FlexibleRightMargin);
    auto *version = new kit::Label(header);
    version->setFrame(QRectF(width / 2 - 50, logo->frame().bottom() + 18 - 15, 100, 30));
    version->setAutoresizingMask(kit::FlexibleLeftMargin | kit::FlexibleRightMargin);
    version->setText(QStringLiteral("v%1").arg(ui::UiServices::current().device->bundleVersion()));
    QFont font;
    font.setPointSizeF(14);
    version->setFont(font);
    version->setAlignment(Qt::AlignCenter);
    tableView()->setTableHeaderView(header);
    tableView()->rowHeight = 49;
    tableView()->setTableFooterView(shortcutsFooter(width));
    // Anything but an array, a missing value included, falls back to the built-in rows. The data
    // must be set before reloadData, because the cells read it by row index.
    const fnd::Value rows = ui::UiServices::current().configValue(QStringLiteral("about_list"));
    setArrBaseData(rows.isArray() ? rows : fnd::Value(defaultRows()));
    tableView()->reloadData();
}

kit::TableViewCell *AboutController::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                    const kit::IndexPath &path)
{
    kit::TableViewCell *cell =
        LCTableViewControllerBase_Group::tableViewCellForRowAtIndexPath(table, path);
    // Only the row number is used, here and on selection, so the data has to stay one flat list
    // shown as a single section.
    cell->textLabel()->setText(arrBaseData().at(path.row)[QStringLiteral("cf_title")].toString());
    cell->setAccessoryType(kit::AccessoryType::DisclosureIndicator);
    return cell;
}

void AboutController::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    ui::UiServices::current().actions->openQuorvelConfigOutSide(arrBaseData().at(path.row), this);
}

QString AboutController::logArchivePath()
{
    return LCCommonTool::sharedInstance().cacheDirPath() + QStringLiteral("/tovanel.log");
}

// Entries are stored under their bare file names, without folders. A file that is missing or
// cannot be added is skipped and the rest still go in, so true does not mean that every file was
// packed.
bool AboutController::writeLogArchive(const QString &archivePath, const QStringList &files)
{
    QFile::remove(archivePath);
    int error = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (const QString &file : files) {
        if (!QFileInfo(file).isFile()) continue;
        // Start 0 and length -1 take the whole file. libzip reads it only when the archive is
        // closed, so the file must stay in place until then.
        zip_source_t *source = zip_source_file(archive, QFile::encodeName(file).constData(), 0, -1);
        if (!source) continue;
        // A successful add hands the source over to the archive. Two inputs with the same file
        // name would clash here, and the second would be skipped.
        const zip_int64_t index = zip_file_add(
            archive, QFileInfo(file).fileName().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // After a failed add the source still belongs to the caller and would leak without
            // this.
            zip_source_free(source);
            continue;
        }
        zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, kLogPassword);
    }
    // The archive is written to disk here, so read and write errors show up at this point. A
    // failed close leaves the handle open, and zip_discard then frees it without writing.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}

void AboutController::sendLog()
{
    const QString path = logArchivePath();
    writeLogArchive(path, {BookShelfManager::sharedInstance().bookShelf().filePath(),
                           BookSourceModelManager::sharedInstance().savePath()});
    LCShareManager::sharedInstance().shareBySystemWithTitle(QString(), QString(), QImage(), path,
                                                            {}, [path] { QFile::remove(path); });
}
