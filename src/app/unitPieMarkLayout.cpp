#include "app/unitPieMarkLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace {

constexpr double MinimumRadius = 8;

QPointF OnCircle(const QPointF& Centre, double Radius, double Degrees) {
    const double Radians = Degrees * std::numbers::pi / 180.0;
    return {Centre.x() + Radius * std::sin(Radians), Centre.y() - Radius * std::cos(Radians)};
}

double ColumnHeight(const std::vector<TPieMark>& Marks, const std::vector<std::size_t>& Column, double Gap) {
    double Height = 0;
    for (const std::size_t Index : Column)
        Height += Marks[Index].Size.height();
    return Height + Gap * static_cast<double>(std::max<std::size_t>(Column.size(), 1) - 1);
}

} // namespace

bool SegmentMeetsCircle(const QPointF& From, const QPointF& To, const QPointF& Centre, double Radius) {
    const QPointF Along = To - From;
    const double Length = QPointF::dotProduct(Along, Along);
    const double T =
        Length > 0 ? std::clamp(QPointF::dotProduct(Centre - From, Along) / Length, 0.0, 1.0) : 0.0;
    const QPointF Nearest = From + T * Along;
    return std::hypot(Nearest.x() - Centre.x(), Nearest.y() - Centre.y()) < Radius - 1e-6;
}

std::vector<double> PieMidAngles(const std::vector<double>& Values) {
    std::vector<double> Angles(Values.size(), 0.0);
    const double Total = std::accumulate(Values.begin(), Values.end(), 0.0,
                                         [](double Sum, double Value) { return Sum + std::max(0.0, Value); });
    if (Total <= 0)
        return Angles;
    double Start = 0;
    for (std::size_t Index = 0; Index < Values.size(); ++Index) {
        const double Span = std::max(0.0, Values[Index]) / Total * 360.0;
        Angles[Index] = Start + Span / 2;
        Start += Span;
    }
    return Angles;
}

TPieMarkLayout LayOutPieMarks(const QRectF& Area, const std::vector<TPieMark>& Marks, double Gap) {
    TPieMarkLayout Layout;
    Layout.Places.resize(Marks.size());

    // Right column from twelve o'clock down to six, left column from twelve o'clock (going back) down to six.
    std::vector<std::size_t> Right;
    std::vector<std::size_t> Left;
    for (std::size_t Index = 0; Index < Marks.size(); ++Index) {
        const double Angle = std::fmod(std::fmod(Marks[Index].MidAngle, 360.0) + 360.0, 360.0);
        (Angle < 180.0 ? Right : Left).push_back(Index);
    }
    const auto AngleOf = [&](std::size_t Index) {
        return std::fmod(std::fmod(Marks[Index].MidAngle, 360.0) + 360.0, 360.0);
    };
    std::stable_sort(Right.begin(), Right.end(), [&](auto A, auto B) { return AngleOf(A) < AngleOf(B); });
    std::stable_sort(Left.begin(), Left.end(), [&](auto A, auto B) { return AngleOf(A) > AngleOf(B); });
    // A column taller than the area hands its lowest marks round six o'clock to the other column.
    for (int Guard = 0; Guard < static_cast<int>(Marks.size()); ++Guard) {
        const double RightHeight = ColumnHeight(Marks, Right, Gap);
        const double LeftHeight = ColumnHeight(Marks, Left, Gap);
        if (RightHeight > Area.height() && Right.size() > 1 && LeftHeight < RightHeight) {
            Left.push_back(Right.back());
            Right.pop_back();
        } else if (LeftHeight > Area.height() && Left.size() > 1 && RightHeight < LeftHeight) {
            Right.push_back(Left.back());
            Left.pop_back();
        } else {
            break;
        }
    }

    double RightWidth = 0;
    double LeftWidth = 0;
    for (const std::size_t Index : Right)
        RightWidth = std::max(RightWidth, Marks[Index].Size.width());
    for (const std::size_t Index : Left)
        LeftWidth = std::max(LeftWidth, Marks[Index].Size.width());
    const double Bend = Gap * 2;
    const double Radius =
        std::max(MinimumRadius, std::min(Area.height() / 2 - Bend,
                                         (Area.width() - LeftWidth - RightWidth) / 2 - Gap - Bend));
    // The pie stands between the columns, in the middle of the room they leave.
    const double CentreX = Area.left() + LeftWidth + (Area.width() - LeftWidth - RightWidth) / 2;
    const QPointF Centre(CentreX, Area.center().y());
    Layout.Pie = QRectF(Centre.x() - Radius, Centre.y() - Radius, 2 * Radius, 2 * Radius);

    const auto PlaceColumn = [&](const std::vector<std::size_t>& Column, bool RightSide) {
        // Each mark wants to stand level with the bend of its leader line.
        std::vector<double> Tops;
        for (const std::size_t Index : Column) {
            const QPointF Wanted = OnCircle(Centre, Radius + Bend, Marks[Index].MidAngle);
            Tops.push_back(Wanted.y() - Marks[Index].Size.height() / 2);
        }
        // Push marks down clear of those above, then up clear of those below and of the area's bottom.
        double Floor = Area.top();
        for (std::size_t Row = 0; Row < Column.size(); ++Row) {
            Tops[Row] = std::max(Tops[Row], Floor);
            Floor = Tops[Row] + Marks[Column[Row]].Size.height() + Gap;
        }
        double Ceiling = Area.bottom();
        for (std::size_t Row = Column.size(); Row-- > 0;) {
            const double Height = Marks[Column[Row]].Size.height();
            Tops[Row] = std::max(Area.top(), std::min(Tops[Row], Ceiling - Height));
            Ceiling = Tops[Row] - Gap;
        }
        // The column stands clear of the bends of the leader lines; a leader whose straight run to its mark
        // would cut across the pie goes round it in the gutter between the pie and the column instead.
        const double Column0 = Radius + Bend + Gap;
        std::vector<std::size_t> Detours;
        for (std::size_t Row = 0; Row < Column.size(); ++Row) {
            const std::size_t Index = Column[Row];
            const QSizeF Size = Marks[Index].Size;
            const double Left = RightSide ? Centre.x() + Column0 : Centre.x() - Column0 - Size.width();
            TPieMarkPlace& Place = Layout.Places[Index];
            Place.Rect = QRectF(QPointF(Left, Tops[Row]), Size);
            const QPointF Out = OnCircle(Centre, Radius + Bend, Marks[Index].MidAngle);
            const QPointF End(RightSide ? Place.Rect.left() : Place.Rect.right(), Place.Rect.center().y());
            Place.Leader = {OnCircle(Centre, Radius, Marks[Index].MidAngle), Out, End};
            if (SegmentMeetsCircle(Out, End, Centre, Radius))
                Detours.push_back(Index);
        }
        // The longer a detour runs up or down, the nearer the pie it goes, so that detours do not cross.
        const auto Run = [&](std::size_t Index) {
            const auto& Leader = Layout.Places[Index].Leader;
            return std::abs(Leader[2].y() - Leader[1].y());
        };
        std::stable_sort(Detours.begin(), Detours.end(), [&](auto A, auto B) { return Run(A) > Run(B); });
        const double Lane = (Column0 - Radius - 2) / static_cast<double>(Detours.size() + 1);
        for (std::size_t Rank = 0; Rank < Detours.size(); ++Rank) {
            auto& Leader = Layout.Places[Detours[Rank]].Leader;
            const double Offset = Radius + 1 + Lane * static_cast<double>(Rank + 1);
            const double Side = RightSide ? Centre.x() + Offset : Centre.x() - Offset;
            const QPointF End = Leader[2];
            Leader[2] = QPointF(Side, Leader[1].y());
            Leader.emplace_back(Side, End.y());
            Leader.push_back(End);
        }
    };
    PlaceColumn(Right, true);
    PlaceColumn(Left, false);
    return Layout;
}
