/*
 * Feeds a vertical table in which m_arrCpIndex gives the chapter of each section, while pages, row
 * heights and failures are kept in maps keyed by chapter. Drawing drives loading: a row without
 * pages shows a fresh error or a loading tip, and in the second case asks for its chapter. The row
 * at mid-screen is the reading position, from which the current chapter, page model and place are
 * derived. When scrolling comes to rest, that row is compared with the last one reported, and a
 * change goes first to the reader and then to the prefetch.
 */
#include "reader/containers/ReadScrollContainer.h"

#include "core/constants/AppConfig.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/views/display_link.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/application/window.h"
#include "reader/containers/ContainerServices.h"
#include "reader/containers/ReaderChapterQuery.h"
#include "reader/controllers/ReadVCBase2.h"
#include "reader/controllers/ReaderServices.h"
#include "reader/typesetting/PaibanManager.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kCellId = QStringLiteral("cellId");
// Also serves as the message of a retry made in a cell whose container is gone.
const QString kAlreadyLast = QStringLiteral("已经是最后一页");

} // namespace

// ---- Cell

ReadScrollContainerCell::ReadScrollContainerCell(const QString &reuseIdentifier)
    : kit::TableViewCell(kit::CellStyle::Default, reuseIdentifier)
{
    setSelectionStyle(kit::SelectionStyle::None);
    showsSeparator = false;
}

ReadScrollContainerCell::~ReadScrollContainerCell() = default;

// Any earlier tip is taken down first, so calling this twice with true leaves one HUD, not two.
void ReadScrollContainerCell::showLoadTip(bool show)
{
    if (m_loadTip) {
        m_loadTip->hide(false);
        m_loadTip = nullptr;
    }
    if (show)
        m_loadTip = LCInterfaceTool::sharedInstance().showHud(
            QStringLiteral("章节加载中"), QString(), 0, contentView(), 0, false);
}

void ReadScrollContainerCell::showContent(const std::any *) {}

// Null and empty differ here: a null message hides the panel, while an empty but non-null one
// would show it without text. The panel is made on the first error and then kept hidden for reuse
// by later rows.
void ReadScrollContainerCell::showErrorView(const QString &message)
{
    if (message.isNull()) {
        if (m_errorView && !m_errorView->isHidden()) m_errorView->setHidden(true);
        return;
    }
    if (!m_errorView) {
        m_errorView = ReadErrorView::create(contentView());
        m_errorView->setDelegate(this);
        placeErrorView();
    }
    if (m_errorView->titleLb()->text() != message) m_errorView->titleLb()->setText(message);
    m_errorView->setHidden(false);
    m_errorView->raise();
}

void ReadScrollContainerCell::layoutSubviews()
{
    // The base lays out first, because the panel is centred on the content view's resulting
    // bounds.
    kit::TableViewCell::layoutSubviews();
    placeErrorView();
}

void ReadScrollContainerCell::placeErrorView()
{
    // Rows change height with their page: the panel stays in the middle of its row.
    if (m_errorView) m_errorView->setCenter(contentView()->bounds().center());
}

void ReadScrollContainerCell::readErrorViewDelegateBtnEvent(kit::Button *button)
{
    if (button->tag() != ReadErrorView::kRetryTag) {
        if (m_container && m_container->reader())
            m_container->reader()->readErrorViewDelegateBtnEvent(button);
        return;
    }
    showLoadTip(true);
    // The row turns to its loading state before the query is sent; it keeps its cell, so nothing
    // here redraws the table.
    m_pageModel.setPageStatus(ReadPageModel::StatusLoading);
    const QString error = m_container ? m_container->loadCp(m_pageModel.nCpIndex()) : kAlreadyLast;
    // loadCp answers an empty string when the query went out; it is turned into a null one, since
    // only null hides the panel.
    showErrorView(error.isEmpty() ? QString() : error);
}

// ---- Container

ReadScrollContainer::ReadScrollContainer(ReadVCBase2 *reader)
    : m_reader(reader),
      m_loader([this] { return divisionResponse(); },
               [this](const ChapterLoader::Chapter &chapter) { onChapterLoaded(chapter); })
{
}

ReadScrollContainer::~ReadScrollContainer()
{
    // The timer goes first so that it can't tick during teardown. The table is a child of the view
    // and not owned through m_tableView, so it is detached from this object before the members it
    // would ask for are destroyed.
    m_autoReadTimer.reset();
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

fnd::Array ReadScrollContainer::catalog() const
{
    return m_reader ? m_reader->arrCatalog().array() : fnd::Array();
}

fnd::Dict ReadScrollContainer::fatBook() const
{
    return m_reader ? m_reader->dicFatBook() : fnd::Dict();
}

// Uses the window of this view, then the reader's window, and the device profile only when neither
// exists. Row heights and the reading position both depend on this size.
QSizeF ReadScrollContainer::screenSize() const
{
    kit::View *v = viewIfLoaded();
    kit::Window *window = v ? v->window() : nullptr;
    // Not placed in its reader yet (its view loads first): the reader's window, whose size
    // is not always the phone profile's.
    if (!window && m_reader) window = m_reader->view()->window();
    if (window) return window->profile().size;
    return kit::DeviceProfile::current().size;
}

void ReadScrollContainer::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    const QColor bg = containers::device().backGroundColor().current();
    view()->setBackgroundColor(bg);
    m_tableView = new kit::TableView(view()->bounds(), kit::TableStyle::Plain, view());
    m_tableView->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    m_tableView->showsSeparators = false;
    m_tableView->allowsSelection = false;
    m_tableView->setBackgroundColor(bg);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->registerCell(kCellId,
                              [](const QString &id) { return new ReadScrollContainerCell(id); });
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // Taps belong to the reader (its bars); rows select nothing.
    for (const auto &g : m_tableView->gestureRecognizers())
        if (dynamic_cast<kit::TapGestureRecognizer *>(g.get())) g->setEnabled(false);
    // The refresh closures live in the table, so they hold a guarded pointer and do nothing once
    // the container is gone.
    QPointer<ReadScrollContainer> self(this);
    auto *header = new kit::RefreshHeader([self] {
        if (self) self->onLoadPreCp();
    });
    header->setLastUpdatedTimeHidden(true);
    m_tableView->setRefreshHeader(header);
    m_tableView->setRefreshFooter(new kit::RefreshAutoFooter([self] {
        if (self) self->onLoadNextCp();
    }));
}

void ReadScrollContainer::viewDidAppear(bool animated)
{
    kit::ViewController::viewDidAppear(animated);
    QPointer<ReadScrollContainer> self(this);
    // The container can be destroyed during the delay, hence the guarded pointer.
    fnd::dispatch::after(kAutoReadDelay, fnd::dispatch::Queue::Main, [self] {
        if (self) self->startAutoReadTimer();
    });
}

void ReadScrollContainer::viewWillDisappear(bool animated)
{
    kit::ViewController::viewWillDisappear(animated);
    stopAutoReadTimer();
}

// ---- Position

std::optional<kit::IndexPath> ReadScrollContainer::curIndexPath() const
{
    if (!m_tableView) return std::nullopt;
    const QSizeF screen = screenSize();
    // The middle of the screen in content coordinates: with a screen 800 high and an offset of
    // 1200, the point is at y = 1600.
    const QPointF middle(screen.width() / 2,
                         screen.height() / 2 + m_tableView->contentOffset().y());
    if (auto path = m_tableView->indexPathForRowAtPoint(middle)) return path;
    const std::vector<kit::IndexPath> visible = m_tableView->indexPathsForVisibleRows();
    if (visible.empty()) return std::nullopt;
    // The lower middle of the visible rows: the second of three or four, the third of five. With
    // one or two rows it is the first.
    return visible.size() >= 3 ? visible[(visible.size() - 1) / 2] : visible.front();
}

qint64 ReadScrollContainer::curCpIndex() const
{
    const auto path = curIndexPath();
    // 0 is also the index of a real chapter, so a caller that must tell an empty list apart has to
    // ask curIndexPath().
    if (!path || path->section < 0 || size_t(path->section) >= m_arrCpIndex.size()) return 0;
    return m_arrCpIndex[size_t(path->section)];
}

qint64 ReadScrollContainer::curPlace() const
{
    const ReadPageModel *model = curPageModel();
    if (!model || model->pageStatus() != ReadPageModel::StatusContent) return -1;
    // Scrolled within the row opened at, the person is still at the place opened at.
    if (m_openedPlace >= 0 && model->nCpIndex() == m_openedRow.first &&
        model->nPageIndex() == m_openedRow.second)
        return m_openedPlace;
    const auto found = m_dicContents.find(model->nCpIndex());
    if (found == m_dicContents.end() || !found->second) return -1;
    return placeOfRow(found->second, model->nPageIndex());
}

// The answer points into a live cell, so it changes when that cell is reused for another row; read
// it at once and don't keep it. It is nullptr when the row has no cell.
const ReadPageModel *ReadScrollContainer::curPageModel() const
{
    const auto path = curIndexPath();
    auto *cell =
        path ? dynamic_cast<ReadScrollContainerCell *>(m_tableView->cellForRowAtIndexPath(*path))
             : nullptr;
    return cell ? &cell->pageModel() : nullptr;
}

bool ReadScrollContainer::held(qint64 cp) const
{
    return sectionOf(cp) >= 0;
}

int ReadScrollContainer::sectionOf(qint64 cp) const
{
    const auto it = std::find(m_arrCpIndex.begin(), m_arrCpIndex.end(), cp);
    return it == m_arrCpIndex.end() ? -1 : int(it - m_arrCpIndex.begin());
}

// Adds up heights as the rows report them, truncated one by one: 700.6 and 300.9 add 1000, not
// 1001.5. Offsets computed from a rounded total would drift away from the real rows.
double ReadScrollContainer::chapterHeight(qint64 cp, double h) const
{
    const double screenH = std::trunc(screenSize().height());
    const auto pages = m_dicContents.find(cp);
    const size_t count = pages == m_dicContents.end() || !pages->second ? 0 : pages->second->size();
    if (count == 0) return h + screenH;
    const auto heights = m_dicHeight.find(cp);
    // Measured heights are used only when there is one for each page; otherwise every page is
    // counted as one screen.
    if (heights != m_dicHeight.end() && heights->second.size() == count) {
        for (double x : heights->second)
            h += std::trunc(x);
        return h;
    }
    return std::trunc(screenSize().height() * double(count) + h);
}

// Points at the map's own vector, so changes reach the row heights the table asks for. The pointer
// is valid only while the chapter stays in m_dicHeight.
std::vector<double> *ReadScrollContainer::mutableHeights(qint64 cp)
{
    const auto found = m_dicHeight.find(cp);
    return found == m_dicHeight.end() ? nullptr : &found->second;
}

void ReadScrollContainer::shiftOffset(double dy)
{
    const QPointF o = m_tableView->contentOffset();
    m_tableView->setContentOffset(QPointF(0, o.y() + dy));
}

// ---- Table

int ReadScrollContainer::numberOfSectionsInTableView(kit::TableView *)
{
    return int(m_arrCpIndex.size());
}

int ReadScrollContainer::tableViewNumberOfRowsInSection(kit::TableView *, int section)
{
    if (section < 0 || size_t(section) >= m_arrCpIndex.size()) return 0;
    const auto pages = m_dicContents.find(m_arrCpIndex[size_t(section)]);
    const size_t count = pages == m_dicContents.end() || !pages->second ? 0 : pages->second->size();
    // A chapter without pages still has one row, which carries its loading or error state.
    return std::max(1, int(count));
}

double ReadScrollContainer::tableViewHeightForRowAtIndexPath(kit::TableView *,
                                                             const kit::IndexPath &path)
{
    if (path.section >= 0 && size_t(path.section) < m_arrCpIndex.size()) {
        const auto heights = m_dicHeight.find(m_arrCpIndex[size_t(path.section)]);
        if (heights != m_dicHeight.end() && path.row >= 0 &&
            size_t(path.row) < heights->second.size())
            return std::trunc(heights->second[size_t(path.row)]);
    }
    return std::trunc(screenSize().height());
}

kit::TableViewCell *ReadScrollContainer::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                        const kit::IndexPath &path)
{
    auto *cell = static_cast<ReadScrollContainerCell *>(table->dequeueReusableCell(kCellId, path));
    cell->setContainer(this);
    // The index is not checked here: the section must come from the counts answered above, so the
    // table has to learn of every change to m_arrCpIndex.
    const qint64 cp = m_arrCpIndex[size_t(path.section)];
    const auto found = m_dicContents.find(cp);
    const ReadPageEntries pages = found == m_dicContents.end() ? nullptr : found->second;
    ReadPageModel &model = cell->pageModel();
    model.setNCpCount(catalog().size());
    model.setNCpIndex(cp);
    model.setNPageIndex(path.row);
    model.setNPageCount(pages ? qint64(pages->size()) : 0);
    model.setBUsePageIndex(true);
    // A dequeued cell may still carry the error or tip of its former row; both are cleared before
    // the new state is chosen.
    cell->showErrorView(QString());
    cell->showLoadTip(false);
    if (pages && size_t(path.row) < pages->size()) {
        model.setPageStatus(ReadPageModel::StatusContent);
        cell->showContent(&pages->at(size_t(path.row)));
        return cell;
    }
    cell->showContent(nullptr);
    const auto error = m_dicQueryError.find(cp);
    const double now = LCCommonTool::sharedInstance().getLastestTimeStamp();
    // A failure at second 100 is still shown by a row drawn at 109; one drawn at 110 or later asks
    // for the chapter again.
    if (error != m_dicQueryError.end() && now - error->second.time < kErrorShowSeconds) {
        model.setPageStatus(ReadPageModel::StatusError);
        cell->showErrorView(error->second.title);
    } else {
        model.setPageStatus(ReadPageModel::StatusLoading);
        cell->showLoadTip(true);
        // The answer is ignored on purpose of state: if the chapter is already out, the refusal is
        // no error and the row goes on waiting.
        loadCp(cp);
    }
    return cell;
}

void ReadScrollContainer::scrollViewDidEndDragging(kit::ScrollView *, bool decelerate)
{
    // When the list will coast on, the report is left to scrollViewDidEndDecelerating, where the
    // final row is known.
    if (!decelerate) didPagingCompleted(true);
}

void ReadScrollContainer::scrollViewDidEndDecelerating(kit::ScrollView *)
{
    didPagingCompleted(true);
}

// Animated moves such as gotoNextPage end here, and count as made by the reader.
void ReadScrollContainer::scrollViewDidEndScrollingAnimation(kit::ScrollView *)
{
    didPagingCompleted(true);
}

void ReadScrollContainer::gotoNextPage(bool next)
{
    if (!m_tableView || m_autoRead) return;
    const kit::EdgeInsets inset = m_tableView->adjustedContentInset();
    // One step is the height left between the insets: a frame of 800 with insets of 20 and 30
    // moves by 750. The target is clamped to the list's ends.
    const double screen = m_tableView->frame().height() - inset.top - inset.bottom;
    const double y = std::clamp(m_tableView->contentOffset().y() + (next ? screen : -screen),
                                m_tableView->minimumContentOffset().y(),
                                m_tableView->maximumContentOffset().y());
    // At an end the clamped target equals the present offset, and no animation is started.
    if (y != m_tableView->contentOffset().y())
        m_tableView->setContentOffset(QPointF(m_tableView->contentOffset().x(), y), true);
}

void ReadScrollContainer::scrollViewWillBeginDragging(kit::ScrollView *)
{
    if (m_reader) m_reader->hideToolBar();
}

// ---- Reporting

void ReadScrollContainer::didPagingCompleted(bool byReader)
{
    const auto path = curIndexPath();
    // Coming to rest within the same row reports nothing and prefetches nothing.
    if (path == m_lastIndexPath) return;
    // Stored before the reader is called, so a nested call for the same row stops at the check
    // above.
    m_lastIndexPath = path;
    if (m_reader) m_reader->didPagingCompleted(byReader);
    loadMoreCp();
}
