#pragma once
// The store page stand-in: there is no in-app store on this platform, so a product page is
// an address opened outside the app. Loading resolves the address from a template the app
// sets ("%1" stands for the product identifier); showing opens it and finishes at once.

#include "platform/kit/navigation/view_controller.h"

#include <QUrl>

namespace kit {

class StoreProductViewController : public ViewController
{
public:
    using ViewController::ViewController;

    static void setAddressTemplate(const QString &pattern);
    static QString addressTemplate();

    // Completes on the main queue: (true, "") or (false, error text).
    void loadProduct(const QString &identifier, std::function<void(bool, const QString &)> done);
    QUrl address() const { return m_address; }
    // Called once the page has been handed over.
    std::function<void(StoreProductViewController *)> didFinish;

protected:
    void viewDidAppear(bool animated) override;

private:
    QUrl m_address;
};

} // namespace kit
