// The half-screen sheet's layout and closing, the text screen, and the small widgets.

#include "ui_fixture.h"

#include "platform/kit/lists/collection_view.h"
#include "platform/kit/controls/text_input.h"
#include "ui/bases/LCHalfScreenVCBase.h"
#include "ui/bases/LCTextViewController.h"
#include "ui/widgets/BookCoverTransformer.h"
#include "ui/widgets/LCAdaptionControls.h"
#include "ui/widgets/LCFlowLayout_CellAlign.h"
#include "ui/widgets/LCRoundProgressView.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QFontMetricsF>

// A small concrete sheet for the tests: it notes which header buttons were pressed and fills its
// rows from the base data. It declares Q_OBJECT inside a source file, which is why the generated
// moc file is included at the end.
class PlayListSheet : public LCHalfScreenVCBase
{
    Q_OBJECT
public:
    static PlayListSheet *create() { return ui::createScreen<PlayListSheet>(); }
    QList<int> tapped;
    void onHeaderBtnEvent(kit::Button *button) override { tapped << button->tag(); }
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override
    {
        // The base class supplies the cell and this override only replaces its text. The section
        // is ignored, so the data is taken as one flat list indexed by row.
        auto *cell = LCHalfScreenVCBase::tableViewCellForRowAtIndexPath(table, path);
        cell->textLabel()->setText(arrBaseData().at(path.row).toString());
        return cell;
    }
};

class HalfScreen : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        configure({});
    }
    // Presents over the full screen without animation, then waits, so that frames are final and
    // taps land where the tests aim them.
    void present(kit::ViewController *vc)
    {
        vc->setModalPresentationStyle(kit::ModalPresentationStyle::OverFullScreen);
        root->presentViewController(vc, false);
        driver.waitForAnimations();
    }
    // A device 800 points high without safe-area insets.
    static kit::DeviceProfile plain800()
    {
        // Starts from the phone profile and changes only size and insets. With no insets, the
        // expected frames follow from 800 by plain subtraction.
        kit::DeviceProfile p = kit::DeviceProfile::phone();
        p.size = QSizeF(390, 800);
        p.safeArea = {};
        return p;
    }
};

TEST_F(HalfScreen, LayoutOnAPlainScreen)
{
    // Must come before the sheets are built, since their frames are worked out from the current
    // device.
    kit::DeviceProfile::setCurrent(plain800());
    struct Case
    {
        float wanted;
        double headerTop;
        double listHeight;
    };
    // The close bar takes the last 44 points, from 756, and the header another 44. A wanted height
    // of 200 puts the header at 756 - 200 - 44 = 512. A height of 700 would put it at 12, but it
    // may not rise above 240, which leaves 756 - 240 - 44 = 472 for the list. Zero means no wish
    // and gives that same largest size.
    for (const Case &c : {Case{0, 240, 472}, Case{200, 512, 200}, Case{700, 240, 472}}) {
        LCHalfScreenVCBase *sheet = LCHalfScreenVCBase::create();
        // Set before view() is called, because that call builds the layout from it.
        sheet->scrollViewHeight = c.wanted;
        sheet->view();
        EXPECT_DOUBLE_EQ(sheet->headerView()->frame().top(), c.headerTop);
        EXPECT_DOUBLE_EQ(sheet->scrollView()->frame().top(), c.headerTop + 44);
        EXPECT_DOUBLE_EQ(sheet->scrollView()->frame().height(), c.listHeight);
        EXPECT_EQ(sheet->closeButton()->frame(), QRectF(0, 756, 390, 44));
        // This sheet was never presented, so nothing else takes care of it and the test deletes
        // it.
        delete sheet;
    }
}

TEST_F(HalfScreen, ButtonsTapsAndClosing)
{
    PlayListSheet *sheet = PlayListSheet::create();
    // Titles, cell class and rows are set before presenting, so the first layout already has them.
    sheet->arrHeaderBtnTitle = QStringList{"清空", "顺序播放", "定时"};
    sheet->setCellClass(QStringLiteral("UITableViewCell"));
    sheet->setArrBaseData(fnd::Array{"第一集", "第二集", "第三集"});
    present(sheet);
    sheet->titleLabel()->setText(QStringLiteral("播放列表(3)"));

    // The first title stands rightmost, 5 points from the edge, 10 points between titles.
    std::vector<kit::Button *> buttons;
    // Relies on the buttons being added in the order of the titles, so that index 0 is the
    // rightmost one. The title label is among the subviews too, hence the cast.
    for (kit::View *v : sheet->headerView()->subviews()) {
        if (auto *b = dynamic_cast<kit::Button *>(v)) buttons.push_back(b);
    }
    ASSERT_EQ(buttons.size(), 3u);
    const double width = sheet->view()->bounds().width();
    EXPECT_DOUBLE_EQ(buttons[0]->frame().right(), width - 5);
    // The frames touch. Each button is its title's width plus 10, so 5 points on either side of
    // the text make the 10 points between two titles.
    EXPECT_DOUBLE_EQ(buttons[1]->frame().right(), buttons[0]->frame().left());
    const QFontMetricsF metrics(sheet->titleLabel()->font());
    EXPECT_NEAR(buttons[0]->frame().width(), metrics.horizontalAdvance(QStringLiteral("清空")) + 10,
                0.01);

    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(driver.saveScreenshot(dir + QStringLiteral("/half_screen_sheet.png")));

    driver.tap(buttons[1]);
    // The tag is the position in the title list, so the second title reports 1.
    EXPECT_EQ(sheet->tapped, QList<int>{1});
    // Taps on the header and the list do not close the sheet.
    driver.tap(sheet->headerView(), QPointF(100, 22));
    driver.tap(sheet->scrollView(), QPointF(100, 100));
    driver.waitForAnimations();
    // The same sheet must still be up after the button and both inner taps; this is checked before
    // the tap that closes it.
    EXPECT_EQ(root->presentedViewController(), sheet);

    // A tap above the header closes it.
    driver.tapAt(QPointF(100, 100));
    driver.waitForAnimations();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(HalfScreen, CloseBarAndFullScreenVariant)
{
    LCHalfScreenVCBase *sheet = LCHalfScreenVCBase::create();
    present(sheet);
    EXPECT_EQ(sheet->closeButton()->currentTitle(), u"关闭");
    driver.tap(sheet->closeButton());
    driver.waitForAnimations();
    EXPECT_EQ(root->presentedViewController(), nullptr);

    LCHalfScreenVCBase *full = LCHalfScreenVCBase::create();
    // Set before presenting, as it decides which views are built. In this form the header and the
    // close button do not exist, so code that uses them has to allow for null.
    full->setForbidHalfScreen(true);
    present(full);
    EXPECT_EQ(full->headerView(), nullptr);
    EXPECT_EQ(full->closeButton(), nullptr);
    EXPECT_EQ(full->scrollView()->frame(), full->view()->bounds());
    // The same point closes the half-screen sheet in the test above. Here the list covers the
    // whole view and the screen must stay.
    driver.tapAt(QPointF(100, 100));
    driver.waitForAnimations();
    EXPECT_EQ(root->presentedViewController(), full);
}

// Nothing switches editing on here, so this checks the default. The text is set before the push
// and must still reach the text view.
TEST_F(HalfScreen, TextScreenIsReadOnlyUnlessEditable)
{
    LCTextViewController *text = LCTextViewController::create();
    text->setText(QStringLiteral("需大于1且小于10"));
    push(text);
    EXPECT_FALSE(text->textView()->isEditable());
    EXPECT_EQ(text->textView()->text(), u"需大于1且小于10");
    EXPECT_EQ(kit::systemFont(20).pointSizeF(), text->textView()->editor()->font().pointSizeF());
}

TEST(SmallWidgets, FlowLayoutAlignsEachLine)
{
    struct Case
    {
        qint64 type;
        double rightInset;
        std::vector<double> starts;
    };
    // Three items of 40, 50 and 60 with two gaps of 5 take up 160 of the 320 points. Type 1
    // centres them: (320 - 160) / 2 = 80, then 80 + 40 + 5 = 125 and 125 + 50 + 5 = 180. Type 2
    // ends at the right inset: 320 - 10 - 160 = 150. Type 0 starts at the left, at 5.
    const Case cases[] = {{1, 5, {80, 125, 180}}, {2, 10, {150, 195, 250}}, {0, 5, {5, 50, 105}}};
    const double widths[] = {40, 50, 60};
    for (const Case &c : cases) {
        auto *layout = new LCFlowLayout_CellAlign(c.type, 5);
        layout->sectionInset.right = c.rightInset;
        kit::CollectionView view(QRectF(0, 0, 320, 400), layout);
        // One local object serves as both data source and delegate. The size method is the part
        // that matters, since the layout places items by the widths it returns.
        struct Source : kit::CollectionViewDataSource, kit::CollectionViewDelegate
        {
            const double *widths;
            int collectionViewNumberOfItemsInSection(kit::CollectionView *, int) override
            {
                return 3;
            }
            kit::CollectionViewCell *
            collectionViewCellForItemAtIndexPath(kit::CollectionView *,
                                                 const kit::IndexPath &) override
            {
                return new kit::CollectionViewCell;
            }
            QSizeF collectionViewLayoutSizeForItemAtIndexPath(kit::CollectionView *,
                                                              kit::CollectionViewLayout *,
                                                              const kit::IndexPath &path) override
            {
                return QSizeF(widths[path.row], 30);
            }
        } source;
        source.widths = widths;
        view.setDataSource(&source);
        view.setDelegate(&source);
        view.reloadData();
        // Forces the layout now; without it the attributes asked for next might not have been
        // worked out yet.
        view.layoutIfNeeded();
        for (int i = 0; i < 3; ++i) {
            const auto a = layout->layoutAttributesForItemAtIndexPath({0, i});
            ASSERT_TRUE(a);
            EXPECT_DOUBLE_EQ(a->frame.left(), c.starts[size_t(i)]) << c.type << " " << i;
        }
        // The source is declared after the view and so is destroyed before it. Detaching it keeps
        // the view from holding pointers to an object that is gone.
        view.setDataSource(nullptr);
        view.setDelegate(nullptr);
    }
}

TEST(SmallWidgets, SelfSizingLabelKeepsItsAnchor)
{
    struct Case
    {
        Qt::Alignment alignment;
        double left;
    };
    LCAdaptionControl_Label probe;
    // Measures the text as the label should, with the default font and a rectangle wide enough to
    // keep it on one line.
    const double textWidth =
        QFontMetricsF(probe.font())
            .boundingRect(QRectF(0, 0, 500, 40), Qt::TextWordWrap, QStringLiteral("第十二章"))
            .width();
    // The frame runs from 100 to 200. Left alignment keeps the edge at 100, centring keeps the
    // middle at 150, and right alignment keeps the edge at 200, whatever width the text needs.
    for (const Case &c :
         {Case{Qt::AlignLeft, 100}, Case{Qt::AlignHCenter, 150 - (textWidth + 10) / 2},
          Case{Qt::AlignRight, 200 - textWidth - 10}}) {
        LCAdaptionControl_Label label;
        label.setFrame(QRectF(100, 10, 100, 40));
        label.setAlignment(c.alignment | Qt::AlignVCenter);
        label.setFWidthOffset(10);
        // Comes last, so that frame, alignment and extra width are already in place when the text
        // changes the size.
        label.setText(QStringLiteral("第十二章"));
        EXPECT_NEAR(label.frame().width(), textWidth + 10, 0.01);
        EXPECT_NEAR(label.frame().left(), c.left, 0.01);
    }
}

TEST(SmallWidgets, PieProgress)
{
    LCRoundProgressView pie(QRectF(0, 0, 40, 40), Qt::white, Qt::blue);
    pie.setProgress(0.25f);
    // Setting the same progress again must not ask for another redraw, and neither must setting
    // the background to the white it already has.
    pie.setProgress(0.25f);
    EXPECT_EQ(pie.redrawRequests(), 1);
    pie.setBgColor(Qt::white);
    EXPECT_EQ(pie.redrawRequests(), 1);
    // At scale 1 a pixel is a point, with the centre at (20, 20). The three samples lie 8 points
    // from it both ways: upper right, upper left and lower right.
    const QImage image = pie.snapshot(false, 1);
    // The quarter from twelve to three o'clock is filled, the rest of the disc is not.
    EXPECT_EQ(image.pixelColor(28, 12), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(12, 12), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(28, 28), QColor(Qt::white));
}

TEST(SmallWidgets, CoverTransformerScalesOnce)
{
    const BookCoverTransformer transformer(QSizeF(60, 84), 3);
    EXPECT_EQ(transformer.transformerKey(), u"bookCover");
    // The source has the same 5 to 7 proportions as the shelf size. The result is 60 by 84 points
    // at three pixels each, so 180 by 252, and it loses the alpha channel that the source format
    // has.
    QImage big(300, 420, QImage::Format_ARGB32);
    big.fill(Qt::red);
    const QImage cover = transformer.transformedImage(big, QStringLiteral("x.jpg"));
    EXPECT_EQ(cover.size(), QSize(180, 252));
    EXPECT_DOUBLE_EQ(cover.devicePixelRatio(), 3);
    EXPECT_FALSE(cover.hasAlphaChannel());
    // A cover that already has the shelf size is not drawn again.
    EXPECT_EQ(transformer.transformedImage(cover, QString()).cacheKey(), cover.cacheKey());
    EXPECT_EQ(BookCoverTransformer::webImageContext().transformer,
              BookCoverTransformer::sharedInstance());
}

#include "half_screen_test.moc"
