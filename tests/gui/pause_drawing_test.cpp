// The fixed pauses of the real event loop: the engine handles nothing while one lasts, but the
// windows on screen go on being drawn.
#include "app/windows/pause_drawing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHostAddress>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/qt_client_socket.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_timer.h"

namespace quillon::app {
namespace {

using platform::qt::QtEventLoop;

// A window of one colour that notes when it was painted.
class PaintedPanel : public QWidget {
  public:
    PaintedPanel(QtEventLoop& loop, QColor colour) : loop_(loop), colour_(colour) {}
    // Times come from the loop's own clock, the one a test reads around its pause, so the two can
    // be compared directly.
    std::vector<std::int64_t> painted_at;

  protected:
    void paintEvent(QPaintEvent*) override {
        painted_at.push_back(loop_.now_ms());
        QPainter(this).fillRect(rect(), colour_);
    }

  private:
    // Held by reference, so the loop must outlive the panel; both tests declare the loop first.
    QtEventLoop& loop_;
    QColor colour_;
};

// One callback that ran: its label and the loop time at which it ran.
struct Handled {
    std::string what;
    std::int64_t at;
};

TEST(PauseDrawingTest, NoEngineHandlerRunsInsideAPauseYetTheWindowsAreDrawn) {
    QtEventLoop loop;
    loop.draw_during_pauses(draw_shown_windows);
    std::vector<Handled> handled;
    const auto note = [&](const char* what) { handled.push_back({what, loop.now_ms()}); };

    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* panel = new PaintedPanel(loop, QColor(0, 160, 0));
    // Adding the widgets to this layout makes `window` their parent, so it deletes both and
    // neither needs an owner here.
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    layout->addWidget(panel);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    field->setFocus();
    QObject::connect(field, &QLineEdit::textChanged, [&] { note("key"); });

    // A connection on the loopback with data on its way when the pause starts.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    platform::qt::QtClientSocket socket;
    socket.on_connected([&] { note("connected"); });
    socket.on_read([&] { note("data"); });
    socket.connect_to("127.0.0.1", server.serverPort());
    // Waits for both ends: the client has noted "connected" and the server has a connection to
    // hand out. The pass limit ends the wait if either never happens.
    for (int pass = 0; pass < 2000 && (handled.empty() || !server.hasPendingConnections());
         ++pass) {
        loop.pass_until_event(5);
    }
    ASSERT_TRUE(socket.is_connected());
    ASSERT_EQ(handled.size(), 1u);
    std::unique_ptr<QTcpSocket> unit(server.nextPendingConnection());
    // Drops the "connected" note, so that whatever is noted from here on comes from the four
    // sources set up below.
    handled.clear();

    platform::qt::QtTimer timer;
    timer.set_interval(20);
    timer.on_timeout([&] {
        note("timer");
        // Switches itself off after the first timeout; a repeat every 20 ms could fill the list of
        // four before the other kinds had arrived.
        timer.set_enabled(false);
    });
    timer.set_enabled(true);
    QMetaObject::invokeMethod(
        &window, [&] { note("queued"); }, Qt::QueuedConnection);
    // Posted, not sent, so the key waits in the queue until events are dispatched. The queue takes
    // ownership of the event, and the typed "a" leads to the "key" note through textChanged.
    QCoreApplication::postEvent(
        field, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    unit->write("prompt>");
    unit->flush();
    // Forgets the paints that came from showing the window.
    panel->painted_at.clear();

    const std::int64_t start = loop.now_ms();
    loop.sleep_ms(400);
    const std::int64_t end = loop.now_ms();
    EXPECT_GE(end - start, 400);
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(handled.empty()) << "first handled inside the pause: " << handled.front().what;
    int drawn_inside = 0;
    for (const std::int64_t at : panel->painted_at) {
        // Counts paints from start up to but not including end: for a pause from 1000 to 1400, one
        // at 1000 counts and one at 1400 does not.
        drawn_inside += at >= start && at < end ? 1 : 0;
    }
    EXPECT_GE(drawn_inside, 3) << "the window was not drawn while the pause lasted";

    // Everything held back is handled once the loop runs again.
    for (int pass = 0; pass < 2000 && handled.size() < 4; ++pass) {
        loop.pass_until_event(5);
    }
    std::vector<std::string> kinds;
    for (const Handled& one : handled) {
        EXPECT_GE(one.at, end) << one.what;
        kinds.push_back(one.what);
    }
    // The four sources may be handled in any order, so the labels are sorted before comparing; a
    // missing or doubled one still fails.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"data", "key", "queued", "timer"}));
    EXPECT_EQ(field->text(), "a");
}

// On a real display: a window uncovered at the start of a pause is drawn again before the
// pause ends. Another process takes a picture of the screen while the pause lasts.
TEST(PauseDrawingTest, AWindowUncoveredDuringAPauseIsDrawnOnTheRealScreen) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs a real X display";
    }
    QtEventLoop loop;
    loop.draw_during_pauses(draw_shown_windows);
    const QColor green(0, 160, 0);
    PaintedPanel window(loop, green);
    window.setGeometry(100, 100, 320, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaintedPanel cover(loop, QColor(200, 0, 0));
    cover.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    cover.setGeometry(140, 140, 160, 120);
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    QTest::qWait(100);

    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("during-pause.png"));
    QProcess grabber;
    // Taken in screen coordinates while the cover is still shown, since the picture is of the
    // whole screen.
    const QRect covered(cover.mapToGlobal(QPoint(0, 0)), cover.size());
    cover.hide();
    // The second argument makes the grabber wait 600 ms before its picture, which places it well
    // inside the 1500 ms pause below.
    grabber.start(QStringLiteral(QUILLON_SCREEN_GRAB_PATH), {picture, QStringLiteral("600")});
    ASSERT_TRUE(grabber.waitForStarted(5000));
    loop.sleep_ms(1500);
    ASSERT_TRUE(grabber.waitForFinished(10000));
    ASSERT_EQ(grabber.exitCode(), 0) << grabber.readAllStandardError().toStdString();

    const QImage screen(picture);
    ASSERT_FALSE(screen.isNull());
    // Clipped to the picture so that no pixel outside it is read.
    const QRect uncovered = covered.intersected(screen.rect());
    int drawn = 0;
    for (int y = uncovered.top(); y <= uncovered.bottom(); ++y) {
        for (int x = uncovered.left(); x <= uncovered.right(); ++x) {
            drawn += screen.pixelColor(x, y) == green ? 1 : 0;
        }
    }
    // Every pixel must match: a cover of 160 by 120 lying wholly on the screen gives 19200.
    EXPECT_EQ(drawn, uncovered.width() * uncovered.height())
        << "the uncovered part of the window stayed black or stale during the pause";
}

}  // namespace
}  // namespace quillon::app
