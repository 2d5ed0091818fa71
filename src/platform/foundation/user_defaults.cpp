/*
 * Keeps a dictionary in memory over a property list file and writes it back whole. set() changes
 * the values, marks them dirty and queues a save; synchronize() copies them under m_mutex but
 * writes with that lock released, so readers need not wait for the disk. m_writeMutex is taken
 * before m_mutex, and the reverse order could deadlock.
 */
#include "platform/foundation/user_defaults.h"

#include "platform/foundation/dispatch.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"

namespace fnd {

UserDefaults &UserDefaults::standard()
{
    // Never deleted, so the destructor's last save does not run for it.
    static UserDefaults *defaults =
        new UserDefaults(paths::file(paths::Library, QStringLiteral("Preferences/quorvel.plist")));
    return *defaults;
}

UserDefaults::UserDefaults(QString path)
    : m_path(std::move(path)),
      m_queue(std::make_unique<dispatch::SerialQueue>(QStringLiteral("defaults")))
{
    reload();
}

UserDefaults::~UserDefaults()
{
    synchronize();
}

std::optional<Dict> UserDefaults::readValues()
{
    const std::optional<Value> read =
        plist::readGuarded(m_path, plist::Shape::Dictionary, m_guard, [this] { retryRead(); });
    if (!read) return std::nullopt;
    return read->dict();
}

void UserDefaults::reload()
{
    const std::optional<Dict> values = readValues();
    std::lock_guard lock(m_mutex);
    // Unsaved changes are dropped here, and a failed read leaves the values empty but not dirty.
    m_values = values.value_or(Dict());
    m_dirty = false;
}

bool UserDefaults::retryRead()
{
    std::optional<Dict> values = readValues();
    if (!values) return false;
    {
        std::lock_guard lock(m_mutex);
        // Values set since the failed read win over the file's.
        for (const auto &[key, value] : m_values)
            values->set(key, value);
        // With {a: 1, b: 2} in the file and {b: 3} in memory this gives {a: 1, b: 3}, which the
        // file does not hold yet.
        m_values = *values;
        m_dirty = true;
    }
    scheduleSave();
    return true;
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
        // The queued save copies the values when it runs, so it takes in this change too.
        if (m_saveQueued) return;
        m_saveQueued = true;
    }
    m_queue->async([this] { synchronize(); });
}

bool UserDefaults::synchronize()
{
    std::lock_guard writing(m_writeMutex);
    if (!stored::Guard::mayWrite(m_path)) {
        std::lock_guard lock(m_mutex);
        // m_dirty is left alone, so a later save writes the change once the hold is lifted.
        m_saveQueued = false;
        return false;
    }
    Dict copy;
    {
        std::lock_guard lock(m_mutex);
        // Both flags are cleared before the write, so a set() during it marks the values dirty
        // again and queues another save.
        m_saveQueued = false;
        if (!m_dirty) return true;
        copy = m_values.deepCopy();
        m_dirty = false;
    }
    if (plist::writeFile(m_path, copy)) return true;
    // Keep the change pending so the next save tries again.
    std::lock_guard lock(m_mutex);
    m_dirty = true;
    return false;
}

} // namespace fnd
