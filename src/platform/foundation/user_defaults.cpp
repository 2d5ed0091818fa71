#include "platform/foundation/user_defaults.h"

#include "platform/foundation/dispatch.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"

namespace fnd {

UserDefaults &UserDefaults::standard()
{
    static UserDefaults *defaults =
        new UserDefaults(paths::file(paths::Library, QStringLiteral("Preferences/quorvel.plist")));
    return *defaults;
}

UserDefaults::UserDefaults(QString path)
    : m_path(std::move(path)), m_queue(std::make_unique<dispatch::SerialQueue>(QStringLiteral("defaults")))
{
    reload();
}

UserDefaults::~UserDefaults()
{
    synchronize();
}

void UserDefaults::reload()
{
    const Value v = plist::readFile(m_path);
    std::lock_guard lock(m_mutex);
    m_values = v.isDict() ? v.dict() : Dict();
    m_dirty = false;
}

Value UserDefaults::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key).deepCopy();
}

QString UserDefaults::string(const QString &key) const
{
    return value(key).toString();
}

bool UserDefaults::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

void UserDefaults::set(const QString &key, const Value &v)
{
    {
        std::lock_guard lock(m_mutex);
        if (v.isNil() || v.isNull())
            m_values.remove(key);
        else
            m_values.set(key, stripNulls(v.deepCopy()));
        m_dirty = true;
    }
    scheduleSave();
}

void UserDefaults::scheduleSave()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_saveQueued)
            return;
        m_saveQueued = true;
    }
    m_queue->async([this] { synchronize(); });
}

bool UserDefaults::synchronize()
{
    std::lock_guard writing(m_writeMutex);
    Dict copy;
    {
        std::lock_guard lock(m_mutex);
        m_saveQueued = false;
        if (!m_dirty)
            return true;
        copy = m_values.deepCopy();
        m_dirty = false;
    }
    if (plist::writeFile(m_path, copy))
        return true;
    // Keep the change pending so the next save tries again.
    std::lock_guard lock(m_mutex);
    m_dirty = true;
    return false;
}

} // namespace fnd
