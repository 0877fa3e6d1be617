/*
 * Draws a small fixed-size round light, green when lit and dull grey-green otherwise; set_lit
 * stores the state and paintEvent turns it into a colour.
 */
#pragma once

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QWidget>

namespace quillon::app {

// One of the four line-status lights of the RS-232 group.
class StatusLight : public QWidget {
  public:
    StatusLight(const char* name, QWidget* parent) : QWidget(parent) {
        setObjectName(QString::fromLatin1(name));
        setFixedSize(14, 14);
    }
    bool lit() const { return lit_; }
    void set_lit(bool lit) {
        // Setting the same state again schedules no repaint.
        if (lit != lit_) {
            lit_ = lit;
            update();
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(lit_ ? QColor(40, 220, 60) : QColor(70, 90, 70));
        // One pixel in on each side makes 14 by 14 into 12 by 12, so the outline is not cut off.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

  private:
    bool lit_ = false;
};

}  // namespace quillon::app
