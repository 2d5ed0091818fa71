// The store's record rules: overrides from the configuration, the upgrade of sources
// written for the old DOM rule names, sorting, the source-type tables and the editor's
// tables in the base configuration.

#include "engine/source/BookSourceModelManager.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/parser/DomModelParser.h"
#include "engine/records/BookSourceRecord.h"

#include <algorithm>

namespace {

// The version below which a DOM source still uses the old rule names.
const QString kUpgradeBelowVersion = QStringLiteral("2.52.0");

// False for nil or non-text values, so a caller may pass a rule that the config lacks.
bool beginsWithSlashes(const fnd::Value &v)
{
    return v.isText() && v.text().startsWith(u"//");
}

// "chapterContent" configs that listed their content nodes separately fold the list rule
// into the content rule.
bool upgradeChapterContent(fnd::Dict config)
{
    const fnd::Value list = config.value(QStringLiteral("list"));
    if (list.isNil()) return false;
    const fnd::Value content = config.value(QStringLiteral("content"));
    // Joining is plain concatenation: list "//div[2]" and content "//p" become "//div[2]//p". A
    // list holding "|", "@js:" or "@replace:" is not a single path that text can be appended to,
    // so content then stays as it is.
    if (beginsWithSlashes(content) && beginsWithSlashes(list) && !list.text().contains(u'|') &&
        !list.text().contains(u"@js:") && !list.text().contains(u"@replace:"))
        config.set(QStringLiteral("content"), list.text() + content.text());
    // The list goes even when it was not joined, so a second run finds none and returns false at
    // the top.
    config.remove(QStringLiteral("list"));
    // Scripts that read "result.response" must read "result.content" from now on; this happens
    // only for configs that still had a list.
    const fnd::Value parser = config.value(QStringLiteral("JSParser"));
    if (parser.isText())
        config.set(QStringLiteral("JSParser"), QString(parser.text())
                                                   .replace(QStringLiteral("result.response"),
                                                            QStringLiteral("result.content")));
    return true;
}

} // namespace

bool BookSourceModelManager::customSourceModelInfo(fnd::Dict model)
{
    return applyOverrides(dicCustomSourceModelInfo(), model);
}

// Writes into the caller's model and returns true only if some value really differed, so applying
// the same overrides twice gives false the second time. A source without an entry under its name
// is left alone.
bool BookSourceModelManager::applyOverrides(const fnd::Dict &overrides, fnd::Dict model)
{
    const fnd::Value entry = overrides.value(model.value(QStringLiteral("sourceName")).toString());
    if (!entry.isDict()) return false;
    bool changed = false;
    for (const auto &[key, value] : entry.dict()) {
        // A source is kept under its name; an override never renames it.
        if (key == u"sourceName" || model.value(key) == value) continue;
        // The configuration's values are shared and read-only; the record gets its own.
        model.set(key, value.deepCopy());
        changed = true;
    }
    return changed;
}

fnd::Dict BookSourceModelManager::dicCustomSourceModelInfo()
{
    // The flag is set whatever the configuration holds: a missing or malformed entry is kept as an
    // empty dictionary and not asked for again while the flag stands.
    if (!m_customLoaded) {
        m_customLoaded = true;
        const fnd::Value info =
            m_services.config.getConfig(QStringLiteral("customSourceModelInfo"), fnd::Value());
        m_dicCustomSourceModelInfo = info.isDict() ? info.dict() : fnd::Dict();
    }
    return m_dicCustomSourceModelInfo;
}

// Returns the very value it was given when nothing needs upgrading; upgradeModel relies on that
// identity to see whether a config changed.
fnd::Value BookSourceModelManager::upgradeConfig211031(const fnd::Value &config)
{
    if (!config.isDict()) return config;
    // Edits go to a copy, which leaves the original intact for the loop that is walking it.
    fnd::Dict upgraded = config.dict().shallowCopy();
    bool changed = false;
    for (const auto &[key, value] : config.dict()) {
        if (!value.isText()) continue;
        QString text = value.text();
        // For example "//a%@jsfoo" becomes "//a@js:foo". The old marker is gone afterwards, so
        // this text would not be rewritten again.
        text.replace(QStringLiteral("%@js"), QStringLiteral("@js:"))
            .replace(QStringLiteral("%@replace"), QStringLiteral("@replace:"));
        if (text != value.text()) {
            upgraded.set(key, text);
            changed = true;
        }
    }
    // The DOM parser holds the old rule names and their names now.
    for (const auto &[oldKey, newKey] : DomModelParser::sharedInstance().dicUpgradeKey211031()) {
        if (!upgraded.contains(oldKey)) continue;
        const fnd::Value moved = upgraded.value(oldKey);
        upgraded.remove(oldKey);
        upgraded.set(newKey.text(), moved);
        changed = true;
    }
    return changed ? fnd::Value(upgraded) : config;
}

// Stamps the model with the version of the current DOM template, which makes an upgraded source
// look as new as a freshly made one.
bool BookSourceModelManager::upgradeModel211031(fnd::Dict model)
{
    return upgradeModel(model, dicBaseModelTemplateDom()["miniAppVersion"]);
}

// Upgrades the model in place, in three steps: rule texts and names, then the book detail, then
// the chapter content. The result tells whether any rule changed; a new version stamp alone does
// not count.
bool BookSourceModelManager::upgradeModel(fnd::Dict model, const fnd::Value &upgradeVersion)
{
    const fnd::Value search = model.value(QString::fromLatin1(booksource::kSearchBook));
    const fnd::Value mini = model.value(QStringLiteral("miniAppVersion"));
    // The parser of the search config stands for the whole source. A DOM source with no version at
    // all counts as old; one at "2.52.0" or later is left untouched.
    if (search["parserID"] != fnd::Value("DOM") ||
        (!mini.isNothing() && LCCommonTool::version(mini.toString(), kUpgradeBelowVersion) != -1))
        return false;
    // A stamp of at least 2.52.0 makes later calls stop at the check above; a nil one leaves the
    // model's version as it was.
    if (!upgradeVersion.isNil()) model.set(QStringLiteral("miniAppVersion"), upgradeVersion);

    bool changed = false;
    // Walks a list of keys taken beforehand, because the body sets entries of the model.
    for (const QString &key : model.keys()) {
        const fnd::Value value = model.value(key);
        if (!value.isDict()) continue;
        // A group action holds several named configs one level deeper, so each is upgraded by
        // itself. The group is copied and written back only if one of them changed.
        if (booksource::isConfigGroupAction(key)) {
            fnd::Dict group = value.dict().shallowCopy();
            bool groupChanged = false;
            for (const auto &[entryName, config] : value.dict()) {
                const fnd::Value upgraded = upgradeConfig211031(config);
                if (!upgraded.same(config)) {
                    group.set(entryName, upgraded);
                    groupChanged = true;
                }
            }
            if (groupChanged) model.set(key, group);
            changed = changed || groupChanged;
            continue;
        }
        const fnd::Value upgraded = upgradeConfig211031(value);
        if (!upgraded.same(value)) {
            model.set(key, upgraded);
            changed = true;
        }
    }

    // Read after the loop, which may have put an upgraded copy under this key; an earlier handle
    // would edit the replaced dictionary.
    fnd::Dict detail = model.value(QString::fromLatin1(booksource::kBookDetail)).dict();
    if (detail.contains(QStringLiteral("bookName")) || detail.contains(QStringLiteral("author"))) {
        detail.remove(QStringLiteral("bookName"));
        detail.remove(QStringLiteral("author"));
        changed = true;
    }
    const fnd::Value content = model.value(QString::fromLatin1(booksource::kChapterContent));
    if (content.isDict() && upgradeChapterContent(content.dict())) changed = true;
    return changed;
}

QStringList BookSourceModelManager::getSortedSourceNames() const
{
    return getSortedSourceNamesByWeightWithNames(snapshot()->keys());
}

// Names are ranked, not filtered: duplicates and names without a model in the snapshot stay in the
// result.
QStringList
BookSourceModelManager::getSortedSourceNamesByWeightWithNames(const QStringList &names) const
{
    // One snapshot serves all the names, so every rank comes from the same state of the store.
    const Snapshot models = snapshot();
    struct Rank
    {
        QString name;
        double toTop;
        qint64 weight;
    };
    std::vector<Rank> ranks;
    ranks.reserve(size_t(names.size()));
    for (const QString &name : names) {
        const fnd::Value model = models->value(name);
        ranks.push_back({name, booksource::toTop(model), booksource::weight(model)});
    }
    // A positive toTop beats any weight: toTop 5 with weight 1 comes before toTop 0 with weight
    // 900. With toTop 0 and -1 neither is positive, so weight decides, larger first. Full ties
    // keep the order of the names passed in.
    std::stable_sort(ranks.begin(), ranks.end(), [](const Rank &a, const Rank &b) {
        if ((a.toTop > 0 || b.toTop > 0) && a.toTop != b.toTop) return a.toTop > b.toTop;
        return a.weight > b.weight;
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const Rank &r : ranks)
        sorted.append(r.name);
    return sorted;
}

QString BookSourceModelManager::sourceTypeBySourceModel(const fnd::Value &model)
{
    return model.isDict() ? booksource::sourceType(model) : QString();
}

// A stored model wins; only without one is the name compared with the local names of the type
// table. No match gives a null string.
QString BookSourceModelManager::sourceTypeBySourceName(const QString &sourceName) const
{
    const fnd::Value model = modelByName(sourceName);
    if (model.isDict()) return booksource::sourceType(model);
    for (const booksource::SourceType &t : booksource::sourceTypes())
        if (t.localName == sourceName) return t.type;
    return QString();
}

QString BookSourceModelManager::sourceTypeEmojiBySourceType(const QString &sourceType)
{
    const booksource::SourceType *t = booksource::sourceTypeInfo(sourceType);
    return t ? t->emoji : QString();
}

// The reverse of sourceTypeEmojiBySourceType; if two types shared an emoji, the first in the table
// would be returned.
QString BookSourceModelManager::sourceTypeByEmoji(const QString &emoji)
{
    for (const booksource::SourceType &t : booksource::sourceTypes())
        if (t.emoji == emoji) return t.type;
    return QString();
}

QString BookSourceModelManager::sourceTypeEmojiBySourceName(const QString &sourceName) const
{
    return sourceTypeEmojiBySourceType(sourceTypeBySourceName(sourceName));
}

QString BookSourceModelManager::sourceTypeTitleBySourceName(const QString &sourceName) const
{
    const booksource::SourceType *t =
        booksource::sourceTypeInfo(sourceTypeBySourceName(sourceName));
    return t ? t->title : QString();
}

// While inSynchronize() holds, a key with a gate variant such as "domModelKeyInfo" is read as
// "domModelKeyInfo_inSynchronize", with no fallback to the plain key. The deep copy keeps a
// caller's edits out of the shared base configuration.
fnd::Value BookSourceModelManager::baseConfigValue(const QString &key, bool hasGateVariant)
{
    const fnd::Value base = m_services.app.baseConfig();
    const QString name = hasGateVariant && m_services.config.inSynchronize()
                             ? key + QStringLiteral("_inSynchronize")
                             : key;
    return base[name].deepCopy();
}

fnd::Value BookSourceModelManager::templateValue(const QString &key)
{
    return m_services.app.baseConfig()["sourceModelTemplate"][key].deepCopy();
}

// Passes false because this table is read under the same key in either state.
fnd::Value BookSourceModelManager::dicSourceModelSyncConfig()
{
    return baseConfigValue(QStringLiteral("sourceModelSyncConfig"), false);
}

fnd::Value BookSourceModelManager::dicSourceModelKeyInfo()
{
    return baseConfigValue(QStringLiteral("sourceModelKeyInfo"), true);
}

fnd::Value BookSourceModelManager::dicSourceModelEditableKeys()
{
    return baseConfigValue(QStringLiteral("sourceModelEditableKeys"), true);
}

fnd::Value BookSourceModelManager::dicDomModelKeyInfo()
{
    return baseConfigValue(QStringLiteral("domModelKeyInfo"), true);
}

// Copies the whole table on each call and then picks one action's part.
fnd::Value BookSourceModelManager::dicDomModelEditableKeys(const QString &actionID)
{
    return baseConfigValue(QStringLiteral("domModelEditableKeys"), true)[actionID];
}

fnd::Value BookSourceModelManager::dicBaseModelTemplateJS()
{
    return templateValue(QStringLiteral("baseModelTemplateJS"));
}

fnd::Value BookSourceModelManager::dicBookWorldTemplateJS()
{
    return templateValue(QStringLiteral("bookWorldTemplateJS"));
}

fnd::Value BookSourceModelManager::dicShudanListTemplateJS()
{
    return templateValue(QStringLiteral("shudanListTemplateJS"));
}

// upgradeModel211031 takes its version stamp from this template, so changing "miniAppVersion"
// there changes what upgraded sources are marked with.
fnd::Value BookSourceModelManager::dicBaseModelTemplateDom()
{
    return templateValue(QStringLiteral("baseModelTemplateDOM"));
}

fnd::Value BookSourceModelManager::dicBookWorldTemplateDom()
{
    return templateValue(QStringLiteral("bookWorldTemplateDOM"));
}

fnd::Value BookSourceModelManager::dicShudanListTemplateDom()
{
    return templateValue(QStringLiteral("shudanListTemplateDOM"));
}
