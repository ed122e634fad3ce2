#include "ui/unitUiResources.h"

#include <QtGlobal>

static void InitUiResourceFile() {
    Q_INIT_RESOURCE(ui);
}

void InitUiResources() {
    static const bool Done = (InitUiResourceFile(), true);
    (void)Done;
}

QPixmap ImageKorvane() {
    InitUiResources();
    return QPixmap(QStringLiteral(":/images/ImageKorvane.png"));
}

QPixmap ImagePlyx() {
    InitUiResources();
    return QPixmap(QStringLiteral(":/images/ImagePlyx.png"));
}
