/*
 * Shows the reader's themes as a table: two sections of horizontal swatch strips, one of custom
 * actions, and one of saved themes that exists only while there are some. The strips are built
 * once in the constructor and moved into cells as rows are shown. A tap on a preset passes its
 * themeId to themeEvent, while a tap on a colour writes it into ThemeManager's current theme
 * first. One ring view is shared by all strips and moves to the swatch in use. Saved themes are
 * read from ThemeManager on each query, so a change there must be matched by a reload or a row
 * update.
 */
#include "readerui/lists/TextReadThemeList.h"
#include "readerui/ChromeServices.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/lists/scroll_view.h"
#include "reader/typesetting/ThemeManager.h"
#include "readerui/lists/SwatchStrip.h"
#include "readerui/toolbar/ReaderImages.h"
#include "ui/widgets/LCAdaptionControls.h"

namespace readerui {
namespace {

constexpr double kStripLeft = 80;
// Distance from centre to centre, so neighbouring 33-wide swatches have a gap of 16.5.
constexpr double kSwatchStep = 49.5;
constexpr double kSwatch = 33;

fnd::Array reversed(const fnd::Array &a)
{
    fnd::Array out;
    for (qsizetype i = a.size() - 1; i >= 0; --i)
        out.append(a.at(i));
    return out;
}

} // namespace

TextReadThemeList::TextReadThemeList(const QRectF &frame)
    : ReaderListBase(frame, QStringLiteral("TextReadThemeList"))
{
    const fnd::Dict config = ThemeManager::sharedInstance().textReaderTheme();
    const fnd::Array colors = config.value(QStringLiteral("colors")).array();
    // Both colour strips use the same list; the background strip runs the other way, so its first
    // swatch is the text strip's last.
    m_bgColorScrollView = createScrollView(reversed(colors));
    m_textColorScrollView = createScrollView(colors);
    m_chunThemeScrollView = createScrollView(config.value(QStringLiteral("chun")).array());
    m_wenliThemeScrollView = createScrollView(config.value(QStringLiteral("wenli")).array());
    // Indexed by section and row, so the order must agree with the titles in m_arrUseCellTitle
    // below: section 1, row 0 is the text colour strip.
    m_arrUseScrollView = {{m_chunThemeScrollView, m_wenliThemeScrollView},
                          {m_textColorScrollView, m_bgColorScrollView}};
    m_arrRmdList = chromeConfig().getConfig(QStringLiteral("rmd_themeList"), fnd::Value()).array();
    QStringList custom{QStringLiteral("自定义颜色"), QStringLiteral("自定义背景图片"),
                       QStringLiteral("自定义背景图片样式"), QStringLiteral("保存当前主题")};
    // Recommended entries that fail the existence check get no row. Those that pass follow the
    // four fixed titles, so they start at row 4, which the row selection relies on.
    for (const fnd::Value &item : m_arrRmdList)
        if (LCQuorvelConfig::existQuorvelConfig(item, this))
            custom << item.dict().value(QStringLiteral("cf_title")).toString();
    m_arrUseCellTitle = {{QStringLiteral("纯色"), QStringLiteral("纹理")},
                         {QStringLiteral("文字"), QStringLiteral("背景")},
                         custom};
    m_selectedView = new kit::ImageView(readerImage(QStringLiteral("theme_circle")));
    m_selectedView->setFrame(QRectF(0, 0, kSwatch, kSwatch));
    // The ring lies on top of a swatch; without interaction, it lets taps reach the button
    // beneath.
    m_selectedView->setUserInteractionEnabled(false);
    registerCell(QStringLiteral("cellId"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Default, id);
        styleCell(cell);
        return cell;
    });
    registerCell(QStringLiteral("cellIdCustom"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Default, id);
        styleCell(cell);
        return cell;
    });
    registerCell(QStringLiteral("cellIdCustomList"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Default, id);
        styleCell(cell);
        return cell;
    });
}

// Builds one strip with a round button per entry. An entry is either a theme dictionary, coloured
// by its "bg", or a plain "r,g,b" string; the button keeps the entry for the tap handler.
kit::ScrollView *TextReadThemeList::createScrollView(const fnd::Array &entries)
{
    auto *strip = new SwatchStrip(QRectF(kStripLeft, 0, frame().width() - kStripLeft, rowHeight),
                                  kBackground);
    strip->setContentSize(QSizeF(entries.size() * kSwatchStep, rowHeight));
    strip->setShowsHorizontalScrollIndicator(false);
    strip->setAutoresizingMask(kit::FlexibleWidth);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const fnd::Value entry = entries.at(i);
        auto *b = new LCAdaptionControl_Button(kit::Button::Custom, strip);
        b->setFrame(QRectF(0, 0, kSwatch, kSwatch));
        // The first swatch touches the strip's left edge; the third (i = 2) has its centre at 2 *
        // 49.5 + 16.5 = 115.5.
        b->setCenter(QPointF(i * kSwatchStep + kSwatch / 2, rowHeight / 2));
        b->setCornerRadius(kSwatch / 2);
        b->setBorder(0.5, QColor(255, 255, 255, 60));
        // The tag is how reloadData finds the swatch of the current theme and what a preset tap
        // sends to themeEvent; plain colours get none here.
        if (entry.isDict()) b->setTag(int(entry.dict().value(QStringLiteral("themeId")).toInt()));
        const QString rgb =
            entry.isDict() ? entry.dict().value(QStringLiteral("bg")).toString() : entry.toString();
        const QColor fill = LCCommonTool::sharedInstance().colorWithRgbString(rgb, false);
        if (fill.isValid()) b->setBackgroundColor(fill);
        b->setObjParam1(entry);
        b->addTarget(kit::TouchUpInside, [this](kit::Control *c) {
            onScrollViewBtnEvent(static_cast<LCAdaptionControl_Button *>(c));
        });
    }
    strip->setNeedsLayout();
    return strip;
}

void TextReadThemeList::onScrollViewBtnEvent(LCAdaptionControl_Button *button)
{
    // Climbs from the button until it meets one of the four strips, since the strip decides what
    // the tap means. If none is found the pointer ends null and the tap does nothing.
    kit::View *strip = button->superview();
    while (strip && strip != m_bgColorScrollView && strip != m_textColorScrollView &&
           strip != m_chunThemeScrollView && strip != m_wenliThemeScrollView)
        strip = strip->superview();
    if (strip == m_chunThemeScrollView || strip == m_wenliThemeScrollView) {
        // A preset is only announced by its id; the current theme is not changed here.
        if (themeEvent) themeEvent(button->tag());
        return;
    }
    if (strip != m_bgColorScrollView && strip != m_textColorScrollView) return;
    const fnd::Value entry = button->objParam1();
    const fnd::Value colour = entry.isDict() ? entry.dict().value(QStringLiteral("bg")) : entry;
    ThemeManager::sharedInstance().setCurThemeValue(
        colour, strip == m_bgColorScrollView ? QStringLiteral("bg") : QStringLiteral("content"));
    if (themeEvent) themeEvent(298);
    // After the reader's reload: the ring stays on the tapped colour.
    moveRing(button);
}

// The ring belongs to the list while no swatch holds it.
TextReadThemeList::~TextReadThemeList()
{
    if (!m_selectedView->superview()) delete m_selectedView;
}

void TextReadThemeList::moveRing(kit::View *to)
{
    // Also covers a null target with the ring already detached. After a move to null the ring has
    // no parent, and the destructor has to delete it.
    if (m_selectedView->superview() == to) return;
    m_selectedView->removeFromSuperview();
    if (to) to->addSubview(m_selectedView);
}

// Puts the ring on the swatch whose tag is the current themeId before the table itself reloads. A
// current theme without an id, or one with no swatch, such as a saved theme, leaves the ring off.
void TextReadThemeList::reloadData()
{
    const fnd::Value themeId =
        ThemeManager::sharedInstance().curTheme().value(QStringLiteral("themeId"));
    kit::View *swatch = nullptr;
    if (!themeId.isNothing()) {
        const int tag = int(themeId.toInt());
        // The first match wins, so the preset strips come before the colour strips when an id
        // occurs in both.
        for (kit::ScrollView *strip : {m_chunThemeScrollView, m_wenliThemeScrollView,
                                       m_textColorScrollView, m_bgColorScrollView}) {
            for (kit::View *v : strip->subviews())
                if (v->tag() == tag && dynamic_cast<LCAdaptionControl_Button *>(v)) {
                    swatch = v;
                    break;
                }
            if (swatch) break;
        }
    }
    moveRing(swatch);
    kit::TableView::reloadData();
}

int TextReadThemeList::numberOfSectionsInTableView(kit::TableView *)
{
    // Must agree with ThemeManager at the moment the table asks: deleting the last saved theme
    // takes the count from 4 to 3, which deleteCustomTheme matches by removing the whole section.
    return ThemeManager::sharedInstance().arrThemeCus().isEmpty() ? 3 : 4;
}

int TextReadThemeList::tableViewNumberOfRowsInSection(kit::TableView *, int section)
{
    if (section < 3) return int(m_arrUseCellTitle[section].size());
    return int(ThemeManager::sharedInstance().arrThemeCus().size());
}

kit::TableViewCell *TextReadThemeList::tableViewCellForRowAtIndexPath(kit::TableView *,
                                                                      const kit::IndexPath &path)
{
    // Separate identifiers keep a cell that holds a strip from being reused for a plain text row.
    const QString id = path.section < 2    ? QStringLiteral("cellId")
                       : path.section == 2 ? QStringLiteral("cellIdCustom")
                                           : QStringLiteral("cellIdCustomList");
    kit::TableViewCell *cell = dequeueReusableCellWithIdentifier(id);
    if (path.section < 2) {
        kit::ScrollView *strip = m_arrUseScrollView[path.section][path.row];
        // A strip is one lasting view, so it is taken out of its former cell and fitted to the
        // width of the new one; if it is already in this cell, nothing moves.
        if (strip->superview() != cell->contentView()) {
            strip->removeFromSuperview();
            strip->setFrame(QRectF(kStripLeft, 0,
                                   cell->contentView()->bounds().width() - kStripLeft, rowHeight));
            cell->contentView()->addSubview(strip);
        }
    }
    if (path.section < 3) {
        cell->textLabel()->setText(m_arrUseCellTitle[path.section].value(path.row));
        return cell;
    }
    const fnd::Dict theme = ThemeManager::sharedInstance().arrThemeCus().at(path.row).dict();
    cell->textLabel()->setText(theme.value(QStringLiteral("title")).toString());
    const fnd::Value cur =
        ThemeManager::sharedInstance().curTheme().value(QStringLiteral("themeId"));
    // The check for a missing id keeps a current theme without one from matching a saved theme
    // through a converted default.
    const bool ticked =
        !cur.isNothing() && cur.toInt() == theme.value(QStringLiteral("themeId")).toInt();
    cell->setAccessoryType(ticked ? kit::AccessoryType::Checkmark : kit::AccessoryType::None);
    return cell;
}

void TextReadThemeList::tableViewDidSelectRowAtIndexPath(kit::TableView *,
                                                         const kit::IndexPath &path)
{
    // Rows from 4 on are recommended entries. They are looked up by title because entries may have
    // been left out: if the first of two has no row, row 4 shows the second. With equal titles the
    // first one opens.
    if (path.section == 2 && path.row >= 4) {
        const QString title = m_arrUseCellTitle[2].value(path.row);
        for (const fnd::Value &item : m_arrRmdList)
            if (LCQuorvelConfig::existQuorvelConfig(item, this) &&
                item.dict().value(QStringLiteral("cf_title")).toString() == title) {
                chromeActions().openQuorvelConfigOutSide(item, this);
                return;
            }
        return;
    }
    if (path.section == 3 && themeEvent) {
        const fnd::Dict theme = ThemeManager::sharedInstance().arrThemeCus().at(path.row).dict();
        themeEvent(theme.value(QStringLiteral("themeId")).toInt());
    }
    if (path.section != 2) return;
    switch (path.row) {
    case 0:
        editColors();
        break;
    case 1:
        pickBackgroundImage();
        break;
    case 2:
        // The tapped cell serves as the anchor of the action sheet.
        chooseImageStyle(cellForRowAtIndexPath(path));
        break;
    case 3:
        saveCurrentTheme();
        break;
    }
}

std::vector<kit::TableViewRowAction>
TextReadThemeList::tableViewEditActionsForRowAtIndexPath(kit::TableView *,
                                                         const kit::IndexPath &path)
{
    if (path.section != 3) return {};
    kit::TableViewRowAction share;
    share.style = kit::TableViewRowAction::Destructive;
    share.title = QStringLiteral("分享");
    share.backgroundColor = QColor::fromRgbF(1.0f, 0.231398f, 0.188256f);
    // Uses the path given when the action runs, not the one the actions were made for.
    share.handler = [this](const kit::IndexPath &p) { shareCustomTheme(p.row); };
    kit::TableViewRowAction remove;
    remove.style = kit::TableViewRowAction::Normal;
    remove.title = QStringLiteral("删除");
    remove.backgroundColor = QColor::fromRgbF(0.992266f, 0.498094f, 0.0f);
    remove.handler = [this](const kit::IndexPath &p) { deleteCustomTheme(p.row); };
    return {share, remove};
}

// Deletes a saved theme after confirmation, and refuses the one in use. The row must be a valid
// index, as it is read without a check.
void TextReadThemeList::deleteCustomTheme(int row)
{
    ThemeManager &themes = ThemeManager::sharedInstance();
    const fnd::Dict theme = themes.arrThemeCus().at(row).dict();
    const fnd::Value cur = themes.curTheme().value(QStringLiteral("themeId"));
    if (!cur.isNothing() && cur.toInt() == theme.value(QStringLiteral("themeId")).toInt()) {
        LCInterfaceTool::sharedInstance().showHudText(QStringLiteral("不能删除使用中的主题"), this);
        return;
    }
    QPointer<TextReadThemeList> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        nullptr, QStringLiteral("删除确认"),
        QStringLiteral("删除主题'%1'").arg(theme.value(QStringLiteral("title")).toString()),
        QStringLiteral("取消"), QStringLiteral("删除"), nullptr, [self, row](kit::AlertAction *) {
            if (!self) return;
            ThemeManager &t = ThemeManager::sharedInstance();
            // The store changes before the table, because the table's row counts come from it.
            // When the last theme goes, section 3 goes with it; otherwise only the row is removed.
            t.removeCusThemeByIndex(row);
            if (t.arrThemeCus().isEmpty())
                self->deleteSections({3}, kit::RowAnimation::Automatic);
            else
                self->deleteRowsAtIndexPaths({kit::IndexPath{3, row}},
                                             kit::RowAnimation::Automatic);
        });
}

} // namespace readerui
