// Screens built from the list views, saved for a person to look at: a grouped settings
// table with a switch, a plain contacts-like list with its section index, a grid of book
// covers and a list pulled down to refresh.
#include "kit_fixture.h"

#include "platform/kit/lists/collection_view.h"
#include "platform/kit/views/display_link.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/controls/value_controls.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>

namespace {

// The folder comes from a macro that has to expand to a string literal. It may not exist yet: the
// fixture's SetUp creates it before a test saves into it.
const QString kDir = QStringLiteral(QUORVEL_LIST_SCREENSHOT_DIR);

// Filled by position in the table below, so the order of the fields matters there. The last field
// has a default, which lets a row stop after its accessory.
struct Row
{
    kit::CellStyle style;
    QString title, detail;
    kit::AccessoryType accessory;
    bool toggle = false;
};

// Serves a fixed table by index. The lookups have no range check, so the section and row handed in
// must stay within the counts the first two methods report.
class Settings : public kit::TableViewDataSource, public kit::TableViewDelegate
{
public:
    // Each pair holds a header title and its rows. Positions matter elsewhere: the footer text is
    // tied to section 1, and the GroupedSettings test looks for the switch at section 0, row 2.
    std::vector<std::pair<QString, std::vector<Row>>> sections = {
        {QStringLiteral("阅读"),
         {{kit::CellStyle::Value1, QStringLiteral("字体大小"), QStringLiteral("18"),
           kit::AccessoryType::DisclosureIndicator},
          {kit::CellStyle::Value1, QStringLiteral("翻页方式"), QStringLiteral("仿真"),
           kit::AccessoryType::DisclosureIndicator},
          {kit::CellStyle::Default,
           QStringLiteral("夜间模式"),
           {},
           kit::AccessoryType::None,
           true}}},
        {QStringLiteral("书架"),
         {{kit::CellStyle::Subtitle, QStringLiteral("自动更新"),
           QStringLiteral("每次打开书架时检查新章节"), kit::AccessoryType::Checkmark},
          {kit::CellStyle::Value1, QStringLiteral("缓存大小"), QStringLiteral("126.4 MB"),
           kit::AccessoryType::None}}},
        {QString(),
         {{kit::CellStyle::Default,
           QStringLiteral("关于"),
           {},
           kit::AccessoryType::DisclosureIndicator}}},
    };
    int numberOfSectionsInTableView(kit::TableView *) override { return int(sections.size()); }
    int tableViewNumberOfRowsInSection(kit::TableView *, int s) override
    {
        return int(sections[size_t(s)].second.size());
    }
    QString tableViewTitleForHeaderInSection(kit::TableView *, int s) override
    {
        return sections[size_t(s)].first;
    }
    QString tableViewTitleForFooterInSection(kit::TableView *, int s) override
    {
        return s == 1 ? QStringLiteral("清除缓存不会删除书架上的书籍。") : QString();
    }
    // Builds a new cell on each call instead of dequeuing one, so a switch, a checkmark or a
    // changed selection style can't carry over from one row to another.
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &p) override
    {
        const Row &r = sections[size_t(p.section)].second[size_t(p.row)];
        auto *cell = new kit::TableViewCell(r.style);
        cell->textLabel()->setText(r.title);
        // The label is tested for null before use. The Default rows have an empty detail, so they
        // lose nothing where there is no label.
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText(r.detail);
        cell->setAccessoryType(r.accessory);
        if (r.toggle) {
            auto *sw = new kit::Switch;
            // The row's flag says only that it has a switch. The switch itself starts on, which
            // the test reads back.
            sw->setOn(true);
            cell->setAccessoryView(sw);
            cell->setSelectionStyle(kit::SelectionStyle::None);
        }
        return cell;
    }
};

// The same letters serve as header titles and as index titles, so an entry's place in the index
// equals its section number.
class Contacts : public kit::TableViewDataSource
{
public:
    QStringList letters;
    Contacts()
    {
        for (char c = 'A'; c <= 'Z'; ++c)
            letters << QString(QChar(c));
    }
    int numberOfSectionsInTableView(kit::TableView *) override { return int(letters.size()); }
    // The counts run 3, 4, 5, 6 and start over: section 7 has 3 + 7 % 4 = 6 rows. The 26 sections
    // hold 115 rows together, far more than one screen shows.
    int tableViewNumberOfRowsInSection(kit::TableView *, int s) override { return 3 + s % 4; }
    QString tableViewTitleForHeaderInSection(kit::TableView *, int s) override
    {
        return letters[s];
    }
    QStringList sectionIndexTitlesForTableView(kit::TableView *) override { return letters; }
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *t,
                                                       const kit::IndexPath &p) override
    {
        // A null result means there is no cell to reuse. The new cell must carry the same
        // identifier, or later calls could not find it. A reused cell still holds another row's
        // texts, so both labels are set on every path.
        auto *cell = t->dequeueReusableCellWithIdentifier(QStringLiteral("a"));
        if (!cell) cell = new kit::TableViewCell(kit::CellStyle::Subtitle, QStringLiteral("a"));
        cell->textLabel()->setText(letters[p.section] + QStringLiteral(" 作者 %1").arg(p.row + 1));
        cell->detailTextLabel()->setText(QStringLiteral("%1 部作品").arg(3 + p.row * 7));
        return cell;
    }
};

// The constructor only creates and styles the subviews. Their frames depend on the cell's width,
// so they are set in layoutSubviews.
class Cover : public kit::CollectionViewCell
{
public:
    explicit Cover(const QString &id) : CollectionViewCell(id)
    {
        image = new kit::ImageView(contentView());
        image->setCornerRadius(4);
        image->setClipsToBounds(true);
        title = new kit::Label(contentView());
        title->setFont(kit::systemFont(14));
        author = new kit::Label(contentView());
        author->setFont(kit::systemFont(12));
        author->setTextColor(QColor(142, 142, 147));
    }
    kit::ImageView *image;
    kit::Label *title;
    kit::Label *author;

protected:
    // With a width of 104.67, the picture is 139.56 high (3 to 4), the title spans 145.56 to
    // 163.56 and the author 164.56 to 180.56. The test's item height, width * 4 / 3 + 44, leaves 3
    // points under that; change the two together.
    void layoutSubviews() override
    {
        CollectionViewCell::layoutSubviews();
        const double w = frame().width();
        image->setFrame(QRectF(0, 0, w, w * 4 / 3));
        title->setFrame(QRectF(0, w * 4 / 3 + 6, w, 18));
        author->setFrame(QRectF(0, w * 4 / 3 + 25, w, 16));
    }
};

// Paints a cover from the index alone, so an item looks the same each time it is asked for. Tones
// and words repeat every six indexes; the index must not be negative, as it picks array elements.
QImage coverImage(int i)
{
    static const QColor tones[] = {QColor(94, 129, 172),  QColor(191, 97, 106),
                                   QColor(163, 190, 140), QColor(208, 135, 112),
                                   QColor(180, 142, 173), QColor(235, 203, 139)};
    // 210 by 280 has the 3 to 4 shape of the cell's picture. A new QImage holds undefined pixels,
    // so the gradient has to fill all of it.
    QImage img(210, 280, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 280);
    g.setColorAt(0, tones[i % 6].lighter(115));
    g.setColorAt(1, tones[i % 6].darker(125));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::white);
    QFont f = kit::systemFont(30, true);
    p.setFont(f);
    p.drawText(QRectF(0, 70, 210, 120), Qt::AlignCenter | Qt::TextWordWrap,
               QStringList{"山河", "长夜", "归途", "星海", "雪落", "书剑"}[i % 6]);
    return img;
}

class Shelf : public kit::CollectionViewDataSource, public kit::CollectionViewDelegate
{
public:
    // 24 items take the six titles through four rounds and fill eight rows of three.
    int collectionViewNumberOfItemsInSection(kit::CollectionView *, int) override { return 24; }
    kit::CollectionViewCell *collectionViewCellForItemAtIndexPath(kit::CollectionView *cv,
                                                                  const kit::IndexPath &p) override
    {
        // The cast holds only because the test registers "cover" with a factory that makes Cover
        // objects. Another class under that name would break it.
        auto *c = static_cast<Cover *>(
            cv->dequeueReusableCellWithReuseIdentifier(QStringLiteral("cover"), p));
        c->image->setImage(coverImage(p.item()));
        // Item 13 gets title 13 % 6 = 1 with the number 13 / 6 + 1 = 3, and 13 * 37 % 100 = 81
        // percent read.
        c->title->setText(QStringList{"山河故人", "长夜将明", "归途如虹", "星海漫游", "雪落无声",
                                      "书剑江湖"}[p.item() % 6] +
                          QStringLiteral(" %1").arg(p.item() / 6 + 1));
        c->author->setText(QStringLiteral("已读 %1%").arg((p.item() * 37) % 100));
        return c;
    }
};

class Pulled : public kit::TableViewDataSource
{
public:
    int tableViewNumberOfRowsInSection(kit::TableView *, int) override { return 20; }
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *t,
                                                       const kit::IndexPath &p) override
    {
        // Unlike the contacts list, this call also takes the index path, and the code counts on
        // getting a cell back. Only the text and the accessory are set, so no particular style is
        // needed.
        auto *cell = t->dequeueReusableCell(QStringLiteral("b"), p);
        cell->textLabel()->setText(QStringLiteral("第%1章 风起青萍之末").arg(p.row + 1));
        cell->setAccessoryType(kit::AccessoryType::DisclosureIndicator);
        return cell;
    }
};

class ListScreensTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        QDir().mkpath(kDir);
    }
    // A screen with a navigation bar, its list filling the view below it.
    template <class T> T *screenWith(const QString &title, T *list)
    {
        auto *vc = new kit::ViewController;
        vc->setTitle(title);
        auto *nav = new kit::NavigationController(vc);
        // Shown before anything is measured, because the bar's rectangle below is read from the
        // live view tree.
        show(nav);
        // Below the bar; the home indicator's strip stays reachable through the inset.
        const QRectF bar =
            nav->navigationBar()->convertRect(nav->navigationBar()->bounds(), vc->view());
        list->setFrame(vc->view()->bounds().adjusted(0, bar.bottom(), 0, 0));
        list->setContentInset({0, 0, window->safeAreaInsets().bottom, 0});
        list->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
        vc->view()->addSubview(list);
        // The list has no data source yet at this point. The caller sets one on the returned list
        // and calls reloadData.
        list->layoutIfNeeded();
        driver.waitForAnimations();
        return list;
    }
    // Waits first, so the picture shows a settled screen. A failed assertion here ends only this
    // helper; the calling test carries on.
    void save(const QString &name)
    {
        driver.waitForAnimations();
        ASSERT_TRUE(driver.saveScreenshot(kDir + QLatin1Char('/') + name));
    }
    kit::SteppedFrameClock frames;
};

TEST_F(ListScreensTest, GroupedSettings)
{
    Settings s;
    auto *t =
        screenWith(QStringLiteral("设置"), new kit::TableView(QRectF(), kit::TableStyle::Grouped));
    t->setDataSource(&s);
    t->setDelegate(&s);
    t->reloadData();
    save(QStringLiteral("grouped_settings.png"));
    // Section 0, row 2 is the row with the switch. The cast gives null if the accessory is missing
    // or of another type.
    auto *sw = dynamic_cast<kit::Switch *>(t->cellForRowAtIndexPath({0, 2})->accessoryView());
    ASSERT_TRUE(sw);
    EXPECT_TRUE(sw->isOn());
}

TEST_F(ListScreensTest, PlainListWithIndexMidScroll)
{
    Contacts c;
    auto *t = screenWith(QStringLiteral("作者"), new kit::TableView);
    t->rowHeight = 56;
    t->setDataSource(&c);
    t->reloadData();
    // Section 7 has six rows of 56 points, so 80 points past its top lies inside the section, with
    // a row cut by the upper edge.
    t->setContentOffset(QPointF(0, t->rectForSection(7).top() + 80));
    driver.stepFrames(2); // scroll indicator shows while moving
    save(QStringLiteral("plain_index_list.png"));
}

TEST_F(ListScreensTest, CoverGrid)
{
    Shelf shelf;
    auto *flow = new kit::CollectionViewFlowLayout;
    // Three columns across a 390 point window: two side insets of 20 and two gaps of 18 leave 314,
    // or 104.67 each. The insets and spacing set below must match these numbers.
    const double w = (390 - 2 * 20 - 2 * 18) / 3.0;
    flow->itemSize = QSizeF(w, w * 4 / 3 + 44);
    flow->minimumInteritemSpacing = 18;
    flow->minimumLineSpacing = 20;
    flow->sectionInset = {16, 20, 16, 20};
    auto *cv = screenWith(QStringLiteral("书架"), new kit::CollectionView(QRectF(), flow));
    cv->setBackgroundColor(Qt::white);
    // Registered before reloadData, since the data source dequeues by this name.
    cv->registerCell(QStringLiteral("cover"), [](const QString &id) { return new Cover(id); });
    cv->setDataSource(&shelf);
    cv->setDelegate(&shelf);
    cv->reloadData();
    save(QStringLiteral("cover_grid.png"));
}

TEST_F(ListScreensTest, PulledRefreshHeader)
{
    Pulled rows;
    auto *t = screenWith(QStringLiteral("目录"), new kit::TableView);
    t->setDataSource(&rows);
    t->reloadData();
    t->setRefreshHeader(new kit::RefreshHeader);
    // The driver works in window coordinates, so the point is converted out of the list's own
    // before the list starts to move.
    const QPointF at = t->convertPoint(QPointF(200, 200), nullptr);
    driver.press(at);
    // Twelve moves of 25 points, with a frame stepped before each, make a 300 point pull in small
    // steps. The release below happens at the same end point.
    for (int i = 1; i <= 12; ++i) {
        driver.stepFrames(1);
        driver.moveTo(at + QPointF(0, i * 25));
    }
    EXPECT_EQ(t->refreshHeader()->state(), kit::RefreshState::Pulling);
    save(QStringLiteral("refresh_pulled.png"));
    driver.release(at + QPointF(0, 300));
    // Nothing in the test ends the refresh, so the header must still be refreshing after the list
    // has settled and the second picture is taken.
    driver.waitForDeceleration();
    save(QStringLiteral("refresh_refreshing.png"));
    EXPECT_TRUE(t->refreshHeader()->isRefreshing());
}

} // namespace
