// The Edit menu's geometry through the window: what each command leaves in
// the picture members, the colours of an 8-bit picture, the selection, the
// menu bar and the view, and the box and the cursor when memory runs out.
// (The pixel formulas themselves are tested on plain buffers in tests/layers.)
#include <functional>

#include "resources/command_ids.h"
#include "support/viewer_fixture.h"

using namespace plat;
using orvik_test::ViewerTest;

namespace {

// Drives the Edit menu's flips, turns, crop and resize on a picture whose pixel values tell where
// each pixel came from. MakeImage() writes the pattern into the viewer's own members, a test runs
// a command or calls the window's method, and Is() then compares a pixel of the result with the
// value its source pixel held. The menu helpers send WM_INITMENU before they read an item's state,
// and WatchBoxes() notes the cursor at the moment a box opens. Tests that loop over several cases
// free the pixels after each one, so the next MakeImage() starts without a picture.
class GeometryCommands : public ViewerTest {
protected:
    // Pixel (x, y) of an 8-bit picture holds (7x + 3y) mod 256; of a 24-bit
    // one (x, y, 7) as blue, green, red.
    void MakeImage(int32_t w, int32_t h, bool indexed) {
        int16_t bits = indexed ? 8 : 24;
        InitImageHeader(&viewer->ImageHeader, w, h, bits, indexed ? 200 : 0);
        viewer->SetImageGeometry(w, h, bits);
        // All 256 entries are filled although an 8-bit picture uses 200. Entry i is blue i, green
        // 255 - i, red 9, so entry 42 reads {42, 213, 9, 0} and a shifted or reordered table
        // shows.
        for (int i = 0; i < 256; ++i) viewer->ImageColors[i] = {uint8_t(i), uint8_t(255 - i), 9, 0};
        viewer->SetColorTable(nullptr, indexed ? 200 : 0);
        // ASSERT leaves only this helper on failure, not the calling test; HasImage is then not
        // set here.
        ASSERT_EQ(viewer->AllocateImageBits(), 1);
        // The fill goes through Pixel(), which relies on ImageBits, ImageHeight, RowBytes and
        // HasColorTable, so they must describe the new picture by now.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) Set(x, y, Value(x, y));
        viewer->HasImage = 1;
        viewer->RebuildPalette();
    }
    // Packs x above the low byte and y into it, for Set() to take apart. y must stay below 256 or
    // it would spill into x; the tallest picture made here has 150 rows. An x of 299 survives here
    // but wraps to 43 in the red byte.
    static uint32_t Value(int32_t x, int32_t y) { return uint32_t(x) << 8 | uint32_t(y); }
    // Rows are stored bottom-up, so row 0, the top one, is the last in the block. The current
    // height and row size are used, which makes this work on the result of a command too.
    uint8_t* Pixel(int32_t x, int32_t y) {
        return viewer->ImageBits + (viewer->ImageHeight - 1 - y) * viewer->RowBytes + x * (viewer->HasColorTable ? 1 : 3);
    }
    void Set(int32_t x, int32_t y, uint32_t v) {
        uint8_t* p = Pixel(x, y);
        if (viewer->HasColorTable) {
            p[0] = uint8_t(7 * (v >> 8) + 3 * (v & 255));
        } else {
            p[0] = 7;
            p[1] = uint8_t(v);
            p[2] = uint8_t(v >> 8);
        }
    }
    // True if pixel (x, y) now holds what (sx, sy) held when MakeImage() filled the picture. The
    // old picture need not be kept, since the expected value follows from the source coordinates
    // alone.
    bool Is(int32_t x, int32_t y, int32_t sx, int32_t sy) {
        const uint8_t* p = Pixel(x, y);
        if (viewer->HasColorTable) return p[0] == uint8_t(7 * sx + 3 * sy);
        return p[0] == 7 && p[1] == uint8_t(sy) && p[2] == uint8_t(sx);
    }
    void InitMenu() { SendMessage(viewer, WM_INITMENU, 0, 0); }
    bool CropGreyed() {
        InitMenu();
        return GetMenuState(*viewer->GetMenu(), CmCrop) & MF_GRAYED;
    }
    std::string TopTitles() {
        std::string s;
        for (const MenuItem& item : viewer->GetMenu()->Items) s += item.Text + "|";
        return s;
    }
    // The cursor each box met.
    std::vector<CursorId> CursorsAtBoxes() {
        return cursors;
    }
    // The cursor has to be read inside the callback: once the command has returned, it no longer
    // tells what the user saw behind the box. The callback holds this fixture and appends to
    // cursors without clearing it.
    void WatchBoxes() {
        backend->OnPrompt = [this](const PromptRecord&) { cursors.push_back(backend->Cursor); };
    }
    std::vector<CursorId> cursors;
};

struct Move {
    const char* name;
    int command;
    bool turns;
    // The source pixel of new pixel (x, y), with the old width and height.
    std::function<void(int32_t x, int32_t y, int32_t w, int32_t h, int32_t& sx, int32_t& sy)> from;
};

// Each function runs backwards, from new pixel to old, so a test can walk the result and check
// every place once. For 13 x 6 turned clockwise, new (0, 0) comes from old (0, 5), the bottom left
// corner; counter-clockwise it comes from (12, 0), the top right.
const Move kMoves[] = {
    {"flip vertical", CmFlipVertical, false, [](int32_t x, int32_t y, int32_t, int32_t h, int32_t& sx, int32_t& sy) { sx = x; sy = h - 1 - y; }},
    {"flip horizontal", CmFlipHorizontal, false, [](int32_t x, int32_t y, int32_t w, int32_t, int32_t& sx, int32_t& sy) { sx = w - 1 - x; sy = y; }},
    {"rotate clockwise", CmRotateClockwise, true, [](int32_t x, int32_t y, int32_t, int32_t h, int32_t& sx, int32_t& sy) { sx = y; sy = h - 1 - x; }},
    {"rotate counter-clockwise", CmRotateCounterClockwise, true, [](int32_t x, int32_t y, int32_t w, int32_t, int32_t& sx, int32_t& sy) { sx = w - 1 - y; sy = x; }},
};

TEST_F(GeometryCommands, FlipsAndTurnsMovePixelsKeepColoursAndSelectionAndEndWithTheArrow) {
    for (const Move& m : kMoves)
        for (bool indexed : {true, false}) {
            SCOPED_TRACE(std::string(m.name) + (indexed ? " 8-bit" : " 24-bit"));
            // Unequal sides expose a swapped width and height. At this size 7x + 3y runs from 0 to
            // 99 without a repeat, so even one byte per pixel identifies its source.
            const int32_t w = 13, h = 6;
            MakeImage(w, h, indexed);
            viewer->HasSelection = 1;
            viewer->SelLeft = 1, viewer->SelTop = 2, viewer->SelRight = 4, viewer->SelBottom = 3;
            // Clears what is waiting to be painted, so the invalid region found below comes from
            // the command.
            viewer->ValidateRect(nullptr);
            Command(m.command);
            ASSERT_EQ(viewer->ImageWidth, m.turns ? h : w);
            ASSERT_EQ(viewer->ImageHeight, m.turns ? w : h);
            EXPECT_EQ(viewer->RowBytes, RowBytesFor(viewer->ImageWidth, indexed ? 8 : 24));
            EXPECT_EQ(viewer->ImageBytes, viewer->RowBytes * viewer->ImageHeight);
            EXPECT_EQ(viewer->ImageHeader.biWidth, viewer->ImageWidth);
            EXPECT_EQ(viewer->ImageHeader.biHeight, viewer->ImageHeight);
            EXPECT_EQ(viewer->ImageHeader.biSizeImage, uint32_t(viewer->ImageBytes));
            int wrong = 0;
            for (int32_t y = 0; y < viewer->ImageHeight; ++y)
                for (int32_t x = 0; x < viewer->ImageWidth; ++x) {
                    int32_t sx, sy;
                    m.from(x, y, w, h, sx, sy);
                    if (!Is(x, y, sx, sy)) ++wrong;
                }
            EXPECT_EQ(wrong, 0);
            // Colours, their count and the palette stay; so does the selection.
            EXPECT_EQ(viewer->NumColors, indexed ? 200 : 0);
            EXPECT_EQ(viewer->ImageHeader.biClrUsed, indexed ? 200u : 0u);
            EXPECT_EQ(viewer->ImageColors[42], (RGBQUAD{42, 213, 9, 0}));
            EXPECT_EQ(viewer->HasSelection, 1);
            // The selection keeps its numbers even after a turn; it is not carried along with the
            // pixels.
            EXPECT_EQ(viewer->SelRight, 4);
            EXPECT_EQ(backend->Cursor, CursorId::Arrow);
            EXPECT_TRUE(viewer->HasInvalidRegion());
            EXPECT_TRUE(backend->Prompts.empty());
            viewer->FreeImageBits();
            viewer->HasImage = 0;
        }
}

TEST_F(GeometryCommands, ATurnRefitsTheWindowAndRenamesTheMenuForANarrowPicture) {
    MakeImage(300, 150, false);
    viewer->RestoreMainMenu();
    viewer->FitView();
    EXPECT_EQ(TopTitles(), "&File|&Edit|&Options|&Help|&View|");
    EXPECT_EQ(viewer->GetClientRect().Width(), 300);
    Command(CmRotateClockwise);
    // 150 wide: the window follows the picture, and its menu bar keeps to
    // one line with the short titles.
    EXPECT_EQ(viewer->GetClientRect().Width(), 150);
    EXPECT_EQ(viewer->GetClientRect().Height(), 300);
    EXPECT_EQ(TopTitles(), "&F|&E|&O|&H|&V|");
    // The opposite turn makes the picture 300 wide again, and the long titles must come back with
    // the room for them.
    Command(CmRotateCounterClockwise);
    EXPECT_EQ(TopTitles(), "&File|&Edit|&Options|&Help|&View|");
    EXPECT_EQ(viewer->GetClientRect().Width(), 300);
}

TEST_F(GeometryCommands, CropKeepsTheClippedSelectionBottomRowIncludedAndGreysItself) {
    struct Case {
        int32_t left, top, right, bottom;   // as selected
        int32_t width, height;              // of the result
    };
    // Right and bottom belong to the selection, so 2 to 5 is 5 - 2 + 1 = 4 columns. In the 10 x 7
    // picture, 6 to 40 is clipped to 6 to 9, again 4 columns, and 4 to 30 to 4 to 6, which is 3
    // rows.
    const Case cases[] = {
        {2, 1, 5, 3, 4, 3},       // inside
        {0, 0, 9, 6, 10, 7},      // the whole picture
        {6, 4, 40, 30, 4, 3},     // past the right and bottom edges: clipped to them
        {9, 6, 9, 6, 1, 1},       // the last pixel
    };
    for (bool indexed : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + "-" + std::to_string(c.right) + "," +
                         std::to_string(c.bottom));
            MakeImage(10, 7, indexed);
            viewer->HasSelection = 1;
            viewer->SelLeft = c.left, viewer->SelTop = c.top, viewer->SelRight = c.right, viewer->SelBottom = c.bottom;
            EXPECT_FALSE(CropGreyed());
            Command(CmCrop);
            // Fatal, because the loops below would read outside a smaller result.
            ASSERT_EQ(viewer->ImageWidth, c.width);
            ASSERT_EQ(viewer->ImageHeight, c.height);
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x) EXPECT_TRUE(Is(x, y, c.left + x, c.top + y)) << x << "," << y;
            // The clipped edges are written back to the members, still in the old picture's
            // coordinates: 40 becomes 9.
            EXPECT_EQ(viewer->SelRight, std::min(c.right, 9));
            EXPECT_EQ(viewer->SelBottom, std::min(c.bottom, 6));
            EXPECT_EQ(viewer->HasSelection, 0);
            EXPECT_TRUE(CropGreyed());
            EXPECT_EQ(viewer->NumColors, indexed ? 200 : 0);
            EXPECT_EQ(viewer->ImageColors[7], (RGBQUAD{7, 248, 9, 0}));
            EXPECT_EQ(backend->Cursor, CursorId::Arrow);
            viewer->FreeImageBits();
            viewer->HasImage = 0;
        }
}

TEST_F(GeometryCommands, ResizeGreysCropAndASelectionLeftBeyondATurnedPictureStillCropsInside) {
    MakeImage(40, 10, true);
    viewer->HasSelection = 1;
    viewer->SelLeft = 30, viewer->SelTop = 2, viewer->SelRight = 35, viewer->SelBottom = 8;
    Command(CmRotateClockwise);   // 10 x 40: the selection now starts past the right edge
    Command(CmCrop);
    // Columns 30 to 35 are both held to the last column, 9, which leaves 9 - 9 + 1 = 1; rows 2 to
    // 8 fit within 40 and give 7.
    EXPECT_EQ(viewer->ImageWidth, 1);
    EXPECT_EQ(viewer->ImageHeight, 7);
    EXPECT_EQ(viewer->HasSelection, 0);

    // The crop dropped the selection, so a new one is set inside the 1 x 7 picture; otherwise Crop
    // would be grey before the resize.
    viewer->HasSelection = 1;
    viewer->SelLeft = 0, viewer->SelTop = 0, viewer->SelRight = 0, viewer->SelBottom = 3;
    ASSERT_EQ(viewer->ResizeImage(5, 5), 1);
    EXPECT_TRUE(CropGreyed());
}

TEST_F(GeometryCommands, WithoutMemoryEachCommandSaysSoAfterTheArrowAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(TViewerWindow&)> run;
        const char* message;
    };
    const Case cases[] = {
        {"rotate", [](TViewerWindow& v) { v.RotateImage(1); }, "Not enough memory for this operation ..."},
        {"crop", [](TViewerWindow& v) { v.CMCrop(); }, "Not enought memory for this operation."},
        {"resize", [](TViewerWindow& v) { v.ResizeImage(v.ImageWidth / 2, v.ImageHeight / 2); }, "Not enough memory for resizing."},
        {"flip vertical", [](TViewerWindow& v) { v.CMFlipVertical(); }, "Not enough memory for this operation ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeImage(4, 4, false);
        uint8_t* bits = viewer->ImageBits;
        // Claim a picture whose new block passes the one limit: the
        // operations refuse it before they read a pixel. The flip's row
        // buffer is refused the same way.
        const int32_t w = viewer->ImageWidth, h = viewer->ImageHeight;
        const int64_t rowBytes = viewer->RowBytes;
        // The resize asks for half of each side, which is still 100000 x 100000 pixels of 3 bytes.
        viewer->ImageWidth = viewer->ImageHeight = 200000;
        // A flip keeps the picture's size and needs room for one row only, so here the row size is
        // the excessive number.
        if (std::string(c.name) == "flip vertical") {
            viewer->ImageWidth = w, viewer->ImageHeight = 1;
            viewer->RowBytes = kBlockTooLarge;
        }
        viewer->HasSelection = 1;
        // For the crop, 300000 is clipped to 199999, so it asks for the whole claimed picture.
        viewer->SelLeft = 0, viewer->SelTop = 0, viewer->SelRight = 300000, viewer->SelBottom = 300000;
        backend->Prompts.clear();
        cursors.clear();
        WatchBoxes();
        c.run(*viewer);
        ASSERT_EQ(backend->Prompts.size(), 1u);
        EXPECT_EQ(backend->Prompts[0].Text, c.message);
        EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
        // One box, and the arrow was already back when it opened.
        EXPECT_EQ(cursors, std::vector<CursorId>{CursorId::Arrow});
        EXPECT_EQ(viewer->ImageBits, bits);
        EXPECT_EQ(viewer->ImageWidth, std::string(c.name) == "flip vertical" ? w : 200000);
        EXPECT_EQ(viewer->HasSelection, 1);
        if (std::string(c.name) == "crop") {
            // The clipping of the selection stays.
            EXPECT_EQ(viewer->SelRight, 199999);
            EXPECT_EQ(viewer->SelBottom, 199999);
        }
        // The true sizes return before the block is freed and the next case builds its picture.
        backend->OnPrompt = nullptr;
        viewer->ImageWidth = w, viewer->ImageHeight = h, viewer->RowBytes = rowBytes;
        viewer->FreeImageBits();
        viewer->HasImage = 0;
    }
}

}  // namespace
