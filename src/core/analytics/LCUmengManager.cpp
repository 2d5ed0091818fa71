/*
 * Turns each report into an event name with a dictionary of attributes and gives it to the
 * installed sink, or to the log when there is none. Labels and key-value failures go through the
 * same attribute form, so the sink is chosen in one place.
 */
#include "core/analytics/LCUmengManager.h"

#include <QLoggingCategory>

// The warning threshold keeps the debug lines silent until logging rules enable them.
Q_LOGGING_CATEGORY(lcAnalytics, "quorvel.analytics", QtWarningMsg)

LCUmengManager &LCUmengManager::sharedInstance()
{
    static LCUmengManager manager;
    return manager;
}

void LCUmengManager::eventLabel(const QString &event, const QString &label)
{
    eventAttributes(event, fnd::Dict{{QStringLiteral("label"), label}});
}

void LCUmengManager::eventAttributes(const QString &event, const fnd::Dict &attributes)
{
    Sink sink;
    {
        // Only the copy is made under the lock, so a sink may itself call setSink() or report an
        // event without deadlock.
        std::lock_guard lock(m_mutex);
        sink = m_sink;
    }
    if (sink) {
        sink(event, attributes);
        return;
    }
    QStringList parts;
    for (const auto &[key, value] : attributes)
        parts << key + QLatin1Char('=') + value.description();
    qCDebug(lcAnalytics).noquote() << event << parts.join(QLatin1String(", "));
}

void LCUmengManager::setSink(Sink sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
}

void LCUmengManager::reportKvoError(const QString &className, const QString &key)
{
    eventLabel(QStringLiteral("kvoError"), className + QLatin1Char(':') + key);
}

LCAdManager &LCAdManager::sharedInstance()
{
    static LCAdManager manager;
    return manager;
}
