/*
 * Talks to the Secret Service over D-Bus with blocking calls, run on the global queue so that the
 * caller's thread does not wait. A lookup opens a session, searches by attributes and fetches the
 * secret of the first unlocked match; a store opens a session, resolves the default collection and
 * creates the item there. Both describe the password through attributesOf(), which is what lets a
 * lookup find what a store kept. Any step that fails ends the sequence with nothing or false.
 */
#include "platform/cloud/secret_store.h"

#include "platform/foundation/dispatch.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <mutex>

namespace {

// One secret as the Secret Service carries it: (oayays).
struct DbusSecret
{
    // The session the secret is passed under, which the service uses to know how the value is
    // encoded.
    QDBusObjectPath session;
    // Parameters of the session's encryption, left empty by storeNow() because a plain session has
    // none.
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The fields go out in the order of the signature, and operator>> has to read them back in the
// same order. Swapping two of them breaks the exchange with the service.
QDBusArgument &operator<<(QDBusArgument &a, const DbusSecret &s)
{
    a.beginStructure();
    a << s.session << s.parameters << s.value << s.contentType;
    a.endStructure();
    return a;
}

const QDBusArgument &operator>>(const QDBusArgument &a, DbusSecret &s)
{
    a.beginStructure();
    a >> s.session >> s.parameters >> s.value >> s.contentType;
    a.endStructure();
    return a;
}

} // namespace

// Has to stand at global scope, after the type and before its first use in a QVariant, which is
// why DbusSecret is declared outside namespace cloud.
Q_DECLARE_METATYPE(DbusSecret)

namespace cloud {

namespace {

using Attributes = QMap<QString, QString>;

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
// A store that does not answer within this many milliseconds counts as none.
constexpr int kCallTimeoutMs = 5000;

// Qt can marshal these types only once they are registered, so both entry points call this before
// building a message. Workers may arrive together, hence the once_flag.
void registerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<DbusSecret>();
        qDBusRegisterMetaType<Attributes>();
    });
}

// The connection to the bus: the session bus, or one made once per other address and kept
// for the process (the bus library must never see a connection dropped unclosed, and
// closing and dropping happen on Qt's own bus thread).
class Bus
{
public:
    explicit Bus(const QString &address) : m_connection(connectionFor(address)) {}

    bool connected() const { return m_connection.isConnected(); }
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, path, interface, method);
        m.setArguments(args);
        // Blocks the worker for up to the timeout. A lookup or a store makes three such calls in a
        // row, so a slow service can hold it for nearly 15 seconds.
        return m_connection.call(m, QDBus::Block, kCallTimeoutMs);
    }
    // A plain session: secrets travel unencrypted over the private bus connection.
    std::optional<QDBusObjectPath> openSession()
    {
        // The second argument must travel as a D-Bus variant, hence the QDBusVariant wrapper; the
        // plain algorithm takes an empty string there.
        const QDBusMessage r =
            call(kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
                 {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        // The reply holds the algorithm's output and then the session's path, so the path is
        // argument 1.
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().size() != 2)
            return std::nullopt;
        return r.arguments().at(1).value<QDBusObjectPath>();
    }

private:
    static QDBusConnection connectionFor(const QString &address)
    {
        if (address.isEmpty()) return QDBusConnection::sessionBus();
        static std::mutex mutex;
        // Without the lock, two workers could both find no connection of that name and both set
        // about making one.
        std::lock_guard lock(mutex);
        const QString name = QStringLiteral("quorvel-secrets-") + address;
        // Looks up a connection by name without opening one; it reports itself unconnected when
        // there is none.
        const QDBusConnection existing(name);
        return existing.isConnected() ? existing : QDBusConnection::connectToBus(address, name);
    }

    QDBusConnection m_connection;
};

// The key of a kept password. The strings are compared exactly, so an address with a trailing
// slash and the same one without it are two entries, and changing an attribute here would hide the
// passwords already kept.
Attributes attributesOf(const QString &url, const QString &user)
{
    return {{QStringLiteral("application"), QStringLiteral("quorvel")},
            {QStringLiteral("service"), url},
            {QStringLiteral("username"), user}};
}

// The Secret Service uses the path "/" for "no object". Despite its name, the test also serves
// storeNow() for a missing default collection and a missing item.
bool noPrompt(const QVariant &path)
{
    return path.value<QDBusObjectPath>().path() == QLatin1String("/");
}

std::optional<QString> lookupNow(const QString &address, const QString &url, const QString &user)
{
    registerTypes();
    Bus bus(address);
    if (!bus.connected()) return std::nullopt;
    const std::optional<QDBusObjectPath> session = bus.openSession();
    if (!session) return std::nullopt;
    const QDBusMessage found =
        bus.call(kServicePath, kServiceInterface, QStringLiteral("SearchItems"),
                 {QVariant::fromValue(attributesOf(url, user))});
    // The reply is two lists, the unlocked matches and the locked ones.
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2)
        return std::nullopt;
    // Only unlocked items: unlocking would need the user's prompt.
    const QList<QDBusObjectPath> items =
        qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
    if (items.isEmpty()) return std::nullopt;
    // If several items match, only the first is asked for.
    const QDBusMessage secrets =
        bus.call(kServicePath, kServiceInterface, QStringLiteral("GetSecrets"),
                 {QVariant::fromValue(QList<QDBusObjectPath>{items.first()}),
                  QVariant::fromValue(*session)});
    if (secrets.type() != QDBusMessage::ReplyMessage || secrets.arguments().isEmpty())
        return std::nullopt;
    const QDBusArgument map = secrets.arguments().at(0).value<QDBusArgument>();
    // Stays unset if the service returns an empty map, for instance when it gives out no secret
    // for the item.
    std::optional<QString> password;
    map.beginMap();
    while (!map.atEnd()) {
        QDBusObjectPath item;
        DbusSecret secret;
        map.beginMapEntry();
        map >> item >> secret;
        map.endMapEntry();
        password = QString::fromUtf8(secret.value);
    }
    map.endMap();
    return password;
}

bool storeNow(const QString &address, const QString &url, const QString &user,
              const QString &password)
{
    registerTypes();
    Bus bus(address);
    if (!bus.connected()) return false;
    const std::optional<QDBusObjectPath> session = bus.openSession();
    if (!session) return false;
    // The default collection is found through its alias, since its real path differs between
    // keyrings. "/" means none is set, and none is made here.
    const QDBusMessage alias = bus.call(kServicePath, kServiceInterface,
                                        QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty() ||
        noPrompt(alias.arguments().at(0)))
        return false;
    const QString collection = alias.arguments().at(0).value<QDBusObjectPath>().path();
    const QVariantMap properties{{QStringLiteral("org.freedesktop.Secret.Item.Label"),
                                  QStringLiteral("Quorvel WebDAV %1@%2").arg(user, url)},
                                 {QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                                  QVariant::fromValue(attributesOf(url, user))}};
    const DbusSecret secret{
        *session, {}, password.toUtf8(), QStringLiteral("text/plain; charset=utf8")};
    // The final true asks the service to replace an item with the same attributes instead of
    // adding a second one. The reply is the item's path and a prompt's path.
    const QDBusMessage made =
        bus.call(collection, QStringLiteral("org.freedesktop.Secret.Collection"),
                 QStringLiteral("CreateItem"), {properties, QVariant::fromValue(secret), true});
    // A prompt means a locked collection: nothing was kept.
    return made.type() == QDBusMessage::ReplyMessage && made.arguments().size() == 2 &&
           noPrompt(made.arguments().at(1)) && !noPrompt(made.arguments().at(0));
}

} // namespace

void SecretStore::lookup(const QString &url, const QString &user,
                         std::function<void(std::optional<QString>)> done) const
{
    // Copied so that the worker does not touch this object, which may be gone before the answer
    // comes.
    const QString address = m_busAddress;
    fnd::dispatch::global([address, url, user, done] {
        const std::optional<QString> password = lookupNow(address, url, user);
        fnd::dispatch::main([done, password] { done(password); });
    });
}

void SecretStore::store(const QString &url, const QString &user, const QString &password,
                        std::function<void(bool)> done) const
{
    const QString address = m_busAddress;
    fnd::dispatch::global([address, url, user, password, done] {
        const bool stored = storeNow(address, url, user, password);
        fnd::dispatch::main([done, stored] {
            if (done) done(stored);
        });
    });
}

} // namespace cloud
