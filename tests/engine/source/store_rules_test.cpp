/*
 * Checks the rules the store applies to its records: renaming the rule keys of old DOM sources,
 * laying configured overrides over a record, sorting names, and finding a source's type. The
 * upgrade and the overrides work on the record passed in and return whether they changed it, so
 * the tests look at both the result and the record. The last test reads the editor's tables and
 * templates, which come from the base configuration, with the inSynchronize setting choosing
 * between two forms of some tables.
 */
#include "source_fixture.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

TEST_F(SourceStoreTest, AnOldDomSourceMovesToTheCurrentRuleNames)
{
    // The version expected on the upgraded record below is the one this template holds, so the
    // template has to be configured before the upgrade runs.
    services.app->setBaseConfig(
        Dict{{"sourceModelTemplate",
              Dict{{"baseModelTemplateDOM", Dict{{"miniAppVersion", "2.52.0"}}}}}});
    BookSourceModelManager &s = make();
    Dict model = fixture("old_dom_source.json").dict();
    ASSERT_TRUE(s.upgradeModel211031(model));

    EXPECT_EQ(model.value("miniAppVersion"), Value("2.52.0"));
    const Value search = model.value("searchBook");
    // Comparing the whole key list, and not just the new names, also shows that no old name was
    // left beside them.
    EXPECT_EQ(search.dict().keys(), QStringList({"actionID", "parserID", "validConfig", "bookName",
                                                 "list", "nextPageUrl"}));
    EXPECT_EQ(search["list"], Value("//div[@class='item']"));
    EXPECT_EQ(search["bookName"], Value("@js:result.trim()"));
    EXPECT_EQ(model.value("bookDetail").dict().keys(),
              QStringList({"actionID", "parserID", "validConfig", "desc"}));
    const Value content = model.value("chapterContent");
    // The same upgrade that gives searchBook a list must not leave one here: a chapter's rule
    // belongs under content.
    EXPECT_FALSE(content.dict().contains("list"));
    EXPECT_EQ(content["content"], Value("//div[@id='content']//text()"));
    EXPECT_EQ(content["JSParser"], Value("result.content = result.content.trim();"));
    // bookWorld holds one config per category, a level deeper than searchBook. Two categories are
    // checked, so an upgrade that stopped after the first would fail.
    EXPECT_EQ(model.value("bookWorld")["玄幻"]["list"], Value("//ul/li"));
    EXPECT_EQ(model.value("bookWorld")["都市"]["list"], Value("//ol/li"));
    EXPECT_EQ(model.value("httpHeaders"), Value(Dict{{"Referer", "https://old.example.com"}}));

    // Done once: nothing further to change.
    Dict twice = model.deepCopy();
    // Puts the version back to an old one, so the version cannot be what stops the second run. The
    // false below then comes from there being no old names left to move.
    twice.set("miniAppVersion", "2.40.1");
    EXPECT_FALSE(s.upgradeModel211031(twice));
}

TEST_F(SourceStoreTest, OnlyOldDomSourcesAreUpgraded)
{
    BookSourceModelManager &s = make();
    const Dict old = fixture("old_dom_source.json").dict();
    struct Case
    {
        const char *what;
        Value parserID;
        Value miniAppVersion;
        bool upgraded;
    };
    // Both conditions have to hold for an upgrade: the parser is DOM, and the version is old or
    // absent. The last two cases each break one of them while the record still holds the old
    // names.
    const Case cases[] = {
        {"old DOM", "DOM", "2.40.1", true},
        {"DOM without a version counts as old", "DOM", Value(), true},
        {"DOM of the new rules", "DOM", "2.52.0", false},
        {"script source", "JS", "2.40.1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The next line writes into the nested searchBook dictionary through value(). Without the
        // deep copy that write would reach old and carry over into the following cases.
        Dict model = old.deepCopy();
        model.value("searchBook").dict().set("parserID", c.parserID);
        model.set("miniAppVersion", c.miniAppVersion);
        // A refused upgrade has to leave the record untouched, version included, so the copy is
        // taken after the case's own values are set.
        const Dict before = model.deepCopy();
        EXPECT_EQ(s.upgradeModel211031(model), c.upgraded);
        if (!c.upgraded) {
            EXPECT_EQ(model, before);
        }
    }
    // A config with nothing old is handed back as it is.
    const Value config = Dict{{"list", "//li"}, {"content", "@js:x"}};
    EXPECT_TRUE(s.upgradeConfig211031(config).same(config));
}

TEST_F(SourceStoreTest, OverridesFromTheConfigurationApplyToTheirSourceOnly)
{
    // The weight of 0 must count as a configured value and not as a missing one. The text under 乙站
    // stands where a dictionary belongs, so that source gets no override and the call for it
    // returns false.
    testsupport::AppServices::setConfig(
        Dict{{"customSourceModelInfo",
              Dict{{"甲站", Dict{{"weight", 0}, {"httpHeaders", Dict{{"A", "1"}}}}},
                   {"乙站", "not a dictionary"}}}});
    BookSourceModelManager &s = restart();
    Dict jia = source("甲站", {{"weight", 5}});
    // True means that the record changed: its weight goes from 5 to 0. The second call finds the
    // same values in place and returns false.
    EXPECT_TRUE(s.customSourceModelInfo(jia));
    EXPECT_EQ(jia.value("weight"), Value(0));
    EXPECT_FALSE(s.customSourceModelInfo(jia)) << "already as configured";
    jia.value("httpHeaders").dict().set("B", "2");
    EXPECT_EQ(services.config->getConfig("customSourceModelInfo", Value())["甲站"]["httpHeaders"],
              Value(Dict{{"A", "1"}}))
        << "the record got its own copy";
    Dict yi = source("乙站");
    EXPECT_FALSE(s.customSourceModelInfo(yi));
    // Imports take the overrides too.
    s.addModels(Dict{{"甲站", source("甲站", {{"weight", 9}})}}, false, false, false, false, false);
    // The file's own weight of 9 gives way to the configured 0.
    EXPECT_EQ(s.dicModelList().value("甲站")["weight"], Value(0));
}

TEST_F(SourceStoreTest, NamesSortByPinThenWeight)
{
    BookSourceModelManager &s = make();
    // The last argument marks the import as coming from the cloud. Without it new records are
    // stored without their toTop, and pinOld and pinNew would lose their place at the front.
    s.addModels(Dict{{"w1", source("w1", {{"weight", 1}})},
                     {"w9", source("w9", {{"weight", 9}})},
                     {"pinOld", source("pinOld", {{"weight", 0}, {"toTop", 100.5}})},
                     {"w9b", source("w9b", {{"weight", "9"}})},
                     {"pinNew", source("pinNew", {{"weight", 0}, {"toTop", 200}})},
                     {"none", source("none")}},
                false, false, false, false, true);
    // Pins come first, the later one leading: 200 before 100.5, although both weigh 0. The rest go
    // by falling weight, where the text "9" counts the same as the number 9, and the source given
    // no weight ends the list.
    EXPECT_EQ(s.getSortedSourceNames(),
              QStringList({"pinNew", "pinOld", "w9", "w9b", "w1", "none"}));
    // A name the store does not hold is kept and goes last; it is not dropped from the result.
    EXPECT_EQ(s.getSortedSourceNamesByWeightWithNames({"unknown", "w1", "pinOld"}),
              QStringList({"pinOld", "w1", "unknown"}));
    EXPECT_TRUE(s.getSortedSourceNamesByWeightWithNames({}).isEmpty());
}

TEST_F(SourceStoreTest, SourceTypesComeFromTheRecordOrTheLocalNames)
{
    BookSourceModelManager &s = make();
    s.addModels(Dict{{"漫画站", source("漫画站", {{"sourceType", "comic"}})},
                     {"无类型站", source("无类型站")},
                     {"空类型站", source("空类型站", {{"sourceType", ""}})}},
                false, false, false, false, false);
    struct Case
    {
        QString name, type, emoji, title;
    };
    // A stored record without a type counts as text, while an empty type stays empty and has
    // neither emoji nor title. The two localSource names get their type without being stored, and
    // an unknown name gives empty strings.
    const Case cases[] = {
        {"漫画站", "comic", "🏞", "漫画"},
        {"无类型站", "text", "📄", "文本"},
        {"空类型站", "", "", ""},
        {"localSourceComic", "comic", "🏞", "漫画"},
        {"localSourceAudio", "audio", "🎧", "听书"},
        {"不存在", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(s.sourceTypeBySourceName(c.name), c.type);
        EXPECT_EQ(s.sourceTypeEmojiBySourceName(c.name), c.emoji);
        EXPECT_EQ(s.sourceTypeTitleBySourceName(c.name), c.title);
    }
    // An empty record still counts as a record and falls back to text; a nil value is no record
    // and has no type.
    EXPECT_EQ(BookSourceModelManager::sourceTypeBySourceModel(Dict{}), "text");
    EXPECT_EQ(BookSourceModelManager::sourceTypeBySourceModel(Value()), "");
    EXPECT_EQ(BookSourceModelManager::sourceTypeByEmoji("🎬"), "video");
    // The match is exact: the same emoji followed by a variation selector is not recognised.
    EXPECT_EQ(BookSourceModelManager::sourceTypeByEmoji("🎬\uFE0F"), "");
    EXPECT_EQ(BookSourceModelManager::sourceTypeEmojiBySourceType("novel"), "");
}

TEST_F(SourceStoreTest, EditorTablesComeFromTheBaseConfigurationByGate)
{
    // Two tables are present in a plain form and in an _inSynchronize form with different
    // contents, so the value read back tells which one was chosen.
    const Dict base{
        {"sourceModelSyncConfig", Dict{{"sync", 1}}},
        {"sourceModelKeyInfo", Dict{{"k", "open"}}},
        {"sourceModelKeyInfo_inSynchronize", Dict{{"k", "held"}}},
        {"domModelEditableKeys", Dict{{"searchBook", Array{"list"}}}},
        {"domModelEditableKeys_inSynchronize", Dict{{"searchBook", Array{"held"}}}},
        {"sourceModelTemplate", Dict{{"baseModelTemplateJS", Dict{{"parserID", "JS"}}},
                                     {"bookWorldTemplateDOM", Dict{{"parserID", "DOM"}}}}},
    };
    for (bool gate : {false, true}) {
        SCOPED_TRACE(gate);
        testsupport::AppServices::setConfig(Dict{{"inSynchronize", gate}});
        BookSourceModelManager &s = restart();
        services.app->setBaseConfig(base);
        // This table has a single form and reads the same whichever way the gate is set.
        EXPECT_EQ(s.dicSourceModelSyncConfig(), Value(Dict{{"sync", 1}}));
        EXPECT_EQ(s.dicSourceModelKeyInfo()["k"], Value(gate ? "held" : "open"));
        EXPECT_EQ(s.dicDomModelEditableKeys("searchBook"), Value(Array{gate ? "held" : "list"}));
        // Nothing in base supplies this table, so the result is nil and not an empty dictionary.
        EXPECT_TRUE(s.dicDomModelKeyInfo().isNil());
        EXPECT_EQ(s.dicBaseModelTemplateJS()["parserID"], Value("JS"));
        EXPECT_EQ(s.dicBookWorldTemplateDom()["parserID"], Value("DOM"));
        EXPECT_TRUE(s.dicShudanListTemplateJS().isNil());
        // Templates are handed out as copies: a new source never edits the template.
        s.dicBaseModelTemplateJS().dict().set("parserID", "changed");
        EXPECT_EQ(s.dicBaseModelTemplateJS()["parserID"], Value("JS"));
    }
}
