#include "media/speech/speech_fixture.h"

#include "media/speech/LCDefaultSpeaker.h"

namespace {

TEST(SpeakItems, CutsAtSentencesAndTrimsAsSpoken)
{
    struct Case
    {
        QString text;
        QStringList strings;
        // Where each sentence stands in the text (location, length).
        QList<QPair<qsizetype, qsizetype>> ranges;
    };
    const Case cases[] = {
        // A comma stays in what is spoken, the full stop only in the marked range.
        {"Hello, world.", {"Hello, world"}, {{0, 13}}},
        {"  第一句。\n　　第二句！  ", {"第一句", "第二句"}, {{2, 4}, {9, 4}}},
        {"“引号里的话。”他说。", {"引号里的话", "他说"}, {{0, 8}, {8, 3}}},
        // Only blanks and punctuation: nothing to speak.
        {"。。。 ！？\n　……", {}, {}},
        {"", {}, {}},
        // A character outside the basic plane is kept whole.
        {"看😀。", {"看😀"}, {{0, 4}}},
    };
    for (const Case &c : cases) {
        const LCSpeakTextPtr cut = cutSpeakItems(c.text, 100);
        const std::vector<LCSpeakItem> &items = cut->items;
        QStringList strings;
        QList<QPair<qsizetype, qsizetype>> ranges;
        for (const LCSpeakItem &item : items) {
            strings << item.string();
            ranges << qMakePair(item.range.location, item.range.length);
        }
        EXPECT_EQ(strings, c.strings) << c.text.toStdString();
        EXPECT_EQ(ranges, c.ranges) << c.text.toStdString();
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_DOUBLE_EQ(items[i].timeID, 100 + 0.001 * double(i));
    }
}

class SpeakManager : public SpeechTest
{
};

TEST_F(SpeakManager, PunctuationOnlyTextCompletesAtOnce)
{
    speak(QStringLiteral("…… 。！"));
    EXPECT_EQ(delegate.log, QStringList{"complete"});
    EXPECT_TRUE(manager->arrSpeakItem().empty());
    EXPECT_EQ(manager->getSpeakingLocation(), -1);
}

TEST_F(SpeakManager, SpeaksSentencesInTurnOnTheMainThread)
{
    speak(QStringLiteral("One sentence here. Two sentences here. Three."));
    ASSERT_EQ(engine->spoken, QStringList{"One sentence here"});
    finishAfter(2);
    finishAfter(2);
    EXPECT_EQ(engine->spoken, (QStringList{"One sentence here", "Two sentences here", "Three"}));
    EXPECT_EQ(manager->getSpeakingLocation(), 39);
    EXPECT_TRUE(delegate.log.isEmpty());
    finishAfter(2);
    EXPECT_EQ(delegate.log, QStringList{"complete"});
    EXPECT_FALSE(engine->offMainThread);
    // The rate 0.5 is the middle of the synthesizer's range.
    EXPECT_EQ(engine->rates.first(), 0.0);
}

TEST_F(SpeakManager, FiveFailuresAreSkippedAndTheSixthStops)
{
    QStringList sentences;
    for (int i = 1; i <= 9; ++i)
        sentences << QStringLiteral("Sentence number %1.").arg(i);
    speak(sentences.join(' '));
    for (int i = 0; i < 5; ++i) {
        engine->fail(QStringLiteral("bad %1").arg(i));
        settle();
    }
    EXPECT_EQ(huds, (QStringList{"朗读失败|bad 0|3", "朗读失败|bad 1|3", "朗读失败|bad 2|3",
                                 "朗读失败|bad 3|3", "朗读失败|bad 4|3"}));
    EXPECT_EQ(engine->spoken.size(), 6);
    engine->fail(QStringLiteral("bad 5"));
    settle();
    EXPECT_EQ(huds.last(), QStringLiteral("朗读失败|bad 5|4"));
    EXPECT_EQ(engine->spoken.size(), 6) << "the sixth failure stops reading";
    EXPECT_EQ(manager->speakingIndex(), 5) << "list and position are kept";
    EXPECT_TRUE(delegate.log.isEmpty());

    // The count carries over into the next text: its first failure stops at once...
    speak(QStringLiteral("Again one. Again two."));
    engine->fail(QStringLiteral("bad 6"));
    settle();
    EXPECT_EQ(engine->spoken.last(), QStringLiteral("Again one"));
    EXPECT_EQ(huds.last(), QStringLiteral("朗读失败|bad 6|4"));
    // ...until a sentence that lasts more than a second clears it.
    speak(QStringLiteral("Third one. Third two. Third three."));
    finishAfter(1.5);
    engine->fail(QStringLiteral("bad 7"));
    settle();
    EXPECT_EQ(engine->spoken.last(), QStringLiteral("Third three"));
    EXPECT_EQ(huds.last(), QStringLiteral("朗读失败|bad 7|3"));
}

TEST_F(SpeakManager, LongSentencesOverTooQuicklyStopOnTheSixth)
{
    const QString longOne = QStringLiteral("This sentence has more than twenty-six characters");
    QStringList text;
    for (int i = 0; i < 8; ++i)
        text << longOne + QStringLiteral(" %1.").arg(i) << QStringLiteral("Short.");
    speak(text.join(' '));
    // Short sentences over in a second neither count nor clear the count.
    for (int i = 0; i < 11; ++i)
        finishAfter(0.5);
    EXPECT_EQ(engine->spoken.size(), 11);
    finishAfter(0.5); // the sixth long one
    EXPECT_EQ(engine->spoken.size(), 11);
    EXPECT_EQ(huds, QStringList{"朗读失败|语言不搭配？切换发音试试。|4"});
}

TEST_F(SpeakManager, VoiceChangeRestartsTheCurrentSentenceAndDropsOldReports)
{
    speak(QStringLiteral("First here. Second here. Third here."));
    finishAfter(2);
    const double oldId = manager->arrSpeakItem()[1]->timeID;
    const quint64 oldUtterance = engine->current;
    clock.advance(10);
    manager->setDicCurVoiceInfo(fnd::Dict{{"id", "flite|en_US|slt"}, {"type", ""}});
    settle();
    EXPECT_EQ(engine->spoken, (QStringList{"First here", "Second here", "Second here"}));
    EXPECT_EQ(engine->voicesUsed.last(), QStringLiteral("flite|en_US|slt"));
    EXPECT_GT(manager->arrSpeakItem()[1]->timeID, oldId);
    EXPECT_EQ(defaults.dictionary("lcVoiceInfo")["id"], fnd::Value("flite|en_US|slt"));
    // The old utterance's end, had it come, belongs to nothing.
    EXPECT_NE(engine->current, oldUtterance);
    auto stale = std::make_shared<LCSpeakItem>(QStringLiteral("Second here"));
    stale->timeID = oldId;
    manager->onItemFinish(stale, {});
    settle();
    EXPECT_EQ(engine->spoken.size(), 3);

    // The same voice again changes nothing; a voice not installed falls back to the default.
    manager->setDicCurVoiceInfo(fnd::Dict{{"id", "flite|en_US|slt"}, {"type", ""}});
    settle();
    EXPECT_EQ(engine->spoken.size(), 3);
    manager->setDicCurVoiceInfo(fnd::Dict{{"id", "gone|xx|none"}, {"type", ""}});
    settle();
    EXPECT_EQ(engine->voicesUsed.last(), QStringLiteral("flite|en_US|kal"));
}

// A Chinese book is read with a Chinese voice while the voice in use is an English one, and
// English sentences keep it; a Chinese voice in use is kept for both, and with no Chinese
// voice installed the voice in use is tried as before.
TEST_F(SpeakManager, ChineseSentencesGoToAChineseVoice)
{
    manager->defaultSpeaker();
    engine->installed.append({"espeak|zh_CN|cmn", "zh_CN", "普通话"});
    engine->installed.append({"espeak|zh_HK|yue", "zh_HK", "粤语"});
    speak(QStringLiteral("第一章 山风。Chapter one. 竹林深处。"));
    finishAfter(2);
    finishAfter(2);
    EXPECT_EQ(engine->voicesUsed,
              (QStringList{"espeak|zh_CN|cmn", "flite|en_US|kal", "espeak|zh_CN|cmn"}));

    manager->setDicCurVoiceInfo(fnd::Dict{{"id", "espeak|zh_HK|yue"}, {"type", ""}});
    settle();
    EXPECT_EQ(engine->voicesUsed.last(), QStringLiteral("espeak|zh_HK|yue"));

    engine->installed.resize(2);
    manager->setDicCurVoiceInfo(fnd::Dict{{"id", "flite|en_US|slt"}, {"type", ""}});
    settle();
    EXPECT_EQ(engine->voicesUsed.last(), QStringLiteral("flite|en_US|slt"));
}

TEST_F(SpeakManager, RateChangeRestartsOnlyWhenTheRateChanges)
{
    speak(QStringLiteral("First here. Second here."));
    manager->setRate(0.5f);
    settle();
    EXPECT_EQ(engine->spoken.size(), 1);
    manager->setRate(0.75f);
    settle();
    EXPECT_EQ(engine->spoken, (QStringList{"First here", "First here"}));
    EXPECT_DOUBLE_EQ(engine->rates.last(), 0.5);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("lcVoiceRate"), 0.75);
    EXPECT_FLOAT_EQ(LCSpeakManager(services()).rate(), 0.75f) << "kept for the next start";
}

TEST_F(SpeakManager, SleepTimerCountsOnTheClockAndAsksToStop)
{
    manager->setDelegate(&delegate);
    manager->setOffTime(3);
    EXPECT_EQ(delegate.log, QStringList{"timer 00:02"});
    clock.advance(1);
    EXPECT_EQ(delegate.log, (QStringList{"timer 00:02", "timer 00:01"}));
    clock.advance(1);
    EXPECT_EQ(delegate.log, (QStringList{"timer 00:02", "timer 00:01", "timer stop"}));
    clock.advance(5);
    EXPECT_EQ(delegate.log.size(), 3) << "no tick after the end";

    // Turned off while running: one "off" and no more ticks.
    delegate.log.clear();
    manager->setOffTime(3700);
    EXPECT_EQ(delegate.log, QStringList{"timer 01:01:39"});
    manager->setOffTime(0);
    clock.advance(3);
    EXPECT_EQ(delegate.log, (QStringList{"timer 01:01:39", "timer off"}));
}

TEST_F(SpeakManager, StopAndSimpleTextsReportNothing)
{
    speak(QStringLiteral("First here. Second here."));
    const quint64 utterance = engine->current;
    manager->stop();
    EXPECT_EQ(manager->lastItemTimeId(), LCSpeakManager::kNoItem);
    engine->current = utterance;
    finishAfter(2);
    EXPECT_EQ(engine->spoken.size(), 1) << "a stopped sentence does not move reading on";

    manager->speakSimpleStr(QStringLiteral("Just this."));
    finishAfter(2);
    EXPECT_EQ(engine->spoken.last(), QStringLiteral("Just this."));
    EXPECT_EQ(engine->spoken.size(), 2);
    EXPECT_TRUE(delegate.log.isEmpty());
}

TEST_F(SpeakManager, VoiceListPutsSystemVoicesFirstThenConfiguredGroups)
{
    manager->defaultSpeaker(); // makes the engine
    engine->installed = {{"flite|en_US|slt", "en_US", "slt"},
                         {"espeak|zh_CN|cmn", "zh_CN", "普通话"},
                         {"espeak|zh_HK|yue", "zh_HK", "粤语"},
                         {"other|fr|anne", "fr", "Anne"},
                         {"other|tlh_QO|worf", "tlh_QO", "Worf"}};
    config.set("speaker_voiceList",
               fnd::Array{fnd::Dict{
                   {"title", "网络"},
                   {"items", fnd::Array{fnd::Dict{{"title", "A"}, {"validConfig", ""}}}}}});
    const fnd::Array groups = manager->arrVoiceInfoGroup();
    ASSERT_EQ(groups.size(), 2);
    // In the reverse of the system's order; language and region in Chinese, then the name.
    const QStringList titles{u"tlh_QO · Worf"_qs, u"法语 · Anne"_qs, u"中文（香港）· 粤语"_qs,
                             u"中文（中国）· 普通话"_qs, u"英语（美国）· slt"_qs};
    const fnd::Array system = groups.at(0)["items"].array();
    ASSERT_EQ(system.size(), titles.size());
    for (qsizetype i = 0; i < titles.size(); ++i)
        EXPECT_EQ(system.at(i)["title"].toString(), titles[i]);
    EXPECT_EQ(system.at(4)["id"], fnd::Value("flite|en_US|slt"));
    EXPECT_EQ(groups.at(1)["title"], fnd::Value("网络"));
}

// Chinese text read with an English voice chosen is read by a Chinese voice: that is the
// voice reading, the one the list marks.
TEST_F(SpeakManager, TheReadingVoiceIsTheOneThatSpeaks)
{
    manager->defaultSpeaker(); // makes the engine
    engine->installed = {{"flite|en_US|slt", "en_US", "slt"},
                         {"espeak|zh_CN|cmn", "zh_CN", "普通话"}};
    manager->setDicCurVoiceInfo(fnd::Dict{{"id", "flite|en_US|slt"}, {"type", ""}});
    EXPECT_EQ(manager->readingVoiceInfo()["id"], fnd::Value("flite|en_US|slt"))
        << "before reading, the chosen voice";
    const struct
    {
        QString text, voice;
    } cases[] = {{u"石桥镇的雪。"_qs, u"espeak|zh_CN|cmn"_qs},
                 {u"Snow on the bridge."_qs, u"flite|en_US|slt"_qs}};
    for (const auto &c : cases) {
        speak(c.text);
        EXPECT_EQ(engine->voicesUsed.last(), c.voice);
        EXPECT_EQ(manager->readingVoiceInfo()["id"], fnd::Value(c.voice)) << c.text.toStdString();
        EXPECT_EQ(manager->dicCurVoiceInfo()["id"], fnd::Value("flite|en_US|slt"))
            << "the choice is kept";
    }
}

} // namespace
