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

// The simulated world, but with the desktop's own boxes and file chooser when a test wants
// the operator to answer them as a person does.
class DesktopSimPlatform : public platform::Platform {
  public:
    explicit DesktopSimPlatform(sim::SimPlatform& world) : world_(world) {}

    // Before the windows are made: the tool holds on to the operator it is given.
    void use_real_boxes() { real_boxes_ = true; }
    void set_box_owner(QWidget* owner) { desktop_operator_.set_owner(owner); }

    platform::EventLoop& loop() override { return world_.loop(); }
    platform::SerialPort& serial() override { return world_.serial(); }
    platform::ClientSocket& socket() override { return world_.socket(); }
    platform::Operator& op() override {
        return real_boxes_ ? static_cast<platform::Operator&>(desktop_operator_) : world_.op();
    }
    std::unique_ptr<platform::Timer> make_timer() override { return world_.make_timer(); }
    std::vector<platform::LocalInterface> local_interfaces() override {
        return world_.local_interfaces();
    }

  private:
    sim::SimPlatform& world_;
    QtOperator desktop_operator_;
    bool real_boxes_ = false;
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
        windows = create_windows(desktop, options);
        windows.InfoForm->installEventFilter(&info_shows);
        desktop.set_box_owner(windows.QuillonForm.get());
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

    sim::SimPlatform platform;
    DesktopSimPlatform desktop{platform};
    sim::TempDir scratch;
    std::string settings_file;
    std::vector<int> exit_statuses;
    NoticeShows info_shows;
    QuillonWindows windows;
};

}  // namespace quillon::app
