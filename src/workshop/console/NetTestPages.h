#pragma once
// The texts of the request test console's result pages, made from what a test-mode query
// delivers (its response and its userInfo with the "test_" keys).

#include "platform/foundation/value.h"

class LPNetWork1;

namespace workshop {

// "解析": the response's JSON; without one the parsed data as far as it went, else the
// engine's error text.
QString parsedPage(const fnd::Value &response, const fnd::Dict &userInfo, const LPNetWork1 &engine);
// "响应": the raw reply (its JSON when it is JSON), else the parsed page when there is a
// response, else the network error.
QString replyPage(const fnd::Value &response, const fnd::Dict &userInfo, const QString &parsed);
// "协议": the parameters sent, the addresses, the first and the current request with their
// header fields, and the reply's header fields.
QString protocolPage(const fnd::Dict &userInfo);

} // namespace workshop
