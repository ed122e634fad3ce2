/*
 * Makes a plain-text label act as a link. It takes the palette's link colour, is underlined while
 * the pointer is inside it, and emits clicked on a left-button release.
 */
#include "ui/unitLinkLabel.h"

#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setForegroundRole(QPalette::Link);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    // Only a release inside the label counts, so pressing and then dragging off the label cancels
    // the click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        emit clicked();
}

void TLinkLabel::enterEvent(QEnterEvent* Event) {
    QLabel::enterEvent(Event);
    SetHot(true);
}

void TLinkLabel::leaveEvent(QEvent* Event) {
    QLabel::leaveEvent(Event);
    SetHot(false);
}

void TLinkLabel::SetHot(bool Hot) {
    QFont Font = font();
    Font.setUnderline(Hot);
    setFont(Font);
}
