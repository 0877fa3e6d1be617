#pragma once

#include <QIcon>
#include <QWidget>

#include "platform/event_loop.h"
#include "settings/branding.h"

namespace quillon::app {

// The start-up picture window. Made with the brand's picture and size; shows for 600 ms
// while the tool starts, and stays until the start-up hides it after the serial probing.
class TSplashForm : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kDesignedWidth = 795;
    static constexpr int kDesignedHeight = 687;
    static constexpr int kShowMs = 600;

    // Shows the brand's picture at once, when it has one, and blocks the thread for 600 ms
    // with the window drawn.
    TSplashForm(const Branding& branding, platform::EventLoop& loop, QWidget* parent = nullptr);

    void MWIImageClick() { hide(); }
};

// The application's icon: a quill on a dark tile.
QIcon quillon_icon();

}  // namespace quillon::app
