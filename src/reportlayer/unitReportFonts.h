// The report fonts (DejaVu Sans, Sans Bold and Sans Mono, built into the library) and the one text measure of
// the report layer: widths in points with hinting off, so that a layout never depends on the device.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

//! The faces a report draws with.
enum class TReportFace { Sans, SansBold, Mono };

//! A report font: a face and a size in points.
struct TReportFont {
    TReportFace Face = TReportFace::Sans; //!< the face
    double Size = 8.0;                    //!< the size in points
    bool operator==(const TReportFont&) const = default;
};

//! The report fonts: registration, measures in points and the fonts to draw with.
class ReportFonts {
public:
    //! Registers the built-in fonts with the application's font database (once); raises std::runtime_error
    //! when a font cannot be loaded. Needs a QGuiApplication.
    static void EnsureRegistered();
    //! The family name of Face as registered ("DejaVu Sans", "DejaVu Sans Mono").
    static QString Family(TReportFace Face);

    //! The advance width of Text in Font, in points.
    static double TextWidth(const QString& Text, const TReportFont& Font);
    //! The distance from the top of a line to its baseline, in points.
    static double Ascent(const TReportFont& Font);
    //! The height of one line of Font, in points.
    static double LineHeight(const TReportFont& Font);
    //! Text broken into lines no wider than Width: at line breaks, then between words, and inside a word that
    //! is wider than Width on its own. An empty text gives one empty line.
    static QStringList WrapText(const QString& Text, const TReportFont& Font, double Width);
    //! Text cut to fit Width, ending with "…" when it was cut; the first line only.
    static QString ElideText(const QString& Text, const TReportFont& Font, double Width);

    //! The font that draws Font's face at the size its advances are measured at (MeasuredSize pixels); a
    //! painter scaled by Font's Size / MeasuredSize draws it at Size with exactly the advances TextWidth
    //! adds up, whatever sizes the font engine rounds to.
    static QFont PainterFont(const TReportFont& Font);
    //! The pixel size of PainterFont.
    static double MeasuredSize();
};
