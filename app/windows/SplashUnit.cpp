/*
 * Paints the start-up pictures and the application's icon in code, with one quill shape shared by
 * them. The form stacks three picture widgets of its own size, each with its own paint function,
 * and hides the two that the branding does not choose. It then centres and shows itself and pumps
 * the event loop around a sleep, all inside the constructor. Without a chosen picture it returns
 * early and stays unshown. Positions are mainly fractions of the painted rectangle, so a picture
 * follows the brand's size.
 */
#include "app/windows/SplashUnit.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <functional>

#include "app/windows/centre_on_screen.h"
#include "app/windows/designed_fonts.h"

namespace quillon::app {

namespace {

using Painter = std::function<void(QPainter&, const QRectF&)>;

// A picture that fills its window and reports a click.
class Picture : public QWidget {
  public:
    Picture(const char* name, Painter painter, QWidget* parent)
        : QWidget(parent), painter_(std::move(painter)) {
        setObjectName(QString::fromLatin1(name));
    }
    // May stay empty, in which case a click does nothing.
    std::function<void()> on_click;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Takes the rectangle anew at each paint, so a resize needs no further code.
        painter_(p, QRectF(rect()));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (on_click) {
            on_click();
        }
        // Accepted even without a handler, so the press does not travel on to the parent form.
        event->accept();
    }

  private:
    Painter painter_;
};

// A quill: a long vane leaning right, its shaft and the split nib at the lower left.
void draw_quill(QPainter& p, const QRectF& box, const QColor& vane, const QColor& shaft) {
    // Maps the unit square onto the box, with y running downwards: (0.5, 0.5) is the centre and
    // (0.18, 0.88) lies at the lower left.
    const auto at = [&box](double x, double y) {
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    };
    QPainterPath feather;
    // The outline runs up to the tip at (0.92, 0.04), back down to (0.30, 0.80), in to (0.60,
    // 0.34) and home to its start, which closes the shape.
    feather.moveTo(at(0.18, 0.88));
    feather.cubicTo(at(0.25, 0.55), at(0.55, 0.18), at(0.92, 0.04));
    feather.cubicTo(at(0.80, 0.30), at(0.62, 0.62), at(0.30, 0.80));
    feather.cubicTo(at(0.40, 0.58), at(0.52, 0.42), at(0.60, 0.34));
    feather.cubicTo(at(0.45, 0.42), at(0.30, 0.60), at(0.18, 0.88));
    p.setPen(Qt::NoPen);
    p.setBrush(vane);
    p.drawPath(feather);
    // The floor of 1.5 keeps the shaft visible in small icons: at 16 pixels the box is 11.2 wide,
    // and 1.2 % of that is only 0.13.
    p.setPen(QPen(shaft, qMax(1.5, box.width() * 0.012), Qt::SolidLine, Qt::RoundCap));
    // Qt closes an open path when it fills it, so with the vane's brush still set the curve would
    // become a filled area.
    p.setBrush(Qt::NoBrush);
    QPainterPath spine;
    spine.moveTo(at(0.10, 0.97));
    spine.cubicTo(at(0.30, 0.62), at(0.55, 0.30), at(0.92, 0.04));
    p.drawPath(spine);
}

void draw_title(QPainter& p, const QRectF& area, const QColor& colour, const QString& title,
                const QString& subtitle) {
    // Sizes are cut to whole pixels: a height of 687 gives a title of 96 and a subtitle of 30.
    QFont font = comic_sans(static_cast<int>(area.height() * 0.14));
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    // The title is centred in the band from 52 % to 72 % of the height. The subtitle uses the same
    // band moved down by 16 %, so their centres lie at 62 % and 78 %.
    const QRectF top(area.left(), area.top() + area.height() * 0.52, area.width(),
                     area.height() * 0.2);
    p.drawText(top, Qt::AlignCenter, title);
    font.setBold(false);
    font.setPixelSize(static_cast<int>(area.height() * 0.045));
    p.setFont(font);
    p.drawText(top.translated(0, area.height() * 0.16), Qt::AlignCenter, subtitle);
}

// Night blue with a silver quill and a fine rule of dots: the picture of brand 0.
void paint_mwi(QPainter& p, const QRectF& r) {
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(18, 32, 64));
    sky.setColorAt(1, QColor(6, 12, 28));
    p.fillRect(r, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 160, 220, 90));
    // The dots span the middle of the width, from 0.1 to 0.1 + 23 * 0.0348, about 0.9.
    for (int i = 0; i < 24; ++i) {
        p.drawEllipse(QPointF(r.left() + r.width() * (0.1 + i * 0.0348), r.height() * 0.9), 2.0,
                      2.0);
    }
    draw_quill(p, QRectF(r.width() * 0.38, r.height() * 0.06, r.width() * 0.24, r.height() * 0.44),
               QColor(210, 220, 235), QColor(240, 200, 120));
    draw_title(p, r, QColor(230, 236, 245), QStringLiteral("QUILLON"),
               QStringLiteral("Flash loader and script runner"));
}

// Deep green with traces like a circuit board and an amber quill: the picture of brand 100.
void paint_kvt(QPainter& p, const QRectF& r) {
    p.fillRect(r, QColor(10, 48, 40));
    p.setPen(QPen(QColor(40, 110, 90), 3));
    for (int i = 0; i < 9; ++i) {
        const double y = r.height() * (0.08 + i * 0.1);
        // The bend cycles through 12, 17 and 22 % of the width, which staggers neighbouring
        // traces.
        const double bend = r.width() * (0.12 + (i % 3) * 0.05);
        p.drawLine(QPointF(r.left(), y), QPointF(bend, y));
        p.drawLine(QPointF(bend, y), QPointF(bend + 30, y + 30));
        p.drawEllipse(QPointF(bend + 30, y + 30), 4, 4);
    }
    QRadialGradient glow(QPointF(r.center().x(), r.height() * 0.3), r.width() * 0.3);
    glow.setColorAt(0, QColor(255, 190, 80, 70));
    glow.setColorAt(1, QColor(255, 190, 80, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    // Beyond its radius the gradient continues its last colour, which has alpha 0, so filling the
    // whole rectangle leaves no edge.
    p.drawRect(r);
    draw_quill(p, QRectF(r.width() * 0.36, r.height() * 0.06, r.width() * 0.28, r.height() * 0.44),
               QColor(250, 196, 90), QColor(255, 240, 200));
    draw_title(p, r, QColor(235, 245, 238), QStringLiteral("QUILLON"),
               QStringLiteral("Firmware loading for the bench"));
}

// Warm parchment with ink rings: a picture that no brand shows.
void paint_tessaly(QPainter& p, const QRectF& r) {
    p.fillRect(r, QColor(244, 234, 212));
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 6; ++i) {
        // Rings grow more opaque outwards, from alpha 55 at i = 1 to 130 at i = 6.
        p.setPen(QPen(QColor(120, 80, 40, 40 + i * 15), 2));
        p.drawEllipse(r.center(), r.width() * 0.06 * i, r.height() * 0.06 * i);
    }
    draw_quill(p, QRectF(r.width() * 0.4, r.height() * 0.08, r.width() * 0.2, r.height() * 0.4),
               QColor(60, 40, 30), QColor(150, 90, 40));
    draw_title(p, r, QColor(70, 45, 25), QStringLiteral("QUILLON"), QString());
}

}  // namespace

TSplashForm::TSplashForm(const Branding& branding, platform::EventLoop& loop, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("SplashForm"));
    resize(kDesignedWidth, kDesignedHeight);
    auto* mwi = new Picture("MWIImage", paint_mwi, this);
    auto* kvt = new Picture("KVTImage", paint_kvt, this);
    auto* tessaly = new Picture("TessalyImage", paint_tessaly, this);
    mwi->on_click = [this] { MWIImageClick(); };
    // Nothing is shown, pumped or slept here, and no child is hidden. If the form were shown
    // later, the parchment would be on top, as the last child made.
    if (branding.picture == SplashPicture::none) {
        for (QWidget* picture : {static_cast<QWidget*>(mwi), static_cast<QWidget*>(kvt),
                                 static_cast<QWidget*>(tessaly)}) {
            picture->setGeometry(rect());
        }
        return;
    }
    tessaly->hide();
    (branding.picture == SplashPicture::MWIImage ? kvt : mwi)->hide();
    // Must precede both steps below: the pictures copy the form's rectangle, there being no
    // layout, and centring depends on the final size.
    resize(branding.splash_width, branding.splash_height);
    for (QWidget* picture :
         {static_cast<QWidget*>(mwi), static_cast<QWidget*>(kvt), static_cast<QWidget*>(tessaly)}) {
        picture->setGeometry(rect());
    }
    centre_on_screen(*this);
    show();
    // The first pump lets the window be painted before the thread sleeps; the second handles what
    // arrived meanwhile, such as a click that hides the form.
    loop.pump();
    loop.sleep_ms(kShowMs);
    loop.pump();
}

QIcon quillon_icon() {
    QIcon icon;
    for (const int size : {16, 32, 64, 128}) {
        QPixmap pixmap(size, size);
        // A new pixmap has undefined content, which would show at the corners outside the rounded
        // tile.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(18, 32, 64));
        p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.2, size * 0.2);
        draw_quill(p, QRectF(size * 0.15, size * 0.08, size * 0.7, size * 0.84),
                   QColor(220, 228, 240), QColor(240, 200, 120));
        // Ends the painting before the icon takes the pixmap; the painter's destructor would run
        // only after that.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace quillon::app
