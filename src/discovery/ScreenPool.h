#pragma once
// A per-class pool of reusable screens. take() hands out the first pooled screen that is on
// no navigation stack, reset, or a new one; clear() drops the pool, or all of it but its last
// screen, which it resets. Pooled screens are children of the pool's holder, so leaving a
// stack never ends them; a screen dropped from the pool ends unless it is still on a stack,
// which then ends it when it leaves.
//
// Main thread only.
#include "platform/kit/navigation/navigation_controller.h"
#include "ui/bases/LCScreenBase.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace discovery {

template <class Screen> class ScreenPool
{
public:
    static Screen *take()
    {
        for (const QPointer<Screen> &screen : screens()) {
            if (!onStack(screen)) {
                screen->reuseReset();
                return screen;
            }
        }
        Screen *screen = ui::createScreen<Screen>();
        screen->setParent(holder());
        screens().emplace_back(screen);
        return screen;
    }

    static void clear(bool all)
    {
        std::vector<QPointer<Screen>> &pool = screens();
        const size_t keep = all ? 0 : std::min<size_t>(1, pool.size());
        while (pool.size() > keep) {
            QPointer<Screen> screen = pool.front();
            pool.erase(pool.begin());
            screen->setParent(nullptr);
            if (!onStack(screen)) screen->deleteLater();
        }
        if (!pool.empty()) pool.front()->reuseReset();
    }

    // The pooled screens, oldest first.
    static std::vector<Screen *> list()
    {
        std::vector<Screen *> out;
        for (const QPointer<Screen> &screen : screens())
            out.push_back(screen);
        return out;
    }

private:
    static bool onStack(Screen *screen)
    {
        return screen->parentViewController() || screen->navigationController();
    }

    static std::vector<QPointer<Screen>> &screens()
    {
        static std::vector<QPointer<Screen>> pool;
        std::erase_if(pool, [](const QPointer<Screen> &p) { return p.isNull(); });
        return pool;
    }

    static QObject *holder()
    {
        static QPointer<QObject> holder;
        if (!holder) holder = new QObject(QCoreApplication::instance());
        return holder;
    }
};

} // namespace discovery
