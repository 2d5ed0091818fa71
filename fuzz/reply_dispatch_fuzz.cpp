// A reply as a site sent it, through the engine's processing as a whole: deciphering,
// formatting by the declared form (JSON, XML, HTML, text, raw bytes), the DOM parser's rules
// for a list, a catalogue or a chapter, judging, and the delivery's HTML stripping. The first
// byte picks the form, the action and the encoding; nothing may crash or hang.
#include "engine/network/LPNetWork2.h"
#include "engine/parser/DomModelParser.h"
#include "engine/script/LCJSExecute.h"
#include "script_heap.h"

#include <QTemporaryDir>

namespace {

class Engine final : public LPNetWork2
{
public:
    LPNetWorkParser *getParser(const QString &) override
    {
        return &DomModelParser::sharedInstance();
    }
};

fnd::Dict config(uchar pick)
{
    static const char *formats[] = {"json", "xml", "html", "text", "data", ""};
    static const char *actions[] = {"searchBook", "chapterList", "chapterContent"};
    fnd::Dict c{{"actionID", actions[(pick >> 3) % 3]},
                {"parserID", "DOM"},
                {"validConfig", 1},
                {"host", "http://127.0.0.1:1"},
                {"responseFormatType", formats[pick % 6]},
                {"list", (pick & 0x40) ? "$..items[*]" : "//div[@class='book'] || list"},
                {"bookName", "//h3/text() || name || @js: return result"},
                {"title", "title || //a/text()"},
                {"url", "//a/@href || url"},
                {"content", "//div[@id='content'] || content"},
                {"moreKeys", fnd::Dict{{"pageSize", 2}}}};
    if (pick & 0x80) c.set("responseEncode", qint64(0x80000632)); // GB18030
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QUORVEL_HOME")) qputenv("QUORVEL_HOME", home.path().toUtf8());
    // Kept for the life of the process, script machines included: the script engine's teardown
    // at exit runs standard-library code built without type information, which the vptr check
    // would misreport.
    static const std::shared_ptr<LCJSExecute> &runner =
        *new std::shared_ptr<LCJSExecute>(std::make_shared<LCJSExecute>());
    static Engine &engine = *new Engine;
    DomModelParser::sharedInstance().setJsExecute(runner);
    // Replies past the seed of 4,000 items, each with a script, only repeat its work at a larger
    // scale (the hostile suite runs 10,000 of them), and under the sanitizers a page of 10,000
    // takes about the whole time limit.
    if (size == 0 || size > 160'000) return 0;
    const QByteArray reply(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const fnd::Dict c = config(data[0]);
    fnd::Dict userInfo{{"parserParams", fnd::Dict{{"pageIndex", 1}}},
                       {"removeHtmlKeys", fnd::Array{"bookName", "content"}}};
    QString error;
    const fnd::Value page = engine.processReceiveData(reply, c, userInfo, &error);
    if (!page.isNil()) engine.formatCallBackResponse(page, c, userInfo);
    return 0;
}
