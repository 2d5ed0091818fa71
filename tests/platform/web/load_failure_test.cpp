// The reasons a failed load gives: the common network errors in words of their own, the
// engine's name of the error after them, and a general reason for the rest.

#include "platform/web/load_failure.h"

#include <gtest/gtest.h>

namespace {

struct FailureCase
{
    int code;
    const char *engineText;
    bool certificate;
    const char16_t *expected;
};

const FailureCase kCases[] = {
    {-105, "net::ERR_NAME_NOT_RESOLVED", false,
     u"找不到该网站的服务器（net::ERR_NAME_NOT_RESOLVED）"},
    {-102, "net::ERR_CONNECTION_REFUSED", false,
     u"服务器拒绝了连接（net::ERR_CONNECTION_REFUSED）"},
    {-7, "net::ERR_TIMED_OUT", false, u"连接超时（net::ERR_TIMED_OUT）"},
    {-118, "net::ERR_CONNECTION_TIMED_OUT", false, u"连接超时（net::ERR_CONNECTION_TIMED_OUT）"},
    {-101, "net::ERR_CONNECTION_RESET", false, u"连接被重置（net::ERR_CONNECTION_RESET）"},
    {-106, "net::ERR_INTERNET_DISCONNECTED", false,
     u"没有网络连接（net::ERR_INTERNET_DISCONNECTED）"},
    // Every certificate error, known or not, by its domain or by its number.
    {-202, "net::ERR_CERT_AUTHORITY_INVALID", true,
     u"网站的安全证书有问题（net::ERR_CERT_AUTHORITY_INVALID）"},
    {-201, "net::ERR_CERT_DATE_INVALID", false,
     u"网站的安全证书有问题（net::ERR_CERT_DATE_INVALID）"},
    {-299, "", true, u"网站的安全证书有问题（错误码 -299）"},
    // An error of no entry: a general reason, the code still given.
    {-399, "net::ERR_SOMETHING_NEW", false, u"网页无法打开（net::ERR_SOMETHING_NEW）"},
    {-999, "  ", false, u"网页无法打开（错误码 -999）"},
};

TEST(LoadFailure, CommonErrorsHaveAChineseReasonAndTheEnginesNameFollows)
{
    for (const FailureCase &c : kCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(web::loadFailureText(c.code, QString::fromLatin1(c.engineText), c.certificate),
                  QString::fromUtf16(c.expected));
    }
}

} // namespace
