#pragma once
// Small typed values kept across launches: a property list in the Library folder,
// saved whole and atomically a moment after each change (or at once by synchronize()).

#include "platform/foundation/stored_file.h"
#include "platform/foundation/value.h"

#include <memory>
#include <mutex>
#include <optional>

namespace fnd {

namespace dispatch {
class SerialQueue;
}

class UserDefaults
{
public:
    // The app's defaults, "Library/Preferences/quorvel.plist".
    static UserDefaults &standard();
    explicit UserDefaults(QString path);
    ~UserDefaults();

    // Values come back as copies: changing them changes nothing stored.
    Value value(const QString &key) const;
    bool boolValue(const QString &key) const { return value(key).toBool(); }
    qint64 integer(const QString &key) const { return value(key).toInt(); }
    double doubleValue(const QString &key) const { return value(key).toDouble(); }
    // The text, or a number printed; empty otherwise.
    QString string(const QString &key) const;
    Dict dictionary(const QString &key) const { return value(key).dict(); }
    Array array(const QString &key) const { return value(key).array(); }
    bool contains(const QString &key) const;

    // Stores a copy with null markers stripped; nil removes the key.
    void set(const QString &key, const Value &v);
    void remove(const QString &key) { set(key, Value()); }

    // Writes pending changes now; false when the file could not be written, or was there but
    // did not read: such a file is never written over (stored_file.h).
    bool synchronize();
    // Re-reads the file (tests that simulate a restart).
    void reload();
    // Reads a file that failed to read again, keeping the values set meanwhile; true when it
    // read.
    bool retryRead();
    const QString &path() const { return m_path; }

private:
    void scheduleSave();
    // The file's values, or nothing (noted with the guard) when it is there but does not read.
    std::optional<Dict> readValues();
    QString m_path;
    mutable std::mutex m_mutex;
    std::mutex m_writeMutex; // one writer of the file at a time
    Dict m_values;
    bool m_dirty = false;
    bool m_saveQueued = false;
    std::unique_ptr<dispatch::SerialQueue> m_queue;
    stored::Guard m_guard;
};

} // namespace fnd
