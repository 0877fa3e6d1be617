#include "tests/wine/wine_prefix.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace quillon::wine {

namespace {

// Making a prefix takes Wine a while on a slow machine.
constexpr int kPrefixTimeoutMs = 180000;
constexpr int kToolTimeoutMs = 20000;
constexpr int kHighestComPort = 32;

}  // namespace

WinePrefix::WinePrefix(Display display) : display_(display) {
    if (!dir_.isValid()) {
        problem_ = "no temporary folder for the Wine prefix";
        return;
    }
    // The server first, its output thrown away: it reports a pseudo-terminal hung up by a unit
    // that ended on its standard error, which would otherwise end up in a test's output.
    if (!run_wine_tool("wineserver", {"--persistent"}, kToolTimeoutMs)) {
        problem_ = "wineserver did not start";
        return;
    }
    if (!run_wine_tool("wineboot", {"--init"}, kPrefixTimeoutMs)) {
        problem_ = "wineboot could not make the prefix in " + dir_.path().toStdString();
        return;
    }
    unmap_com_ports();
}

WinePrefix::~WinePrefix() {
    run_wine_tool("wineserver", {"--kill"}, kToolTimeoutMs);
}

QProcessEnvironment WinePrefix::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WINEPREFIX", dir_.path());
    environment.insert("WINEDEBUG", "-all");
    // No offer to install Mono or Gecko, which a console program never needs.
    environment.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");
    if (display_ == Display::none) {
        environment.remove("DISPLAY");
    }
    return environment;
}

bool WinePrefix::run_wine_tool(const QString& tool, const QStringList& arguments, int timeout_ms) {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(tool, arguments);
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(2000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void WinePrefix::map_com_port(int n, const std::string& device_path) {
    const QString link = dir_.filePath("dosdevices/com" + QString::number(n));
    QFile::remove(link);
    QFile::link(QString::fromStdString(device_path), link);
}

// Wine maps the machine's own serial devices (/dev/ttyS0, ...) into a new prefix; a search
// must find only the unit the test serves.
void WinePrefix::unmap_com_ports() {
    for (int n = 1; n <= kHighestComPort; ++n) {
        QFile::remove(dir_.filePath("dosdevices/com" + QString::number(n)));
    }
}

}  // namespace quillon::wine
