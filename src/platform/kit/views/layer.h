#pragma once
// The timing side of a view's layer: speed, time offset and begin time, and basic property
// animations by key, so an animation can be paused and resumed where it stopped. Media time
// is the current fnd::Clock, so tests move it by hand.

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace kit {

struct BasicAnimation
{
    QString keyPath;
    std::optional<double> fromValue;
    double toValue = 0;
    double duration = 0.25;
    double repeatCount = 0; // 0 plays once; a huge number repeats for ever
    bool removedOnCompletion = true;
    double beginTime = 0; // in the layer's local time; 0 = when added
};

class Layer
{
public:
    double speed = 1;
    double timeOffset = 0;
    double beginTime = 0;

    static double mediaTime();
    // The layer's local time for a media time.
    double convertTime(double mediaTime) const
    {
        return (mediaTime - beginTime) * speed + timeOffset;
    }
    double localTime() const { return convertTime(mediaTime()); }

    void addAnimation(const QString &key, BasicAnimation animation);
    const BasicAnimation *animation(const QString &key) const;
    void removeAnimation(const QString &key);
    bool hasAnimations() const { return !m_animations.isEmpty(); }

    // The animated value of a key path now, or nothing when no animation drives it.
    std::optional<double> presentationValue(const QString &keyPath, double modelValue) const;

    // Called when the look may change (the owning view repaints).
    std::function<void()> changed;

private:
    QHash<QString, BasicAnimation> m_animations;
};

} // namespace kit
