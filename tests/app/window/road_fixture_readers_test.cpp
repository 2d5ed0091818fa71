// The fixture's readers of a grabbed screen on images smaller than what they look at, as a window
// partly off the screen grabs: what lies outside the image is not the thing looked for, and
// reading there writes nothing to the log (one journey wrote gigabytes of warnings).

#include "road_fixture.h"

#include <QtGlobal>

#include <functional>

namespace {

QStringList warnings;

void keepWarning(QtMsgType, const QMessageLogContext &, const QString &message)
{
    warnings << message;
}

} // namespace

TEST(RoadFixtureReaders, PointsOutsideTheGrabbedImageAreNotWhatIsLookedFor)
{
    // A strip of the window's left part, dark all over: it has no magnifier, tap zones or text
    // lines, and the dark it has is counted only where it is.
    QImage left(120, 30, QImage::Format_RGB32);
    left.fill(Qt::black);
    const struct
    {
        const char *what;
        std::function<bool()> readsNothing;
    } cases[] = {
        {"the shelf's magnifier", [&] { return !road::showsShelf(left); }},
        {"the tap zones", [&] { return !road::showsTapZones(left); }},
        {"a cover partly outside",
         [&] { return road::darkShare(left, QRect(100, 0, 40, 30)) == 0.5; }},
        {"text lines of an empty page", [&] { return road::textLines(QImage()).empty(); }},
        {"text lines of a sliver", [&] { return road::textLines(left.copy(0, 0, 3, 30)).empty(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        warnings.clear();
        const QtMessageHandler before = qInstallMessageHandler(keepWarning);
        const bool nothing = c.readsNothing();
        qInstallMessageHandler(before);
        EXPECT_TRUE(nothing);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    }
}
