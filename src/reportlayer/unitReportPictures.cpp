/*
 * Builds resource paths for the report layer's built-in pictures and loads each picture once, on
 * first request, into a function-local static returned by value.
 */
#include "reportlayer/unitReportPictures.h"

#include "reportlayer/unitReportFonts.h"

QString ReportPictures::ResourcePath(const QString& Name) {
    ReportFonts::EnsureRegistered(); // registers the layer's resources too
    return QStringLiteral(":/pictures/%1.png").arg(Name);
}

QImage ReportPictures::ImageKorvane() {
    static const QImage Picture(ResourcePath(QStringLiteral("ImageKorvane")));
    return Picture;
}

QImage ReportPictures::ImagePlyx() {
    static const QImage Picture(ResourcePath(QStringLiteral("ImagePlyx")));
    return Picture;
}
