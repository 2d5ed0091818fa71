/*
 * Shows HUDs with text, marks, a filling ring or timed stages, and plain loading indicators. Views
 * are touched on the main thread, while staged HUDs do their waiting on a background thread and
 * send each change back to the main one. Waits go through fnd::Clock and share one StageWaits,
 * which wakes the sleepers when the app begins to quit. HUDs may vanish at any time, so delayed
 * steps hold them through QPointer and test it before use.
 */
#include "ui/toolbox/LCInterfaceTool.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/paths.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/views/image.h"
#include "platform/kit/navigation/view_controller.h"

#include <QHash>

#include <QCoreApplication>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

namespace {

// The HUD marks: bundle images at their natural size, cached.
QImage hudImage(const QString &name)
{
    return LCInterfaceTool::sharedInstance().loadBundleImage(name, false, QSizeF(0, 0), true);
}

// Waits on the current clock from a background thread (tests move a manual clock).
// Stage waits end early once the app begins to quit: the system clock's timers run on the
// main thread, which will not turn again, so a sleeper would otherwise wait for ever.
struct StageWaits
{
    std::mutex mutex;
    std::condition_variable cv;
    bool quitting = false;

    static StageWaits &shared()
    {
        // Allocated once and not deleted, so sleepers and late clock callbacks can keep a
        // reference to it. If no application object exists at the first call, no quit signal is
        // connected and quitting stays false.
        static StageWaits *waits = [] {
            auto *w = new StageWaits;
            if (QCoreApplication *app = QCoreApplication::instance()) {
                QObject::connect(app, &QCoreApplication::aboutToQuit, app, [w] {
                    {
                        // Set under the mutex so that a sleeper cannot miss it between testing its
                        // condition and starting to wait.
                        std::lock_guard lock(w->mutex);
                        w->quitting = true;
                    }
                    w->cv.notify_all();
                });
            }
            return w;
        }();
        return *waits;
    }
    bool isQuitting()
    {
        std::lock_guard lock(mutex);
        return quitting;
    }
};

// False when the app began to quit before the time was up.
bool sleepOnClock(double seconds)
{
    StageWaits &waits = StageWaits::shared();
    // Shared with the clock's callback, which may still fire after a quit has ended this call; a
    // local variable would be gone by then.
    auto done = std::make_shared<bool>(seconds <= 0);
    if (seconds > 0) {
        fnd::Clock::current().schedule(seconds, [done, &waits] {
            {
                std::lock_guard lock(waits.mutex);
                *done = true;
            }
            waits.cv.notify_all();
        });
    }
    std::unique_lock lock(waits.mutex);
    // The condition variable serves all sleepers, so a wake-up may be meant for another one; each
    // tests its own done again.
    waits.cv.wait(lock, [&] { return *done || waits.quitting; });
    return !waits.quitting;
}

// False when the app began to quit on the way; nothing more is asked of the main thread then.
bool runStages(const QPointer<kit::Hud> &hud, const QString &title2, const QString &title3,
               qint32 time1, qint32 time2, qint32 time3)
{
    // A stage of 0 or less is skipped without a wait. With times 1, 2 and 1 the second title comes
    // after 1 second, the mark after 3, and the call returns after 4.
    if (time1 > 0 && !sleepOnClock(time1)) return false;
    fnd::dispatch::main([hud, title2] {
        if (!hud) return;
        hud->setMode(kit::Hud::Indeterminate);
        hud->setLabelText(title2);
    });
    if (time2 >= 1 && !sleepOnClock(time2)) return false;
    // mainSync below waits for the main thread, which no longer turns during a quit, so that has
    // to be ruled out first.
    if (StageWaits::shared().isQuitting()) return false;
    // Synchronous, so the last stage is timed from when the mark is really up. If the HUD is gone
    // the change is skipped, but the timing goes on.
    fnd::dispatch::mainSync([hud, title3] {
        if (!hud) return;
        hud->setCustomView(
            new kit::ImageView(kit::templateImage(hudImage(QStringLiteral("LCR_Checkmark")))));
        hud->setMode(kit::Hud::CustomView);
        hud->setLabelText(title3);
    });
    return time3 < 1 || sleepOnClock(time3);
}

// The state of one filling ring, kept alive by the pending clock callback that holds it.
struct Ring
{
    QPointer<kit::Hud> hud;
    float progress = 0;
    bool slowDown = false;
    double interval = 0;
};

// One step of the ring: fill, then wait one interval; after the step that reaches the end
// the HUD hides. The steps run to the end even when the HUD went away earlier.
void stepRing(const std::shared_ptr<Ring> &ring)
{
    // The slow form adds 1% of what is left plus 0.001: 0.011 at first, close to 0.001 near the
    // end. Without the constant it would creep towards 1 and not arrive. It needs about 239 steps
    // where the even form needs about 100.
    if (ring->slowDown)
        ring->progress += (1 - ring->progress) * 0.01 + 0.001;
    else
        ring->progress += 0.01;
    if (ring->hud) ring->hud->setProgress(ring->progress);
    // The end is tested after the wait, so the full ring stays visible for one interval before it
    // hides.
    fnd::Clock::current().schedule(ring->interval, [ring] {
        if (ring->progress < 1) {
            stepRing(ring);
            return;
        }
        if (ring->hud) ring->hud->hide(true);
    });
}

} // namespace

// Falls back to the visible controller's view. Null means there is nowhere to show a HUD, and the
// callers then give up.
static kit::View *hostView(const LCInterfaceTool &tool, kit::View *view)
{
    if (view) return view;
    kit::ViewController *top = tool.topViewController();
    return top ? top->view() : nullptr;
}

kit::Hud *LCInterfaceTool::showHud(const QString &title, const QString &detail, float delay,
                                   kit::View *view, float offsetY, bool forbidTouch)
{
    kit::View *host = hostView(*this, view);
    if (!host) return nullptr;
    kit::Hud *hud = kit::Hud::showAdded(host, true);
    hud->removeFromSuperViewOnHide = true;
    // With interaction on, the HUD takes the touches itself and keeps them from the view beneath,
    // hence forbidTouch is passed as it is.
    hud->setUserInteractionEnabled(forbidTouch);
    if (!title.isNull()) hud->setLabelText(title);
    // An offset of 0 keeps the HUD's own vertical position; the horizontal one is kept in both
    // cases.
    if (offsetY != 0) hud->setOffset(QPointF(hud->offset().x(), offsetY));
    if (!detail.isNull()) hud->setDetailsText(detail);
    if (delay > 0) hud->hide(true, delay);
    return hud;
}

kit::Hud *LCInterfaceTool::showHud(const QString &title, float delay, kit::View *view)
{
    return showHud(title, QString(), delay, view, 0, true);
}

kit::Hud *LCInterfaceTool::showHudText(const QString &title, const QString &detail, float delay,
                                       kit::View *view, float offsetY, float margin)
{
    if (title.isNull() && detail.isNull()) return nullptr;
    // Passes forbidTouch as false, so a text message does not block the view under it.
    kit::Hud *hud = showHud(title, detail, delay, view, offsetY, false);
    if (!hud) return nullptr;
    hud->setMode(kit::Hud::Text);
    // A margin of 0 or less leaves the HUD's default.
    if (margin > 0) hud->setMargin(margin);
    return hud;
}

kit::Hud *LCInterfaceTool::showHudTextDelayView(const QString &text, float delay, kit::View *view)
{
    return showHudText(text, QString(), delay, view, 0, 0);
}

kit::Hud *LCInterfaceTool::showHudText(const QString &text, kit::View *view)
{
    return showHudTextDelayView(text, 2.0f, view);
}

kit::Hud *LCInterfaceTool::showHudTextDetailView(const QString &title, const QString &detail,
                                                 kit::View *view)
{
    return showHudText(title, detail, 3.0f, view, 0, 0);
}

kit::Hud *LCInterfaceTool::showHudCustomType(unsigned type, const QString &title,
                                             const QString &detail, float delay, kit::View *view)
{
    auto *mark = new kit::ImageView(
        hudImage(type == 0 ? QStringLiteral("LCR_Checkmark") : QStringLiteral("LCR_Alert")));
    mark->setAlpha(0.7);
    kit::Hud *hud = showHud(title, detail, delay, view, 0, false);
    if (!hud) {
        // The mark is created before the HUD and has no owner until setCustomView, so it must be
        // freed here.
        delete mark;
        return nullptr;
    }
    hud->setMode(kit::Hud::CustomView);
    hud->setCustomView(mark);
    return hud;
}

// delay is the nominal time to fill the ring, not a plain hide delay. With slowDown the ring takes
// longer: 5 seconds become about 12. A delay of 0 or less leaves the ring still until the caller
// sets its progress or hides it.
kit::Hud *LCInterfaceTool::showHudAnnular(const QString &title, const QString &detail, float delay,
                                          kit::View *view, bool canManualDelete, bool slowDown)
{
    kit::View *host = hostView(*this, view);
    if (!host) return nullptr;
    kit::Hud *hud = kit::Hud::showAdded(host, true);
    hud->removeFromSuperViewOnHide = true;
    hud->setMode(kit::Hud::AnnularDeterminate);
    if (!title.isNull()) hud->setLabelText(title);
    if (!detail.isNull()) hud->setDetailsText(detail);
    if (canManualDelete) {
        // The tap handler belongs to the HUD it removes, so deletion is put off with deleteLater()
        // until the handler has returned. Ring steps still pending find a null pointer and run
        // out.
        QPointer<kit::Hud> guard(hud);
        hud->addGestureRecognizer(new kit::TapGestureRecognizer([guard](kit::GestureRecognizer *) {
            if (!guard) return;
            guard->removeFromSuperview();
            guard->deleteLater();
        }));
    }
    if (delay > 0) {
        auto ring = std::make_shared<Ring>();
        ring->hud = hud;
        ring->slowDown = slowDown;
        // A hundredth of the delay: 5 seconds give 50000 microseconds, or 0.05 seconds a step.
        ring->interval = double(qint64(double(delay) * 10000)) / 1e6; // whole microseconds
        stepRing(ring);
    }
    return hud;
}

kit::Hud *LCInterfaceTool::showHudAnnular(const QString &title, float delay, kit::View *view,
                                          bool canManualDelete)
{
    return showHudAnnular(title, QString(), delay, view, canManualDelete, false);
}

void LCInterfaceTool::showHudSwitchMode(kit::View *view, const QString &detail,
                                        const QString &title1, const QString &title2,
                                        const QString &title3, qint32 time1, qint32 time2,
                                        qint32 time3, bool forbidTouch, std::function<void()> work,
                                        std::function<void()> complete)
{
    // Stricter than runStages: a null title or a time below 1 ends the call with no HUD, and
    // neither work nor complete runs.
    if (title1.isNull() || title2.isNull() || title3.isNull() || time1 < 1 || time2 < 1 ||
        time3 < 1)
        return;
    kit::View *host = hostView(*this, view);
    if (!host) return;
    kit::Hud *hud = kit::Hud::showAdded(host, true);
    hud->setUserInteractionEnabled(forbidTouch);
    hud->setMinSize(QSizeF(150, 100));
    hud->setLabelText(title1);
    if (!detail.isNull()) hud->setDetailsText(detail);
    // Created on the main thread and tested there too; the background task merely carries it.
    QPointer<kit::Hud> guard(hud);
    fnd::dispatch::global([guard, title2, title3, time1, time2, time3, work = std::move(work),
                           complete = std::move(complete)] {
        // When the app quits during the stages, work and complete are both left out.
        if (!runStages(guard, title2, title3, time1, time2, time3)) return;
        // Runs after the third stage has ended, with the check mark still showing. It is on the
        // background queue, so it must not touch views.
        if (work) work();
        fnd::dispatch::main([guard, complete] {
            // complete runs even when the HUD has already gone, so callers can count on it once
            // work has returned.
            if (guard) guard->hide(true);
            if (complete) complete();
        });
    });
}

void LCInterfaceTool::showHudSwitchModeWithHud(kit::Hud *hud, const QString &title2,
                                               const QString &title3, qint32 time1, qint32 time2,
                                               qint32 time3)
{
    QPointer<kit::Hud> guard;
    // The guard is made on the main thread, where HUDs are deleted, so hud must still exist when
    // this block runs.
    fnd::dispatch::mainSync([&] { guard = hud; });
    // Returns early on a quit without telling the caller, and leaves the HUD up: hiding it is the
    // caller's task.
    runStages(guard, title2, title3, time1, time2, time3);
}

// Unlike the HUD calls, a null view gives null here and does not fall back to the top controller.
kit::ActivityIndicator *LCInterfaceTool::showLoadingView(kit::View *view)
{
    if (!view) return nullptr;
    auto *indicator = new kit::ActivityIndicator(kit::ActivityIndicator::Gray);
    indicator->setColor(Qt::gray);
    indicator->setCenter(view->bounds().center());
    // The centre is computed once; the flexible side margins keep the indicator centred when the
    // view's width changes.
    indicator->setAutoresizingMask(kit::FlexibleLeftMargin | kit::FlexibleRightMargin);
    view->addSubview(indicator);
    indicator->startAnimating();
    return indicator;
}

void LCInterfaceTool::hideLoadingView(kit::ActivityIndicator *indicator)
{
    if (!indicator) return;
    indicator->stopAnimating();
    indicator->removeFromSuperview();
    // Deletion is deferred, but the caller should drop its pointer now and not pass it in again.
    indicator->deleteLater();
}
