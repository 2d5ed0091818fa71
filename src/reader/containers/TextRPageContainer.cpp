/*
 * Shows typeset chapter pages in one or two text columns with a title and a footer, and turns
 * chapter replies into those pages. A typesetting function that carries its own copy of the layout
 * cuts a reply into entries, each a PaibanPage inside a std::any, and the page view unpacks one
 * entry at a time. Notifications make live pages take up changed margins, fonts and themes. A
 * reading position is also kept as a count of characters that does not depend on the layout, so it
 * can be found again after the pages are cut differently.
 */
#include "reader/containers/TextRPageContainer.h"

#include "reader/containers/ContainerServices.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/controls/controls.h"
#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"
#include "reader/typesetting/ThemeManager.h"

#include <cmath>

const QString TextRPageContainerPage::kResetContent =
    QStringLiteral("dNotifyName_ReadView_ResetContent");
const QString TextRPageContainerPage::kResetContentPos =
    QStringLiteral("dNotifyName_ReadView_ResetContentPos");
const QString TextRPageContainerPage::kResetWidgetPos =
    QStringLiteral("dNotifyName_ReadView_ResetWidgetPos");
const QString TextRPageContainerPage::kResetTheme =
    QStringLiteral("dNotifyName_ReadView_ResetTheme");

namespace {

QColor themeColor(const fnd::Dict &theme, const char *key)
{
    return LCCommonTool::sharedInstance().colorWithRgbString(theme.value(key).toString(), false);
}

bool hasImage(const fnd::Dict &theme)
{
    return !theme.value("img").toString().isEmpty();
}

} // namespace

// ---- Page

TextRPageContainerPage::TextRPageContainerPage(const QSizeF &screenSize) : m_screenSize(screenSize)
{
}

TextRPageContainerPage::~TextRPageContainerPage()
{
    // The observers registered in viewDidLoad capture this, so they must be gone before the page
    // is.
    fnd::NotificationCenter::defaultCenter().removeObservers(this);
}

// Three things must hold together: the size is wider than it is high, the device is a pad or the
// window is wide enough, and the setting is on. A square window therefore keeps one column.
bool TextRPageContainerPage::doubleCol(const QSizeF &size)
{
    // A desktop window wider than any phone in landscape (full screen, or made wide) reads
    // as a pad does; a phone-sized one keeps one column.
    const bool wide = containers::device().isPad() || size.width() >= kWideWindowWidth;
    return size.width() > size.height() && wide &&
           containers::settings().boolForKey(QStringLiteral("tr_iPadDoubleCol"));
}

// Gives the frame of one column inside the margins. For 1000 by 700 with margins of 20 left, 30
// right, 40 top and 50 bottom, two columns are each 450 by 610, at x = 20 and x = 520; the margins
// apply to each half. Neither side goes below 100, however small the window. Both columns have the
// same size, so divisionResponse measures only the left one. With one column, left has no effect.
QRectF TextRPageContainerPage::contentRectByScreenSize(const QSizeF &size, bool left)
{
    const fnd::Dict paiban = PaibanManager::sharedInstance().curPaiban();
    const double l = double(paiban.value("lMargin").toInt());
    const double r = double(paiban.value("rMargin").toInt());
    const double t = double(paiban.value("tMargin").toInt());
    const double b = double(paiban.value("bMargin").toInt());
    const double height = std::max(std::trunc(size.height() - t - b), 100.0);
    if (doubleCol(size))
        return QRectF(left ? l : size.width() * 0.5 + l, t,
                      std::max(std::trunc(size.width() * 0.5 - l - r), 100.0), height);
    return QRectF(l, t, std::max(std::trunc(size.width() - l - r), 100.0), height);
}

TextReadTV *TextRPageContainerPage::textViewL()
{
    // Loading the view lays the page out, which makes the views: ask for it first.
    kit::View *host = view();
    if (!m_textViewL)
        m_textViewL = new TextReadTV(
            QRectF(), containers::settings().boolForKey(QStringLiteral("tr_useLongPress")), host);
    return m_textViewL;
}

TextRWidgetViewB *TextRPageContainerPage::widgetViewB()
{
    // As in textViewL, the view is loaded before the pointer is tested, because loading it already
    // makes the footer.
    kit::View *host = view();
    if (!m_widgetViewB)
        m_widgetViewB = new TextRWidgetViewB(QRectF(0, 0, m_screenSize.width(), 14), host);
    return m_widgetViewB;
}

kit::Label *TextRPageContainerPage::titleLb()
{
    kit::View *host = view();
    if (!m_titleLb) {
        m_titleLb = new kit::Label(host);
        m_titleLb->setFrame(QRectF(0, 0, m_screenSize.width() - 40, 14));
    }
    return m_titleLb;
}

// Notifications only announce changes, so each handler's work is also done once here to take up
// the current state. The columns are placed before the theme is applied, so a right column made by
// the placing gets its colours too.
void TextRPageContainerPage::viewDidLoad()
{
    ReadPageContainerPage::viewDidLoad();
    view()->setFrame(QRectF(QPointF(), m_screenSize));
    auto &center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(kResetContentPos, this,
                       [this](const fnd::Notification &) { onResetContentPosNotify(); });
    center.addObserver(kResetWidgetPos, this,
                       [this](const fnd::Notification &) { onResetWidgetPosNotify(); });
    resetContentPosByScreenSize(m_screenSize);
    resetWidgetPosByScreenSize(m_screenSize);
    center.addObserver(kResetContent, this,
                       [this](const fnd::Notification &) { onResetContentNotify(); });
    onResetContentNotify();
    center.addObserver(kResetTheme, this,
                       [this](const fnd::Notification &) { onResetThemeNotify(); });
    onResetThemeNotify();
}

// Places the columns for a size and adds or removes the right one as doubleCol decides. The rest
// of the class takes a null m_textViewR to mean a single column.
void TextRPageContainerPage::resetContentPosByScreenSize(const QSizeF &size)
{
    m_screenSize = size;
    const QRectF left = contentRectByScreenSize(size, true);
    if (textViewL()->frame() != left) textViewL()->setFrame(left);
    if (doubleCol(size)) {
        if (!m_textViewR) {
            // A right column made after the theme was applied will not hear of that theme, so it
            // copies its colours and the long-press setting from the left one.
            m_textViewR = new TextReadTV(QRectF(), textViewL()->useLongPress(), view());
            m_textViewR->setBackgroundColor(textViewL()->backgroundColor());
            m_textViewR->setTextColor(textViewL()->textColor());
        }
        const QRectF right = contentRectByScreenSize(size, false);
        if (m_textViewR->frame() != right) m_textViewR->setFrame(right);
    } else if (m_textViewR) {
        m_textViewR->removeFromSuperview();
        m_textViewR->deleteLater();
        // Cleared at once, because deleteLater only destroys the view later, from the event loop.
        m_textViewR = nullptr;
    }
}

void TextRPageContainerPage::resetWidgetPosByScreenSize(const QSizeF &size)
{
    const bool show = containers::settings().boolForKey(QStringLiteral("tr_showCpTitle"));
    titleLb()->setHidden(!show);
    if (show) {
        const fnd::Dict paiban = PaibanManager::sharedInstance().curPaiban();
        const QSizeF s = titleLb()->frame().size();
        // The centre is worked out from half the size, so the two settings give the label's top
        // left corner: a 350 by 14 label with left 20 and top 10 gets the centre (195, 17).
        titleLb()->setCenter(
            QPointF(s.width() / 2 + double(paiban.value("widgetTitleLeft").toInt()),
                    s.height() / 2 + double(paiban.value("widgetTitleTop").toInt())));
    }
    widgetViewB()->resetPos(size);
}

void TextRPageContainerPage::showContent(const std::any *entry, const QString &title)
{
    // The pointer form of any_cast gives null for an entry of another type instead of throwing.
    // Such an entry, a null one or an empty page clears the text.
    const auto *page = entry ? std::any_cast<PaibanPage>(entry) : nullptr;
    if (page && !page->empty())
        textViewL()->setAttString(page->front());
    else
        textViewL()->setAttString(std::nullopt);
    if (m_textViewR) {
        // A page with a single column, such as a chapter's end that fills only the left half, must
        // clear the right one, or it would go on showing the previous page's text.
        if (page && page->size() == 2)
            m_textViewR->setAttString(page->at(1));
        else
            m_textViewR->setAttString(std::nullopt);
    }
    showWidget(title);
    ReadPageContainerPage::showContent(entry, title);
}

void TextRPageContainerPage::showErrorView(const QString &message, const QString &title,
                                           ReadErrorViewDelegate *delegate)
{
    textViewL()->setAttString(std::nullopt);
    if (m_textViewR) m_textViewR->setAttString(std::nullopt);
    showWidget(title);
    ReadPageContainerPage::showErrorView(message, title, delegate);
    // The error view may have been made after the last theme change, so its title takes the text
    // colour now in use. This comes after the base call, which shows the error view.
    if (errorView() && errorView()->titleLb()->textColor() != textViewL()->textColor())
        errorView()->titleLb()->setTextColor(textViewL()->textColor());
}

void TextRPageContainerPage::showWidget(const QString &title)
{
    if (titleLb()->text() != title) titleLb()->setText(title);
    widgetViewB()->resetContent(&pageModel());
}

// A theme without a header colour gets one mixed from its background and text, 0.6 times their sum
// per channel. Channels of 1.0 and 0.2 give 0.72; 1.0 and 0.8 give 1.08, which is clamped to 1.
QColor TextRPageContainerPage::headerColor(const fnd::Dict &theme)
{
    if (!theme.value("header").toString().isEmpty()) return themeColor(theme, "header");
    const QColor bg = themeColor(theme, "bg");
    const QColor content = themeColor(theme, "content");
    auto mix = [](double a, double b) { return std::clamp(0.6 * (a + b), 0.0, 1.0); };
    return QColor::fromRgbF(float(mix(bg.redF(), content.redF())),
                            float(mix(bg.greenF(), content.greenF())),
                            float(mix(bg.blueF(), content.blueF())), 1.0f);
}

// Applies the current theme to everything the page shows, including the parts that exist only at
// times: the background image, the right column and the error view.
void TextRPageContainerPage::onResetThemeNotify()
{
    const fnd::Dict theme = ThemeManager::sharedInstance().curTheme();
    const QColor bg = themeColor(theme, "bg");
    view()->setBackgroundColor(bg);
    if (hasImage(theme)) {
        if (!m_imgView) {
            m_imgView = new kit::ImageView(view());
            m_imgView->setFrame(view()->bounds());
            m_imgView->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
            // The image goes beneath its sibling views; otherwise it would cover the text.
            m_imgView->lower();
        }
        ThemeManager::sharedInstance().resetBgImageView(m_imgView, nullptr);
    } else if (m_imgView) {
        m_imgView->removeFromSuperview();
        m_imgView->deleteLater();
        m_imgView = nullptr;
    }
    // Over an image the text views must be transparent, or their own background would hide it. The
    // right column copies whatever was chosen here.
    textViewL()->setBackgroundColor(hasImage(theme) ? QColor(Qt::transparent) : bg);
    const QColor content = themeColor(theme, "content");
    textViewL()->setTextColor(content);
    if (m_textViewR) {
        m_textViewR->setBackgroundColor(textViewL()->backgroundColor());
        m_textViewR->setTextColor(content);
    }
    if (errorView()) errorView()->titleLb()->setTextColor(content);
    const QColor header = headerColor(theme);
    titleLb()->setTextColor(header);
    widgetViewB()->setColor(header);
}

void TextRPageContainerPage::onResetContentNotify()
{
    // Views measure fonts in points as pixels.
    QFont font = LCFontManager::sharedInstance().fontBySize(12.0).toQFont();
    font.setPixelSize(qRound(font.pointSizeF()));
    // The footer's font stands for the title's as well: both are set together here, so comparing
    // one is enough.
    if (widgetViewB()->font() != font) {
        widgetViewB()->setFont(font);
        titleLb()->setFont(font);
    }
}

void TextRPageContainerPage::onResetContentPosNotify()
{
    resetContentPosByScreenSize(m_screenSize);
}

void TextRPageContainerPage::onResetWidgetPosNotify()
{
    resetWidgetPosByScreenSize(m_screenSize);
}

// ---- Container

TextRPageContainer::TextRPageContainer(ReadVCBase2 *reader, int type)
    : ReadPageContainer(reader, type)
{
}

TextRPageContainer::~TextRPageContainer()
{
    // The theme observer captures this and must not outlive the container.
    fnd::NotificationCenter::defaultCenter().removeObservers(this);
}

void TextRPageContainer::viewDidLoad()
{
    ReadPageContainer::viewDidLoad();
    fnd::NotificationCenter::defaultCenter().addObserver(
        TextRPageContainerPage::kResetTheme, this,
        [this](const fnd::Notification &) { onResetThemeNotify(); });
    // Applies the theme in force now; the observer only hears of later changes.
    onResetThemeNotify();
}

void TextRPageContainer::onResetThemeNotify()
{
    view()->setBackgroundColor(themeColor(ThemeManager::sharedInstance().curTheme(), "bg"));
}

QSizeF TextRPageContainer::screenSize() const
{
    // Asking for the size must not load the view as a side effect, so a fixed size stands in until
    // it is loaded.
    return viewIfLoaded() ? viewIfLoaded()->bounds().size() : QSizeF(390, 844);
}

TextReadTV *TextRPageContainer::curPageTV() const
{
    auto *page = dynamic_cast<TextRPageContainerPage *>(curPageVC());
    return page ? page->textViewL() : nullptr;
}

// Gives the columns that hold text, left before right. The right one is left out when it is empty
// or when the present size no longer calls for two columns, even if its view still exists.
std::vector<TextReadTV *> TextRPageContainer::curPageColumns() const
{
    auto *page = dynamic_cast<TextRPageContainerPage *>(curPageVC());
    if (!page) return {};
    std::vector<TextReadTV *> columns{page->textViewL()};
    TextReadTV *right = page->textViewR();
    if (right && TextRPageContainerPage::doubleCol(screenSize()) && !right->string().isEmpty())
        columns.push_back(right);
    return columns;
}

ReadPageContainerPage *TextRPageContainer::makeContentPage()
{
    return new TextRPageContainerPage(screenSize());
}

namespace {

// Counts the characters of a chapter's pages that every typesetting sets alike: all but the
// U+3000 opening a paragraph, whose number is the record's indent. Pages are counted in
// order from the chapter's first, so an opening carried over into the next column is known.
class PlaceCounter
{
public:
    // The characters of a text page, all its columns; -1 for an entry that is no text page.
    qint64 count(const std::any &entry)
    {
        const auto *page = std::any_cast<PaibanPage>(&entry);
        if (!page) return -1;
        qint64 n = 0;
        for (const text::AttributedString &column : *page) {
            for (const QChar c : column.string()) {
                // Several U+3000 in a row at a line's start are all skipped, since m_lineStart
                // stays true after each. One further along the line counts, and so does the line
                // break itself: a break, two U+3000, "a", U+3000, "b" count as 4.
                const bool opening = m_lineStart && c == QChar(0x3000);
                m_lineStart = opening || c == u'\n';
                n += !opening;
            }
        }
        return n;
    }

private:
    // Kept from one call to the next, so a line that begins at the very end of one column is still
    // known as such in the next. One counter must therefore serve a single chapter, with its pages
    // in order.
    bool m_lineStart = false;
};

} // namespace

// The place of a page is the number of counted characters before it: with pages of 300, 280 and
// 310, page 2 starts at 580 and page 0 at 0. Missing pages, an index out of range or an entry
// before the page that is no text give -1.
qint64 textPlaceOfPage(const ReadPageEntries &pages, qint64 page)
{
    if (!pages || page < 0 || page >= qint64(pages->size())) return -1;
    PlaceCounter counter;
    qint64 start = 0;
    for (qint64 i = 0; i < page; ++i) {
        const qint64 length = counter.count(pages->at(size_t(i)));
        if (length < 0) return -1;
        start += length;
    }
    return start;
}

// The reverse of textPlaceOfPage: finds the first page whose end lies beyond the place. With pages
// of 300, 280 and 310, place 579 is on page 1 and 580 on page 2. A place past the end, such as
// 900, gives the last page, so a chapter that has become shorter still opens.
qint64 textPageOfPlace(const ReadPageEntries &pages, qint64 place)
{
    if (!pages || pages->empty() || place < 0) return -1;
    PlaceCounter counter;
    qint64 end = 0;
    for (size_t i = 0; i < pages->size(); ++i) {
        const qint64 length = counter.count(pages->at(i));
        if (length < 0) return -1;
        end += length;
        if (place < end) return qint64(i);
    }
    return qint64(pages->size()) - 1;
}

qint64 TextRPageContainer::placeOfPage(const ReadPageEntries &pages, qint64 page) const
{
    return textPlaceOfPage(pages, page);
}

qint64 TextRPageContainer::pageOfPlace(const ReadPageEntries &pages, qint64 place) const
{
    return textPageOfPlace(pages, place);
}

ReadPageEntries typesetChapterReply(PaibanManager &paiban, const fnd::Value &response,
                                    const QString &cpTitle, qint64 cpIndex, const QSizeF &size,
                                    bool twoColumns, std::vector<double> *heights,
                                    const fnd::Dict &record)
{
    // A reply is either a dictionary with the text under "content" or the text itself.
    const QString text = response.type() == fnd::Value::Type::Dict ? response["content"].toString()
                                                                   : response.toString();
    const PaibanPages pages =
        paiban.divisionText(text, cpTitle, cpIndex, size, twoColumns, heights, record);
    // Each page is wrapped in a std::any because the containers handle entries without knowing
    // their type. It must hold exactly a PaibanPage: showContent and the place counter cast to
    // that type and treat anything else as no text.
    auto entries = std::make_shared<std::vector<std::any>>();
    entries->reserve(pages.size());
    for (const PaibanPage &page : pages)
        entries->emplace_back(page);
    return entries;
}

// Returns the typesetting function together with a description of the layout it works for. The
// function captures copies and the shared manager's address but not this, so it does not depend on
// the container still being there when it runs.
ChapterTypesetting TextRPageContainer::divisionResponse() const
{
    // Everything the worker reads is copied here: the column size, the column count and
    // the typesetting record; the font it reads is part of the layout compared.
    const QSizeF screen = screenSize();
    const QSizeF column = TextRPageContainerPage::contentRectByScreenSize(screen, true).size();
    const bool twoColumns = TextRPageContainerPage::doubleCol(screen);
    PaibanManager *paiban = &PaibanManager::sharedInstance();
    const fnd::Dict record = paiban->curPaibanCopy();
    // A new setting that changes how pages are cut must also be entered here, or pages cut under
    // the old value would compare as equal to the new layout.
    const fnd::Dict layout{{"width", column.width()},
                           {"height", column.height()},
                           {"twoColumns", twoColumns},
                           {"record", record},
                           {"font", paiban->fontInForce()}};
    return ChapterTypesetting(
        [paiban, record, column, twoColumns](const fnd::Value &response, const QString &cpTitle,
                                             qint64 cpIndex, const QString &, const QString &,
                                             std::vector<double> &) -> ReadPageEntries {
            // The text is set 20 points shorter than the column that shows it. That amount is
            // fixed, so the full height in the layout is enough to tell two layouts apart. With
            // nullptr for the heights, no row heights are collected.
            return typesetChapterReply(*paiban, response, cpTitle, cpIndex,
                                       QSizeF(column.width(), column.height() - 20), twoColumns,
                                       nullptr, record);
        },
        layout);
}

void TextRPageContainer::viewWillTransitionToSize(const QSizeF &size)
{
    ReadPageContainer::viewWillTransitionToSize(size);
    for (ReadPageContainerPage *page : contentPages()) {
        // The cast is unchecked and relies on makeContentPage, which creates this page type. A
        // subclass that makes other pages must change this loop too.
        auto *text = static_cast<TextRPageContainerPage *>(page);
        if (text->isViewLoaded()) {
            // The page takes the new size before its parts are placed for it: growing it
            // afterwards would stretch the footer (it follows the page's width) a second time
            // and carry the page number off the screen.
            kit::View *view = text->view();
            view->setFrame(QRectF(view->frame().topLeft(), size));
            text->resetContentPosByScreenSize(size);
            text->resetWidgetPosByScreenSize(size);
        }
    }
}
