/*
 * Passes covers through LCInterfaceTool::reSizeImage() with one fixed size and scale.
 * sharedInstance() reads both from the app configuration and the device on its first call, so a
 * later change of either does not reach it.
 */
#include "ui/widgets/BookCoverTransformer.h"

#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"

std::shared_ptr<const BookCoverTransformer> BookCoverTransformer::sharedInstance()
{
    // A function-local static is made once, safely across threads.
    static const std::shared_ptr<const BookCoverTransformer> shared =
        std::make_shared<BookCoverTransformer>(AppConfig::sharedInstance().bookShelfImgSize(),
                                               LCDeviceInfoManager::sharedInstance().screenScale());
    return shared;
}

BookCoverTransformer::BookCoverTransformer(const QSizeF &transformSize, double transformScale)
    : m_transformSize(transformSize), m_transformScale(transformScale)
{
}

QImage BookCoverTransformer::transformedImage(QImage image, const QString &) const
{
    return LCInterfaceTool::sharedInstance().reSizeImage(image, m_transformSize, true, false,
                                                         m_transformScale);
}

const image::Context &BookCoverTransformer::webImageContext()
{
    // Holds a share of the same instance for the rest of the run, so callers may keep the returned
    // reference.
    static const image::Context context{sharedInstance(), {}, {}};
    return context;
}
