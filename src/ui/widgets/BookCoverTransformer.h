#pragma once
// Scales downloaded book covers to the shelf's cover size once, as they are cached, so rows
// never scale them while drawing. Loads that pass webImageContext() get scaled covers,
// cached under the transformer's key ("bookCover").
//
// The shared instance is made once; the image loader calls transformedImage() on its
// worker threads, and the transformer holds no changing state.

#include "platform/image/image_manager.h"

#include <QSizeF>

#include <memory>

class BookCoverTransformer : public image::Transformer
{
public:
    static std::shared_ptr<const BookCoverTransformer> sharedInstance();
    BookCoverTransformer(const QSizeF &transformSize, double transformScale);

    QString transformerKey() const override { return QStringLiteral("bookCover"); }
    // The image redrawn opaque at the cover size and scale; one that has it already is
    // returned as it is.
    QImage transformedImage(QImage image, const QString &key) const override;

    QSizeF transformSize() const { return m_transformSize; }
    double transformScale() const { return m_transformScale; }
    // {"imageTransformer": the shared transformer}, for image loads.
    static const image::Context &webImageContext();

private:
    QSizeF m_transformSize;
    double m_transformScale;
};
