#pragma once
// Typesetting: the current typesetting record ("tr_paibanInfo"), the recommended presets of
// the configuration, the user's presets ("customPaiban" in the private data folder, ending
// with the save row), shared ".qts" imports, and the pagination of chapter text.
//
// Every numeric value is held to its key's range in "dir_res/plist_paibanKeyInfo.plist"
// when a record is imported, stored or read, so a damaged or hostile record cannot ask for
// a million-space indent or a negative margin.
//
// The record and the preset lists belong to the main thread. Pagination runs on worker
// threads: the short form reads a copy of the current record published at every change
// (curPaibanCopy()); the indent strings and the paragraph pattern are shared under a lock.

#include "platform/foundation/stored_file.h"
#include "platform/foundation/value.h"
#include "platform/text/attributed_string.h"
#include "reader/typesetting/ReaderReports.h"

#include <QHash>
#include <QRegularExpression>
#include <QSizeF>

#include <mutex>
#include <optional>
#include <vector>

namespace fnd {
class UserDefaults;
}
class LCLocalConfigBase;
class LCDeviceInfoManager;
class LCSettingManager;
class LCFontManager;

// One typeset page: one column, or two side by side.
using PaibanPage = std::vector<text::AttributedString>;
using PaibanPages = std::vector<PaibanPage>;

class PaibanManager
{
public:
    // Shared typesetting files are small dictionaries; anything bigger is not one.
    static constexpr qint64 kMaxImportBytes = 1 << 20;

    static PaibanManager &sharedInstance();
    PaibanManager(LCLocalConfigBase &config, LCDeviceInfoManager &device,
                  LCSettingManager &settings, LCFontManager &fonts, fnd::UserDefaults &defaults,
                  ReaderReports reports = ReaderReports::toolbox());
    PaibanManager(const PaibanManager &) = delete;
    PaibanManager &operator=(const PaibanManager &) = delete;

    // ---- Records and presets (main thread)

    // The current record: the same dictionary each time. Change it only through
    // setCurPaibanId() / setCurPaibanValue(), which store it and publish the workers' copy.
    // A value that brings the record back to a preset's values makes it that preset again.
    fnd::Dict curPaiban();
    // A copy of the current record for any thread.
    fnd::Dict curPaibanCopy();
    void setCurPaibanId(const fnd::Value &paibanId);
    void setCurPaibanValue(const fnd::Value &value, const QString &key);
    fnd::Value arrPaibanRmd();
    fnd::Array arrPaibanCus();
    fnd::Value paibanById(const fnd::Value &paibanId);
    void addCusPaiban(fnd::Dict paiban);
    void saveCusPaiban();
    void removeCusPaibanByIndex(qsizetype index);
    // Imports a shared typesetting file; an inbox copy is deleted afterwards, any other
    // file is left alone.
    void importCusPaiban(const QString &path);

    // {"title": "保存当前排版", "cf_selectorname": "savePaiban"}
    static fnd::Dict saveRow();
    // Key information by key ("kv_title", "kv_valueMin", "kv_valueMax", "kv_offset").
    fnd::Dict dicPaibanKeyInfo();
    // A value of a record as a number held to its key's range (0 when missing).
    double paibanValue(const fnd::Dict &paibanInfo, const QString &key);
    // The record with every ranged numeric value held to its range, in place.
    void clampPaiban(fnd::Dict paibanInfo);

    // ---- Pagination (any thread)

    PaibanPages divisionText(const QString &text, const QString &cpTitle, qint64 cpIndex,
                             QSizeF tvSize, bool doubleCol, std::vector<double> *backHeights,
                             const fnd::Dict &paibanInfo);
    PaibanPages divisionText(const QString &text, const QString &cpTitle, qint64 cpIndex,
                             QSizeF tvSize, bool doubleCol, std::vector<double> *backHeights);
    text::Attributes contentAttributes(bool title, const fnd::Dict &paibanInfo);
    // What pagination reads besides the record, the reading font and its size, as a value
    // to tell one layout from another (main thread).
    fnd::Dict fontInForce();
    // The body as pagination prepares it: paragraphs opened by the indent string.
    QString preparedBody(const QString &text, const fnd::Dict &paibanInfo);
    // The paragraph opening for an indent count: "\n" and that many U+3000.
    QString headIndentString(qint64 count);

    // The one producer of a reading record's "progress".
    static float pageProgressByPageCount(qint64 pageCount, qint64 pageIndex, float progress,
                                         bool usePageIndex);
    static qint64 pageIndexByPageCount(qint64 pageCount, qint64 pageIndex, float progress,
                                       bool usePageIndex);

    // Reads the custom list again after it failed to read, keeping what was added meanwhile;
    // true when it read. Until then the file is left as it is (stored_file.h).
    bool retryReadCus();

private:
    fnd::Dict resolveCurPaiban(bool readOnly);
    // The first preset, recommended then custom, whose values are the record's; nil if none.
    fnd::Value presetWithValuesOf(const fnd::Dict &record);
    // The stored custom list with the save row last and every entry clamped.
    fnd::Array normalizedCus(fnd::Array list);
    fnd::Value rmdListFromConfig() const;
    void storeCurPaiban();

    LCLocalConfigBase &m_config;
    LCDeviceInfoManager &m_device;
    LCSettingManager &m_settings;
    LCFontManager &m_fonts;
    fnd::UserDefaults &m_defaults;
    ReaderReports m_reports;

    std::optional<fnd::Dict> m_curPaiban;
    std::optional<fnd::Array> m_arrPaibanCus;
    fnd::stored::Guard m_guard;
    fnd::Value m_arrPaibanRmd;

    std::mutex m_mutex; // the published copy and the key information
    std::optional<fnd::Dict> m_published;
    std::optional<fnd::Dict> m_keyInfo;

    std::mutex m_indentMutex;
    QHash<qint64, QString> m_dicHeadIndent;
};
