#pragma once
// The text reader (the real container choice) in scroll mode: chapter queries are the
// containers' fake, answered by the test on the main thread with the engine's user info;
// typesetting runs on the workers, the list, auto-read and drawing are real. The frame
// clock is stepped and the clock is manual.

#include "container_fixture.h"

#include "platform/kit/views/display_link.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/application/window.h"
#include "reader/containers/TextRScrollContainer.h"
#include "reader/controllers/TextReadVC1.h"
#include "reader/typesetting/ThemeManager.h"

#include <cmath>

// A text reader that keeps what its containers reported.
class ScrollingReader : public TextReadVC1
{
public:
    static ScrollingReader *create() { return ui::createScreen<ScrollingReader>(); }
    void didPagingCompleted(bool byReader) override
    {
        completions.push_back(byReader);
        TextReadVC1::didPagingCompleted(byReader);
    }
    std::vector<bool> completions;
};

// Where the text at the reading position is: its chapter, page and distance from the
// top of the screen.
struct Spot
{
    qint64 cp = -1;
    int row = -1;
    double y = 0;
    bool operator==(const Spot &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Spot &s)
{
    return os << "{chapter " << s.cp << ", page " << s.row << ", y " << s.y << "}";
}

class ScrollTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        setSetting("tr_turnPageType", 3);
        for (const char *key :
             {"tr_showCpTitle", "tr_showProgress", "tr_showTime", "tr_showBatView"})
            setSetting(key, true);
        BatterySource::override() = [] { return 0.76; };
        PaibanManager &paiban = PaibanManager::sharedInstance();
        const fnd::Dict record{{"lineSpacing", 8},       {"paraSpacing", 10},
                               {"headIndent", 2},        {"titleFontSizeOffset", 6},
                               {"titleParaSpacing", 24}, {"tMargin", 52},
                               {"bMargin", 44},          {"lMargin", 24},
                               {"rMargin", 24},          {"widgetTitleTop", 22},
                               {"widgetTitleLeft", 24},  {"widgetLeft", 24},
                               {"widgetRight", 24},      {"widgetBottom", 14}};
        for (const auto &[key, value] : record)
            paiban.setCurPaibanValue(value, key);
        ThemeManager &theme = ThemeManager::sharedInstance();
        theme.setCurThemeValue(QStringLiteral("247,241,227"), QStringLiteral("bg"));
        theme.setCurThemeValue(QStringLiteral("58,52,44"), QStringLiteral("content"));
        theme.setCurThemeValue(QString(), QStringLiteral("img"));
    }
    void TearDown() override
    {
        BatterySource::override() = nullptr;
        ContainerTest::TearDown();
    }

    static void setSetting(const char *key, const fnd::Value &value)
    {
        ui::UiServices::current().settings->setObject(value, QString::fromLatin1(key));
    }

    // A reader on a catalogue of n chapters, opened at the record once the catalogue came.
    ScrollingReader *openBook(int n, const fnd::Value &record)
    {
        ScrollingReader *reader = ScrollingReader::create();
        book = shelvedBook();
        reader->setDicFatBook(book);
        reader->setSourceType(QStringLiteral("text"));
        push(reader);
        reader->tryOpenRecord(record, QString());
        catalog.reply(catalogue(n));
        settle();
        return reader;
    }
    // Answers the chapter queries not answered yet with chapter texts, until no new one
    // is sent.
    void answerAll(int paragraphs)
    {
        while (answered < chapters.sent.size()) {
            const qint64 cp = chapters.sent[answered++].cp;
            chapters.reply(cp, chapterText(int(cp), paragraphs));
            settle();
        }
    }
    // Answers the latest query of chapter cp.
    void answer(qint64 cp, int paragraphs)
    {
        answered = chapters.sent.size();
        chapters.reply(cp, chapterText(int(cp), paragraphs));
        settle();
    }
    Spot spot(ReadScrollContainer *c)
    {
        const auto path = c->curIndexPath();
        if (!path) return {};
        const double top = c->tableView()->rectForRowAtIndexPath(*path).top();
        return {c->arrCpIndex()[size_t(path->section)], path->row,
                top - c->tableView()->contentOffset().y()};
    }
    void setOffset(ReadScrollContainer *c, double y)
    {
        c->tableView()->setContentOffset(QPointF(0, y));
    }
    double offset(ReadScrollContainer *c) { return c->tableView()->contentOffset().y(); }
    // The sum of the typeset heights of chapter cp's first `pages` pages, as rows use them.
    static double heightOf(ReadScrollContainer *c, qint64 cp, size_t pages)
    {
        double h = 0;
        const std::vector<double> &heights = c->dicHeight().at(cp);
        for (size_t i = 0; i < pages && i < heights.size(); ++i)
            h += std::trunc(heights[i]);
        return h;
    }
    void toolBarEvent(ReadVCBase2 *reader, int tag)
    {
        kit::Button button(kit::Button::Custom);
        button.setTag(tag);
        reader->onToolBarEvent(&button);
    }
    // The texts of the HUDs shown in a view.
    static QStringList hudTexts(kit::View *view)
    {
        QStringList texts;
        for (QWidget *child : view->findChildren<QWidget *>())
            if (auto *hud = dynamic_cast<kit::Hud *>(child); hud && hud->isShowing())
                texts << hud->labelText();
        return texts;
    }

    kit::SteppedFrameClock frames;
    fnd::Dict book;
    size_t answered = 0;
};
