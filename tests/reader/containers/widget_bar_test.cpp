// The footer widget bar: the position text, its layout from the typesetting record and the
// settings, and the battery source over the kernel's power-supply class.

#include "container_fixture.h"

#include "platform/kit/controls/controls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Both indexes count from 0 while the counts are plain totals, so page index 2 of 10 is the page
// shown as 3/10.
ReadPageModel pageAt(qint64 cp, qint64 cpCount, qint64 page, qint64 pageCount)
{
    ReadPageModel m;
    m.setNCpIndex(cp);
    m.setNCpCount(cpCount);
    m.setNPageIndex(page);
    m.setNPageCount(pageCount);
    return m;
}

// Builds one supply the way the kernel lays it out: a directory with one small file per value,
// each ending in a newline. An empty capacity writes no capacity file, as for a mains adapter.
// Calling it again for the same name overwrites the values, because WriteOnly truncates, but an
// empty capacity would leave an older capacity file in place.
void writeSupply(const QString &root, const QString &name, const QByteArray &type,
                 const QByteArray &capacity)
{
    QDir().mkpath(root + QLatin1Char('/') + name);
    QFile t(root + QLatin1Char('/') + name + QStringLiteral("/type"));
    t.open(QIODevice::WriteOnly);
    t.write(type + '\n');
    if (!capacity.isEmpty()) {
        QFile c(root + QLatin1Char('/') + name + QStringLiteral("/capacity"));
        c.open(QIODevice::WriteOnly);
        c.write(capacity + '\n');
    }
}

} // namespace

TEST(WidgetBar, PositionText)
{
    struct Case
    {
        ReadPageModel model;
        bool page, full;
        QString want;
    };
    // The percentage counts the page being read as done: (4 + 3/10) / 20 = 21.50%, and (0 + 7/7) /
    // 1 = 100.00%. While loading there is no page share, leaving 4 / 20 = 20.00%. The two leading
    // spaces stay when the page part is absent. Chapter index 20 of 20 is past the end and gives
    // NONE.
    const std::vector<Case> cases{
        {pageAt(4, 20, 2, 10), true, true, QStringLiteral("3/10  21.50%")},
        {pageAt(4, 20, 2, 10), true, false, QStringLiteral("3/10")},
        {pageAt(0, 1, 6, 7), false, true, QStringLiteral("  100.00%")},
        // A loading page counts no pages: no "1/0", no "inf%".
        {pageAt(4, 20, 0, 0), true, true, QStringLiteral("  20.00%")},
        {pageAt(20, 20, 0, 1), true, true, QStringLiteral("NONE")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextRWidgetViewB::progressText(&c.model, c.page, c.full), c.want);
    EXPECT_EQ(TextRWidgetViewB::progressText(nullptr, true, true), QStringLiteral("NONE"));
}

TEST(WidgetBar, BatteryFromThePowerSupplyClass)
{
    QTemporaryDir dir;
    // An empty directory has no battery, which is reported as -1 so that it cannot be mistaken for
    // an empty battery at 0.
    EXPECT_EQ(BatterySource::level(dir.path()), -1);
    writeSupply(dir.path(), QStringLiteral("AC"), "Mains", "");
    // A mains adapter is a supply but not a battery, so the answer stays -1.
    EXPECT_EQ(BatterySource::level(dir.path()), -1);
    writeSupply(dir.path(), QStringLiteral("BAT0"), "Battery", "57");
    EXPECT_DOUBLE_EQ(BatterySource::level(dir.path()), 0.57);
    writeSupply(dir.path(), QStringLiteral("BAT0"), "Battery", "130");
    // A reported capacity can exceed 100. It is capped, so 130 gives 1.0 and not 1.3.
    EXPECT_DOUBLE_EQ(BatterySource::level(dir.path()), 1.0);
    QFile status(dir.path() + QStringLiteral("/BAT0/status"));
    ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    status.write("Charging\n");
    // The file must be closed before the source reads it, since the text may still sit in the
    // write buffer until then.
    status.close();
    EXPECT_TRUE(BatterySource::fromPowerSupply(dir.path()).charging);
}

class WidgetBarLayout : public ContainerTest
{
protected:
    // Writes only the setting. The bar takes no notice until resetPos or resetContent is called.
    void set(const char *key, bool on)
    {
        ui::UiServices::current().settings->setObject(on, QString::fromLatin1(key));
    }
};

TEST_F(WidgetBarLayout, PlacesAndHidesItsParts)
{
    PaibanManager::sharedInstance().setCurPaibanValue(20, QStringLiteral("widgetBottom"));
    PaibanManager::sharedInstance().setCurPaibanValue(16, QStringLiteral("widgetLeft"));
    PaibanManager::sharedInstance().setCurPaibanValue(16, QStringLiteral("widgetRight"));
    // The override is shared by the whole process and outlives this test, so it is cleared on the
    // last line. At 0.09 the percentage has a single digit, which the width comparison further
    // down needs.
    BatterySource::override() = [] { return 0.09; };
    TextRWidgetViewB bar(QRectF(0, 0, 390, 14));
    bar.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 12));
    for (const char *key : {"tr_showProgress", "tr_showFProgress", "tr_showTime", "tr_showBatView",
                            "tr_showBatLabel"})
        set(key, true);
    // Position first, content second: resetPos applies the settings and the typesetting record,
    // then resetContent fills in the texts whose widths place the parts on the left.
    bar.resetPos(QSizeF(390, 800));
    const ReadPageModel m = pageAt(4, 20, 2, 10);
    bar.resetContent(&m);
    // The bar grows by the bottom margin: 14 + 20 = 34 high, so its top is at 800 - 34 = 766. The
    // position text ends at 390 - 16 = 374.
    EXPECT_EQ(bar.frame(), QRectF(0, 766, 390, 34));
    EXPECT_EQ(bar.progressLb()->frame().right(), 374);
    // Left to right from widgetLeft: percentage, gauge, time, 3 points apart.
    EXPECT_EQ(bar.batLabel()->frame().left(), 16);
    EXPECT_DOUBLE_EQ(bar.batView()->frame().left(), bar.batLabel()->frame().right() + 3);
    EXPECT_DOUBLE_EQ(bar.timeLb()->frame().left(), bar.batView()->frame().right() + 3);
    // A wider percentage pushes the gauge and the time right.
    const double gaugeAt9 = bar.batView()->frame().left();
    BatterySource::override() = [] { return 0.10; };
    // New content alone must move the parts, with no second resetPos. The step from 9 to 10
    // percent adds a digit, so the gauge has to give way.
    bar.resetContent(&m);
    EXPECT_GT(bar.batView()->frame().left(), gaugeAt9);
    EXPECT_DOUBLE_EQ(bar.timeLb()->frame().left(), bar.batView()->frame().right() + 3);

    // Only the percentage: nothing shows (it needs the gauge).
    for (const char *key : {"tr_showProgress", "tr_showFProgress", "tr_showTime", "tr_showBatView"})
        set(key, false);
    // The new height is different on purpose. A bar that still followed it would move to 600 - 34
    // = 566, so the unchanged frame below shows that the layout was skipped.
    bar.resetPos(QSizeF(390, 600));
    EXPECT_TRUE(bar.isHidden());
    EXPECT_TRUE(bar.batLabel()->isHidden());
    // Hidden, the bar keeps its frame.
    EXPECT_EQ(bar.frame(), QRectF(0, 766, 390, 34));
    BatterySource::override() = nullptr;
}

TEST(WidgetBar, BatteryGaugeColoursAndLevel)
{
    kit::BatteryStatus reading{0.5, false};
    // The lambda holds a reference to the local reading, so changing that variable changes what
    // the source reports. For the same reason the override must be removed before the function
    // returns.
    BatterySource::override() = [&] { return reading; };
    WKJBatteryView gauge(QRectF(0, 0, 18, 8));
    gauge.setColor(Qt::white);
    // A full bar is 15 wide inside the 18 wide gauge, and the width is the level times 15: 0.05
    // gives 0.75 and 0.1 gives 1.5. Red applies below 0.1, so exactly 0.1 is still white, and
    // charging takes priority over red.
    const struct
    {
        const char *name;
        kit::BatteryStatus status;
        double width;
        QColor bar;
    } cases[] = {
        // No battery: a full bar.
        {"none", {-1, false}, 15, Qt::white},
        {"low", {0.05, false}, 0.75, Qt::red},
        {"tenth", {0.1, false}, 1.5, Qt::white},
        {"charging", {0.05, true}, 0.75, WKJBatteryView::chargeColor()},
        {"full", {1.0, false}, 15, Qt::white},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The source has to be changed before setValue, because setValue receives the level alone
        // and the charging state comes from the source.
        reading = c.status;
        gauge.setValue(c.status.level);
        EXPECT_DOUBLE_EQ(gauge.batteryView()->frame().width(), c.width);
        EXPECT_EQ(gauge.batteryView()->frame().height(), 6);
        EXPECT_EQ(gauge.batteryView()->backgroundColor(), c.bar);
    }
    // The same value twice leaves the bar alone.
    gauge.batteryView()->setFrame(QRectF(1, 1, 3, 6));
    // The last case left the value at 1.0, so this call is a repeat. The width of 3 set by hand
    // survives, where a redraw would bring back 15.
    gauge.setValue(1.0);
    EXPECT_EQ(gauge.batteryView()->frame().width(), 3);
    BatterySource::override() = nullptr;

    // The machine's own reading, once: a level or none, and the gauge takes it.
    const kit::BatteryStatus real = kit::Battery::read();
    // The machine running the test may or may not have a battery, so the level is checked only for
    // being -1 or within 0 to 1.
    EXPECT_TRUE(real.level == -1 || (real.level >= 0 && real.level <= 1));
    gauge.setValue(BatterySource::current());
}
