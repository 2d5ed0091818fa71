// Every file the app both reads and writes, over every way it can fail to read: a missing
// file reads as empty and is written; a file cut short, not the format, unreadable, a pipe
// or a folder in its place is kept as it is through a change and a save, a dated copy of it
// lies beside it (when it can be copied at all) and the failure is announced.
//
// Unreadable: the file's mode is 000 and, since the tests run as root, the reading thread
// also drops its permission-overriding capabilities for the read (capabilities belong to a
// thread), so the open fails with EACCES as it would for a user.

#include "core/toolbox/LCCommonTool.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/files.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/stored_file.h"
#include "platform/net/cookie_jar.h"
#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"
#include "reader/typesetting/ThemeManager.h"
#include "storage/records/LCRecordGroupManagerV2.h"
#include "storage/shelf/BookShelfManager.h"
#include "support/app_services.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from this thread's effective set while it
// lives (they stay permitted, so they come back).
class NoPermissionOverride
{
public:
    // Run as a user other than root, this changes nothing: mode 000 already refuses the read, and
    // m_dropped stays false, so the destructor has nothing to give back.
    NoPermissionOverride()
    {
        if (::geteuid() != 0) return;
        // Pid 0 means the calling thread, so the object has to be destroyed on the thread that
        // made it. Version 3 of the interface passes the sets as two 32-bit halves, hence the
        // arrays of two.
        m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        // Both capabilities have numbers below 32 (1 and 2), so they lie in the first half and the
        // mask cleared is binary 110. Only the effective set is lowered: a capability still
        // permitted can be raised again without any privilege.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // Set only when the lowered set is in force, so the destructor restores only what was
        // really taken.
        m_dropped = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~NoPermissionOverride()
    {
        if (m_dropped) ::syscall(SYS_capset, &m_header, m_saved);
    }
    NoPermissionOverride(const NoPermissionOverride &) = delete;
    NoPermissionOverride &operator=(const NoPermissionOverride &) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

// Missing is not part of the damage loop in the test: it is run first, and what it writes is the
// sample the cut-short case is made from.
enum class Damage { Missing, CutShort, NotTheFormat, Unreadable, Pipe, Folder };

const char *nameOf(Damage d)
{
    switch (d) {
    case Damage::Missing:
        return "missing";
    case Damage::CutShort:
        return "cut short";
    case Damage::NotTheFormat:
        return "not the format";
    case Damage::Unreadable:
        return "unreadable";
    case Damage::Pipe:
        return "a pipe";
    case Damage::Folder:
        return "a folder";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind of damage gets no name here.
    return "";
}

// One kind of file: where it lies, and a run of the store over it (opened, i.e. read;
// then changed and saved, with every write finished when it returns).
struct StoredKind
{
    const char *name;
    std::function<QString()> path;
    // Has to call opened after the store's first read and before its last change. The test gives
    // the thread its capabilities back there: called earlier, the read would succeed as root;
    // never called, the save would run without them too.
    std::function<void(testsupport::AppServices &, const std::function<void()> &opened)>
        openChangeSave;
};

// The key is worked out from the book itself, so the name and the author have to be in place
// before it is asked for.
fnd::Dict bookNamed(AppConfig &app, const QString &name)
{
    fnd::Dict book{{"bookName", name}, {"author", "某"}};
    book.set(QStringLiteral("bookKey"), app.getBookKey(book));
    return book;
}

BookShelfManager::Services shelfServices(testsupport::AppServices &s)
{
    return {*s.app, *s.settings, *s.device, *s.defaults, *s.records, *s.books};
}

// Has to name the same file as the shelf entry of kinds(), which builds its path from
// QUORVEL_HOME; otherwise the test would damage one file while the shelf read another.
QString shelfPath(testsupport::AppServices &s)
{
    return s.root() + QStringLiteral("/qvfolder/bookShelf.plist");
}

// The lambdas outlive this call, so they capture the folder strings by value. Each run has to read
// the disk again: most entries make a new store for that, while the two over the shared record
// manager clear its cache for their file first.
std::vector<StoredKind> kinds()
{
    const QString services = qEnvironmentVariable("QUORVEL_HOME") + QStringLiteral("/services");
    const QString appData = LCCommonTool::sharedInstance().appDataDirPath();
    return {
        {"shelf", [=] { return services + QStringLiteral("/qvfolder/bookShelf.plist"); },
         [](testsupport::AppServices &s, const std::function<void()> &opened) {
             BookShelfManager shelf(shelfPath(s), shelfServices(s));
             // Asked for before opened() so that the read is over by then, even if the shelf puts
             // it off until its first use.
             shelf.bookShelf();
             opened();
             shelf.addBook(bookNamed(*s.app, QStringLiteral("新书")));
             shelf.saveOnQuit();
         }},
        {"record file", [=] { return services + QStringLiteral("/records/bookMark2.plist"); },
         [](testsupport::AppServices &s, const std::function<void()> &opened) {
             // The record manager lives through all the cases; without this it could answer from
             // memory and never meet the damaged file.
             s.records->clearMemoryCacheByFileName(QStringLiteral("bookMark2.plist"), {});
             s.records->getRecordsByFileName(QStringLiteral("bookMark2.plist"), {}, 0);
             opened();
             s.records->addRecordWithContent(fnd::Dict{{"progress", 0.5}}, QStringLiteral("k"),
                                             QStringLiteral("bookMark2.plist"), {});
             s.records->save();
             // The test looks at the file as soon as the run returns, so pending writes have to be
             // finished here.
             s.records->waitForWrites();
         }},
        {"record groups", [=] { return services + QStringLiteral("/records/lcrecordwithgroupt"); },
         [](testsupport::AppServices &s, const std::function<void()> &opened) {
             // The file's name ends in the group type used below, "t"; the two have to change
             // together.
             s.records->clearMemoryCacheByFileName(QStringLiteral("lcrecordwithgroupt"), {});
             LCRecordGroupManagerV2 groups(*s.records);
             // Finding no group adds and saves the default one.
             groups.getGroupsByGroupType(QStringLiteral("t"));
             opened();
             // A second change, made once the capabilities are back, so that a save is also tried
             // at a moment when permissions would not stop it.
             groups.addGroupWithGroupType(QStringLiteral("t"), QStringLiteral("g"),
                                          QStringLiteral("组"));
             s.records->waitForWrites();
         }},
        {"user defaults", [=] { return services + QStringLiteral("/own_defaults.plist"); },
         [=](testsupport::AppServices &, const std::function<void()> &opened) {
             fnd::UserDefaults defaults(services + QStringLiteral("/own_defaults.plist"));
             opened();
             defaults.set(QStringLiteral("k"), qint64(1));
             defaults.synchronize();
         }},
        {"cookie file", [=] { return services + QStringLiteral("/cookies.txt"); },
         [=](testsupport::AppServices &, const std::function<void()> &opened) {
             net::CookieJar jar(services + QStringLiteral("/cookies.txt"));
             opened();
             QNetworkCookie c("sid", "1");
             c.setDomain(QStringLiteral("example.test"));
             c.setPath(QStringLiteral("/"));
             // Without an expiration date this would be a session cookie, which a jar has no
             // reason to keep on disk.
             c.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
             jar.importCookies({}, {c});
             jar.save();
         }},
        {"source store", [=] { return services + QStringLiteral("/sourceModelList.qbs"); },
         [=](testsupport::AppServices &s, const std::function<void()> &opened) {
             // This shelf is only there because the source store needs one. It lies in a folder of
             // its own, away from the file of the shelf entry.
             BookShelfManager shelf(services + QStringLiteral("/other/bookShelf.plist"),
                                    shelfServices(s));
             BookSourceModelManager store(services + QStringLiteral("/sourceModelList.qbs"),
                                          {*s.config, *s.device, *s.app, *s.defaults, shelf});
             opened();
             // No save follows, so the entry relies on addModels having written the file by the
             // time it returns.
             store.addModels(fnd::Dict{{"源", fnd::Dict{{"sourceName", "源"},
                                                        {"sourceUrl", "http://127.0.0.1/"}}}},
                             true, false, true, false, false);
         }},
        {"typesetting list", [=] { return appData + QStringLiteral("/customPaiban"); },
         [](testsupport::AppServices &s, const std::function<void()> &opened) {
             LCFontManager fonts(*s.config, *s.defaults);
             PaibanManager paiban(*s.config, *s.device, *s.settings, fonts, *s.defaults);
             paiban.arrPaibanCus();
             opened();
             paiban.addCusPaiban(fnd::Dict{{"title", "排版"}});
         }},
        {"theme list", [=] { return appData + QStringLiteral("/customTheme"); },
         [](testsupport::AppServices &s, const std::function<void()> &opened) {
             ThemeManager themes(*s.app, *s.device, *s.defaults);
             themes.arrThemeCus();
             opened();
             themes.addCusTheme(fnd::Dict{{"bg", "#ffffff"}});
         }},
    };
}

// The dated copies beside path.
QStringList copiesOf(const QString &path)
{
    // For cookies.txt this matches names that begin with "cookies.txt.unread-". QDir::Files leaves
    // out folders and pipes, so only regular files count as copies.
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + QStringLiteral(".unread-*")}, QDir::Files);
}

// Clears whatever the last case left: a folder goes with its contents, a file or a pipe by the
// plain remove. With nothing there the calls just fail, and their results are ignored. The copies
// go too, so that a later count of one means a copy made by that case.
void removeAll(const QString &path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (QFileInfo(path).isDir()) QDir(path).removeRecursively();
    QFile::remove(path);
    for (const QString &copy : copiesOf(path))
        QFile::remove(QFileInfo(path).absolutePath() + u'/' + copy);
}

} // namespace

TEST(StoredFiles, AFileThatFailsToReadIsKeptAsideReportedAndNeverWrittenOver)
{
    testsupport::AppServices services;
    QStringList announced;
    QObject context;
    fnd::NotificationCenter::defaultCenter().addObserver(
        fnd::stored::kReadFailedNotification, &context, [&announced](const fnd::Notification &n) {
            announced.append(n.userInfo.value("path").toString());
        });

    for (const StoredKind &kind : kinds()) {
        const QString path = kind.path();
        QDir().mkpath(QFileInfo(path).absolutePath());
        removeAll(path);
        // A missing file is no failure: the store starts empty and writes its change.
        kind.openChangeSave(services, [] {});
        bool ok = false;
        const QByteArray written = fnd::files::readAll(path, &ok);
        // Stops the test here because the cut-short case needs a sample: half of an empty one is
        // empty, no file would be laid down, and the case would turn into that of a missing file.
        ASSERT_TRUE(ok && !written.isEmpty()) << kind.name << ": a missing file was not written";
        EXPECT_TRUE(copiesOf(path).isEmpty()) << kind.name;

        for (Damage damage : {Damage::CutShort, Damage::NotTheFormat, Damage::Unreadable,
                              Damage::Pipe, Damage::Folder}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + nameOf(damage));
            removeAll(path);
            // Emptied for each case, since the path is the same for all of them and an earlier
            // announcement would pass for this one's.
            announced.clear();
            QByteArray original;
            switch (damage) {
            case Damage::CutShort:
                // Whole-number division: 101 bytes written leave the first 50.
                original = written.left(written.size() / 2);
                break;
            case Damage::NotTheFormat:
            // Both cases lay down the same bytes; Unreadable differs only by the mode set further
            // down.
            case Damage::Unreadable:
                original = QByteArray("这不是它的格式 \x01\x02 <dict>\n");
                break;
            case Damage::Pipe:
                // Opening a pipe for reading normally blocks until a writer comes, and none does
                // here, so a store that simply opened it would hang the test.
                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                break;
            case Damage::Folder:
                ASSERT_TRUE(QDir().mkpath(path));
                // Something inside shows afterwards that the folder itself survived, not merely
                // that some folder lies there.
                ASSERT_TRUE(fnd::files::writeAtomically(path + QStringLiteral("/inside"), "kept"));
                break;
            case Damage::Missing:
                break;
            }
            // Empty for the pipe and the folder, which are already in place and must not be
            // replaced by a file.
            if (!original.isEmpty()) {
                ASSERT_TRUE(fnd::files::writeAtomically(path, original));
            }
            if (damage == Damage::Unreadable) {
                ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
            }
            {
                // An optional lets the callback end the drop in the middle of the run. Leaving the
                // block ends it as well, should opened never be called.
                std::optional<NoPermissionOverride> unprivileged;
                if (damage == Damage::Unreadable) unprivileged.emplace();
                kind.openChangeSave(services, [&unprivileged] { unprivileged.reset(); });
            }
            // Takes back mode 000, so that the comparison below can read the file even when the
            // tests do not run as root.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

            switch (damage) {
            case Damage::Pipe: {
                struct stat st
                {
                };
                // Looks at the entry without opening it, as reading the pipe would block, and does
                // not follow a link put in its place.
                ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
                EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
                break;
            }
            case Damage::Folder:
                EXPECT_TRUE(QFileInfo(path).isDir()) << "the folder was replaced";
                EXPECT_EQ(fnd::files::readAll(path + QStringLiteral("/inside")),
                          QByteArray("kept"));
                break;
            default:
                EXPECT_EQ(fnd::files::readAll(path), original) << "the file was written over";
                break;
            }
            const QStringList copies = copiesOf(path);
            if (damage == Damage::Pipe || damage == Damage::Folder) {
                EXPECT_TRUE(copies.isEmpty())
                    << "nothing to copy, yet: " << copies.join(u' ').toStdString();
            } else {
                // Exactly one: the failed read, the change and the save together may leave a
                // single copy. It is an assertion because first() below needs an element.
                ASSERT_EQ(copies.size(), 1) << "no dated copy beside the file";
                // Holds for the unreadable file too: its bytes have to reach the copy although the
                // store's own read was refused.
                EXPECT_EQ(
                    fnd::files::readAll(QFileInfo(path).absolutePath() + u'/' + copies.first()),
                    original);
            }
            bool held = false;
            for (const fnd::stored::Failure &f : fnd::stored::heldFailures())
                held = held || f.path == path;
            EXPECT_TRUE(held) << "the failure is not held";
            // The announcement may come only through the event loop, after the run has returned,
            // so it gets up to five seconds.
            EXPECT_TRUE(testsupport::waitUntil([&] { return announced.contains(path); }, 5000))
                << "the failure was not announced";
        }
        // Leaves no folder, pipe or copy behind from the last case of this kind.
        removeAll(path);
    }
}
