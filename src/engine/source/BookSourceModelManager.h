#pragma once
// The one store of the installation's book sources: source name -> source record, kept in
// one enciphered file ("sourceModelList.qbs": compact JSON of the whole dictionary,
// XXTEA with the default key). Sources arrive by imports (files, links, sync addresses,
// the cloud backup) and from the remote configuration's "bookSourceModels", which is
// imported once per application and configuration version. The store also applies the
// configuration's per-source overrides, upgrades sources written for old rule names, sorts
// names by pin and weight, answers the source-type tables and reads the editor's templates
// from the base configuration.
//
// Threading: the live dictionary (dicModelList) and every operation that changes it belong
// to the main thread. Workers (searches, queries) read a snapshot instead: a frozen copy
// of every record, republished after each change the store makes (copying only the records
// it changed) and after each save (copying all: the source editor changes records in place
// and then saves, and the save's own serialising costs more than the copy). Everything
// marked "any thread" reads the snapshot.

#include "platform/foundation/dispatch.h"
#include "platform/foundation/stored_file.h"
#include "platform/foundation/value.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AppConfig;
class BookShelfManager;
class LCDeviceInfoManager;
class LCLocalConfigBase;
class NetworkHud;
namespace fnd {
class UserDefaults;
}

class BookSourceModelManager
{
public:
    // What the store reads and tells: configuration, device facts, the base configuration,
    // the user defaults ("source_changeTime", "olConfigSMInfo") and the shelf (cleared by reset).
    struct Services
    {
        LCLocalConfigBase &config;
        LCDeviceInfoManager &device;
        AppConfig &app;
        fnd::UserDefaults &defaults;
        BookShelfManager &shelf;
    };

    // Names an import reported, in the order met. A source is stored under its own
    // "sourceName": renamed lists "key→name" for each member filed under another key.
    struct ImportLists
    {
        QStringList added, updated, unchanged, needsNewer, renamed;
    };

    // A book-source file read: its members, or why it is not a book-source file.
    struct QbsFile
    {
        fnd::Dict models;
        QString error;
    };
    // The largest book-source file read: room for some ten thousand sources of the usual
    // one to two kilobytes, well past the largest collections shared.
    static constexpr qint64 kMaxQbsFileBytes = 16 * 1024 * 1024;
    // How many characters of names of one outcome the import alert lists before it sums up
    // the rest: some four lines of the alert.
    static constexpr qsizetype kTipNamesChars = 72;

    // Frozen records by name, in the store's order; read-only for everyone.
    using Snapshot = std::shared_ptr<const fnd::Dict>;

    static BookSourceModelManager &sharedInstance();
    // Reads the file at savePath, upgrades and overrides its records, then imports the
    // configuration's sources and follows "dLocalConfigUpdatedNotify". Main thread.
    BookSourceModelManager(const QString &savePath, const Services &services);
    ~BookSourceModelManager();
    BookSourceModelManager(const BookSourceModelManager &) = delete;
    BookSourceModelManager &operator=(const BookSourceModelManager &) = delete;

    // The store file's plain content: deciphered JSON of name -> record; nil when the bytes do
    // not decipher or parse. A received ".qbs" file holds the same.
    static fnd::Value modelsFromQbs(const QByteArray &bytes);
    // A received ".qbs" file: refused over kMaxQbsFileBytes, and when it does not decipher,
    // is not a dictionary or holds no source. Any thread.
    static QbsFile readQbsFile(const QString &path);
    // Why a book-source file of that many bytes is refused; empty when it is not too large.
    static QString sizeRefusal(qint64 bytes);
    // The text of the import alert: each outcome with its count and its first names, every
    // updated source by name.
    static QString importTipText(const ImportLists &lists);
    // The names (each cut short) joined by "," as far as kTipNamesChars reaches, with "等N个"
    // (N all of them) when some are left out.
    static QString summarisedNames(const QStringList &names);

    // ---- Main thread

    // The live records (the editor changes them in place, then calls save()).
    fnd::Dict dicModelList() const { return m_dicModelList; }
    const QString &savePath() const { return m_savePath; }
    // When the file was last written; "source_changeTime" across launches.
    double lastChangeTime() const { return m_lastChangeTime; }

    // Writes the file (deletes it when the store is empty) and republishes the snapshot. A
    // file that was there but did not read is left as it is (stored_file.h).
    void save();
    // Reads a file that failed to read again, keeping the sources held now; true when it read.
    bool retryRead();
    // Commits a screen's change of one record: model (nil removes the name) replaces the
    // record and workers see it at once; not saved (the screen saves when it goes). A name
    // removed takes its source's data along (sourcedata::forget); a record replaced keeps it.
    void setModel(const QString &sourceName, const fnd::Value &model);
    // Empties the store (every source's data forgotten), saves, and clears every shelved
    // book's caches and source information.
    void reset();
    // Imports name -> record; true when a source was added or updated. Each record is
    // stored under its own "sourceName" whatever its key; of several records of one name,
    // the newest ("lastModifyTime") is taken, the first of equal ones. lists (optional)
    // receives the outcomes that the alert of showTip reports.
    bool addModels(const fnd::Value &models, bool replace, bool showTip, bool autoSave,
                   bool updateOnly, bool fromCloud, ImportLists *lists = nullptr);
    // A received book-source file imported without holding the main thread: read and merged
    // on workers against a snapshot of the store, then stored here and written on the
    // store's writer. Merged as addModels(models, false, true, true, false, false); a store
    // that changed in between merges the file again here. merging is told how many sources
    // the file holds once it has read; done gets why the file was refused (readQbsFile's
    // error), empty when it was imported. Each is called once, here, unless the store goes
    // first.
    void importFile(const QString &path, std::function<void(qsizetype count)> merging,
                    std::function<void(const QString &error)> done);
    // Completes every importFile under way before it returns, done called (quitting: the
    // steps queued for the main thread would not run any more).
    void finishImports();
    // Waits for the store file's writes under way (quitting).
    void waitForWrites() { m_writer.drain(); }
    // Imports the configuration's "bookSourceModels" unless this set was done already.
    void onLocalConfigUpdated();
    // What shows the import alert (the installed NetworkHud unless set).
    void setHud(std::shared_ptr<NetworkHud> hud) { m_hud = std::move(hud); }
    // Whether the desktop has a program for an address (the "needApp" entry condition): the
    // app installs the interface layer's answer at start-up; with none, no address opens.
    static void setCanOpenUrlCheck(std::function<bool(const QUrl &)> check);

    // The configuration's overrides ("customSourceModelInfo") for the record's source;
    // true when a value changed.
    bool customSourceModelInfo(fnd::Dict model);
    // Moves a source written for the old DOM rule names to the current ones; true when a
    // config changed.
    bool upgradeModel211031(fnd::Dict model);
    // The config with old rule markers and names replaced; the same value when nothing changed.
    static fnd::Value upgradeConfig211031(const fnd::Value &config);

    // Base-configuration tables and templates of the source editor (copies; nil when the
    // base configuration lacks them). Key tables read their "_inSynchronize" variant while
    // the configuration's gate is closed.
    fnd::Value dicSourceModelSyncConfig();
    fnd::Value dicSourceModelKeyInfo();
    fnd::Value dicSourceModelEditableKeys();
    fnd::Value dicDomModelKeyInfo();
    fnd::Value dicDomModelEditableKeys(const QString &actionID);
    fnd::Value dicBaseModelTemplateJS();
    fnd::Value dicBookWorldTemplateJS();
    fnd::Value dicShudanListTemplateJS();
    fnd::Value dicBaseModelTemplateDom();
    fnd::Value dicBookWorldTemplateDom();
    fnd::Value dicShudanListTemplateDom();

    // ---- Any thread

    Snapshot snapshot() const;
    // The frozen record of a name, or nil.
    fnd::Value modelByName(const QString &sourceName) const;
    // Every name: pinned first (latest pin first), then by weight, larger first.
    QStringList getSortedSourceNames() const;
    // The names in that order; equal names keep their given order.
    QStringList getSortedSourceNamesByWeightWithNames(const QStringList &names) const;

    // "text" for a record without "sourceType"; "" for a nil record.
    static QString sourceTypeBySourceModel(const fnd::Value &model);
    // The stored source's type, else the local pseudo-source's, else "".
    QString sourceTypeBySourceName(const QString &sourceName) const;
    static QString sourceTypeEmojiBySourceType(const QString &sourceType);
    static QString sourceTypeByEmoji(const QString &emoji);
    QString sourceTypeEmojiBySourceName(const QString &sourceName) const;
    QString sourceTypeTitleBySourceName(const QString &sourceName) const;

private:
    // What an import's merge reads of the store besides its records, taken on the main
    // thread to be read on any.
    struct ImportRules
    {
        fnd::Dict overrides;       // "customSourceModelInfo", a copy of its own
        fnd::Value upgradeVersion; // the DOM template's "miniAppVersion"
        QString bundleVersion;
    };
    // The records an import stores (each under its own name) and the outcomes it reports.
    struct Merged
    {
        std::vector<std::pair<QString, fnd::Dict>> models;
        ImportLists lists;
    };
    // A file's sources merged on a worker against a snapshot of the store, with the next
    // snapshot (the store's records after the merge, each frozen) and the bytes of the store
    // file as it is to be written; the main thread takes it with applyImport.
    struct PreparedImport
    {
        fnd::Dict incoming;
        quint64 generation = 0;
        Merged merged;
        fnd::Dict snapshot;
        QByteArray fileBytes;
    };

    struct FileImport;
    struct ImportOptions
    {
        bool replace, updateOnly, fromCloud;
    };
    // The merge of addModels against the stored records; any thread, touches nothing.
    static Merged mergeModels(const fnd::Dict &models, const ImportOptions &options,
                              const ImportRules &rules, const fnd::Dict &stored);
    static bool applyOverrides(const fnd::Dict &overrides, fnd::Dict model);
    static bool upgradeModel(fnd::Dict model, const fnd::Value &upgradeVersion);
    // The steps of importFile: the rules and a snapshot are taken on the main thread,
    // prepareImport merges on a worker, applyImport stores the result on the main thread.
    ImportRules importRules();
    static PreparedImport prepareImport(const fnd::Dict &models, const ImportRules &rules,
                                        const Snapshot &stored, quint64 generation);
    bool applyImport(const PreparedImport &prepared, bool showTip);
    void mergeFile(const std::shared_ptr<FileImport> &job);
    void storeFile(const std::shared_ptr<FileImport> &job);
    void endImport(const std::shared_ptr<FileImport> &job, QString error);
    // Stores merged records and reports them; true when a source was added or updated.
    bool commitMerged(const Merged &merged, bool showTip, ImportLists *lists);
    // Writes bytes of the whole store on the writer, unless a later save wrote first.
    void writeInBackground(QByteArray bytes);
    // The file was written now: the time the backups compare with.
    void noteWritten();
    void loadFile();
    // The file's sources, or nothing (noted with the guard) when it is there but does not read.
    std::optional<fnd::Dict> readModels();
    bool importConfigEntry(const fnd::Dict &entry);
    bool entryConditionsHold(const fnd::Dict &entry) const;
    fnd::Dict dicCustomSourceModelInfo();
    fnd::Value baseConfigValue(const QString &key, bool hasGateVariant);
    fnd::Value templateValue(const QString &key);
    // Republishes the snapshot; the names in m_touched (or all, with everything) are copied
    // again.
    void publish(bool everything = false);
    // Publishes frozen copies of every record made elsewhere.
    void adoptSnapshot(const fnd::Dict &frozen);
    void touch(const QString &name) { m_touched.insert(name); }

    QString m_savePath;
    Services m_services;
    std::shared_ptr<NetworkHud> m_hud;
    double m_lastChangeTime = 0;
    fnd::Dict m_dicModelList;
    bool m_customLoaded = false;
    fnd::Dict m_dicCustomSourceModelInfo;
    QObject m_context; // ends the configuration observer with the store
    fnd::stored::Guard m_guard;

    // Bumped by every change the workers' snapshot is republished for.
    quint64 m_generation = 0;
    // Writes of the store file, in order; a write is skipped once a later one was asked for.
    std::mutex m_writeMutex;
    std::atomic<quint64> m_writeTicket{0};
    fnd::dispatch::SerialQueue m_writer{QStringLiteral("source store writer")};

    // Imports of files under way, in the order they began.
    std::vector<std::shared_ptr<FileImport>> m_imports;

    QSet<QString> m_touched;
    fnd::Dict m_frozen; // name -> frozen copy, the last published
    mutable std::mutex m_snapshotMutex;
    Snapshot m_snapshot;
};
