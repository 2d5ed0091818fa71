#pragma once
// The reading font: the current choice ("lcFontInfo"), the configured and imported font
// lists, the folder of imported font files ("importFont" under Documents), the folder of
// fonts downloaded for entries of the lists ("downloadFont", kept apart: a download is no
// import, is listed once under its list entry and never counts toward the import limit),
// and making a chosen font usable. System fonts come from fontconfig; imported and
// downloaded TTF/OTF files are registered as application fonts for the process. A font
// entry's "name" is the family name the font database knows it by (the only name Qt
// resolves fonts by).
//
// Main thread only, except fontBySize(), which pagination calls from worker threads.

#include "platform/foundation/value.h"
#include "platform/text/attributed_string.h"
#include "reader/typesetting/FontDownloading.h"
#include "reader/typesetting/ReaderReports.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>
#include <variant>

namespace fnd {
class UserDefaults;
}
class LCLocalConfigBase;

class LCFontManager
{
public:
    // Imports beyond this many groups (imported files and remote fonts) are refused.
    static constexpr int kMaxImportGroups = 11;
    // Font files are a few megabytes; a CJK font with every weight stays well below this.
    static constexpr qint64 kMaxFontBytes = 64 << 20;

    static LCFontManager &sharedInstance();
    LCFontManager(LCLocalConfigBase &config, fnd::UserDefaults &defaults,
                  ReaderReports reports = ReaderReports::toolbox());
    ~LCFontManager();
    LCFontManager(const LCFontManager &) = delete;
    LCFontManager &operator=(const LCFontManager &) = delete;

    // Where a font file lives: imported by the user, or downloaded for a list entry.
    enum class Folder { Imported, Downloaded };
    const QString &importFontDirPath() const { return m_importFontDirPath; }
    const QString &downloadFontDirPath() const { return m_downloadFontDirPath; }
    const QString &fontDirPath(Folder folder) const
    {
        return folder == Folder::Imported ? m_importFontDirPath : m_downloadFontDirPath;
    }
    const QString &sysBoldFontName() const { return m_sysBoldFontName; }

    fnd::Dict curFontInfo();
    // Ignores values that are neither nil nor dictionaries; nil removes the stored choice.
    void setCurFontInfo(const fnd::Value &fontInfo);
    // The reading font at a size: the current font, else the system font. Any thread.
    text::Font fontBySize(double size);

    fnd::Array arrLocalList();
    fnd::Array arrImportList();
    // The download running for a name, if any.
    std::shared_ptr<FontDownloading> downloading(const QString &name) const
    {
        return m_dicDownloading.value(name);
    }

    bool fontAvailable(const fnd::Dict &fontInfo);
    // `font:equalToFont:`: whether two entries name the same font.
    static bool font(const fnd::Dict &fontInfo, const fnd::Dict &equalToFont);

    using RegisterResult = std::variant<std::monostate, QString, std::shared_ptr<FontDownloading>>;
    RegisterResult registerFont(const fnd::Dict &fontInfo);
    // Error text, or nil when the file is registered (its entry then has "name").
    std::optional<QString> registerImportFont(const fnd::Dict &fontInfo);
    // Makes a file of the folder usable (no notification); the error text, or nil.
    std::optional<QString> registerFontFile(const QString &fileName,
                                            Folder folder = Folder::Imported);
    // The family a registered file gave (empty: not registered).
    QString registeredFamily(const QString &fileName, Folder folder = Folder::Imported) const;
    // Whether deleting the imported font a row names would take the reading font away: the
    // same file, or a file whose family is the one the reading font is drawn with.
    bool isReadingFont(const fnd::Dict &fontInfo);
    // A font entry's name that is not the family Qt knows (a PostScript name, say) draws
    // with that family from now on, and counts as available.
    void setFontAlias(const QString &name, const QString &family);
    void onRegisterFontFinish(const fnd::Dict &fontInfo);
    // Imports a font file. An inbox copy is moved into the import folder, or removed when it
    // is not imported (the one removal of a received font's copy); any other file is copied
    // and left where it is.
    void importFont(const QString &path);
    void deleteImportFont(const fnd::Dict &fontInfo);

    // The downloads of system fonts; without a factory registerFont() reports an error.
    void setDownloaderFactory(FontDownloaderFactory factory)
    {
        m_downloaderFactory = std::move(factory);
    }

private:
    bool familyExists(const QString &name) const;
    QString fontPath(const QString &fileName, Folder folder) const;

    LCLocalConfigBase &m_config;
    fnd::UserDefaults &m_defaults;
    ReaderReports m_reports;

    struct Registered
    {
        int id = -1;
        QString family;
    };
    // By the file's path.
    QHash<QString, Registered> m_dicFileNameToFontName;
    QString m_importFontDirPath;
    QString m_downloadFontDirPath;
    QString m_sysBoldFontName = QStringLiteral("bold");
    std::optional<fnd::Dict> m_curFontInfo;
    std::optional<fnd::Array> m_arrLocalList;
    std::optional<fnd::Array> m_arrImportList;
    QHash<QString, std::shared_ptr<FontDownloading>> m_dicDownloading;
    FontDownloaderFactory m_downloaderFactory;

    // What workers read: the current name and the names known usable.
    mutable std::mutex m_mutex;
    QString m_curFontName;
    QHash<QString, QString> m_dicAvailableFontName;
};
