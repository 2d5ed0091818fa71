/*
 * Turns the stored settings into the current cloud container, and replaces both only after a new
 * location has answered. restore() starts from the settings: a folder is set at once, a WebDAV
 * share after the secret store's reply. useFolder and useWebDav go the other way, refreshing a
 * candidate container first and passing it to take(), which writes the settings and installs it.
 * The password flags and the generation counter are shared by these paths, so that a slow password
 * lookup cannot undo a newer choice.
 */
#include "shelf/backup/CloudStoreChoice.h"

#include "platform/cloud/folder_store.h"
#include "platform/cloud/secret_store.h"
#include "platform/net/http_client.h"
#include "platform/foundation/user_defaults.h"
#include "shelf/ShelfServices.h"
#include "shelf/backup/CloudItemAutoBackup.h"

namespace {

const QString kType = QStringLiteral("cloudStoreType");
const QString kFolder = QStringLiteral("cloudFolderPath");
const QString kDavUrl = QStringLiteral("cloudDavUrl");
const QString kDavUser = QStringLiteral("cloudDavUser");

// True once a password was found by restore() or accepted by a share in this run. It says nothing
// about whether the secret store has kept it.
bool s_hasPassword = false;
bool s_lookingUp = false;
// Tells a restore's late answer from the current one's.
quint64 s_generation = 0;

std::shared_ptr<cloud::SecretStore> &secrets()
{
    // Returned by reference so that setSecretStore can replace it. useWebDav takes its own copy of
    // the pointer, so a check under way finishes with the store it began with.
    static std::shared_ptr<cloud::SecretStore> store = std::make_shared<cloud::SecretStore>();
    return store;
}

QString stored(const QString &key)
{
    const fnd::UserDefaults *d = ShelfServices::current().defaults;
    // Without user defaults each setting reads as an empty string, which kind() takes as no
    // choice.
    return d ? d->value(key).toString() : QString();
}

void store(const QString &key, const QString &value)
{
    if (fnd::UserDefaults *d = ShelfServices::current().defaults) d->set(key, value);
}

} // namespace

CloudStoreChoice::Kind CloudStoreChoice::kind()
{
    const QString type = stored(kType);
    // The type alone is not enough: "folder" without a path, or "webdav" without an address,
    // counts as None.
    if (type == QLatin1String("folder") && !folderPath().isEmpty()) return Kind::Folder;
    if (type == QLatin1String("webdav") && !stored(kDavUrl).isEmpty()) return Kind::WebDav;
    return Kind::None;
}

QString CloudStoreChoice::folderPath()
{
    return stored(kFolder);
}

cloud::DavAccount CloudStoreChoice::davAccount()
{
    return {stored(kDavUrl), stored(kDavUser), QString()};
}

bool CloudStoreChoice::needsPassword()
{
    // False during a lookup, since its answer may still bring the password and a prompt would come
    // too early.
    return kind() == Kind::WebDav && !s_hasPassword && !s_lookingUp;
}

QString CloudStoreChoice::description()
{
    QString text;
    switch (kind()) {
    case Kind::Folder:
        text = folderPath();
        break;
    case Kind::WebDav:
        text = stored(kDavUrl);
        break;
    case Kind::None:
        return QStringLiteral("未选择");
    }
    // A long path keeps its start and its end, where the folder's own name is, within what
    // the settings row shows whole on a phone (19 characters).
    constexpr qsizetype kHead = 8, kTail = 10;
    // The limit is 8 + 10 + 1 = 19, the last for the ellipsis. A text of 19 stays whole; one of 20
    // becomes its first 8, the ellipsis and its last 10.
    if (text.size() > kHead + kTail + 1) {
        qsizetype head = kHead, tail = text.size() - kTail;
        // QString counts UTF-16 units, so a cut can fall inside a surrogate pair. Each side then
        // takes one unit more to keep the character whole.
        if (text.at(head - 1).isHighSurrogate()) ++head;
        if (text.at(tail).isLowSurrogate()) --tail;
        text = text.left(head) + QStringLiteral("…") + text.mid(tail);
    }
    return text;
}

void CloudStoreChoice::restore(std::function<void()> done)
{
    s_hasPassword = false;
    s_lookingUp = false;
    // Outdates the answer of any earlier lookup.
    const quint64 generation = ++s_generation;
    // The previous container is dropped at once, so none is current while a share waits for its
    // password. The folder is not checked here.
    cloud::Container::setCurrent(kind() == Kind::Folder ? cloud::FolderStore::create(folderPath())
                                                        : nullptr);
    if (kind() != Kind::WebDav) {
        if (done) done();
        return;
    }
    s_lookingUp = true;
    const cloud::DavAccount account = davAccount();
    secrets()->lookup(
        account.url, account.user, [generation, account, done](std::optional<QString> password) {
            // A newer restore() or take() has replaced this lookup. Its answer is dropped whole,
            // and its done does not run.
            if (generation != s_generation) return;
            s_lookingUp = false;
            // Without a password the container stays null and needsPassword() turns true, which is
            // what makes the settings screen ask.
            if (password) {
                s_hasPassword = true;
                cloud::Container::setCurrent(cloud::WebDavStore::create(
                    {account.url, account.user, *password}, net::HttpClient::shared()));
            }
            if (done) done();
        });
}

QString CloudStoreChoice::davUrl(const QString &typed)
{
    const QString url = typed.trimmed();
    if (url.isEmpty() || url.contains(QLatin1String("://"))) return url;
    return QStringLiteral("https://") + url;
}

namespace {

// Where the documents are, as one text: another text is another location.
QString location()
{
    switch (CloudStoreChoice::kind()) {
    case CloudStoreChoice::Kind::Folder:
        return QStringLiteral("folder:") + CloudStoreChoice::folderPath();
    case CloudStoreChoice::Kind::WebDav: {
        const cloud::DavAccount account = CloudStoreChoice::davAccount();
        return QStringLiteral("webdav:") + account.user + QLatin1Char('@') + account.url;
    }
    case CloudStoreChoice::Kind::None:
        break;
    }
    return QString();
}

// Makes the checked container current and remembers its location.
void take(std::shared_ptr<cloud::Container> container, const QString &type,
          const std::vector<std::pair<QString, QString>> &settings)
{
    // Read before the settings are overwritten and compared afterwards. Taking the same share
    // again with another password leaves the text equal, so the backup times survive.
    const QString before = location();
    store(kType, type);
    for (const auto &[key, value] : settings)
        store(key, value);
    if (location() != before) CloudItemAutoBackup::forgetBackupTimes();
    ++s_generation;
    // Needed along with the new generation: the outdated lookup returns before it would clear this
    // flag itself.
    s_lookingUp = false;
    cloud::Container::setCurrent(std::move(container));
}

} // namespace

void CloudStoreChoice::useFolder(const QString &path, std::function<void(bool)> done)
{
    const std::shared_ptr<cloud::FolderStore> folder = cloud::FolderStore::create(path);
    folder->refresh([folder, path, done] {
        const bool connected = folder->isAvailable();
        if (connected) {
            take(folder, QStringLiteral("folder"), {{kFolder, path}});
            s_hasPassword = false;
        }
        if (done) done(connected);
    });
}

void CloudStoreChoice::useWebDav(const cloud::DavAccount &typed, net::HttpClient &client,
                                 std::function<void(bool, const QString &)> done)
{
    cloud::DavAccount account = typed;
    // Completed before anything uses it, so the defaults and the secret store hold the same
    // address. restore() looks the password up by that very text.
    account.url = davUrl(typed.url);
    const std::shared_ptr<cloud::WebDavStore> share = cloud::WebDavStore::create(account, client);
    const std::shared_ptr<cloud::SecretStore> keeper = secrets();
    share->refresh([share, keeper, account, done] {
        const bool connected = share->isAvailable();
        if (connected) {
            take(share, QStringLiteral("webdav"),
                 {{kDavUrl, account.url}, {kDavUser, account.user}});
            s_hasPassword = true;
            // Kept only once the share has taken it: a mistyped password is not remembered.
            keeper->store(account.url, account.user, account.password, {});
        }
        if (done) done(connected, connected ? QString() : share->lastFailure());
    });
}

void CloudStoreChoice::setSecretStore(std::shared_ptr<cloud::SecretStore> store)
{
    secrets() = std::move(store);
}
