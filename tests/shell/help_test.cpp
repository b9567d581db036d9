// Help > Contents: the manual opens in the desktop's browser; where none can
// be started, a box says so and names the manual's file.
#include <gtest/gtest.h>

#include <fstream>

#include "support/viewer_fixture.h"

using namespace plat;
using orvik_test::ViewerTest;

namespace {

class HelpTest : public ViewerTest {};

TEST_F(HelpTest, ContentsOpensTheManualOrSaysWhereItIs) {
    HelpPath = Path("orvik.html");
    std::ofstream(HelpPath) << "<html></html>";
    Command(1057);
    EXPECT_EQ(backend->HelpOpened, HelpPath);
    EXPECT_TRUE(backend->Prompts.empty());

    // A launcher that started and then found no browser: the box comes when
    // it ends.
    ASSERT_TRUE(backend->HelpFailed);
    backend->HelpFailed();
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text,
              "No program was found to show the manual.\nOpen the file '" + HelpPath + "' in a web browser.");
    backend->Prompts.clear();

    // No program to show it with.
    backend->HelpLauncher = false;
    Command(1057);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
    EXPECT_EQ(backend->Prompts[0].Text,
              "No program was found to show the manual.\nOpen the file '" + HelpPath + "' in a web browser.");

    // No manual beside the program (and so nothing a browser could show).
    HelpPath = Path("missing/orvik.html");
    Command(1057);
    ASSERT_EQ(backend->Prompts.size(), 2u);
    EXPECT_EQ(backend->Prompts[1].Text, "The manual '" + HelpPath + "' is missing.");
}

}  // namespace
