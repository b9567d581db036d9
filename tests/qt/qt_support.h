// Helpers for the offscreen Qt suite: a fixture that starts every test with
// an empty message queue, a window that records what reaches it, the queue
// read without dispatching, and a way to act on a modal box or dialog while
// it is up.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "platform/qt/qt_internal.h"
#include "platform/services.h"
#include "platform/window.h"

namespace orvik_qt_test {

using plat::qtb::NativeWindow;

// Lets Qt deliver what is pending (paint, resize, posted events) a few times
// over, without touching the class library's queue.
inline void ProcessQt(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Processes Qt events until `done` holds; gives up after a generous bound
// so that a failing test ends instead of hanging.
inline bool ProcessUntil(const std::function<bool()>& done, int boundMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Takes every posted message now in the class library's queue, in order,
// without dispatching it (paint requests stay with their windows).
inline std::vector<plat::Message> TakeQueued() {
    ProcessQt();
    std::vector<plat::Message> out;
    plat::Message m;
    while (plat::QueuedMessageCount() > 0 && plat::PeekMessage(m))
        if (m.Msg != plat::WM_PAINT) out.push_back(m);
    return out;
}

// Dispatches every queued message, as the main loop would (accelerators
// through `app` when given).
inline void Pump(plat::TApplication* app = nullptr) {
    ProcessQt();
    plat::Message m;
    while (!plat::QuitPosted() && plat::PeekMessage(m)) {
        if (!app || !app->TranslateAccelerator(m)) plat::DispatchMessage(m);
    }
}

// Runs `script` on the next modal widget (message box, dialog, file
// dialog) once it is up; the caller then opens the modal thing.
inline void WhenModal(std::function<void(QWidget*)> script) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, script] {
        // A busy machine may make the widget modal before it is shown: wait
        // for both, or the script never runs and the dialog never closes.
        // A loaded machine (a parallel build beside the suite) can take
        // seconds to show a file dialog: wait up to a minute, and past that
        // close whatever is modal, so that the test fails rather than hangs.
        QWidget* modal = QApplication::activeModalWidget();
        bool ready = modal && modal->isVisible();
        if (!ready && ++*tries < 12000) return;
        timer->stop();
        timer->deleteLater();
        if (!ready) {
            ADD_FAILURE() << "no modal window showed within a minute";
            if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
            return;
        }
        QPointer<QWidget> guard(modal);
        script(modal);
        // A script stopped by a failed assertion leaves its dialog open:
        // close it, so that the test fails rather than waits for ever.
        if (::testing::Test::HasFatalFailure() && guard && guard->isVisible()) {
            if (auto* d = qobject_cast<QDialog*>(guard.data()))
                d->reject();
            else
                guard->close();
        }
    });
    timer->start();
}

// The action with this text in a menu bar's actions or any menu below them.
inline QAction* FindAction(const QList<QAction*>& actions, const QString& text) {
    for (QAction* a : actions) {
        if (a->text() == text) return a;
        if (a->menu())
            if (QAction* found = FindAction(a->menu()->actions(), text)) return found;
    }
    return nullptr;
}

// Runs the application's main loop. Should a test's script fail before it
// ends the program, a watchdog ends the loop all the same, with status 1.
inline int RunWithWatchdog(plat::TApplication& app, int boundMs = 20000) {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (app.MainWindow && app.MainWindow->Created()) app.MainWindow->Destroy();
        plat::PostQuitMessage(1);
    });
    watchdog.start(boundMs);
    int status = app.Run();
    watchdog.stop();
    return status;
}

// A plain top-level window that records the messages it gets.
class RecordingWindow : public plat::TWindow {
public:
    explicit RecordingWindow(const std::string& title = "Recorder") : TWindow(nullptr, title) {}
    int64_t Record(uint32_t msg, uint64_t w, int64_t l) {
        Seen.push_back({this, msg, w, l});
        return DefaultProcessing(msg, w, l);
    }
    void Listen(std::initializer_list<uint32_t> messages) {
        for (uint32_t m : messages) OnMessage(m, [this, m](uint64_t w, int64_t l) { return Record(m, w, l); });
    }
    std::vector<plat::Message> Seen;
};

inline plat::qtb::NativeWindow* Native(const plat::TWindow& w) { return plat::qtb::NativeOf(w); }

class QtTest : public ::testing::Test {
protected:
    void SetUp() override { plat::ResetMessageQueue(); }
    void TearDown() override {
        plat::ResetMessageQueue();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The push button of a dialog with this text, or null.
inline QPushButton* Button(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace orvik_qt_test
