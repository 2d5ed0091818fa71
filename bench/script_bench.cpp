// A "@js:" rule step through the script runner (pooled machine, fresh context, our value
// conversions, time limit) against the same evaluate-and-call written directly on the engine's
// C API in the same run: a fresh context on a reused context group, arguments made from JSON
// text and the result read back as JSON. Calls per second are the runner's items_per_second.

#include "engine/script/LCJSExecute.h"
#include "platform/foundation/json.h"
#include "ratio_main.h"

#include <chrono>
#include <JavaScriptCore/JavaScript.h>
#include <QDir>
#include <QTemporaryDir>

namespace {

const QString kScript =
    QStringLiteral("function functionName(config, params, result){\n"
                   "var parts = result.split('|');\n"
                   "var list = [];\n"
                   "for (var i = 0; i < parts.length; i++)\n"
                   "  list.push({title: parts[i], url: config.host + '/book/' + i + '.html', page: "
                   "params.pageIndex});\n"
                   "return {list: list, success: true, keyWord: params.keyWord};\n"
                   "}");

const fnd::Array &arguments()
{
    static const fnd::Array args{
        fnd::Dict{{"actionID", "searchBook"},
                  {"parserID", "DOM"},
                  {"host", "https://www.example.com"},
                  {"validConfig", true},
                  {"requestInfo", "/search?q=%@keyWord&page=%@pageIndex"},
                  {"httpHeaders", fnd::Dict{{"User-Agent", "Mozilla/5.0"},
                                            {"Referer", "https://www.example.com"}}},
                  {"list", "//ul[@class='list']/li"},
                  {"bookName", "//a/text()"},
                  {"author", "//span[@class='author']/text()"},
                  {"moreKeys", fnd::Dict{{"pageSize", 20}, {"maxPage", 5}}}},
        fnd::Dict{{"keyWord", u"斗破苍穹"}, {"pageIndex", 1}, {"offset", 0}},
        fnd::Value(u"第一章 陨落的天才|第二章 斗气大陆|第三章 客人|第四章 云岚宗|第五章 聚气散"),
    };
    return args;
}

JSStringRef makeString(const QString &s)
{
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(s.utf16()),
                                        size_t(s.size()));
}

fnd::Value runnerCall(LCJSExecute &runner)
{
    QString error;
    return runner.execute("functionName", kScript, arguments(), &error);
}

fnd::Value directCall(JSContextGroupRef group, JSStringRef name)
{
    JSGlobalContextRef ctx = JSGlobalContextCreateInGroup(group, nullptr);
    JSStringRef source = makeString(kScript);
    JSEvaluateScript(ctx, source, nullptr, nullptr, 1, nullptr);
    JSStringRelease(source);
    JSObjectRef fn = JSValueToObject(
        ctx, JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), name, nullptr), nullptr);
    JSValueRef args[3];
    for (int i = 0; i < 3; ++i) {
        JSStringRef jsonText = makeString(fnd::json::writeText(arguments().at(i)));
        args[i] = JSValueMakeFromJSONString(ctx, jsonText);
        JSStringRelease(jsonText);
    }
    JSValueRef result = JSObjectCallAsFunction(ctx, fn, nullptr, 3, args, nullptr);
    JSStringRef resultJson = JSValueCreateJSONString(ctx, result, 0, nullptr);
    fnd::Value v = fnd::json::parse(
        QString(reinterpret_cast<const QChar *>(JSStringGetCharactersPtr(resultJson)),
                qsizetype(JSStringGetLength(resultJson))));
    JSStringRelease(resultJson);
    JSGlobalContextRelease(ctx);
    return v;
}

// Both ways run in every iteration, one after the other, and only one of them is timed: the
// machine is shared with other work, and pairing the two runs this closely lets both see the
// same conditions.
void pairedCalls(benchmark::State &state, bool timeRunner)
{
    LCJSExecute runner(true);
    JSContextGroupRef group = JSContextGroupCreate();
    JSStringRef name = makeString(QStringLiteral("functionName"));
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        fnd::Value first = timeRunner ? runnerCall(runner) : directCall(group, name);
        const auto t1 = Clock::now();
        fnd::Value second = timeRunner ? directCall(group, name) : runnerCall(runner);
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    JSStringRelease(name);
    JSContextGroupRelease(group);
    state.SetItemsProcessed(state.iterations());
}

void BM_RunnerCall(benchmark::State &state)
{
    pairedCalls(state, true);
}
BENCHMARK(BM_RunnerCall)->UseManualTime();

void BM_DirectCall(benchmark::State &state)
{
    pairedCalls(state, false);
}
BENCHMARK(BM_DirectCall)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvel-bench-XXXXXX"));
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    return benchsupport::runWithRatios(
        argc, argv, {{"BM_RunnerCall/manual_time", "BM_DirectCall/manual_time"}});
}
