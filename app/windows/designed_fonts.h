#pragma once

#include <QFont>

namespace quillon::app {

// "Comic Sans MS" at `pixel_size`, the face the titles and the progress window were made with.
// Where that family is missing, the system picks a plain sans-serif face for it, not the
// first face it has, which may be a calligraphic italic.
QFont comic_sans(int pixel_size);

}  // namespace quillon::app
