/*
 * Runs the life cycle shared by the screens that hold it. setUp must come first: it stores the
 * class name that later configuration keys are built from. willAppear then settles the navigation
 * bar and the right bar items, didAppear asks for the rating prompt and runs the configured
 * action, and willDisappear ends the first showing. firstShow ties these together, since work done
 * once per screen hangs on it until reuseReset sets it again.
 */
#include "ui/bases/ScreenBaseCore.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "ui/bases/UiServices.h"
#include "ui/widgets/LCRmdBarItem.h"

namespace ui {

ScreenBaseCore::ScreenBaseCore(kit::ViewController *host, std::function<QString()> keyWord)
    : m_host(host), m_keyWord(std::move(keyWord))
{
}

qint64 ScreenBaseCore::readInteger(const QString &prefix, qint64 current) const
{
    // The current value goes in as the default, so a setting that is absent keeps the field's
    // initial value from the class.
    const fnd::Value v = UiServices::current().configValue(prefix + className, fnd::Value(current));
    // A text that is no number counts as 0; a list or a dictionary leaves the default.
    if (v.isNumber() || v.isText()) return v.toInt();
    return current;
}

void ScreenBaseCore::setUp(const QString &name)
{
    // Set before the reads below, because readInteger appends className to each prefix.
    className = name;
    fullAdRate = readInteger(QStringLiteral("fullAdRate_"), fullAdRate);
    fullAdTimes = readInteger(QStringLiteral("fullAdTimes_"), fullAdTimes);
    commentTime = readInteger(QStringLiteral("commentTime_"), commentTime);
    commentTimes = readInteger(QStringLiteral("commentTimes_"), commentTimes);
    rightBarButtonKey = QStringLiteral("rmd_rt_") + className;
    m_host->setHidesBottomBarWhenPushed(true);
}

void ScreenBaseCore::willAppear()
{
    kit::NavigationController *nav = m_host->navigationController();
    // Hidden equal to wanted-visible means the bar is in the wrong state: hidden = true with
    // showNvBar = true calls setNavigationBarHidden(false). When the two differ, nothing is
    // animated.
    if (checkNvBar && nav && nav->isNavigationBarHidden() == showNvBar)
        nav->setNavigationBarHidden(!showNvBar, true);
    if (firstShow && !rightBarButtons) setRightBarButtons(std::nullopt);
    viewVisible = true;
}

void ScreenBaseCore::didAppear()
{
    UiServices &services = UiServices::current();
    // A count of 0 is a valid count; a use time of 0 means off.
    if (services.rating) {
        // The count wins over the use time, and with both at their initial -1 no prompt is asked
        // for.
        if (commentTimes >= 0)
            services.rating->showTip(commentTimes);
        else if (commentTime >= 1)
            services.rating->showTipByUseTime(commentTime, false);
    }
    // Looked up once per first showing; later appearances run the kept value again without reading
    // the configuration.
    if (firstShow) {
        rmdViewDidAppear = services.configValue(QStringLiteral("rmd_viewDidAppear_") + className);
        const QString keyWord = m_keyWord();
        if (!rmdViewDidAppear.isNil() && !keyWord.isNull())
            rmdViewDidAppear = LCQuorvelConfig::replaceDic(rmdViewDidAppear, keyWord);
    }
    if (!rmdViewDidAppear.isNil())
        services.actions->openQuorvelConfigOutSide(rmdViewDidAppear, m_host);
}

void ScreenBaseCore::willDisappear()
{
    viewVisible = false;
    // Cleared here and not in didAppear, so both appearance calls of the first showing still see
    // it as true.
    firstShow = false;
}

void ScreenBaseCore::setRightBarButtons(const std::optional<BarItems> &items)
{
    UiServices &services = UiServices::current();
    fnd::Value rmdInfo = services.configValue(rightBarButtonKey);
    const QString keyWord = m_keyWord();
    if (!rmdInfo.isNil() && !keyWord.isNull())
        rmdInfo = LCQuorvelConfig::replaceDic(rmdInfo, keyWord);
    kit::BarButtonItem *configured = LCRmdBarItem::barItemWithRmdInfo(rmdInfo, m_host);

    // With items [A, B] and a configured item C the bar gets [C, A, B], or [A, B, C] when the
    // placement key is present.
    BarItems combined = items.value_or(BarItems{});
    if (configured) {
        // Without a placement the configured item takes the outermost right place.
        if (rmdInfo.dict().contains(QStringLiteral("UIBarButtonItemAlginType")))
            combined.push_back(configured);
        else
            combined.insert(combined.begin(), configured);
    }
    // Keeps the caller's list without the configured item, so an empty optional still means that
    // the screen set none.
    rightBarButtons = items;
    m_host->navigationItem()->setRightBarButtonItems(combined);
}

void ScreenBaseCore::reuseReset()
{
    // With firstShow set and rightBarButtons empty, the next willAppear builds the bar items
    // again. The class name, the counters and the base data stay.
    firstShow = true;
    viewVisible = false;
    rightBarButtons.reset();
    rmdViewDidAppear = fnd::Value();
    m_host->navigationItem()->setRightBarButtonItems({});
}

fnd::Value &ScreenBaseCore::arrBaseData()
{
    // Only nil is replaced; a value of another kind is handed out as it is, so callers still check
    // for an array.
    if (m_arrBaseData.isNil()) m_arrBaseData = fnd::Array();
    return m_arrBaseData;
}

std::optional<QString> ScreenBaseCore::sectionTitle(const QString &className, qint64 section,
                                                    bool header)
{
    const QString key = className + (header ? QStringLiteral("_sectionHeaderTitle")
                                            : QStringLiteral("_sectionFooterTitle"));
    const fnd::Value titles = UiServices::current().configValue(key);
    // Section 2 is looked up under the text key "2"; a title that is not text counts as none.
    const fnd::Value title = titles[QString::number(section)];
    if (title.isText()) return title.text();
    return std::nullopt;
}

} // namespace ui
