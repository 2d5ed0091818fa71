#include "platform/kit/views/animation.h"

#include <QEasingCurve>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <memory>
#include <vector>

namespace kit {

namespace {

struct Group
{
    double duration = 0;
    int pending = 0;
    bool allFinished = true;
    std::function<void(bool)> completion;
};

struct Running
{
    QPointer<QObject> target;
    QByteArray key;
    QVariantAnimation *anim = nullptr;
    std::function<void(double)> step;
    std::shared_ptr<Group> group;
    bool done = false;
};

bool g_enabled = true;
std::shared_ptr<Group> g_collecting;
std::vector<std::shared_ptr<Running>> g_running;

void settle(const std::shared_ptr<Group> &group, bool finished)
{
    if (!finished) group->allFinished = false;
    if (--group->pending == 0 && group->completion) {
        auto completion = std::move(group->completion);
        completion(group->allFinished);
    }
}

// A target being destroyed ends its animations from its destructor: their completions then
// run from the event loop, once guards of the target (QPointer) know it is gone.
void end(const std::shared_ptr<Running> &r, bool jumpToEnd, bool settleLater = false)
{
    if (r->done) return;
    r->done = true;
    std::erase(g_running, r);
    if (jumpToEnd && r->target) r->step(1.0);
    r->anim->stop();
    r->anim->deleteLater();
    if (settleLater)
        QTimer::singleShot(0, [group = r->group] { settle(group, false); });
    else
        settle(r->group, jumpToEnd);
}

} // namespace

void setAnimationsEnabled(bool enabled)
{
    g_enabled = enabled;
    if (!enabled) finishAnimations();
}

bool animationsEnabled()
{
    return g_enabled;
}

void animate(double duration, const std::function<void()> &changes,
             std::function<void(bool)> completion)
{
    if (!g_enabled || duration <= 0 || g_collecting) {
        // Nested blocks join the outer one's timing by applying at once.
        if (changes) changes();
        if (completion) completion(true);
        return;
    }
    auto group = std::make_shared<Group>();
    group->duration = duration;
    group->completion = std::move(completion);
    group->pending = 1; // held until the block has run
    g_collecting = group;
    if (changes) changes();
    g_collecting.reset();
    if (group->pending == 1) {
        // Nothing moved: the completion still comes after the duration, as on the platform.
        QTimer::singleShot(int(duration * 1000), [group] { settle(group, true); });
        return;
    }
    settle(group, true);
}

void finishAnimations()
{
    while (!g_running.empty()) {
        // A copy: end() erases the list's own reference, which must not be the one it uses.
        const auto r = g_running.front();
        end(r, true);
    }
}

int runningAnimations()
{
    return int(g_running.size());
}

namespace detail {

bool animateChange(QObject *target, const char *key, std::function<void(double)> step)
{
    if (!g_collecting) return false;
    for (const auto &r : std::vector(g_running)) {
        if (r->target == target && r->key == key) end(r, false);
    }
    auto r = std::make_shared<Running>();
    r->target = target;
    r->key = key;
    r->step = std::move(step);
    r->group = g_collecting;
    r->anim = new QVariantAnimation;
    r->anim->setStartValue(0.0);
    r->anim->setEndValue(1.0);
    r->anim->setDuration(int(g_collecting->duration * 1000));
    r->anim->setEasingCurve(QEasingCurve::InOutQuad);
    ++r->group->pending;
    g_running.push_back(r);
    std::weak_ptr<Running> weak = r;
    QObject::connect(r->anim, &QVariantAnimation::valueChanged, [weak](const QVariant &v) {
        auto self = weak.lock();
        if (self && !self->done && self->target) self->step(v.toDouble());
    });
    QObject::connect(r->anim, &QVariantAnimation::finished, [weak] {
        if (auto self = weak.lock()) end(self, true);
    });
    r->anim->start();
    return true;
}

void cancelAnimations(QObject *target)
{
    for (const auto &r : std::vector(g_running)) {
        if (r->target == target) {
            r->target = nullptr;
            end(r, false, true);
        }
    }
}

} // namespace detail

} // namespace kit
