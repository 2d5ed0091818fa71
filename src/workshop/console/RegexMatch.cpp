#include "workshop/console/RegexMatch.h"

#include "platform/foundation/dispatch.h"
#include "platform/script/context.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace workshop {

namespace {

// Collects every match; a match of the empty string steps past its place.
const QString kBuildRegex = QStringLiteral(R"(
function buildRegex(strSource, strRegex) {
    var re = new RegExp(strRegex, "gim");
    var all = [];
    var m;
    while ((m = re.exec(strSource)) !== null) {
        var one = [];
        for (var i = 0; i < m.length; i++) one.push(m[i] === undefined ? null : m[i]);
        all.push(one);
        if (m[0].length === 0) re.lastIndex++;
    }
    return all;
})");

} // namespace

RegexResult matchRegex(const QString &source, const QString &regex, double timeLimit)
{
    auto machine = std::make_shared<js::Machine>(timeLimit);
    js::Context context(machine);
    RegexResult result;
    js::Result r = context.evaluate(kBuildRegex);
    if (!r.threw) r = context.call(QStringLiteral("buildRegex"), {source, regex});
    if (r.stopped) {
        result.kind = RegexResult::Stopped;
    } else if (!r.threw && r.value.isArray() && !r.value.array().isEmpty()) {
        result.kind = RegexResult::Matched;
        result.matches = r.value.array();
    }
    return result;
}

RegexMatch::RegexMatch(const QString &source, const QString &regex, Done done, QObject *parent)
    : QObject(parent), m_done(std::move(done)), m_limit(new QTimer(this))
{
    // The worker's own limit is the same; the timer answers even while the engine is inside
    // one long step of an expression, where it cannot be stopped.
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] { finish({RegexResult::Stopped, {}}); });
    m_limit->start(int(kTimeLimit * 1000));
    QPointer<RegexMatch> self(this);
    fnd::dispatch::global([self, source, regex] {
        const RegexResult result = matchRegex(source, regex, kTimeLimit);
        fnd::dispatch::main([self, result] {
            if (self) self->finish(result);
        });
    });
}

RegexMatch::~RegexMatch() = default;

void RegexMatch::cancel()
{
    m_limit->stop();
    m_done = nullptr;
}

void RegexMatch::finish(const RegexResult &result)
{
    m_limit->stop();
    if (Done done = std::exchange(m_done, nullptr)) done(result);
}

} // namespace workshop
