#pragma once
// The desktop's secret store (the Secret Service on the session bus: a keyring), for the
// password of a WebDAV share. Lookups and stores run on the global queue and answer on the
// main thread. When no store answers, or its collection is locked and would need the
// user's unlock prompt, nothing is kept: the caller asks the user instead. Nothing is ever
// written to a file here.

#include <QString>

#include <functional>
#include <optional>

namespace cloud {

class SecretStore
{
public:
    // busAddress: a D-Bus address to use instead of the session bus (tests run their own).
    explicit SecretStore(QString busAddress = {}) : m_busAddress(std::move(busAddress)) {}

    // The password kept for the share's address and user, or nothing.
    void lookup(const QString &url, const QString &user,
                std::function<void(std::optional<QString>)> done) const;
    // Keeps the password (replacing the one kept for the same address and user); false when
    // no store took it.
    void store(const QString &url, const QString &user, const QString &password,
               std::function<void(bool stored)> done) const;

private:
    QString m_busAddress;
};

} // namespace cloud
