/*
 * Shows typeset chapters as scrolling rows, with a title band at the top and a widget bar at the
 * bottom. The container hands its base a function that turns a chapter reply into one-column
 * pages, together with the layout those pages were made for, and a cell draws one such page. Cells
 * and container listen to the notifications separately and read the current theme and typesetting
 * record from the shared managers, so each also applies both once while being set up. The band,
 * title and bar are made on first use, and their texts are refreshed after paging and after a jump
 * to a record.
 */
#include "reader/containers/TextRScrollContainer.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/application/window.h"
#include "reader/containers/ContainerServices.h"
#include "reader/containers/TextRPageContainer.h"
#include "reader/controllers/ReadVCBase2.h"
#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"
#include "reader/typesetting/ThemeManager.h"

#include <cmath>

namespace {

QColor themeColor(const fnd::Dict &theme, const char *key)
{
    return LCCommonTool::sharedInstance().colorWithRgbString(theme.value(key).toString(), false);
}

// A theme counts as an image theme when its "img" is not empty; cells and bands both branch on
// this, so they have to agree on the test.
bool hasImage(const fnd::Dict &theme)
{
    return !theme.value("img").toString().isEmpty();
}

// Typesetting, row placement and the title band all read the record through this, so they work
// with the same whole-number margins.
double paibanInt(const fnd::Dict &paiban, const char *key)
{
    return double(paiban.value(key).toInt());
}

} // namespace

// ---- Cell

TextRScrollContainerCell::TextRScrollContainerCell(const QString &reuseIdentifier)
    : ReadScrollContainerCell(reuseIdentifier)
{
    // Rows never select: long press stays with the reader's own gestures.
    // Placed from the margins whenever the row's size changes (layoutSubviews).
    m_textView = new TextReadTV(QRectF(QPointF(), frame().size()), false, contentView());
    auto &center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(TextRPageContainerPage::kResetTheme, this,
                       [this](const fnd::Notification &) { onResetThemeNotify(); });
    center.addObserver(TextRPageContainerPage::kResetContentPos, this,
                       [this](const fnd::Notification &) { onResetContentPosNotify(); });
    // Notifications only report later changes, so a new cell applies the margins and the theme in
    // force itself.
    onResetContentPosNotify();
    onResetThemeNotify();
}

// The handlers capture a bare this, so they have to be removed before the cell is gone.
TextRScrollContainerCell::~TextRScrollContainerCell()
{
    fnd::NotificationCenter::defaultCenter().removeObservers(this);
}

kit::ImageView *TextRScrollContainerCell::imgView()
{
    if (!m_imgView) {
        m_imgView = new kit::ImageView(contentView());
        m_imgView->setFrame(bounds());
        m_imgView->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
        m_imgView->setBackgroundColor(QColor());
        // Made after the text view, the image would otherwise lie over it and hide the text.
        m_imgView->lower();
    }
    return m_imgView;
}

// The pointer form of any_cast gives null for another type, so a null entry, a foreign entry and
// an empty page all end in clearing the text; a reused row must not keep its former page. Only the
// first column is drawn, because this container typesets with a single column.
void TextRScrollContainerCell::showContent(const std::any *entry)
{
    const auto *page = entry ? std::any_cast<PaibanPage>(entry) : nullptr;
    if (page && !page->empty())
        m_textView->setAttString(page->front());
    else
        m_textView->setAttString(std::nullopt);
}

// The base runs first, and the error view is tested afterwards because there may be none. A null
// message leaves the colours alone, while an empty but non-null one still passes the test. The
// title takes the text view's colour, so it stays readable on the theme's background.
void TextRScrollContainerCell::showErrorView(const QString &message)
{
    ReadScrollContainerCell::showErrorView(message);
    if (!message.isNull() && errorView() &&
        errorView()->titleLb()->textColor() != m_textView->textColor())
        errorView()->titleLb()->setTextColor(m_textView->textColor());
}

void TextRScrollContainerCell::layoutSubviews()
{
    ReadScrollContainerCell::layoutSubviews();
    onResetContentPosNotify();
}

// Insets the text view by the record's side margins over the row's full height. A row 390 wide
// with margins of 20 and 20 gets a text view 350 wide at x 20; a row 120 wide would leave 80, so
// the minimum of 100 applies. The comparison avoids setting an unchanged frame, since this runs on
// every layout.
void TextRScrollContainerCell::onResetContentPosNotify()
{
    const fnd::Dict paiban = PaibanManager::sharedInstance().curPaiban();
    const double l = paibanInt(paiban, "lMargin");
    const double r = paibanInt(paiban, "rMargin");
    const float width = std::max(float(frame().width()) - float(l) - float(r), 100.0f);
    const QRectF place(l, 0, double(width), frame().height());
    if (m_textView->frame() != place) m_textView->setFrame(place);
}

void TextRScrollContainerCell::onResetThemeNotify()
{
    const fnd::Dict theme = ThemeManager::sharedInstance().curTheme();
    m_textView->setTextColor(themeColor(theme, "content"));
    // With an image the text view has to be transparent, as the picture lies behind it. The return
    // skips the plain colours and the removal of the image view.
    if (hasImage(theme)) {
        m_textView->setBackgroundColor(Qt::transparent);
        ThemeManager::sharedInstance().resetBgImageView(imgView(), nullptr);
        return;
    }
    const QColor bg = themeColor(theme, "bg");
    m_textView->setBackgroundColor(bg);
    contentView()->setBackgroundColor(bg);
    setBackgroundColor(bg);
    // Back on a plain theme the image view is dropped, not hidden. Clearing the pointer at once
    // matters because deleteLater acts later: imgView() then makes a new view if an image theme
    // returns.
    if (m_imgView) {
        m_imgView->removeFromSuperview();
        m_imgView->deleteLater();
        m_imgView = nullptr;
    }
}

// ---- Container

TextRScrollContainer::TextRScrollContainer(ReadVCBase2 *reader) : ReadScrollContainer(reader) {}

TextRScrollContainer::~TextRScrollContainer()
{
    fnd::NotificationCenter::defaultCenter().removeObservers(this);
}

// The base set-up comes first because the table is used right after it. The three calls at the end
// apply the present state: the first creates and places the band and bar, the second gives them
// their font, the third their colours. The bar writes no text until it has that font.
void TextRScrollContainer::viewDidLoad()
{
    ReadScrollContainer::viewDidLoad();
    tableView()->registerCell(QStringLiteral("cellId"),
                              [](const QString &id) { return new TextRScrollContainerCell(id); });
    auto &center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(TextRPageContainerPage::kResetTheme, this,
                       [this](const fnd::Notification &) { onResetThemeNotify(); });
    center.addObserver(TextRPageContainerPage::kResetWidgetPos, this,
                       [this](const fnd::Notification &) { onResetWidgetPosNotify(); });
    center.addObserver(TextRPageContainerPage::kResetContent, this,
                       [this](const fnd::Notification &) { onResetContentNotify(); });
    onResetWidgetPosNotify();
    onResetContentNotify();
    onResetThemeNotify();
}

// Null when there is no current row, when the table gives no cell for it, or when the cell is of
// another class, so callers have to test the result.
TextReadTV *TextRScrollContainer::curPageTV() const
{
    const auto path = curIndexPath();
    auto *cell =
        path ? dynamic_cast<TextRScrollContainerCell *>(tableView()->cellForRowAtIndexPath(*path))
             : nullptr;
    return cell ? cell->textView() : nullptr;
}

ReadScrollContainer::Division TextRScrollContainer::divisionResponse() const
{
    // Everything the worker reads is copied here: the column size and the typesetting record;
    // the font it reads is part of the layout compared.
    PaibanManager *paiban = &PaibanManager::sharedInstance();
    const fnd::Dict record = paiban->curPaibanCopy();
    const QSizeF screen = screenSize();
    // The column is the screen less both side margins: 390 wide with margins of 20 and 20 typesets
    // at 350. Margins come from the copied record, so size and record belong to the same moment.
    const QSizeF size(screen.width() - paibanInt(record, "lMargin") - paibanInt(record, "rMargin"),
                      screen.height());
    const fnd::Dict layout{{"width", size.width()},
                           {"height", size.height()},
                           {"record", record},
                           {"font", paiban->fontInForce()}};
    // This function runs on a worker, so it captures copies and not the container. The false asks
    // for one column, and the measured page heights come back through the heights argument.
    return Division(
        [paiban, record, size](const fnd::Value &response, const QString &cpTitle, qint64 cpIndex,
                               const QString &, const QString &,
                               std::vector<double> &heights) -> ReadPageEntries {
            return typesetChapterReply(*paiban, response, cpTitle, cpIndex, size, false, &heights,
                                       record);
        },
        layout);
}

// Rows are measured in character offsets, not row numbers, so a reading place survives typesetting
// with another font or width, where the same text falls on a different row.
qint64 TextRScrollContainer::placeOfRow(const ReadPageEntries &pages, qint64 row) const
{
    return textPlaceOfPage(pages, row);
}

qint64 TextRScrollContainer::rowOfPlace(const ReadPageEntries &pages, qint64 place) const
{
    return textPageOfPlace(pages, place);
}

// The base goes first so that the title and bar are filled from the position it leaves behind.
void TextRScrollContainer::didPagingCompleted(bool byReader)
{
    ReadScrollContainer::didPagingCompleted(byReader);
    resetWidgetContent();
}

void TextRScrollContainer::gotoRecord(const fnd::Value &record)
{
    ReadScrollContainer::gotoRecord(record);
    resetWidgetContent();
}

// The theme manager gets the first say. Only if the view then has no valid colour and the theme
// has no image does it take the table's colour, so the table must be coloured before this is
// called.
void TextRScrollContainer::applyWidgetBackground(kit::View *view)
{
    ThemeManager::sharedInstance().resetBgImageView(nullptr, view);
    if (!view->backgroundColor().isValid() && !hasImage(ThemeManager::sharedInstance().curTheme()))
        view->setBackgroundColor(tableView()->backgroundColor());
}

kit::View *TextRScrollContainer::widgetViewH()
{
    kit::View *host = view();
    if (!m_widgetViewH) {
        m_widgetViewH = new kit::View(QRectF(0, 0, host->bounds().width(), kHeaderHeight), host);
        m_widgetViewH->setAutoresizingMask(kit::FlexibleWidth);
        m_widgetViewH->raise();
        applyWidgetBackground(m_widgetViewH);
    }
    return m_widgetViewH;
}

kit::Label *TextRScrollContainer::titleLb()
{
    kit::View *band = widgetViewH();
    if (!m_titleLb) {
        const QSizeF size = band->bounds().size();
        m_titleLb = new kit::Label(band);
        // The title sits on the band's bottom edge, at y 26 in a band 40 high. The flexible top
        // margin keeps it there when the band's height changes.
        m_titleLb->setFrame(
            QRectF(0, size.height() - kTitleHeight, size.width() - 40, kTitleHeight));
        m_titleLb->setAutoresizingMask(kit::FlexibleTopMargin);
    }
    return m_titleLb;
}

TextRWidgetViewB *TextRScrollContainer::widgetViewB()
{
    kit::View *host = view();
    if (!m_widgetViewB) {
        m_widgetViewB = new TextRWidgetViewB(QRectF(0, 0, host->bounds().width(), 14), host);
        applyWidgetBackground(m_widgetViewB);
    }
    return m_widgetViewB;
}

// Without a page model chapter 0 is assumed, so the title names the first chapter while the bar is
// given no model. An index at or past the catalog's end, which includes an empty catalog, shows
// "NONE".
void TextRScrollContainer::resetWidgetContent()
{
    const ReadPageModel *model = curPageModel();
    const qint64 cp = model ? model->nCpIndex() : 0;
    const qint64 count = catalog().size();
    QString title;
    if (cp >= count) {
        widgetViewB()->resetContent(nullptr);
        title = QStringLiteral("NONE");
    } else {
        widgetViewB()->resetContent(model);
        title = reader() ? reader()->getNonullCpTitle(cp) : QString();
    }
    if (titleLb()->text() != title) titleLb()->setText(title);
}

void TextRScrollContainer::resetWidgetPosByScreenSize(const QSizeF &size)
{
    const bool show = containers::settings().boolForKey(QStringLiteral("tr_showCpTitle"));
    double top = 0;
    if (show) {
        const fnd::Dict paiban = PaibanManager::sharedInstance().curPaiban();
        top = paibanInt(paiban, "widgetTitleTop");
        // The band ends where the title does: a widgetTitleTop of 20 makes it 34 high, with the
        // title from 20 to 34. It is resized before the title's centre is read, because the resize
        // moves the title; afterwards only the title's x is changed, putting its left edge at
        // widgetTitleLeft.
        const QRectF band(0, 0, size.width(), top + kTitleHeight);
        if (widgetViewH()->frame() != band) widgetViewH()->setFrame(band);
        const QPointF centre = titleLb()->center();
        titleLb()->setCenter(QPointF(
            titleLb()->frame().width() / 2 + paibanInt(paiban, "widgetTitleLeft"), centre.y()));
    }
    widgetViewH()->setHidden(!show);
    widgetViewB()->resetPos(size);
    // resetPos has to come before this, as it decides both whether the bar is hidden and how high
    // it is. A bar 24 high and a footer inset of 44 give 68; a hidden bar adds nothing.
    double bottom = widgetViewB()->isHidden() ? 0 : widgetViewB()->frame().height();
    // The pull-up footer keeps its own share of the bottom inset, so the end-of-book note
    // scrolls clear of the last page and of the bar.
    if (const kit::RefreshAutoFooter *footer = tableView()->refreshFooter())
        bottom += footer->addedInset();
    tableView()->setContentInset(kit::EdgeInsets{top, 0, bottom, 0});
}

// The table's colour is set first because applyWidgetBackground may copy it to the band and bar.
void TextRScrollContainer::onResetThemeNotify()
{
    const fnd::Dict theme = ThemeManager::sharedInstance().curTheme();
    tableView()->setBackgroundColor(themeColor(theme, "bg"));
    const QColor header = TextRPageContainerPage::headerColor(theme);
    titleLb()->setTextColor(header);
    widgetViewB()->setColor(header);
    applyWidgetBackground(widgetViewH());
    applyWidgetBackground(widgetViewB());
}

void TextRScrollContainer::onResetContentNotify()
{
    // Views measure fonts in points as pixels.
    QFont font = LCFontManager::sharedInstance().fontBySize(12.0).toQFont();
    font.setPixelSize(qRound(font.pointSizeF()));
    // The title and bar get their font together here, so comparing the bar's is enough for both.
    if (widgetViewB()->font() != font) {
        widgetViewB()->setFont(font);
        titleLb()->setFont(font);
    }
}

void TextRScrollContainer::onResetWidgetPosNotify()
{
    resetWidgetPosByScreenSize(screenSize());
}

void TextRScrollContainer::viewWillTransitionToSize(const QSizeF &size)
{
    ReadScrollContainer::viewWillTransitionToSize(size);
    // Once the views have their new size: the bar stretches with its parent.
    QPointer<TextRScrollContainer> self(this);
    // The block may run after the container is gone, hence the guarded pointer. It uses the size
    // passed in, not screenSize().
    fnd::dispatch::main([self, size] {
        if (self) self->resetWidgetPosByScreenSize(size);
    });
}
