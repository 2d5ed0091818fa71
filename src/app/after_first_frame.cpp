#include "app/after_first_frame.h"

#include "platform/image/image_manager.h"
#include "platform/kit/application/application.h"
#include "platform/kit/application/first_frame.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// Loading the network-status backend loads plugins and their libraries: tens of
// milliseconds on the main thread, which a scroll or a tap just after the first frame would
// feel. Until then the status is unknown, which counts as reachable.
constexpr int kReachabilityDelayMs = 1000;

} // namespace

void scheduleAfterFirstFrame()
{
    // The first screen asks for its covers at once: they are looked for on disk now, and
    // whatever needs the network waits.
    net::HttpClient::shared().holdRequests();
    image::ImageManager::shared().holdLoads();
    // Runs once the first frame of any window has been painted and flushed (or a second
    // after launch when nothing is painted), in this order:
    kit::afterFirstFrame([] {
        // 1. The network: requests and cover loads held since the start go out.
        net::HttpClient::shared().releaseHeldRequests();
        image::ImageManager::shared().releaseHeldLoads();
        // 2. The desktop portal's colour scheme, over the session bus (a few milliseconds to
        //    join it; the answer is never waited for).
        kit::Application::shared().askDesktopPortal();
        // 3. A second later, the system's network status.
        QTimer::singleShot(kReachabilityDelayMs, qApp,
                           [] { net::Reachability::shared().followSystem(); });
    });
}
