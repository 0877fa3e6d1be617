#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QStatusBar>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/windows/InfoUnit.h"
#include "app/windows/MainUnit.h"
#include "app/windows/qt_operator.h"
#include "app/windows/status_line.h"
#include "tests/support/sim_platform.h"
#include "tests/support/temp_dir.h"

namespace quillon::app {

// COM n is /dev/ttyS<n-1> on the test machine.
inline std::string com_device(int n) {
    return "/dev/ttyS" + std::to_string(n - 1);
}

// Writes down the notice's text each time the notice window appears on screen.
class NoticeShows : public QObject {
  public:
    std::vector<QString> texts;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            texts.push_back(watched->findChild<QLabel*>(QStringLiteral("Label1"))->text());
        }
        return QObject::eventFilter(watched, event);
    }
};

// The five windows on the simulated platform, with a settings file of the test's own.
class WindowsTest : public ::testing::Test {
  protected:
    // Every counted line that a test does not name gets a value that changes nothing.
    void write_settings(std::map<int, std::string> values, int lines = kLastCountedLine) {
        const std::map<int, std::string> neutral{{2, "38400"}, {14, "#"}, {15, ">"},
                                                 {20, "1"},    {21, "0"}, {22, "0"}};
        std::string text = "; test settings\n";
        for (int n = 1; n <= lines; ++n) {
            std::string value;
            if (values.contains(n)) {
                value = values[n];
            } else if (neutral.contains(n)) {
                value = neutral.at(n);
            }
            text += "Setting" + std::to_string(n) + "=" + value + "\n";
        }
        settings_file = scratch.file("QuillonDefault.ini", bytes(text));
    }

    static std::vector<unsigned char> bytes(const std::string& text) {
        return {text.begin(), text.end()};
    }

    void make_windows() {
        TQuillonForm::Options options;
        options.settings_file = settings_file.empty() ? scratch.path("none.ini") : settings_file;
        options.end_process = [this](int status) { exit_statuses.push_back(status); };
        platform.set_local_interfaces({{true, false, {"192.168.7.20"}}});
        platform::Operator& op =
            real_boxes_ ? static_cast<platform::Operator&>(desktop_operator_) : platform.op();
        windows = create_windows(platform, op, options);
        windows.InfoForm->installEventFilter(&info_shows);
        desktop_operator_.set_owner(windows.QuillonForm.get());
    }

    TQuillonForm& main() { return *windows.QuillonForm; }
    template <typename T>
    T* child(const char* name) {
        return main().findChild<T*>(QString::fromLatin1(name));
    }
    QAction* action(const char* name) { return child<QAction>(name); }
    QString label(const char* name) { return child<QLabel>(name)->text(); }
    // What the tool put into the status line.
    QString status() {
        return main()
            .statusBar()
            ->findChild<StatusLine*>(QStringLiteral("InfoStatusBarPanel"))
            ->whole_text();
    }
    // What the status line shows of it.
    QString shown_status() {
        return main().statusBar()->findChild<QLabel*>(QStringLiteral("InfoStatusBarPanel"))->text();
    }

    // Before the windows are made: the desktop's own boxes and file chooser, for a test that
    // wants the operator to answer them as a person does, instead of the simulated world's
    // operator that answers as told beforehand.
    void use_real_boxes() { real_boxes_ = true; }

    sim::SimPlatform platform;
    sim::TempDir scratch;
    std::string settings_file;
    std::vector<int> exit_statuses;
    NoticeShows info_shows;
    QuillonWindows windows;

  private:
    QtOperator desktop_operator_;
    bool real_boxes_ = false;
};

}  // namespace quillon::app
