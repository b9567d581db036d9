// Files dragged onto the Qt window: the local files of a text/uri-list
// become host paths of one WM_DROPFILES, in order; other URLs are left out;
// the drop is always a copy (a source that offers to move would delete its
// files once we said yes); a window that takes no drop now refuses the
// drag.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

#include "platform/drop.h"
#include "qt_support.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

class BusyWindow : public RecordingWindow {
public:
    bool TakesDropNow() override { return !Busy && RecordingWindow::TakesDropNow(); }
    bool Busy = false;
};

class QtDropTest : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        w = std::make_unique<BusyWindow>();
        w->Create();
        w->ShowWindow(SW_SHOWNORMAL);
        w->DragAcceptFiles(true);
        ProcessQt();
        TakeQueued();
    }
    void TearDown() override {
        w.reset();
        QtTest::TearDown();
    }
    static std::unique_ptr<QMimeData> UriList(const QStringList& uris) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& u : uris) urls.push_back(QUrl(u));
        data->setUrls(urls);   // what file managers send: text/uri-list
        return data;
    }
    // Drags the data over the window and drops it; whether the window took
    // the drag and the drop, and the action it took them as.
    struct Outcome {
        bool enterAccepted = false, dropAccepted = false;
        Qt::DropAction action = Qt::IgnoreAction;
    };
    Outcome DragAndDrop(const QMimeData& data, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
        Outcome o;
        QWidget* target = Native(*w);
        QDragEnterEvent enter(QPoint(20, 40), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        o.enterAccepted = enter.isAccepted();
        QDropEvent drop(QPointF(20, 40), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        o.dropAccepted = drop.isAccepted();
        o.action = drop.dropAction();
        return o;
    }
    // The paths of the WM_DROPFILES messages now queued, one list each.
    std::vector<std::vector<std::string>> QueuedDrops() {
        std::vector<std::vector<std::string>> out;
        for (const Message& m : TakeQueued()) {
            if (m.Msg != WM_DROPFILES) continue;
            HDROP drop = reinterpret_cast<HDROP>(uintptr_t(m.WParam));
            std::vector<std::string> paths;
            for (uint32_t i = 0; i < DragQueryFile(drop, 0xFFFF, nullptr); ++i) {
                std::string p;
                DragQueryFile(drop, i, &p);
                paths.push_back(p);
            }
            DragFinish(drop);
            out.push_back(paths);
        }
        return out;
    }
    std::unique_ptr<BusyWindow> w;
};

TEST_F(QtDropTest, LocalFilesOfAUriListBecomeOneDropInOrder) {
    auto data = UriList({"file:///tmp/pictures/a%20b.bmp", "https://example.org/web.png", "file://localhost/srv/c.gif",
                         "file://far-away-host/share/d.bmp", "file:///tmp/caf%C3%A9.jpg"});
    Outcome o = DragAndDrop(*data);
    EXPECT_TRUE(o.enterAccepted);
    EXPECT_TRUE(o.dropAccepted);
    EXPECT_EQ(o.action, Qt::CopyAction);   // never a move, whatever the source offers
    EXPECT_EQ(QueuedDrops(), (std::vector<std::vector<std::string>>{
                                 {"/tmp/pictures/a b.bmp", "/srv/c.gif", "/tmp/caf\xC3\xA9.jpg"}}));
    EXPECT_EQ(LiveDropCount(), 0u);
}

TEST_F(QtDropTest, WhatTheWindowDoesNotTakeIsRefused) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        QStringList uris;
        Qt::DropActions offered;
    };
    const Case cases[] = {
        {"web addresses only", [] {}, {"https://example.org/a.png"}, Qt::CopyAction},
        {"no drops accepted", [this] { w->DragAcceptFiles(false); }, {"file:///tmp/a.bmp"}, Qt::CopyAction},
        {"busy", [this] { w->Busy = true; }, {"file:///tmp/a.bmp"}, Qt::CopyAction},
        {"only a move offered", [] {}, {"file:///tmp/a.bmp"}, Qt::MoveAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->DragAcceptFiles(true);
        w->Busy = false;
        c.setUp();
        auto data = UriList(c.uris);
        Outcome o = DragAndDrop(*data, c.offered);
        EXPECT_FALSE(o.enterAccepted);
        EXPECT_FALSE(o.dropAccepted);
        EXPECT_TRUE(QueuedDrops().empty());
    }
    // A link is as good as a copy.
    w->DragAcceptFiles(true);
    w->Busy = false;
    auto data = UriList({"file:///tmp/a.bmp"});
    Outcome o = DragAndDrop(*data, Qt::LinkAction);
    EXPECT_TRUE(o.dropAccepted);
    EXPECT_EQ(o.action, Qt::LinkAction);
    EXPECT_EQ(QueuedDrops().size(), 1u);
}

}  // namespace

// A uri-list as a program sends it, byte for byte: percent-escapes are
// bytes (a Latin-1 name stays the bytes it has on disk), an escaped NUL
// refuses its line rather than naming a shorter file, and a line of a
// megabyte is read once, however often the pointer moves.
TEST_F(QtDropTest, AUriListIsReadAsItsBytes) {
    struct Case {
        const char* what;
        QByteArray list;
        std::vector<std::string> paths;   // empty: the drag is refused
    };
    const Case cases[] = {
        {"a name that is not UTF-8", "file:///tmp/caf%E9.bmp\r\n", {"/tmp/caf\xE9.bmp"}},
        {"UTF-8 escaped and unescaped", "file:///tmp/caf%C3%A9.bmp\r\nfile:///tmp/na\xC3\xAFve.gif\n",
         {"/tmp/caf\xC3\xA9.bmp", "/tmp/na\xC3\xAFve.gif"}},
        {"an escaped NUL", "file:///tmp/a.bmp%00.jpg\r\n", {}},
        {"an escaped NUL beside a good name", "file:///tmp/a.bmp%00.jpg\r\nfile:///tmp/b.bmp\r\n", {"/tmp/b.bmp"}},
        {"comments, file:/ and this machine's name",
         "# a comment\r\nfile:/tmp/one.bmp\r\nfile://" + QSysInfo::machineHostName().toUtf8() + "/tmp/two.bmp\r\n",
         {"/tmp/one.bmp", "/tmp/two.bmp"}},
        {"a query and a fragment", "file:///tmp/x.bmp?size=2#top\r\n", {"/tmp/x.bmp"}},
        {"a megabyte of name, then a picture",
         "file:///tmp/" + QByteArray(1 << 20, 'a') + "\r\nfile:///tmp/after.bmp\r\n", {"/tmp/after.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), c.list);
        const Outcome o = DragAndDrop(data);
        EXPECT_EQ(o.enterAccepted, !c.paths.empty());
        if (c.paths.empty()) {
            EXPECT_EQ(QueuedDrops(), (std::vector<std::vector<std::string>>{}));
            continue;
        }
        EXPECT_EQ(QueuedDrops(), (std::vector<std::vector<std::string>>{c.paths}));
    }
}
