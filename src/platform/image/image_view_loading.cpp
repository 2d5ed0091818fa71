/*
 * Ties an image view to one load at a time. The load's operation sits in a child object of the
 * view, so starting another load or deleting the view cancels it. setImageWithURL() shows the
 * placeholder, then lets the shared manager's callback replace it.
 */
#include "platform/image/image_view_loading.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"

#include <QObject>
#include <QPointer>

namespace image {

namespace {

// Rides on the view as a child object: the view's current load.
class Binding : public QObject
{
public:
    explicit Binding(QObject *parent) : QObject(parent) { setObjectName(kName); }
    // Runs when the view deletes its children.
    ~Binding() override
    {
        if (op) op->cancel();
    }
    static constexpr const char *kName = "image::Binding";
    OperationPtr op;
};

Binding *bindingOf(kit::ImageView *view, bool make)
{
    // The class has no Q_OBJECT of its own, so the name, not the type, picks it out among the
    // view's children.
    auto *b = view->findChild<Binding *>(QLatin1String(Binding::kName), Qt::FindDirectChildrenOnly);
    if (!b && make) b = new Binding(view);
    return b;
}

} // namespace

void cancelImageLoad(kit::ImageView *view)
{
    if (Binding *b = view ? bindingOf(view, false) : nullptr) {
        if (b->op) b->op->cancel();
        b->op.reset();
    }
}

void setImageWithURL(kit::ImageView *view, const QString &url, const QString &partition,
                     const ViewLoad &load)
{
    if (!view) return;
    cancelImageLoad(view);
    view->setImage(load.placeholder);
    Context context = load.context;
    // Without a size from the caller, the view's own is used: 100x150 at scale 2 asks for 200x300
    // pixels.
    if (context.thumbnailPixelSize.isEmpty() && !view->bounds().isEmpty())
        context.thumbnailPixelSize =
            (view->bounds().size() * kit::DeviceProfile::current().scale).toSize();
    QPointer<kit::ImageView> guard(view);
    Binding *binding = bindingOf(view, true);
    // A shared box, because the callback is built before loadImage() returns the operation; it is
    // still null during an answer from memory.
    auto op = std::make_shared<OperationPtr>();
    const QImage failure = load.failureImage;
    const auto completion = load.completion;
    *op = ImageManager::shared().loadImage(
        url, partition, load.options, context,
        [guard, failure, completion, op](const QImage &image, const QString &error, CacheType type,
                                         const QString &address) {
            if (!guard) return;
            if (!image.isNull())
                guard->setImage(image);
            else if (!failure.isNull())
                guard->setImage(failure);
            // Cleared only if the view has not moved on to another load.
            if (Binding *b = bindingOf(guard, false); b && b->op == *op) b->op.reset();
            if (completion) completion(image, error, type, address);
        });
    if (!(*op)->isCancelled() && binding) binding->op = *op;
}

} // namespace image
