#pragma once

namespace quillon::app {

// What the desktop tool sets on its QApplication before it makes its windows: name, icon and
// how the process ends. The QApplication must exist already.
void set_up_desktop_application();

}  // namespace quillon::app
