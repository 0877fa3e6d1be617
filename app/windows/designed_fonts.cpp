/*
 * Builds the font by pixel size, not points, matching layouts given in pixels.
 */
#include "app/windows/designed_fonts.h"

namespace quillon::app {

QFont comic_sans(int pixel_size) {
    QFont font(QStringLiteral("Comic Sans MS"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixel_size);
    return font;
}

}  // namespace quillon::app
