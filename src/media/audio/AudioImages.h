#pragma once
// The audio screens' images: the bundle's "dir_res/dir_audio/<name>" when there is one, else
// the matching icon drawn from the icon font.

#include <QColor>
#include <QImage>
#include <QString>

QImage audioImage(const QString &name, double points, const QColor &color = Qt::white);
