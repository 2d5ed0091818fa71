// Processing one reply: deciphering, formatting by the reply's declared form, parsing and
// judging the page.

#include "core/codec/LCViewLayerDraw.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/network/LPNetWork2.h"
#include "engine/network/NetWorkKeys.h"
#include "engine/script/LCJSExecute.h"
#include "engine/script/LCJSTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/limit_note.h"
#include "platform/foundation/work_budget.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text_encoding.h"
#include "platform/html/dom.h"
#include "platform/html/xml_dictionary.h"

#include <atomic>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using fnd::Array;
using fnd::Dict;
using fnd::Value;
using namespace netkey;

namespace {

const QString kReplyFilePrefix = QStringLiteral("reply_");

// Names stay unique however many replies arrive within one tick of the clock.
QString uniqueReplyPath(const QString &dir)
{
    static std::atomic<quint64> sequence{0};
    const QString stamp = LCCommonTool::sharedInstance().getLastestTimeStampStr();
    for (;;) {
        const QString path =
            dir + u'/' + kReplyFilePrefix + stamp + u'_' + QString::number(++sequence);
        if (!QFileInfo::exists(path)) return path;
    }
}

// Reply files, and the folders scripts unzipped archives into ("_uzip", up to a gigabyte
// each), are as expendable as the disk cache's own expendable entries and go the same way:
// once too many reply files have piled up, all but the newest file and every unzipped folder
// are removed in the background.
void purgeReplyFiles(const QString &dir, const QString &newest)
{
    const QStringList names = QDir(dir).entryList({kReplyFilePrefix + u'*'}, QDir::Files);
    if (names.size() < LPNetWork2::kReplyFilePurgeCount) return;
    const QStringList unzipped =
        QDir(dir).entryList({QStringLiteral("*_uzip")}, QDir::Dirs | QDir::NoDotAndDotDot);
    fnd::dispatch::background([dir, names, unzipped, keep = QFileInfo(newest).fileName()] {
        for (const QString &name : names) {
            if (name != keep) QFile::remove(dir + u'/' + name);
        }
        for (const QString &name : unzipped)
            QDir(dir + u'/' + name).removeRecursively();
    });
}

Value jsonReply(const QByteArray &bytes)
{
    // As the session's JSON serializer: no body, or a lone space, is no JSON; the top level
    // must be an object or an array.
    if (bytes.isEmpty() || bytes == " ") return {};
    const Value v = fnd::json::parse(bytes);
    return v.isDict() || v.isArray() ? v : Value();
}

} // namespace

const QString LPNetWork2::kParseWorkText = QStringLiteral("页面过于复杂，解析已停止");

Value LPNetWork2::processReceiveData(const std::optional<QByteArray> &data, const Dict &config,
                                     Dict userInfo, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error) *error = text;
        return Value();
    };
    if (!data) return fail(QStringLiteral("无内容1"));
    const QueryConfig source{config};
    const RequestInfo request{userInfo.value(kRequestInfo).dict()};
    QByteArray bytes = *data;
    if (request.overriding(source, kResponseDecryptType).toString() == u"encryptType1") {
        const Value plain = LCViewLayerDraw::sharedInstance().xxteaDecrypt(Value(bytes), Value());
        if (!plain.isBytes()) return fail(QStringLiteral("无内容2"));
        bytes = plain.bytes();
    }
    const Value formatted =
        formatReply(bytes, request.overriding(source, kResponseFormatType).toString(),
                    quint32(request.overriding(source, kResponseEncode).toInt()),
                    QueryUserInfo{userInfo}.sourceName());
    if (formatted.isNil()) return fail(QStringLiteral("无内容2"));
    const bool testMode = QueryUserInfo{userInfo}.testMode();
    if (testMode) userInfo.set(kTestProcessData, formatted);

    QString parseError;
    fnd::takeLimitNote();
    Value parsed;
    {
        const fnd::WorkBudget budget(kMaxParseWork, kParseWorkText);
        parsed = parseReply(formatted, config, userInfo, &parseError);
    }
    // A step stopped at a limit leaves a result that cannot be trusted, whatever came of it.
    if (const QString note = fnd::takeLimitNote(); !note.isEmpty()) return fail(note);
    const QString refused = parseError.isEmpty() ? QStringLiteral("无内容3") : parseError;
    if (parsed.isNil()) return fail(refused);
    if (testMode) userInfo.set(kTestProcessData, parsed);
    if (checkParserResponse(parsed)) return parseError.isEmpty() ? parsed : fail(parseError);
    if (parsed.isDict() && parsed.dict().contains(kError))
        return fail(
            LCCommonTool::parseObjectToString(parsed.dict().value(kError)).value_or(QString()));
    return fail(refused);
}

Value LPNetWork2::parseReply(const Value &formatted, const Dict &config, Dict userInfo,
                             QString *error)
{
    const QueryConfig source{config};
    if (source.isJS()) {
        const Value function = config.value(QStringLiteral("responseFunction"));
        const Value script = config.value(QStringLiteral("responseJavascript"));
        if (!queryrec::isPresent(function) || !queryrec::isPresent(script)) return formatted;
        const Dict params = QueryUserInfo{userInfo}.parserParams().d;
        return jsExecute()->execute(function.toString(), script.toString(),
                                    Array{config, params, formatted}, error);
    }
    LPNetWorkParser *parser = getParser(source.parserID());
    return parser ? parser->getResponseInfoForResponse(formatted, config, userInfo, error)
                  : Value();
}

Value LPNetWork2::formatReply(const QByteArray &bytes, const QString &formatType, quint32 encoding,
                              const QString &sourceName)
{
    if (formatType == u"json") return jsonReply(bytes);
    if (formatType == u"xml") {
        Value dict = html::dictionaryWithXmlData(bytes);
        if (dict.isNil()) {
            if (const auto text = LCCommonTool::parseDataToString(bytes, encoding))
                dict = html::dictionaryWithXmlString(*text);
        }
        return dict;
    }
    if (formatType == u"html") {
        // UTF-8 bytes go to the parser as they are: decoding them and encoding the text
        // again gives the same bytes (less a byte-order mark) and only churns memory.
        if ((encoding == 0 || encoding == fnd::encoding::kUTF8) &&
            fnd::encoding::isValidUtf8(bytes)) {
            const bool bom = bytes.startsWith("\xEF\xBB\xBF");
            return fnd::ObjectPtr(html::Document::parse(bom ? bytes.mid(3) : bytes));
        }
        // Decoded text is parsed as UTF-8; bytes that could not be decoded let the page's
        // own declaration decide.
        const auto text = LCCommonTool::parseDataToString(bytes, encoding);
        return fnd::ObjectPtr(text ? html::Document::parse(*text)
                                   : html::Document::parse(bytes, QByteArray()));
    }
    if (formatType == u"data") return bytes;
    if (formatType == u"base64str") return QString::fromLatin1(bytes.toBase64());
    if (formatType == u"filePath") return saveReplyFile(bytes, sourceName);
    const auto text = LCCommonTool::parseDataToString(bytes, encoding);
    return text ? Value(*text) : Value();
}

QString LPNetWork2::saveReplyFile(const QByteArray &bytes, const QString &source)
{
    const QString dir = LCJSTool::sandboxDirPath(source);
    const QString path = uniqueReplyPath(dir);
    if (!fnd::files::writeAtomically(path, bytes)) return QStringLiteral("save file error");
    purgeReplyFiles(dir, path);
    return path;
}

bool LPNetWork2::checkParserResponse(const Value &response)
{
    switch (response.type()) {
    case Value::Type::Dict: {
        const Dict d = response.dict();
        if (d.isEmpty() || d.contains(kError)) return false;
        const Value success = d.value(kSuccess);
        return queryrec::isPresent(success) ? success.toBool() : true;
    }
    case Value::Type::Text:
        return !response.text().isEmpty();
    case Value::Type::Bytes:
        return !response.bytes().isEmpty();
    case Value::Type::Array:
        return !response.array().isEmpty();
    default:
        // Nothing, and values without a length or a count (numbers, documents).
        return false;
    }
}
