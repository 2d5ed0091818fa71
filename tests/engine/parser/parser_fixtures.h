#pragma once
// Replies as the pipeline hands them to the parser: HTML as a parsed document, JSON and XML
// as values.

#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/html/dom.h"

inline QByteArray parserFixture(const char *name)
{
    return fnd::files::readAll(QStringLiteral(QUORVEL_FIXTURES_DIR "/parser/") +
                               QString::fromUtf8(name));
}

inline fnd::Value htmlReply(const QString &text)
{
    return fnd::ObjectPtr(html::Document::parse(text));
}

inline fnd::Value htmlFixture(const char *name)
{
    return htmlReply(QString::fromUtf8(parserFixture(name)));
}
