// The headless backend's responder: prompts answered from a script or by the
// default policy, every prompt recorded; scripted file dialogs; its fixed
// metrics.
#include "platform/services.h"
#include "platform_support.h"

namespace platform_test {
namespace {

using ResponderTest = PlatformTest;

TEST_F(ResponderTest, PromptsAreAnsweredFromTheScriptThenByPolicyAndAllRecorded) {
    // Two answers for four prompts: the first two calls use them up in order, so the last two show
    // what happens once the script has run out.
    backend->Answers = {IDYES, IDCANCEL};
    std::vector<std::string> seenBeforeAnswer;
    // The hook must fire for scripted and unscripted prompts alike; the list it fills is compared
    // in call order at the end.
    backend->OnPrompt = [&](const PromptRecord& r) { seenBeforeAnswer.push_back(r.Text); };

    EXPECT_EQ(MessageBox(nullptr, "Quit?", "Orvik 2.0 Confirmation", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "Sure?", "Orvik 2.0 Confirmation", MB_YESNOCANCEL), IDCANCEL);
    // The script is empty by now and the test has set no default yet, but a box with only an OK
    // button still returns IDOK.
    EXPECT_EQ(MessageBox(nullptr, "Broken.", "Orvik 2.0 Error", MB_OK | MB_ICONHAND), IDOK);
    backend->DefaultAnswer = IDYES;
    EXPECT_EQ(MessageBox(nullptr, "Again?", "Orvik 2.0 Confirmation", MB_YESNO), IDYES);

    // This refers to the current backend's own list, so it is read in full before the fresh
    // install further down.
    const std::vector<PromptRecord>& p = backend->Prompts;
    // ASSERT leaves the test on a wrong count, which keeps p[0] to p[3] within range.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].Caption, "Orvik 2.0 Confirmation");
    EXPECT_EQ(p[0].Text, "Quit?");
    EXPECT_EQ(p[0].Style, uint32_t(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(p[0].Answer, IDYES);
    EXPECT_EQ(p[1].Answer, IDCANCEL);
    EXPECT_EQ(p[2].Caption, "Orvik 2.0 Error");
    EXPECT_EQ(p[2].Style, uint32_t(MB_OK | MB_ICONHAND));
    EXPECT_EQ(p[2].Answer, IDOK);
    EXPECT_EQ(p[3].Answer, IDYES);
    EXPECT_EQ(seenBeforeAnswer, (std::vector<std::string>{"Quit?", "Sure?", "Broken.", "Again?"}));
    EXPECT_TRUE(backend->Answers.empty());

    // Without a script a question gets No.
    InstallHeadlessBackend();
    // The IDYES default was set on the earlier backend and does not carry over to the fresh one.
    EXPECT_EQ(MessageBox(nullptr, "Delete?", "c", MB_YESNO), IDNO);
}

TEST_F(ResponderTest, WithoutTheRecordEachAnswerIsOnlyHandedOn) {
    // A program answering a million questions keeps none of them.
    backend->KeepPrompts = false;
    backend->DefaultAnswer = IDYES;
    std::vector<std::pair<std::string, int>> heard;
    backend->OnAnswer = [&](const PromptRecord& r) { heard.push_back({r.Text, r.Answer}); };
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(MessageBox(nullptr, "Again?", "Orvik 2.0 Confirmation", MB_YESNO), IDYES);
    // DefaultAnswer is still IDYES here, yet the OK box gives IDOK: the default is not forced on
    // it.
    EXPECT_EQ(MessageBox(nullptr, "Broken.", "Orvik 2.0 Error", MB_OK), IDOK);
    EXPECT_TRUE(backend->Prompts.empty());
    // 1000 from the loop plus the one OK box.
    ASSERT_EQ(heard.size(), 1001u);
    EXPECT_EQ(heard.front(), (std::pair<std::string, int>{"Again?", IDYES}));
    EXPECT_EQ(heard.back(), (std::pair<std::string, int>{"Broken.", IDOK}));
}

TEST_F(ResponderTest, FileDialogsAreScriptedAndRecorded) {
    // The script edits the caller's request in place, and its return value becomes the result of
    // the dialog call.
    backend->FileDialogScript = [](FileDialogRequest& r) {
        EXPECT_EQ(r.FileName, "*.bmp");
        r.FileName = "/tmp/picture.bmp";
        r.FilterIndex = 3;
        return true;
    };
    FileDialogRequest r;
    r.Title = "Save File As";
    r.FileName = "*.bmp";
    r.FilterIndex = 2;
    EXPECT_TRUE(GetSaveFileName(r));
    EXPECT_EQ(r.FileName, "/tmp/picture.bmp");
    EXPECT_EQ(r.FilterIndex, 3);
    ASSERT_EQ(backend->FileDialogs.size(), 1u);
    EXPECT_TRUE(backend->FileDialogs[0].Save);
    EXPECT_EQ(backend->FileDialogs[0].Title, "Save File As");
    EXPECT_EQ(GetFileTitle("/tmp/picture.bmp"), "picture.bmp");

    backend->FileDialogScript = nullptr;   // no script: the user cancels
    FileDialogRequest open;
    EXPECT_FALSE(GetOpenFileName(open));
    // A cancelled dialog is recorded too, so back() is this open request and not the earlier save.
    EXPECT_FALSE(backend->FileDialogs.back().Save);
}

TEST_F(ResponderTest, TheFixedMetricsGiveTheDocumentedWindowGeometry) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 18);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 4);
    auto w = OpenWindow(100, 80);
    // OpenWindow adds 8 to the width and 26 to the height: 100 x 80 becomes 108 x 106 at (10, 10),
    // hence right 118 and bottom 116.
    EXPECT_EQ(w->GetWindowRect(), (Rect{10, 10, 118, 116}));
    EXPECT_EQ(w->GetClientRect(), (Rect{0, 0, 100, 80}));
    EXPECT_EQ(w->GetSurface().Width(), 100);
    // A menu bar and scroll bars take their metrics from the client area.
    w->AssignMenu("LOAD_MENU");
    w->SetScrollRange(SB_BOTH, 0, 10);
    // That leaves 84 x 46: the vertical bar takes 16 from the width, the menu 18 and the
    // horizontal bar 16 from the height.
    EXPECT_EQ(w->GetClientRect(), (Rect{0, 0, 100 - 16, 80 - 18 - 16}));
}

}  // namespace
}  // namespace platform_test
