// A label that acts as a link: link colour, underlined while the pointer is over it, a click signal.
#pragma once

#include <QLabel>

//! A clickable label drawn as a link.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    //! A link showing Text (plain text).
    explicit TLinkLabel(const QString& Text = QString(), QWidget* Parent = nullptr);

signals:
    //! The user clicked the label.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    void SetHot(bool Hot);
};
