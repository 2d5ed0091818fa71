/*
 * Keeps one address template for the whole process, from which loadProduct builds the address that
 * viewDidAppear later opens, so the template must be set first and the product loaded before the
 * page is shown.
 */
#include "platform/kit/application/store_page.h"

#include "platform/foundation/dispatch.h"
#include "platform/kit/application/application.h"

#include <QRegularExpression>

namespace kit {

namespace {
QString &pattern()
{
    static QString p;
    return p;
}
} // namespace

void StoreProductViewController::setAddressTemplate(const QString &p)
{
    pattern() = p;
}

QString StoreProductViewController::addressTemplate()
{
    return pattern();
}

void StoreProductViewController::loadProduct(const QString &identifier,
                                             std::function<void(bool, const QString &)> done)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    QString error;
    // With a template ending in "id%1", identifier "42" gives an address ending in "id42".
    if (pattern().isEmpty())
        error = QStringLiteral("no store address is configured");
    else if (!digits.match(identifier).hasMatch())
        error = QStringLiteral("not a product identifier");
    else
        m_address = QUrl(pattern().arg(identifier));
    if (error.isEmpty() && !m_address.isValid()) error = QStringLiteral("not a valid address");
    QPointer<StoreProductViewController> self(this);
    // Failures are reported through the main queue too; if the controller is deleted before its
    // turn comes, done is not called.
    fnd::dispatch::main([self, done = std::move(done), error] {
        if (self && done) done(error.isEmpty(), error);
    });
}

void StoreProductViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    Application::shared().openURL(m_address);
    if (didFinish) didFinish(this);
}

} // namespace kit
