// The pictures built into the report layer: the maker's logo and the unit's logo, shared by the reports, the
// grid printer and the program's windows.
#pragma once

#include <QImage>
#include <QString>

//! The built-in pictures.
class ReportPictures {
public:
    //! The maker's logo ("ImageKorvane").
    static QImage ImageKorvane();
    //! The unit's logo ("ImagePlyx").
    static QImage ImagePlyx();
    //! The resource path of the built-in picture Name (":/pictures/<Name>.png"), its resource registered.
    static QString ResourcePath(const QString& Name);
};
