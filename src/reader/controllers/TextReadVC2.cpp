/*
 * Turns taps on a three-by-three grid into page turns or bar toggles, slides the settings panel
 * and its lists over the text, and keeps the book's bookmarks. A tap is found in m_arrZoomRect and
 * its action read from m_arrZoomType at the same index, so the two must keep one order. Lists take
 * their place from the settings panel, which must be made first. Bookmarks are keyed by chapter
 * and progress, changed through the record manager and saved when the reader disappears or is
 * destroyed.
 */
#include "reader/controllers/TextReadVC2.h"

#include "engine/records/ReadingRecord.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/application/application.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/controls/value_controls.h"
#include "platform/kit/application/window.h"
#include "reader/containers/TextReadTV.h"
#include "reader/controllers/ReaderServices.h"
#include "reader/controllers/ReaderBarFactory.h"
#include "reader/typesetting/PaibanManager.h"
#include "storage/records/LCRecordManagerV2.h"

#include <algorithm>

const QString TextReadVC2::kBookMarkFile = QStringLiteral("bookMark2.plist");

namespace {

const QString kTouchZoomType = QStringLiteral("tr_touchZoomType");

} // namespace

TextReadVC2::~TextReadVC2()
{
    // An empty directory means there is no book to save bookmarks for.
    if (!bookDirPath().isEmpty())
        ReaderServices::current().records->saveByFileName(kBookMarkFile, bookDirPath(), false,
                                                          true);
}

void TextReadVC2::viewDidLoad()
{
    // The view may load before it is in a window: the zones are the screen's.
    QSizeF size = kit::DeviceProfile::current().size;
    if (view()->window())
        size = screenSize();
    else if (kit::Window *key = kit::Application::shared().keyWindow())
        size = key->profile().size;
    // The zones are set before the base class loads, so they are ready for whatever that starts.
    resetControlRect(size);
    TextReadVC1::viewDidLoad();
}

void TextReadVC2::viewDidDisappear(bool animated)
{
    TextReadVC1::viewDidDisappear(animated);
    // A closed reader may live on for a while (or not at all, when the app quits): its
    // bookmarks reach the disk as it goes.
    saveBookMarks();
}

void TextReadVC2::viewWillTransitionToSize(const QSizeF &size)
{
    TextReadVC1::viewWillTransitionToSize(size);
    // The new size is passed on as given, because the window may not have it yet and screenSize()
    // could answer the old one.
    resetControlRect(size);
}

// ---- Tap zones

std::vector<int> TextReadVC2::zoomTypesFromSetting(const QString &stored)
{
    // A stored layout counts only if it has exactly kZoneCount codes from 0 to 3 and at least one
    // is the menu; without a menu zone no tap could bring up the bars.
    const QStringList parts = stored.split(QLatin1Char('_'));
    std::vector<int> types;
    bool menu = false;
    for (const QString &part : parts) {
        // One digit each: "+1", " 1" or "01" are not codes.
        if (part.size() != 1 || part[0] < QLatin1Char('0') || part[0] > QLatin1Char('3')) break;
        types.push_back(part[0].unicode() - '0');
        menu = menu || types.back() == ZoneMenu;
    }
    // Both counts are needed: nine good codes followed by a bad tenth part leave nine types but
    // ten parts, and are refused.
    if (parts.size() == kZoneCount && types.size() == size_t(kZoneCount) && menu) return types;
    // The default layout must itself pass the test above, or this call would recurse without end.
    return zoomTypesFromSetting(kDefaultZoneLayout);
}

// Writes the form zoomTypesFromSetting() reads: the types 2, 1, 0 become "2_1_0".
QString TextReadVC2::zoomLayoutString(const std::vector<int> &types)
{
    QStringList parts;
    for (int t : types)
        parts << QString::number(t);
    return parts.join(QLatin1Char('_'));
}

std::vector<QRectF> TextReadVC2::zoomRectsBySize(const QSizeF &size)
{
    const float w = float(size.width()) / 3;
    const float h = float(size.height()) / 3;
    std::vector<QRectF> rects;
    // Zones run down each column before moving right. On a 300 by 600 screen, index 5 is column 1,
    // row 2: its corner is (100, 400) and its size 100 by 200.
    for (int i = 0; i < kZoneCount; ++i)
        rects.emplace_back(double(w * float(i / 3)), double(h * float(i % 3)), double(w),
                           double(h));
    return rects;
}

int TextReadVC2::zoneAt(const std::vector<QRectF> &rects, const QPointF &p)
{
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRectF &r = rects[i];
        // The right and bottom edges are left out, so a point on a shared edge belongs to one
        // zone: with columns 100 wide, x = 100 falls in the second. QRectF::contains() would
        // accept it in both.
        if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom())
            return int(i);
    }
    return -1;
}

void TextReadVC2::resetControlRect(const QSizeF &size)
{
    m_arrZoomRect = zoomRectsBySize(size);
    // Read once: the tutorial edits this very list, so its changes apply at once.
    if (m_arrZoomType.empty())
        m_arrZoomType =
            zoomTypesFromSetting(ReaderServices::current().defaults->string(kTouchZoomType));
}

void TextReadVC2::onTapGestureEvent(kit::GestureRecognizer *tap)
{
    // With the bars up, a tap anywhere only puts them away; its zone is not looked at.
    if (!toolBarHidden()) {
        hideToolBar();
        return;
    }
    const int zone = zoneAt(m_arrZoomRect, tap->locationInView(view()));
    if (zone < 0 || size_t(zone) >= m_arrZoomType.size()) return;
    const int type = m_arrZoomType[size_t(zone)];
    if (type == ZoneNone) return;
    if (type == ZoneMenu) {
        changeToolBar();
        return;
    }
    QPointer<TextReadVC2> self(this);
    // The reader may be gone when the delay ends, hence the guarded pointer. The container is also
    // fetched only then, as it may have been replaced meanwhile.
    fnd::dispatch::after(kTapTurnDelay, fnd::dispatch::Queue::Main, [self, type] {
        if (!self) return;
        if (ReadPageContainerProtocol *container = self->pageContainer())
            container->gotoNextPage(type != ZonePrevious);
    });
}

bool TextReadVC2::gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer *g,
                                                      const kit::Touch &touch)
{
    // A touch on a visible list is refused here so that the list gets it, and the reader does not
    // take it for a tap that hides the bars.
    if (!toolBarHidden())
        for (kit::View *list : m_lists)
            if (list && !list->hidden() && list->bounds().contains(touch.locationInView(list)))
                return false;
    return TextReadVC1::gestureRecognizerShouldReceiveTouch(g, touch);
}

// ---- Panels

void TextReadVC2::changeToolBar()
{
    // The base class flips the state first, so toolBarHidden() below tells whether this call was a
    // hiding one; showing the bars does not bring the panels back.
    TextReadVC1::changeToolBar();
    if (!toolBarHidden()) return;
    // The settings panel goes in first even when null, so index 0 is its place and the lists start
    // at 1.
    std::vector<QPointer<kit::View>> panels{toolBarSetting()};
    for (kit::View *list : m_lists)
        panels.emplace_back(list);
    const bool shown = std::any_of(panels.begin(), panels.end(),
                                   [](const QPointer<kit::View> &v) { return v && !v->hidden(); });
    if (!shown) return;
    const double h = screenSize().height();
    kit::animate(
        kBarAnimation,
        [panels, h] {
            kit::View *panel = panels.front();
            QPointF centre = panel ? panel->center() : QPointF();
            if (panel) {
                // With h 800 and a panel 300 high the centre goes to 950, which puts the top edge
                // at 800, just off the screen. The lists, made with the panel's frame, go to the
                // same centre.
                centre.setY(h + panel->frame().height() / 2);
                panel->setCenter(centre);
            }
            for (size_t i = 1; i < panels.size(); ++i)
                if (panels[i] && panel) panels[i]->setCenter(centre);
        },
        [panels](bool) {
            for (const QPointer<kit::View> &v : panels)
                if (v) v->setHidden(true);
        });
}

void TextReadVC2::showToolBarSetting()
{
    TextChromeHooks *chrome = ReaderServices::current().textChrome;
    if (!chrome) return;
    kit::View *panel = toolBarSetting();
    if (!panel) {
        panel = chrome->createTextReaderSettingBar(this);
        if (!panel) return;
        setToolBarSetting(panel);
        view()->addSubview(panel);
    } else {
        // A kept panel was left below the screen by changeToolBar(), so it slides up just as a new
        // one does.
        panel->setHidden(false);
    }
    // The slider is set at each showing, since the brightness may have changed while the panel was
    // away.
    if (auto *slider = dynamic_cast<kit::Slider *>(panel->viewWithTag(15)))
        slider->setValue(float(chrome->brightness()));
    const QSizeF size = screenSize();
    QPointer<kit::View> p(panel), bottom(toolBarBottom()), slider(toolBarPageSlider()),
        header(toolBarHeader());
    kit::animate(kBarAnimation, [=] {
        if (p) p->setCenter(QPointF(size.width() / 2, size.height() - p->frame().height() / 2));
        // The panel takes the place of the normal bars, which slide out without being marked
        // hidden. The next changeToolBar() is therefore still a hiding one and takes the panel
        // away as well.
        for (kit::View *bar : {bottom.data(), slider.data()})
            if (bar)
                bar->setCenter(
                    QPointF(bar->center().x(), size.height() + bar->frame().height() / 2));
        if (header) header->setCenter(QPointF(header->center().x(), -header->frame().height() / 2));
    });
}

void TextReadVC2::showList(TextChromeHooks::List kind, double duration)
{
    TextChromeHooks *chrome = ReaderServices::current().textChrome;
    kit::View *panel = toolBarSetting();
    if (!chrome || !panel) return;
    // There is one slot for each kind; the list made at the first showing is kept and reused. The
    // slot is a reference, so assigning to it fills m_lists.
    QPointer<kit::TableView> &slot = m_lists[int(kind)];
    const double h = screenSize().height();
    if (!slot) {
        slot = chrome->createList(kind, this, panel->frame());
        if (!slot) return;
        // A new list starts with its top edge at the screen's bottom, so that it has a way to
        // slide up over the panel.
        slot->setCenter(QPointF(panel->center().x(), h + slot->frame().height() / 2));
        slot->setAutoresizingMask(panel->autoresizingMask());
        view()->addSubview(slot);
    } else {
        slot->setHidden(false);
        // This kind is reloaded before it slides in, the theme list only after its slide has
        // ended.
        if (kind == TextChromeHooks::List::Paiban) chrome->reloadList(kind, slot);
    }
    QPointer<kit::TableView> list(slot);
    const QPointF target = panel->center();
    kit::animate(
        duration,
        [list, target] {
            if (list) list->setCenter(target);
        },
        [list, kind](bool) {
            TextChromeHooks *chrome = ReaderServices::current().textChrome;
            if (list && chrome && kind == TextChromeHooks::List::Theme)
                chrome->reloadList(kind, list);
        });
}

void TextReadVC2::showToolBarPagingT()
{
    showList(TextChromeHooks::List::PagingType, 0.25);
}

void TextReadVC2::showToolBarPaiban()
{
    showList(TextChromeHooks::List::Paiban, 0.25);
}

void TextReadVC2::showToolBarTheme()
{
    showList(TextChromeHooks::List::Theme, 0.3);
}

void TextReadVC2::showToolBarFont()
{
    showList(TextChromeHooks::List::Font, 0.3);
}

// Answers -1 when no page with content is shown, which callers test as "no progress"; a real
// progress of 0 is the start of the chapter.
float TextReadVC2::shownProgress()
{
    const fnd::Value catalog = arrCatalog();
    const qint64 count = catalog.isArray() ? catalog.array().size() : 0;
    ReadPageContainerProtocol *container = count ? pageContainer() : nullptr;
    const ReadPageModel *model = container ? container->curPageModel() : nullptr;
    // The chapter index is checked against the current catalogue: with 20 chapters, 19 is the last
    // one accepted.
    if (!model || model->pageStatus() != ReadPageModel::StatusContent || model->nCpIndex() < 0 ||
        model->nCpIndex() >= count)
        return -1;
    return PaibanManager::pageProgressByPageCount(model->nPageCount(), model->nPageIndex(),
                                                  model->fPageProgress(), model->bUsePageIndex());
}

void TextReadVC2::resetToolBarValues()
{
    if (toolBarHidden() || !toolBarHeader()) return;
    const float progress = shownProgress();
    // The bookmark lookup is skipped when no content page is shown, and the button is then
    // deselected.
    const bool marked = progress >= 0 && existBookMark();
    if (ReaderBarFactory *bars = ReaderServices::current().bars)
        bars->resetButtonSelected(marked, toolBarHeader(), 7);
    if (kit::View *bar = toolBarPageSlider())
        if (auto *slider = dynamic_cast<kit::Slider *>(bar->viewWithTag(14)))
            slider->setValue(progress >= 0 ? progress : 0);
}

// ---- Bookmarks

QString TextReadVC2::bookMarkKey(qint64 cpIndex, float progress)
{
    // asprintf formats numbers in the C locale whatever the user's locale is.
    return QString::asprintf("%lld_%.3f", static_cast<long long>(cpIndex), double(progress));
}

bool TextReadVC2::existBookMark()
{
    const float progress = shownProgress();
    if (progress < 0) return false;
    // The container and its model need no null check here: shownProgress() has just answered 0 or
    // more, which it does only when both exist.
    const qint64 cp = pageContainer()->curPageModel()->nCpIndex();
    // The key has three decimals, so chapter 12 at 0.25 is looked up as "12_0.250", and places
    // that round to the same thousandth share one bookmark.
    return !ReaderServices::current()
                .records
                ->getRecordByFileName(kBookMarkFile, bookMarkKey(cp, progress), bookDirPath())
                .isNothing();
}

bool TextReadVC2::changeBookMark()
{
    const fnd::Value record = getReadRecord();
    if (!record.isDict()) return false;
    // The copy keeps "desc" out of the reading record itself.
    fnd::Dict mark = record.dict().shallowCopy();
    const TextReadTV *tv = curPageTV();
    // In the absence of a text view the description is an empty string, and the bookmark is still
    // changed.
    mark.set(QStringLiteral("desc"), findBookMarkDesc(tv ? tv->string() : QString()));
    const ReadingRecord place{record};
    // The key comes from the reading record, while existBookMark() builds its key from the page on
    // screen; the two must agree for a mark to be found again.
    const QString key = bookMarkKey(place.cpIndex(), float(place.progress()));
    return ReaderServices::current().records->changeRecordWithContent(mark, key, kBookMarkFile,
                                                                      bookDirPath());
}

void TextReadVC2::saveBookMarks()
{
    if (!bookDirPath().isEmpty())
        ReaderServices::current().records->saveByFileName(kBookMarkFile, bookDirPath(), false,
                                                          false);
}

namespace {

bool isMark(QChar c)
{
    static const QString marks = QStringLiteral("\n！？”。.;；");
    return marks.contains(c);
}

// Used at the ends of an excerpt, where white space is dropped as well as the marks that end a
// sentence.
bool isTrimmed(QChar c)
{
    return c.isSpace() || isMark(c);
}

} // namespace

QString TextReadVC2::findBookMarkDesc(const QString &text)
{
    constexpr qsizetype kLength = 100;
    const qsizetype length = text.size();
    // Short text is returned whole and untrimmed; a null string becomes an empty one.
    if (length <= kLength) return text.isNull() ? QStringLiteral("") : text;
    // A cut never falls between the two halves of a surrogate pair: a start inside a pair
    // moves past it, an end inside one moves before it.
    auto startAt = [&text](qsizetype i) {
        // If index 100 is the second half of a pair begun at 99, the start moves to 101.
        return i > 0 && i < text.size() && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()
                   ? i + 1
                   : i;
    };
    auto endAt = [&text](qsizetype i) {
        return i > 0 && i < text.size() && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()
                   ? i - 1
                   : i;
    };
    // The search window is the 100 characters around the middle: for a length of 300 it starts at
    // 100, and for 101 the 0.5 is cut to 0.
    const qsizetype start = startAt(qsizetype(double(length) * 0.5 - 50));
    qsizetype from = start;
    qsizetype to = endAt(std::min(length, start + kLength));
    // The excerpt starts after the first mark in the window, so that it opens with a new sentence.
    // With length 300 and a mark at 120 it covers 121 up to, but not including, 221. With no mark
    // found, the window itself is used.
    for (qsizetype i = start; i < std::min(length, start + kLength); ++i) {
        if (isMark(text[i])) {
            from = i + 1;
            to = endAt(std::min(length, from + kLength));
            break;
        }
    }
    // The end is held at or after the start, so the length passed to mid() cannot be negative;
    // there, a negative length would mean the whole rest of the text.
    qsizetype a = from, b = std::max(from, to);
    while (a < b && isTrimmed(text[a]))
        ++a;
    // Stopping at a means that an excerpt of nothing but spaces and marks comes out empty.
    while (b > a && isTrimmed(text[b - 1]))
        --b;
    return text.mid(a, b - a);
}
