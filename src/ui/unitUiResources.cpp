#include "ui/unitUiResources.h"

#include "reportlayer/unitReportPictures.h"

// The pictures live in the report layer, so that reports printed without a display have them too; the windows
// show them at the height the window layer was drawn for.
namespace {
constexpr int cintPICTURE_HEIGHT = 48;
}

QPixmap ImageKorvane() {
    return QPixmap::fromImage(
        ReportPictures::ImageKorvane().scaledToHeight(cintPICTURE_HEIGHT, Qt::SmoothTransformation));
}

QPixmap ImagePlyx() {
    return QPixmap::fromImage(
        ReportPictures::ImagePlyx().scaledToHeight(cintPICTURE_HEIGHT, Qt::SmoothTransformation));
}
