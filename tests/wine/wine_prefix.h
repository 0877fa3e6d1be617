#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <string>

namespace quillon::wine {

// A Wine prefix of its own for a test run: made in a temporary folder with its wineserver kept
// running, so that each program under test starts without making a prefix or a server anew.
// Its COM ports are the serial devices the tests map into it.
class WinePrefix {
  public:
    // Whether its programs may show windows on the X display of DISPLAY. Wine's desktop
    // process starts with the prefix and keeps the display it found then.
    enum class Display { none, shown };

    explicit WinePrefix(Display display = Display::none);
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    // Why the prefix could not be made; empty when it is ready.
    const std::string& problem() const { return problem_; }
    // The environment a program of the prefix runs in.
    QProcessEnvironment environment() const;

    // Makes COM n the device at `device_path` (a pseudo-terminal), as Windows names it.
    void map_com_port(int n, const std::string& device_path);
    // Leaves the prefix without any COM port.
    void unmap_com_ports();

  private:
    bool run_wine_tool(const QString& tool, const QStringList& arguments, int timeout_ms);

    QTemporaryDir dir_;
    Display display_;
    std::string problem_;
};

}  // namespace quillon::wine
