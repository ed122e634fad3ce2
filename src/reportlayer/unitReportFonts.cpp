/*
 * Loads three report faces from compiled-in resources, registers them with the application font
 * database, and measures text with unhinted raw fonts at 1000 pixels, so that each width scales
 * linearly to any point size. Each face keeps a 65536-entry table of advances per UTF-16 code
 * unit, which Advance fills lazily on first use. The measures and Family all reach the face data
 * through Face, which registers the fonts on its first call. Wrapping and eliding add up the same
 * cached advances as TextWidth, and PainterFont gives a QFont whose drawn advances match them.
 */
#include "reportlayer/unitReportFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

// The fonts are compiled into the library; the resource is initialised here, outside any namespace, so that
// the linker keeps it in every program that uses the layer.
static void InitReportResources() {
    Q_INIT_RESOURCE(reportlayer);
}

namespace {

// Advances are taken once at this size and scaled: without hinting they grow linearly with the size.
constexpr double cdblUNITS = 1000.0;

struct TFaceData {
    QString ResourceName;
    QString Family;
    QRawFont Raw;                // at cdblUNITS pixels, no hinting
    std::vector<float> Advances; // per UTF-16 code unit; negative while not measured
    // Ascent and LineHeight are in the 1000-unit scale of Raw and are converted to points by the
    // measures.
    double Ascent = 0;
    double LineHeight = 0;
};

std::array<TFaceData, 3>& Faces() {
    // The array order follows TReportFace (Sans, SansBold, Mono), because Face indexes this array
    // with the enum value.
    static std::array<TFaceData, 3> Data{{{":/reportfonts/DejaVuSans.ttf", {}, {}, {}, 0, 0},
                                          {":/reportfonts/DejaVuSans-Bold.ttf", {}, {}, {}, 0, 0},
                                          {":/reportfonts/DejaVuSansMono.ttf", {}, {}, {}, 0, 0}}};
    return Data;
}

// Set only after all three faces have loaded; a thrown error leaves it false, so a later call runs
// the loading again.
bool gRegistered = false;

TFaceData& Face(TReportFace Face) {
    ReportFonts::EnsureRegistered();
    // The cast relies on the enum values being 0, 1 and 2, in array order.
    return Faces()[static_cast<std::size_t>(Face)];
}

double Advance(TFaceData& Data, QChar Char) {
    // The cache is indexed by UTF-16 code unit; 65536 entries cover every unit, and a character
    // outside the BMP is measured as its two surrogate units one at a time.
    float& Cached = Data.Advances[Char.unicode()];
    if (Cached < 0) {
        const QList<quint32> Glyphs = Data.Raw.glyphIndexesForString(QString(Char));
        double Width = 0;
        // A unit with no glyph is cached as width 0, and 0 is not negative, so it is never
        // measured again.
        if (!Glyphs.isEmpty()) {
            const QList<QPointF> Advances = Data.Raw.advancesForGlyphIndexes(Glyphs);
            for (const QPointF& Point : Advances)
                Width += Point.x();
        }
        Cached = static_cast<float>(Width);
    }
    return Cached;
}

} // namespace

void ReportFonts::EnsureRegistered() {
    if (gRegistered)
        return;
    InitReportResources();
    for (TFaceData& Data : Faces()) {
        QFile File(Data.ResourceName);
        if (!File.open(QIODevice::ReadOnly))
            throw std::runtime_error("Report font missing: " + Data.ResourceName.toStdString());
        const QByteArray Bytes = File.readAll();
        // A negative id and an empty family list are both treated as load failures and raise
        // std::runtime_error.
        const int Id = QFontDatabase::addApplicationFontFromData(Bytes);
        const QStringList Families = Id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(Id);
        if (Families.isEmpty())
            throw std::runtime_error("Report font cannot be loaded: " + Data.ResourceName.toStdString());
        Data.Family = Families.first();
        // Turning hinting off at this fixed size keeps each advance proportional to the size, so
        // one measurement serves every point size.
        Data.Raw = QRawFont(Bytes, cdblUNITS, QFont::PreferNoHinting);
        if (!Data.Raw.isValid())
            throw std::runtime_error("Report font cannot be read: " + Data.ResourceName.toStdString());
        Data.Advances.assign(65536, -1.0f);
        Data.Ascent = Data.Raw.ascent();
        // Line height is the raw ascent plus descent plus leading.
        Data.LineHeight = Data.Raw.ascent() + Data.Raw.descent() + Data.Raw.leading();
    }
    gRegistered = true;
}

QString ReportFonts::Family(TReportFace FaceId) {
    return Face(FaceId).Family;
}

double ReportFonts::TextWidth(const QString& Text, const TReportFont& Font) {
    TFaceData& Data = Face(Font.Face);
    double Width = 0;
    for (QChar Char : Text)
        Width += Advance(Data, Char);
    // The sum in 1000-unit space is scaled to points; for example, 5000 units at 8 points give 40
    // points.
    return Width * Font.Size / cdblUNITS;
}

double ReportFonts::Ascent(const TReportFont& Font) {
    return Face(Font.Face).Ascent * Font.Size / cdblUNITS;
}

double ReportFonts::LineHeight(const TReportFont& Font) {
    return Face(Font.Face).LineHeight * Font.Size / cdblUNITS;
}

QStringList ReportFonts::WrapText(const QString& Text, const TReportFont& Font, double Width) {
    TFaceData& Data = Face(Font.Face);
    // The width limit is moved into unit space instead of scaling every advance; the small epsilon
    // lets a line exactly Width wide still fit. For example, 40 points at size 8 gives a limit of
    // 5000 units.
    const double Limit = Width * cdblUNITS / Font.Size + 1e-6;
    QStringList Lines;
    const QStringList Paragraphs = Text.split(QLatin1Char('\n'));
    for (QString Paragraph : Paragraphs) {
        // A trailing carriage return is dropped, so CRLF text wraps like LF text.
        if (Paragraph.endsWith(QLatin1Char('\r')))
            Paragraph.chop(1);
        qsizetype Start = 0;
        const qsizetype Length = Paragraph.size();
        // An empty paragraph still gives one empty line, so an empty text yields one line and
        // "a\n\nb" keeps its blank line.
        if (Length == 0) {
            Lines.append(QString());
            continue;
        }
        while (Start < Length) {
            double Used = 0;
            qsizetype Pos = Start;
            qsizetype BreakAt = -1; // end of the last word that fits, before a blank
            while (Pos < Length) {
                const QChar Char = Paragraph.at(Pos);
                const double Next = Used + Advance(Data, Char);
                // A blank never forces a break, even past the limit; BreakAt remembers the
                // position of the first blank after a word, which is the end of that word.
                if (Char == QLatin1Char(' ')) {
                    if (Pos > Start && Paragraph.at(Pos - 1) != QLatin1Char(' '))
                        BreakAt = Pos;
                    Used = Next;
                    ++Pos;
                    continue;
                }
                // The condition Pos > Start keeps at least one character on every line, so a
                // single character wider than the limit still moves the wrap forward.
                if (Next > Limit && Pos > Start)
                    break;
                Used = Next;
                ++Pos;
            }
            qsizetype End = Pos;
            // If the paragraph overflowed and a word ended after Start, the line ends at that
            // word; otherwise it is cut inside the word. For example, "ab cdef" with room for "ab
            // cd" gives the line "ab", and the next line starts at "cdef" after the blank is
            // skipped.
            if (Pos < Length && BreakAt > Start)
                End = BreakAt;
            QString Line = Paragraph.mid(Start, End - Start);
            // Trailing blanks are removed only from a line that more of the paragraph follows;
            // blanks at the very end of a paragraph stay on its last line.
            while (Line.endsWith(QLatin1Char(' ')) && End < Length)
                Line.chop(1);
            Lines.append(Line);
            Start = End;
            if (Start < Length) // a soft break: the blanks at the break belong to neither line
                while (Start < Length && Paragraph.at(Start) == QLatin1Char(' '))
                    ++Start;
        }
    }
    return Lines;
}

QString ReportFonts::ElideText(const QString& Text, const TReportFont& Font, double Width) {
    QString Line = Text.section(QLatin1Char('\n'), 0, 0);
    // A first line that fits is returned whole, without an ellipsis.
    if (TextWidth(Line, Font) <= Width + 1e-6)
        return Line;
    const QString Ellipsis(QChar(0x2026));
    // The ellipsis width is reserved first; if Room is negative, no character fits and the result
    // is the ellipsis alone.
    const double Room = Width - TextWidth(Ellipsis, Font);
    TFaceData& Data = Face(Font.Face);
    double Used = 0;
    qsizetype Keep = 0;
    for (; Keep < Line.size(); ++Keep) {
        // The cached advance is converted to points one character at a time, so Keep stops at the
        // first character that would cross Room.
        const double Next = Used + Advance(Data, Line.at(Keep)) * Font.Size / cdblUNITS;
        if (Next > Room + 1e-6)
            break;
        Used = Next;
    }
    return Line.left(Keep) + Ellipsis;
}

double ReportFonts::MeasuredSize() {
    return cdblUNITS;
}

QFont ReportFonts::PainterFont(const TReportFont& Font) {
    QFont Result(Family(Font.Face));
    Result.setBold(Font.Face == TReportFace::SansBold);
    // The pixel size matches the 1000-pixel raw font, so the painter's scale of Size /
    // MeasuredSize reproduces the measured advances.
    Result.setPixelSize(static_cast<int>(cdblUNITS));
    Result.setHintingPreference(QFont::PreferNoHinting);
    // Kerning is off because TextWidth adds up plain advances and never applies kerning pairs.
    Result.setKerning(false);
    // No shaping: the glyphs are the letters themselves (no "fi" or "ff" ligatures), so the text a PDF
    // reader extracts and searches is the text drawn, and the advances are the ones TextWidth measures.
    Result.setStyleStrategy(
        QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline | QFont::PreferNoShaping));
    return Result;
}
