// Placement of a pie chart's marks outside the pie, with leader lines, so that no mark overlaps another or
// the pie.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

//! One mark to place: the middle angle of its slice (degrees, clockwise from twelve o'clock) and its size.
struct TPieMark {
    double MidAngle = 0;
    QSizeF Size;
};

//! Where a mark went: its rectangle and its leader line, a path from the slice's edge (at the slice's middle
//! angle), out along the radius and on to the middle of the mark's side that faces the pie; a leader that
//! would cut across the pie goes round it instead.
struct TPieMarkPlace {
    QRectF Rect;
    std::vector<QPointF> Leader;
};

//! The pie's circle (its bounding square) and the place of each mark, in the order of the marks.
struct TPieMarkLayout {
    QRectF Pie;
    std::vector<TPieMarkPlace> Places;
};

//! The middle angles of slices of these values, going clockwise from twelve o'clock; all zero when they sum
//! to nothing.
std::vector<double> PieMidAngles(const std::vector<double>& Values);

//! Lays out a pie and its marks inside Area: marks for the right half stand in a column right of the pie,
//! those for the left half left of it, each column ordered as its slices go round; marks are moved apart
//! vertically and each sits clear of the circle. A column too tall for the area passes its lowest marks to
//! the other side. Gap is the space kept between marks and between a mark and the circle.
TPieMarkLayout LayOutPieMarks(const QRectF& Area, const std::vector<TPieMark>& Marks, double Gap = 6);

//! True when the segment From-To passes inside the circle of Radius round Centre.
bool SegmentMeetsCircle(const QPointF& From, const QPointF& To, const QPointF& Centre, double Radius);
