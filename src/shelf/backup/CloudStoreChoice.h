#pragma once
// The user's choice of cloud drive: a synced folder or a WebDAV share, kept in the user
// defaults ("cloudStoreType", "cloudFolderPath", "cloudDavUrl", "cloudDavUser"). The WebDAV
// password is never written to a file: it goes to the desktop's secret store once the share
// has accepted it, and when no store answers it lives in memory for the run and is asked for
// again at the next start. restore() makes the chosen container current at start; a WebDAV
// share waits for its password from the secret store, or from the user.
//
// A new location is checked before it is taken: one that does not answer (a wrong password,
// a folder that is gone) leaves the location in force as it was. Taking another location
// forgets the last backup times, which were those of the old one.
//
// Main thread only.

#include "platform/cloud/webdav_store.h"

#include <functional>
#include <memory>

namespace cloud {
class SecretStore;
}
namespace net {
class HttpClient;
}

class CloudStoreChoice
{
public:
    enum class Kind { None, Folder, WebDav };

    static Kind kind();
    static QString folderPath();
    // The share's address and user name (no password).
    static cloud::DavAccount davAccount();
    // A WebDAV share is chosen, this run has no password for it, and the secret store has
    // been asked (or is being asked) in vain.
    static bool needsPassword();
    // What the settings row shows: the folder, the share's address, or "未选择".
    static QString description();

    // done runs on the main thread once the container is set (or the password missing).
    static void restore(std::function<void()> done = {});
    // Check the location and take it when it answers; done(connected) on the main thread.
    static void useFolder(const QString &path, std::function<void(bool connected)> done = {});
    // why: the share's reason for refusing (a wrong password, a server that does not
    // answer), empty once connected.
    static void useWebDav(const cloud::DavAccount &account, net::HttpClient &client,
                          std::function<void(bool connected, const QString &why)> done = {});
    // The share's address as it is used: trimmed, "https://" put before an address given
    // without a scheme (a password never goes in clear unless "http://" is asked for).
    static QString davUrl(const QString &typed);

    // The secret store in use (the session bus's unless set; tests give one of their own).
    static void setSecretStore(std::shared_ptr<cloud::SecretStore> store);
};
