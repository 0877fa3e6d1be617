#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/operator.h"

namespace quillon::app {

// The operator at the desktop: modal Qt boxes and the file chooser. Each box runs a nested
// event loop, so timers and received data go on being handled while it is open, as the
// tool's waits expect.
class QtOperator : public platform::Operator {
  public:
    // The main window: it owns the boxes unless another window of the tool is in front of it.
    // May be set once it exists.
    void set_owner(QWidget* owner) { owner_ = owner; }
    // The window a box opens in front of, and gives the keyboard back to when it closes: a
    // shown window of the tool that stays on top of the others (the Ethernet window, the
    // notice), else the active window, else the main window. A box owned by the main window
    // would open behind a window that stays on top of it.
    QWidget* box_owner() const;

    void message(const std::string& text) override;
    bool ask_ok_cancel(const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& text) override;
    std::optional<std::string> choose_file(const std::string& filter,
                                           const std::string& initial_dir) override;

  private:
    QPointer<QWidget> owner_;
};

// "Script files (*.sld)|*.sld|All files (*.*)|*.*" as Qt writes a filter:
// "Script files (*.sld);;All files (*.*)".
QString qt_file_filter(const std::string& filter);

}  // namespace quillon::app
