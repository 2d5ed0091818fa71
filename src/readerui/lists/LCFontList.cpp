/*
 * Shows the imported and local fonts as table rows and makes the chosen one current. reloadSource
 * builds m_arrData from the font manager, and each cell turns its group into an action row, a
 * remote font with download progress, or a segmented control with one segment per item. Row taps
 * and segment changes meet in selectIndexPath, which either selects an available font or asks the
 * manager to register it. Registration ends in a notification, and onFontRegisterNotify then
 * selects the font or just announces it. The reader's variant also posts a content reset after a
 * real change.
 */
#include "readerui/lists/LCFontList.h"
#include "readerui/ChromeServices.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/image/image_view_loading.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/value_controls.h"
#include "reader/typesetting/LCFontManager.h"

#include <QPainter>

namespace readerui {

namespace {

const QString kCellId = QStringLiteral("cellId");
const QString kItems = QStringLiteral("items");
// An entry holding this key is treated as an imported file: its row may be deleted, and it is
// never shown as a remote font.
const QString kFileName = QStringLiteral("fileName");
const QString kFontRegisted = QStringLiteral("dNotifyName_FontRegisted");
const QString kFontListChanged = QStringLiteral("dNotifyName_FontListChanged");

QColor white(double level)
{
    return QColor::fromRgbF(level, level, level);
}

// The bundle's cover pictures are dark lettering on clear: drawn in the row's text colour.
QImage tinted(const QImage &cover, const QColor &color)
{
    if (cover.isNull()) return cover;
    // The format needs an alpha channel, because the tint below works on the picture's
    // transparency.
    QImage out = cover.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // SourceIn keeps the alpha of the picture and takes only the colour from the fill; the default
    // mode would paint a solid rectangle.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

// The first item stands for the whole group when a row is checked for availability or deletion.
fnd::Dict firstEntry(const fnd::Dict &group)
{
    return group.value(kItems).array().at(0).dict();
}

} // namespace

// ---- Cell

LCFontListCell::LCFontListCell(const QString &reuseIdentifier, LCFontList *list)
    : kit::TableViewCell(kit::CellStyle::Value1, reuseIdentifier), m_fontList(list)
{
    setSelectionStyle(kit::SelectionStyle::None);
    setBackgroundColor(list->backgroundColor());
    separatorColor = ReaderListBase::kSeparator;
    textLabel()->setTextColor(white(0.7));
    textLabel()->setFont(kit::systemFont(16));
    detailTextLabel()->setTextColor(white(0.5));
    detailTextLabel()->setFont(kit::systemFont(14));
}

// The downloader holds a plain pointer to its delegate, so the cell has to withdraw itself before
// it goes away.
LCFontListCell::~LCFontListCell()
{
    clear();
}

// Made on first need, so a cell that has never shown a cover has no image view.
kit::ImageView *LCFontListCell::imgViewMade()
{
    if (!m_imgView) {
        m_imgView = new kit::ImageView(contentView());
        m_imgView->setFrame(QRectF(separatorInsetLeft, 14, 120, 22));
        m_imgView->setContentMode(kit::ContentMode::ScaleAspectFit);
        m_imgView->setUserInteractionEnabled(false);
    }
    return m_imgView;
}

// Null when the row has no accessory or one of another kind; callers have to check.
kit::SegmentedControl *LCFontListCell::segment() const
{
    return dynamic_cast<kit::SegmentedControl *>(accessoryView());
}

// Shows the progress reached so far at once: a row that comes into view at 40 percent reads "40%"
// without waiting for the next report. The earlier downloader is let go first, so that only one
// can write into this cell.
void LCFontListCell::follow(const std::shared_ptr<LCFontDownloader> &downloader)
{
    clear();
    LCFontDownloaderDelegateMatchingProgress(downloader->progress());
    downloader->setDelegate(this);
    m_following = downloader;
}

void LCFontListCell::clear()
{
    // Another cell may have started following the same downloader since; its delegate is then no
    // longer this cell and must be left in place.
    if (auto downloader = m_following.lock(); downloader && downloader->delegate() == this)
        downloader->setDelegate(nullptr);
    m_following.reset();
}

// Cells are reused, so the previous group's downloader, detail text and accessory are dropped
// before anything new is set. A late progress report would otherwise be written into a row that
// now shows another font. Groups that carry an action stop after their two texts; the others go on
// to the cover or title and then to the state of the font.
void LCFontListCell::setFontGroupInfo(const fnd::Dict &group)
{
    clear();
    m_fontGroupInfo = group;
    const QString cover = group.value(QStringLiteral("cover")).toString();
    if (m_imgView) m_imgView->setHidden(cover.isEmpty());
    detailTextLabel()->setText(QString());
    setAccessoryView(nullptr);
    if (LCQuorvelConfig::existQuorvelConfig(group, m_fontList)) {
        textLabel()->setText(group.value(QStringLiteral("title")).toString());
        detailTextLabel()->setText(group.value(QStringLiteral("titlesub")).toString());
        return;
    }
    if (!cover.isEmpty()) {
        textLabel()->setText(QString());
        if (cover.startsWith(QLatin1String("http"))) {
            image::setImageWithURL(imgViewMade(), cover, QString()); // the app's own
        } else {
            const QImage image = LCInterfaceTool::sharedInstance().loadBundleImage(
                QStringLiteral("dir_res/dir_font/%1@2x.png").arg(cover), false, QSizeF(), true);
            imgViewMade()->setImage(tinted(image, white(0.7)));
            // As wide as the picture at the row's height, from the left edge.
            const QSizeF size = image.isNull() ? QSizeF(120, 22)
                                               : QSizeF(22.0 * image.width() / image.height(), 22);
            // A 300 by 66 picture gets a width of 22.0 * 300 / 66 = 100. The frame is set every
            // time because the reused view may still have the width of another cover.
            m_imgView->setFrame(QRectF(QPointF(separatorInsetLeft, 14), size));
        }
        m_imgView->setHidden(false);
    } else {
        textLabel()->setText(group.value(QStringLiteral("title")).toString());
    }
    if (!m_fontList) return;
    LCFontManager &fonts = m_fontList->fonts();
    const fnd::Array items = group.value(kItems).array();
    const fnd::Dict entry = firstEntry(group);
    // Covers fonts that still have to be fetched. A running download is picked up again here when
    // its row is redrawn; one that has failed shows the remote label, so the row can be tapped for
    // a new try.
    if (!entry.contains(kFileName) && !fonts.fontAvailable(entry)) {
        const QString name = entry.value(QStringLiteral("name")).toString();
        auto downloader = std::dynamic_pointer_cast<LCFontDownloader>(fonts.downloading(name));
        if (downloader && !downloader->error()) {
            follow(downloader);
        } else {
            detailTextLabel()->setText(QStringLiteral("远程字体"));
        }
        return;
    }
    kit::SegmentedControl *control = m_fontList->createSegment(int(items.size()));
    QStringList titles;
    // Stays -1, no segment selected, when the current font is not in this group.
    int selected = -1;
    const fnd::Dict current = fonts.curFontInfo();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const fnd::Dict item = items.at(i).dict();
        titles << item.value(QStringLiteral("detail")).toString();
        if (LCFontManager::font(item, current)) selected = int(i);
    }
    // A cached control is matched by its number of segments alone and may still carry another
    // group's titles. The lambda runs only when the counts are equal, so both indexes stay in
    // range, and the titles are replaced only if one differs.
    if (control->numberOfSegments() != titles.size() || [&] {
            for (int i = 0; i < titles.size(); ++i)
                if (control->titleForSegment(i) != titles.at(i)) return true;
            return false;
        }())
        control->setItems(titles);
    control->setSelectedSegmentIndex(selected);
    setAccessoryView(control);
}

void LCFontListCell::LCFontDownloaderDelegateMatchingProgress(double percent)
{
    detailTextLabel()->setText(QString::asprintf("%.0f%%", percent));
    setNeedsLayout();
}

// The message appears over the list, or over the cell itself if there is no list. The text "Fail"
// stays until the row is filled again.
void LCFontListCell::LCFontDownloaderDelegateMatchingError(LCFontDownloader *downloader)
{
    LCInterfaceTool::sharedInstance().showHudTextDetailView(
        QStringLiteral("字体下载失败"),
        QStringLiteral("\n%1\n该字体由苹果提供，请在wifi下重试")
            .arg(downloader->fontInfo().value(QStringLiteral("title")).toString()),
        m_fontList ? static_cast<kit::View *>(m_fontList) : this);
    detailTextLabel()->setText(QStringLiteral("Fail"));
    setNeedsLayout();
}

// ---- List

LCFontList::LCFontList(const QRectF &frame, LCFontManager *fonts, const QString &className)
    : ReaderListBase(frame, className), m_fonts(fonts ? fonts : &LCFontManager::sharedInstance())
{
    rowHeight = 50;
    // Every cell dequeued under this identifier comes from this factory, which is what makes the
    // static_cast in tableViewCellForRowAtIndexPath valid.
    registerCell(kCellId, [this](const QString &id) { return new LCFontListCell(id, this); });
    fnd::NotificationCenter &center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(kFontRegisted, this,
                       [this](const fnd::Notification &n) { onFontRegisterNotify(n.object); });
    center.addObserver(kFontListChanged, this,
                       [this](const fnd::Notification &) { reloadSource(true); });
    reloadSource(false);
}

// Imports come first, then the local fonts: with 2 imports and 5 local groups, rows 0 and 1 are
// imports and rows 2 to 6 are local. The deep copy keeps appendAll from adding the local groups to
// the manager's own import list.
void LCFontList::reloadSource(bool reload)
{
    m_arrData = m_fonts->arrImportList().deepCopy();
    m_arrData.appendAll(m_fonts->arrLocalList());
    if (reload) reloadData();
}

int LCFontList::tableViewNumberOfRowsInSection(kit::TableView *, int)
{
    return int(m_arrData.size());
}

kit::TableViewCell *LCFontList::tableViewCellForRowAtIndexPath(kit::TableView *,
                                                               const kit::IndexPath &path)
{
    auto *cell = static_cast<LCFontListCell *>(dequeueReusableCellWithIdentifier(kCellId));
    cell->setFontGroupInfo(m_arrData.at(path.row).dict());
    return cell;
}

void LCFontList::tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path)
{
    // A tap on the row itself counts as choosing its first item.
    selectIndexPath(path, 0);
}

bool LCFontList::tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &path)
{
    return firstEntry(m_arrData.at(path.row).dict()).contains(kFileName);
}

void LCFontList::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView *,
                                                              kit::EditingStyle style,
                                                              const kit::IndexPath &path)
{
    if (style != kit::EditingStyle::Delete) return;
    const fnd::Dict entry = firstEntry(m_arrData.at(path.row).dict());
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    // The font in use cannot be deleted; the user is told so and no question follows.
    if (m_fonts->isReadingFont(entry)) {
        tool.showAlert(nullptr, QStringLiteral("删除失败"),
                       QStringLiteral("不能删除当前使用的字体"), QString(), QStringLiteral("确定"),
                       nullptr, nullptr);
        return;
    }
    // The answer comes later, when the list may be gone, so the handler keeps a guarded pointer
    // and a row number rather than the entry.
    QPointer<LCFontList> self(this);
    const int row = path.row;
    tool.showAlert(nullptr, QStringLiteral("删除字体"),
                   entry.value(QStringLiteral("title")).toString(), QStringLiteral("取消"),
                   QStringLiteral("删除"), nullptr, [self, row](kit::AlertAction *) {
                       if (self) self->deleteImportedRow(row);
                   });
}

// The rows may have changed while the question was open, so the range, the file name key and the
// use of the font are checked again, and nothing happens if one of them fails.
void LCFontList::deleteImportedRow(int row)
{
    if (row < 0 || row >= m_arrData.size()) return;
    const fnd::Dict entry = firstEntry(m_arrData.at(row).dict());
    if (!entry.contains(kFileName) || m_fonts->isReadingFont(entry)) return;
    m_fonts->deleteImportFont(entry);
    fnd::Array imported = m_fonts->arrImportList();
    if (row < imported.size()) imported.removeAt(row);
    // The table takes its row count from m_arrData, so the entry has to leave the array before the
    // row is removed from the table.
    m_arrData.removeAt(row);
    deleteRowsAtIndexPaths({kit::IndexPath{0, row}}, kit::RowAnimation::Automatic);
}

// Common path for row taps and segment changes, with col as the index of the item within the
// group. A group with an action is handled first and never reaches the fonts. An available font is
// selected immediately; any other is handed to the manager for registration.
void LCFontList::selectIndexPath(const kit::IndexPath &path, int col)
{
    if (path.row < 0 || path.row >= m_arrData.size()) return;
    const fnd::Dict group = m_arrData.at(path.row).dict();
    if (chromeActions().openQuorvelConfigOutSide(group, this)) return;
    const fnd::Value item = group.value(kItems).array().at(col);
    if (!item.isDict()) return;
    const fnd::Dict entry = item.dict();
    if (m_fonts->fontAvailable(entry)) {
        // Only one segment in the whole list may look selected: choosing segment 1 of row 3 sets
        // that control to 1 and the other visible ones to -1. Rows out of view need nothing, as
        // setFontGroupInfo works out their selection when they appear.
        for (kit::TableViewCell *cell : visibleCells()) {
            auto *fontCell = dynamic_cast<LCFontListCell *>(cell);
            kit::SegmentedControl *control = fontCell ? fontCell->segment() : nullptr;
            if (!control) continue;
            const bool thisRow = indexPathForCell(cell) == std::optional<kit::IndexPath>(path);
            const int want = thisRow ? col : -1;
            if (control->selectedSegmentIndex() != want) control->setSelectedSegmentIndex(want);
        }
        selectFont(entry);
        return;
    }
    // Noted before registerFont is called, so that a notification sent during that call already
    // finds the entry and time that onFontRegisterNotify compares.
    m_lastRegFontInfo = entry;
    m_lastRegisterTime = fnd::Clock::current().now();
    const LCFontManager::RegisterResult result = m_fonts->registerFont(entry);
    // An error text is shown at once and a running download is followed by the row. A completed
    // registration is dealt with in onFontRegisterNotify.
    if (const QString *error = std::get_if<QString>(&result)) {
        LCInterfaceTool::sharedInstance().showHudText(*error, this);
    } else if (const auto *running = std::get_if<std::shared_ptr<FontDownloading>>(&result)) {
        auto downloader = std::dynamic_pointer_cast<LCFontDownloader>(*running);
        auto *cell = dynamic_cast<LCFontListCell *>(cellForRowAtIndexPath(path));
        // Without a cell for this row there is nothing to attach; setFontGroupInfo finds the
        // download when the row is shown next.
        if (downloader && cell) cell->follow(downloader);
    }
}

// True only when the current font really changed; an unavailable font or the one already in use
// gives false, and TextReadFontList relies on that difference.
bool LCFontList::selectFont(const fnd::Dict &fontInfo)
{
    if (!m_fonts->fontAvailable(fontInfo) || LCFontManager::font(fontInfo, m_fonts->curFontInfo()))
        return false;
    m_fonts->setCurFontInfo(fontInfo);
    return true;
}

// Controls are kept for reuse by segment count. One that has a superview is still in a row and is
// passed over, and entries whose control has been destroyed are dropped first, so the loop can use
// each pointer directly.
kit::SegmentedControl *LCFontList::createSegment(int count)
{
    std::erase_if(m_arrSegmentCache,
                  [](const QPointer<kit::SegmentedControl> &c) { return c.isNull(); });
    for (const QPointer<kit::SegmentedControl> &cached : m_arrSegmentCache)
        if (cached->numberOfSegments() == count && !cached->superview()) return cached;
    auto *control = new kit::SegmentedControl(QStringList(count, QString()));
    // Each segment is 50 wide, so three items make a control of 150.
    control->setFrame(QRectF(0, 0, 50.0 * count, 32));
    control->selectedSegmentTintColor = white(0.3922);
    control->titleColor = white(0.59);
    control->selectedTitleColor = white(0.9);
    control->addTarget(kit::ValueChanged, [this](kit::Control *c) {
        onSegmentChanged(static_cast<kit::SegmentedControl *>(c));
    });
    m_arrSegmentCache.push_back(control);
    return control;
}

// A control moves between rows through the cache and stores no row of its own, so its row is found
// by walking up to the enclosing cell. A cell without an index path is ignored.
void LCFontList::onSegmentChanged(kit::SegmentedControl *control)
{
    for (kit::View *v = control->superview(); v; v = v->superview())
        if (auto *cell = dynamic_cast<kit::TableViewCell *>(v)) {
            if (const auto path = indexPathForCell(cell))
                selectIndexPath(*path, control->selectedSegmentIndex());
            return;
        }
}

// Selects the font by itself only if it is the one last asked for and less than 1 has passed on
// the clock: 0.4 after the tap it is selected, while after a download of 12 the user is only told
// to choose it again. This keeps a slow download from changing the font in the middle of reading.
void LCFontList::onFontRegisterNotify(const fnd::Value &registered)
{
    const fnd::Dict entry = registered.isDict() ? registered.dict() : fnd::Dict();
    const bool justAsked = LCFontManager::font(entry, m_lastRegFontInfo) &&
                           fnd::Clock::current().now() - m_lastRegisterTime < 1;
    if (justAsked) {
        selectFont(entry);
    } else {
        LCInterfaceTool::sharedInstance().showHudTextDetailView(
            QStringLiteral("字体注册成功"),
            QStringLiteral("\n%1\n再次选择以使用该字体")
                .arg(entry.value(QStringLiteral("title")).toString()),
            this);
    }
    // Comes after the selection, so the refilled rows already mark the new current font.
    reloadSource(true);
}

// ---- Over the text reader

TextReadFontList::TextReadFontList(const QRectF &frame, LCFontManager *fonts)
    : LCFontList(frame, fonts, QStringLiteral("TextReadFontList"))
{
}

// The reset is posted after the font has been stored, so observers that read the current font get
// the new one, and choosing the same font again causes no new layout request.
bool TextReadFontList::selectFont(const fnd::Dict &fontInfo)
{
    if (!LCFontList::selectFont(fontInfo)) return false;
    fnd::NotificationCenter::defaultCenter().post(
        QStringLiteral("dNotifyName_ReadView_ResetContent"));
    return true;
}

} // namespace readerui
