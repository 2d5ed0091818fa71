/*
 * Stores animations by key and computes their values on demand from the layer's local time. No
 * timer runs here: changed fires only when an animation is added or removed, and a finished one
 * stays stored until removed.
 */
#include "platform/kit/views/layer.h"

#include "platform/foundation/clock.h"

#include <cmath>

namespace kit {

double Layer::mediaTime()
{
    return fnd::Clock::current().now();
}

void Layer::addAnimation(const QString &key, BasicAnimation animation)
{
    if (animation.beginTime == 0) animation.beginTime = localTime();
    m_animations.insert(key, animation);
    if (changed) changed();
}

const BasicAnimation *Layer::animation(const QString &key) const
{
    auto it = m_animations.constFind(key);
    return it == m_animations.cend() ? nullptr : &it.value();
}

void Layer::removeAnimation(const QString &key)
{
    if (m_animations.remove(key) && changed) changed();
}

std::optional<double> Layer::presentationValue(const QString &keyPath, double modelValue) const
{
    const double now = localTime();
    for (const BasicAnimation &a : m_animations) {
        if (a.keyPath != keyPath || a.duration <= 0) continue;
        const double elapsed = now - a.beginTime;
        const double cycles = std::max(1.0, a.repeatCount);
        if (elapsed < 0) return a.fromValue.value_or(modelValue);
        // Once past the end, the result is either nothing or a held toValue.
        if (elapsed >= a.duration * cycles)
            return a.removedOnCompletion ? std::optional<double>() : a.toValue;
        // Each repeat restarts from the beginning: with duration 2, three repeats and 0 to 10,
        // elapsed 5 gives t = 0.5 and value 5.
        const double t = std::fmod(elapsed, a.duration) / a.duration;
        const double from = a.fromValue.value_or(modelValue);
        return from + (a.toValue - from) * t;
    }
    return std::nullopt;
}

} // namespace kit
