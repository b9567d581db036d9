// Cut, Copy, Paste and Delete on the headless clipboard: the blocks placed
// (header, table, rows, palette), selections, the names of a pasted
// picture, every failure of the clipboard's calls, and blocks from other
// programs that must be refused or read without a byte that is not theirs.
#include <algorithm>
#include <cstring>

#include "platform/headless/headless.h"
#include "resources/command_ids.h"
#include "view/view_support.h"

namespace {

using namespace plat;
using orvik_test::ExpectedColor;
using orvik_test::PictureColor;
using orvik_test::PutPicture;
using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits of v with the low byte first and drops the rest. Put32 relies on that: it
// hands over v whole for the first half. The caller must keep at + 1 inside the vector.
void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Two little-endian halves, low half first. Signed fields come in through a cast to uint32_t, so a
// height of -4 is stored as the bytes FC FF FF FF.
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}
// Each byte is widened to uint32_t before its shift; left as an int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t Get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// How another program's block is laid out: header of headerBytes (the
// fields a 40-byte header has at their places), tableEntries entries, then
// the rows (stored top-down when the height is negative), cut to `keep`
// bytes when keep is not negative. Pixel (x, y) from the top is
// Pixel(x, y); entry i is Entry(i).
struct Layout {
    // Six pixels of 8 bits need 6 bytes but are stored in 8, so even the default block has row
    // padding that a reader must step over.
    int32_t width = 6;
    int32_t height = 4;
    uint16_t bits = 8;
    // A count of 0 in an 8-bit header stands for the full 256 entries; MakeBlock lays out the
    // table by the same rule.
    uint32_t clrUsed = 0;
    uint32_t compression = 0;
    uint32_t headerBytes = 40;
    int64_t tableEntries = -1;   // -1: as the header says for 8 bits, none for 24
    int64_t keep = -1;
};

// The result stays below 16, so the same pixels fit a table of 16 entries as well as one of 256.
// Pixel (5, 3) gives (25 + 9) % 16 = 2.
uint8_t Index(int32_t x, int32_t y) { return uint8_t((x * 5 + y * 3) % 16); }
// The channels wrap at 8 bits, in the order blue, green, red: Entry(7) is 63, 193, 31 and
// Entry(255) is 247, 201, 255. As 9 is odd, i * 9 takes a different value for every i from 0 to
// 255, so a table read at a shifted place shows up.
RGBQUAD Entry(int i) { return RGBQUAD{uint8_t(i * 9), uint8_t(200 - i), uint8_t(i * 4 + 3), 0}; }

// Blocks that declare more than they hold are built only as far as they
// are kept.
Bytes MakeBlock(const Layout& l) {
    // An explicit entry count wins over the header's, so a case can declare one table length in
    // clrUsed and lay out another. Without it, 8 bits take clrUsed or 256, and other depths get no
    // table.
    int64_t entries = l.tableEntries >= 0 ? l.tableEntries : (l.bits == 8 ? (l.clrUsed ? l.clrUsed : 256) : 0);
    // Widened before the negation, because the most negative 32-bit height has no positive
    // counterpart in 32 bits.
    int64_t rows = l.height < 0 ? -int64_t(l.height) : l.height;
    // Rows are rounded up to whole groups of 4 bytes: 6 pixels take (48 + 31) / 32 * 4 = 8 bytes
    // at 8 bits and 20 at 24 bits. The product is taken in 64 bits for the huge widths, and a
    // negative width can't give a negative row length.
    int64_t rowBytes = std::max<int64_t>(0, (int64_t(l.width) * l.bits + 31) / 32 * 4);
    int64_t rowsAt = int64_t(l.headerBytes) + entries * 4;
    int64_t size = l.keep >= 0 ? l.keep : rowsAt + rowBytes * rows;
    // At least 40 bytes are allocated whatever size says, because the header fields below are
    // written without a check; the resize at the end brings the block to its real length.
    Bytes b(size_t(std::max<int64_t>(size, 40)), 0);
    Put32(b, 0, l.headerBytes);
    Put32(b, 4, uint32_t(l.width));
    Put32(b, 8, uint32_t(l.height));
    Put16(b, 12, 1);
    Put16(b, 14, l.bits);
    Put32(b, 16, l.compression);
    // The two resolutions differ by one so that a reader that swaps them, or fills both from one
    // field, is caught when a paste is checked.
    Put32(b, 24, 2835);
    Put32(b, 28, 2834);
    Put32(b, 32, l.clrUsed);
    // Stops at the last entry that fits whole. With keep at 1040 and a 40-byte header, entries 0
    // to 249 are written and the other 6 that the header promises are not there.
    for (int64_t i = 0; i < entries && l.headerBytes + 4 * i + 4 <= size; ++i) {
        // Entries past 255 begin again at Entry(0), which the table of 300 entries needs.
        RGBQUAD entry = Entry(int(i % 256));
        std::memcpy(&b[size_t(l.headerBytes + 4 * i)], &entry, 4);
    }
    // A block that is cut keeps no pixels worth looking at.
    for (int64_t y = 0; rowsAt + rows * rowBytes <= size && y < rows; ++y) {
        // For the default 4 rows stored bottom-up, picture row 0 goes to place 3, at byte 1064 + 3
        // * 8 = 1088; with a height of -4 it goes to place 0.
        int64_t stored = l.height < 0 ? y : rows - 1 - y;   // place of picture row y in the block
        int64_t at = rowsAt + stored * rowBytes;
        uint8_t* row = b.data() + at;
        for (int32_t x = 0; x < l.width; ++x) {
            // Other depths keep zeroed rows: their blocks are expected to be refused for the
            // depth, so no test looks at their pixels.
            if (l.bits == 8) {
                row[x] = Index(x, int32_t(y));
            } else if (l.bits == 24) {
                // The low byte of the Color is stored first. The checks reverse this, passing the
                // pixel's third byte to MakeColor as its first argument.
                Color c = PictureColor(x, int32_t(y));
                row[3 * x] = uint8_t(c);
                row[3 * x + 1] = uint8_t(c >> 8);
                row[3 * x + 2] = uint8_t(c >> 16);
            }
        }
    }
    b.resize(size_t(size));
    return b;
}

// Tests act on the viewer through menu commands and then read what the headless backend recorded:
// the block and palette placed, the prompts, the cursor and whether the clipboard is still open.
// The backend's failure flags make single clipboard calls fail.
class ClipboardTest : public orvik_test::ShellTest {
protected:
    void Show24(int32_t w, int32_t h) { Show(w, h, 24); }
    // With no prompt shown this gives an empty string, so a missing message fails the comparison
    // instead of reading the back of an empty vector.
    std::string LastPrompt() const { return backend->Prompts.empty() ? std::string() : backend->Prompts.back().Text; }
    // The colour of pixel (x, y) from the top of a packed block as placed.
    static Color BlockPixel(const Bytes& b, int32_t x, int32_t y) {
        // Works for a 40-byte header and rows stored bottom-up, with a positive height. An 8-bit
        // block must state its colour count, since a 0 here is taken as no table, not as 256
        // entries.
        int32_t w = int32_t(Get32(b, 4)), h = int32_t(Get32(b, 8));
        uint16_t bits = uint16_t(b[14] | b[15] << 8);
        uint32_t entries = Get32(b, 32);
        int64_t rowBytes = (int64_t(w) * bits + 31) / 32 * 4;
        // The rows are found through the header's own colour count, as another program would find
        // them, so a wrong count gives wrong colours. For 9 x 5 pixels with 40 colours the top row
        // starts at 40 + 160 + 4 * 12 = 248.
        const uint8_t* row = b.data() + 40 + entries * 4 + (h - 1 - y) * rowBytes;
        if (bits == 24) return MakeColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        // An 8-bit pixel is an index into the table right after the header, whose entries hold
        // blue, green and red in that order.
        const uint8_t* q = b.data() + 40 + 4 * row[x];
        return MakeColor(q[2], q[1], q[0]);
    }
};

TEST_F(ClipboardTest, CopyOfSixteenColoursPlacesTheirTableAndPalette) {
    Show(30, 20, 8, 16);
    Command(CmEditCopy);
    ASSERT_TRUE(backend->ClipboardDib);
    const Bytes& b = backend->ClipboardBlock;
    EXPECT_EQ(Get32(b, 0), 40u);
    EXPECT_EQ(b[14], 8);
    EXPECT_EQ(Get32(b, 32), 16u);   // biClrUsed
    EXPECT_EQ(b.size(), size_t(40 + 64 + viewer->ImageBytes));
    EXPECT_EQ(0, std::memcmp(b.data() + 40, viewer->ImageColors, 64));
    // The rows start at 104: 40 bytes of header and 16 entries of 4 bytes.
    EXPECT_EQ(0, std::memcmp(b.data() + 104, viewer->ImageBits, size_t(viewer->ImageBytes)));
    ASSERT_TRUE(backend->ClipboardPalette);
    ASSERT_EQ(backend->ClipboardPaletteEntries.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const RGBQUAD& q = viewer->ImageColors[i];
        // Palette entries begin with red and table entries with blue, so the fields are matched by
        // name and not compared as raw bytes.
        EXPECT_EQ(backend->ClipboardPaletteEntries[size_t(i)], (PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0}));
    }
    EXPECT_EQ(viewer->HasImage, 1);
    EXPECT_TRUE(backend->Prompts.empty());
    EXPECT_FALSE(backend->ClipboardOpen);
    EXPECT_EQ(backend->Cursor, CursorId::Arrow);
}

TEST_F(ClipboardTest, CopyOfTrueColourPlacesTheDibAlone) {
    Show24(13, 7);
    Command(CmEditCopy);
    ASSERT_TRUE(backend->ClipboardDib);
    EXPECT_FALSE(backend->ClipboardPalette);
    const Bytes& b = backend->ClipboardBlock;
    EXPECT_EQ(b.size(), size_t(40 + viewer->ImageBytes));
    // Without a selection the picture's own header is placed byte for byte, unlike a copied
    // selection, whose header is made afresh.
    EXPECT_EQ(0, std::memcmp(b.data(), &viewer->ImageHeader, 40));
    EXPECT_EQ(0, std::memcmp(b.data() + 40, viewer->ImageBits, size_t(viewer->ImageBytes)));
}

// The table placed is as long as the picture's colours, and the header says
// so, even when the picture's own header counts more (a picture brought
// down to fewer colours than its header names): a reader going by the
// header must find the rows where they are.
TEST_F(ClipboardTest, HeaderCountsTheTablePlaced) {
    Show(9, 5, 8, 40);
    // Makes the header claim 256 entries while the table has 40. Placed unchanged, that count
    // would send a reader to byte 1064 for rows that begin at byte 200.
    viewer->ImageHeader.biClrUsed = 256;
    Command(CmEditCopy);
    const Bytes& b = backend->ClipboardBlock;
    EXPECT_EQ(Get32(b, 32), 40u);
    // This has to stop the test on failure, because BlockPixel below reads at offsets taken from
    // the block without checking them against its size.
    ASSERT_EQ(b.size(), size_t(40 + 160 + viewer->ImageBytes));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(BlockPixel(b, x, y), ExpectedColor(*viewer, x, y)) << x << "," << y;
}

TEST_F(ClipboardTest, SelectionPlacesItsRectangleRowForRow) {
    for (int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        Show(40, 30, bits, 200);
        viewer->HasSelection = 1;
        // Both corners belong to the selection: columns 10 to 19 are 10 columns, and rows 5 to 14
        // are 10 rows.
        viewer->SelLeft = 10;
        viewer->SelRight = 19;
        viewer->SelTop = 5;
        viewer->SelBottom = 14;
        Command(CmEditCopy);
        const Bytes& b = backend->ClipboardBlock;
        ASSERT_GE(b.size(), 40u);
        EXPECT_EQ(Get32(b, 4), 10u);
        EXPECT_EQ(Get32(b, 8), 10u);
        // Ten pixels take 30 bytes at 24 bits, padded to 32, and 10 bytes at 8 bits, padded to 12.
        int64_t rowBytes = bits == 24 ? 32 : 12;
        EXPECT_EQ(Get32(b, 20), uint32_t(rowBytes * 10));   // biSizeImage
        EXPECT_EQ(Get32(b, 24), 0u);                          // resolutions of a fresh header
        // The whole table of 200 entries goes with the rectangle, whichever of them its pixels
        // use, so the indices need no renumbering.
        EXPECT_EQ(Get32(b, 32), bits == 8 ? 200u : 0u);
        ASSERT_EQ(b.size(), size_t(40 + (bits == 8 ? 800 : 0) + rowBytes * 10));
        // The block's top row is picture row 5 from column 10 on; its bottom row is row 14.
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(BlockPixel(b, x, y), ExpectedColor(*viewer, 10 + x, 5 + y)) << x << "," << y;
        EXPECT_EQ(viewer->SelRight, 19);
    }
}

TEST_F(ClipboardTest, SelectionBeyondThePictureIsCutBackToIt) {
    Show24(20, 12);
    viewer->HasSelection = 1;
    viewer->SelLeft = 15;
    viewer->SelTop = 3;
    viewer->SelRight = 40;
    viewer->SelBottom = 30;
    Command(CmEditCopy);
    // The viewer's own selection is corrected too, not just the copied rectangle: the last column
    // is 19 and the last row 11, which leaves 5 columns from 15 on and 9 rows from 3 on.
    EXPECT_EQ(viewer->SelRight, 19);
    EXPECT_EQ(viewer->SelBottom, 11);
    const Bytes& b = backend->ClipboardBlock;
    EXPECT_EQ(Get32(b, 4), 5u);
    EXPECT_EQ(Get32(b, 8), 9u);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(BlockPixel(b, x, y), PictureColor(15 + x, 3 + y));
}

// Corners the selection code never leaves behind still copy nothing but
// picture bytes: a selection left of, above or wholly beyond the picture,
// corners the wrong way round.
TEST_F(ClipboardTest, AnySelectionCopiesOnlyPicturePixels) {
    struct Case {
        int32_t left, top, right, bottom;
        uint32_t w, h;
    };
    // In a picture of 20 x 12, the first selection keeps columns 0 to 4 and rows 0 to 2, so 5 x 3.
    // The second has its corners swapped and covers columns 2 to 9 and rows 1 to 8, so 8 x 8. The
    // third lies wholly outside and comes down to a single pixel.
    const Case cases[] = {{-5, -3, 4, 2, 5, 3}, {9, 8, 2, 1, 8, 8}, {50, 40, 60, 70, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        Show24(20, 12);
        viewer->HasSelection = 1;
        viewer->SelLeft = c.left;
        viewer->SelTop = c.top;
        viewer->SelRight = c.right;
        viewer->SelBottom = c.bottom;
        Command(CmEditCopy);
        EXPECT_EQ(Get32(backend->ClipboardBlock, 4), c.w);
        EXPECT_EQ(Get32(backend->ClipboardBlock, 8), c.h);
    }
}

TEST_F(ClipboardTest, CutPlacesTheWholePictureAndEmptiesTheWindow) {
    Show24(20, 12);
    // The expected block is put together before the command, because Cut takes the picture's
    // pixels away.
    Bytes whole(40 + size_t(viewer->ImageBytes));
    std::memcpy(whole.data(), &viewer->ImageHeader, 40);
    std::memcpy(whole.data() + 40, viewer->ImageBits, size_t(viewer->ImageBytes));
    // A selection of 4 x 4 pixels is set to show that Cut pays no heed to it: the block must still
    // hold all 20 x 12.
    viewer->HasSelection = 1;
    viewer->SelLeft = 2;
    viewer->SelTop = 2;
    viewer->SelRight = 5;
    viewer->SelBottom = 5;
    Command(CmEditCut);
    EXPECT_EQ(backend->ClipboardBlock, whole);
    EXPECT_EQ(viewer->HasImage, 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
    EXPECT_EQ(viewer->HasSelection, 0);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0");
}

TEST_F(ClipboardTest, CutDiscardsThePictureEvenWhenPlacingFails) {
    Show24(20, 12);
    backend->FailOpenClipboard = true;
    Command(CmEditCut);
    // The failed open is told to the user, yet the picture goes all the same; Cut does not depend
    // on the copy having worked.
    EXPECT_EQ(LastPrompt(), "Can't open clipboard.");
    EXPECT_EQ(viewer->HasImage, 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
}

TEST_F(ClipboardTest, DeleteDiscardsThePictureAndLeavesTheClipboard) {
    backend->OtherProgramPlacesDib(MakeBlock(Layout{}));
    // The other program's block is kept for comparison, so a Delete that placed the picture, or
    // emptied the clipboard, would show.
    Bytes before = backend->ClipboardBlock;
    Show24(20, 12);
    viewer->HasSelection = 1;
    Command(CmEditDelete);
    EXPECT_EQ(viewer->HasImage, 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
    EXPECT_EQ(viewer->HasSelection, 0);
    EXPECT_EQ(backend->ClipboardBlock, before);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0");
}

TEST_F(ClipboardTest, CopyThenPasteGivesThePictureBackUnderTheClipboardsNames) {
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        Show(33, 21, bits, 77);
        // Gives the picture a file's names and format, to tell apart what a paste replaces from
        // what it leaves as it was.
        viewer->FilePath = Path("photo.jpg");
        viewer->LastFilePath = viewer->FilePath;
        viewer->FileFormat = 1;
        std::string directory = viewer->LastDirectory;
        Command(CmEditCopy);
        // Pixels, header and colours are copied out here because the paste puts another picture in
        // the window, after which the old block can't be relied on.
        Bytes bits0(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
        plat::BITMAPINFOHEADER header = viewer->ImageHeader;
        std::vector<RGBQUAD> colors(viewer->ImageColors, viewer->ImageColors + viewer->NumColors);

        Command(CmEditPaste);
        EXPECT_EQ(viewer->HasImage, 1);
        EXPECT_EQ(viewer->ImageWidth, 33);
        EXPECT_EQ(viewer->ImageHeight, 21);
        EXPECT_EQ(viewer->HasColorTable, bits == 8 ? 1 : 0);
        EXPECT_EQ(viewer->NumColors, bits == 8 ? 77 : 0);
        EXPECT_EQ(0, std::memcmp(&viewer->ImageHeader, &header, 40));
        EXPECT_EQ(Bytes(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes), bits0);
        EXPECT_EQ(std::vector<RGBQUAD>(viewer->ImageColors, viewer->ImageColors + viewer->NumColors), colors);
        // The path and the title get differently spelt names, and the caption checked below shows
        // the title's. The last file path, format and directory stay those of the photo.
        EXPECT_EQ(viewer->FilePath, "clpbrd.bmp");
        EXPECT_EQ(viewer->FileTitle, "clipbrd.bmp");
        EXPECT_EQ(viewer->LastFilePath, Path("photo.jpg"));
        EXPECT_EQ(viewer->FileFormat, 1);
        EXPECT_EQ(viewer->LastDirectory, directory);
        // Lets the pending messages, the paint among them, be handled before the surface is
        // compared with the picture.
        Pump();
        EXPECT_TRUE(SurfaceShowsPicture());
        // No file holds the pasted picture: it is marked unsaved.
        EXPECT_EQ(viewer->Caption(), bits == 8 ? "Orvik 2.0 - *clipbrd.bmp: 33x21x77"
                                               : "Orvik 2.0 - *clipbrd.bmp: 33x21x16.7 Million");
        EXPECT_TRUE(backend->Prompts.empty());
    }
}

TEST_F(ClipboardTest, PasteOfAnEightBitDibWithoutAColourCountHasTheWholeTable) {
    backend->OtherProgramPlacesDib(MakeBlock(Layout{}));
    Command(CmEditPaste);
    ASSERT_EQ(viewer->HasImage, 1);
    EXPECT_EQ(viewer->NumColors, 256);
    EXPECT_EQ(viewer->ColorTableBytes, 1024);
    // The block's header said 0; the picture's header states the count in full, so code that reads
    // it later need not know the rule for 0.
    EXPECT_EQ(viewer->ImageHeader.biClrUsed, 256u);
    EXPECT_EQ(viewer->ImageColors[255], Entry(255));
    // The palette was rebuilt from the table.
    EXPECT_EQ(viewer->LogPalette->palNumEntries, 256);
    EXPECT_EQ(viewer->LogPalette->palPalEntry[7], (PALETTEENTRY{Entry(7).rgbRed, Entry(7).rgbGreen, Entry(7).rgbBlue, 0}));
}

// As after a file load: fit on load sizes the pasted picture to the client
// area of the largest window on the screen (1016 x 724 here: the screen less
// the frame and a menu bar), and a narrow picture gets the short menu titles.
TEST_F(ClipboardTest, PasteAppliesFitOnLoadAndTheNarrowMenu) {
    Layout small;
    small.clrUsed = 16;
    backend->OtherProgramPlacesDib(MakeBlock(small));
    viewer->FitOnLoad = 3;
    Command(CmEditPaste);
    // The 6 x 4 picture is limited by its width: 1016 / 6 is about 169.3 and 724 / 4 is 181, so
    // the smaller factor applies and the height becomes 4 * 1016 / 6, rounded to 677.
    EXPECT_EQ(viewer->ImageWidth, 1016);
    EXPECT_EQ(viewer->ImageHeight, 677);
    backend->OtherProgramPlacesDib(MakeBlock(small));
    viewer->FitOnLoad = 0;
    Command(CmEditPaste);
    EXPECT_EQ(viewer->ImageWidth, 6);
    // At 6 pixels wide the picture keeps its size with the fit turned off, and the first menu
    // title is down to its one letter.
    EXPECT_EQ(viewer->GetMenu()->Items[0].Text, "&F");
}

TEST_F(ClipboardTest, PasteSaysNothingWithoutADibOrWhenAnotherProgramHoldsTheClipboard) {
    Show24(20, 12);
    Command(CmEditPaste);   // nothing on the clipboard
    EXPECT_EQ(viewer->HasImage, 1);
    backend->OtherProgramPlacesDib(MakeBlock(Layout{}));
    // The same failure that Cut and Copy report in a message passes silently for Paste.
    backend->FailOpenClipboard = true;
    Command(CmEditPaste);
    EXPECT_EQ(viewer->HasImage, 1);
    EXPECT_EQ(viewer->ImageWidth, 20);
    EXPECT_TRUE(backend->Prompts.empty());
}

// A paste that fails loses nothing: the picture pasted over is back, as it was.
TEST_F(ClipboardTest, PasteWhoseDataCannotBeHadKeepsThePicture) {
    Show24(20, 12);
    Bytes before(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
    backend->OtherProgramPlacesDib(MakeBlock(Layout{}));
    // Here the clipboard opens and fetching the block fails, a later step than the failed open,
    // and one that does get a message. The clipboard must be closed again on this path too.
    backend->FailGetDib = true;
    Command(CmEditPaste);
    EXPECT_EQ(LastPrompt(), "Can't get clipboard CF_DIB data.");
    EXPECT_EQ(backend->Prompts.back().Caption, "Orvik 2.0 Error");
    ASSERT_EQ(viewer->HasImage, 1);
    ASSERT_NE(viewer->ImageBits, nullptr);
    EXPECT_EQ(Bytes(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes), before);
    EXPECT_FALSE(backend->ClipboardOpen);
    // No asterisk stands before the name, so the failed paste has not marked the picture as
    // unsaved.
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - picture.bmp: 20x12x16.7 Million");
}

// Each call of the clipboard may fail; each failure has its words, and
// the clipboard is closed again in every case.
TEST_F(ClipboardTest, EveryFailureOfPlacingIsSaid) {
    struct Case {
        const char* name;
        // A pointer to a member of the backend, so one loop can switch on a different failure flag
        // for each case.
        bool HeadlessBackend::*fail;
        int bits;
        const char* text;
        bool dibPlaced;
        bool palettePlaced;
    };
    // Table and palette are placed independently: when the DIB fails the palette is still placed,
    // and the other way round. A failing close comes after the DIB is already there. The palette
    // failure with a 24-bit picture expects no words, because a true colour copy places no
    // palette.
    const Case cases[] = {
        {"open", &HeadlessBackend::FailOpenClipboard, 8, "Can't open clipboard.", false, false},
        {"empty", &HeadlessBackend::FailEmptyClipboard, 8, "Can't empty clipboard.", false, false},
        {"dib", &HeadlessBackend::FailSetDib, 8, "Can't set clipboard DIB data.", false, true},
        {"palette", &HeadlessBackend::FailSetPalette, 8, "Can't set clipboard PALETTE data.", true, false},
        {"palette of true colour", &HeadlessBackend::FailSetPalette, 24, "", true, false},
        {"close", &HeadlessBackend::FailCloseClipboard, 24, "Error closing clipboard.", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(10, 10, c.bits, 16);
        // Clears what the case before left on the clipboard, so that the two flags checked below
        // tell about this copy alone.
        backend->ClipboardDib = false;
        backend->ClipboardPalette = false;
        backend->Prompts.clear();
        backend->*c.fail = true;
        Command(CmEditCopy);
        // Switched off straight after the command, or the failure would carry over into the next
        // case.
        backend->*c.fail = false;
        if (*c.text) {
            ASSERT_EQ(backend->Prompts.size(), 1u);
            EXPECT_EQ(backend->Prompts[0].Text, c.text);
            EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
        } else {
            EXPECT_TRUE(backend->Prompts.empty());
        }
        EXPECT_EQ(backend->ClipboardDib, c.dibPlaced);
        EXPECT_EQ(backend->ClipboardPalette, c.palettePlaced);
        EXPECT_FALSE(backend->ClipboardOpen);
        EXPECT_EQ(backend->Cursor, CursorId::Arrow);
        EXPECT_EQ(viewer->HasImage, 1);
    }
}

// Blocks of other programs. Refused ones leave the window empty with their
// message; accepted ones give exactly the pixels and colours they hold.
TEST_F(ClipboardTest, BlocksFromOtherProgramsAreReadOrRefusedCleanly) {
    const char* kNotDepth = "Not a 24-bit or 8-bit bitmap.";
    const char* kCompressed = "Compressed bitmaps not supported.";
    const char* kDamaged = "Clipboard bitmap data is damaged or incomplete.";
    // Starts from the default layout and applies one change to it, so a case names just the fields
    // in which its block differs.
    auto with = [](auto change) {
        Layout l;
        change(l);
        return l;
    };
    struct Case {
        const char* name;
        Layout layout;
        const char* text;    // null: accepted
        int32_t colors = 0;  // accepted: NumColors
    };
    // Comes to 1096 bytes, the exact size of the default block; a keep of one less loses the last
    // byte of the last row.
    const int64_t plain8 = 40 + 1024 + 8 * 4;   // header, 256 entries, 4 rows of 8 bytes
    // Layouts with huge or negative sides set keep, so the block stays at 1096 bytes while its
    // header claims far more. A colour count of 0x40000000 is a table of 2^32 bytes, which is 0 in
    // 32-bit arithmetic, so the size must be worked out wider. With 300 entries 256 colours are
    // kept, but the rows begin after all 300, at byte 1240; with 3 entries before 24-bit rows they
    // begin at byte 52.
    const Case cases[] = {
        {"8 bits, 16 colours", with([](Layout& l) { l.clrUsed = 16; }), nullptr, 16},
        {"8 bits, count 0", Layout{}, nullptr, 256},
        {"24 bits", with([](Layout& l) { l.bits = 24; }), nullptr, 0},
        {"top-down 8 bits", with([](Layout& l) { l.height = -4; l.clrUsed = 16; }), nullptr, 16},
        {"top-down 24 bits", with([](Layout& l) { l.height = -4; l.bits = 24; }), nullptr, 0},
        {"header of 108 bytes", with([](Layout& l) { l.headerBytes = 108; l.clrUsed = 16; }), nullptr, 16},
        {"header of 124 bytes, 24 bits", with([](Layout& l) { l.headerBytes = 124; l.bits = 24; }), nullptr, 0},
        {"24 bits behind a table", with([](Layout& l) { l.bits = 24; l.clrUsed = 3; l.tableEntries = 3; }), nullptr, 0},
        {"table of 300 entries", with([](Layout& l) { l.clrUsed = 300; }), nullptr, 256},
        {"4 bits", with([](Layout& l) { l.bits = 4; l.clrUsed = 16; }), kNotDepth},
        {"1 bit", with([](Layout& l) { l.bits = 1; l.clrUsed = 2; }), kNotDepth},
        {"16 bits", with([](Layout& l) { l.bits = 16; }), kNotDepth},
        {"32 bits", with([](Layout& l) { l.bits = 32; }), kNotDepth},
        {"run-length 8 bits", with([](Layout& l) { l.compression = 1; }), kCompressed},
        {"bit fields 24 bits", with([](Layout& l) { l.bits = 24; l.compression = 3; }), kCompressed},
        {"rows cut", with([](Layout& l) { l.keep = plain8 - 1; }), kDamaged},
        {"table cut", with([](Layout& l) { l.keep = 40 + 1000; }), kDamaged},
        {"no rows", with([](Layout& l) { l.keep = 40 + 1024; }), kDamaged},
        {"header cut", with([](Layout& l) { l.keep = 39; }), kDamaged},
        {"empty block", with([](Layout& l) { l.keep = 0; }), kDamaged},
        {"core header", with([](Layout& l) { l.headerBytes = 12; }), kDamaged},
        {"header longer than the block", with([](Layout& l) { l.headerBytes = 5000; l.tableEntries = 0; l.keep = 100; }), kDamaged},
        {"colour count past the block", with([](Layout& l) { l.clrUsed = 0xFFFFFFFF; l.tableEntries = 256; }), kDamaged},
        {"24 bits, table past the block", with([](Layout& l) { l.bits = 24; l.clrUsed = 0x40000000; l.tableEntries = 0; }), kDamaged},
        {"width 0", with([](Layout& l) { l.width = 0; }), kDamaged},
        {"negative width", with([](Layout& l) { l.width = -6; l.tableEntries = 256; l.keep = plain8; }), kDamaged},
        {"height 0", with([](Layout& l) { l.height = 0; }), kDamaged},
        {"huge width", with([](Layout& l) { l.width = 0x7FFFFFFF; l.height = 1; l.tableEntries = 256; l.keep = plain8; }), kDamaged},
        {"huge height", with([](Layout& l) { l.height = 0x7FFFFFFF; l.tableEntries = 256; l.keep = plain8; }), kDamaged},
        {"most negative height", with([](Layout& l) { l.height = INT32_MIN; l.tableEntries = 256; l.keep = plain8; }), kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh 5 x 5 picture before each paste: none of the accepted layouts is 5 wide, so the
        // width tells whether the old picture stayed or the block was taken.
        Show24(5, 5);
        backend->Prompts.clear();
        backend->OtherProgramPlacesDib(MakeBlock(c.layout));
        Command(CmEditPaste);
        EXPECT_FALSE(backend->ClipboardOpen);
        if (c.text) {
            ASSERT_EQ(backend->Prompts.size(), 1u);
            EXPECT_EQ(backend->Prompts[0].Text, c.text);
            // The picture pasted over stays.
            EXPECT_EQ(viewer->HasImage, 1);
            EXPECT_NE(viewer->ImageBits, nullptr);
            EXPECT_EQ(viewer->ImageWidth, 5);
            // After a refusal the window still holds the 5 x 5 picture, so the comparisons with
            // the layout don't apply.
            continue;
        }
        EXPECT_TRUE(backend->Prompts.empty());
        ASSERT_EQ(viewer->HasImage, 1);
        const Layout& l = c.layout;
        // The sides are asserted because the loops below walk the picture's memory by them.
        ASSERT_EQ(viewer->ImageWidth, l.width);
        ASSERT_EQ(viewer->ImageHeight, l.height < 0 ? -l.height : l.height);
        EXPECT_EQ(viewer->NumColors, c.colors);
        EXPECT_EQ(viewer->HasColorTable, l.bits == 8 ? 1 : 0);
        // Headers of 108 and 124 bytes are brought down to the 40-byte form, and a negative height
        // becomes positive.
        EXPECT_EQ(viewer->ImageHeader.biSize, 40u);
        EXPECT_GT(viewer->ImageHeader.biHeight, 0);
        // The count is made to agree with the table kept: 300 becomes 256, and the 3 entries ahead
        // of the 24-bit rows become 0.
        EXPECT_EQ(viewer->ImageHeader.biClrUsed, uint32_t(c.colors));
        EXPECT_EQ(viewer->ImageHeader.biXPelsPerMeter, 2835);
        EXPECT_EQ(viewer->ImageHeader.biYPelsPerMeter, 2834);
        for (int32_t y = 0; y < viewer->ImageHeight; ++y)
            for (int32_t x = 0; x < l.width; ++x) {
                // Picture row 0 is the last row in memory, also for a block that came top-down, so
                // a paste has to reverse the rows of such a block.
                const uint8_t* row = viewer->ImageBits + (viewer->ImageHeight - 1 - y) * viewer->RowBytes;
                if (l.bits == 8) {
                    ASSERT_EQ(row[x], Index(x, y)) << x << "," << y;
                } else {
                    ASSERT_EQ(MakeColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]), PictureColor(x, y)) << x << "," << y;
                }
            }
        for (int i = 0; i < c.colors; ++i) ASSERT_EQ(viewer->ImageColors[i], Entry(i));
    }
}

TEST_F(ClipboardTest, TheEditMenuFollowsThePictureAndTheClipboard) {
    auto state = [this](int id) {
        // The menu's states are brought up to date when this message is handled, so it is sent
        // before every query; without it the answer would be from an earlier state.
        SendMessage(viewer, WM_INITMENU, 0, 0);
        return GetMenuState(*viewer->GetMenu(), id) & (MF_GRAYED | MF_DISABLED);
    };
    // At the start there is neither a picture nor a DIB, so both Paste and Copy are grayed.
    EXPECT_NE(state(CmEditPaste), 0u);
    EXPECT_NE(state(CmEditCopy), 0u);
    Show24(20, 12);
    EXPECT_EQ(state(CmEditCopy), 0u);
    EXPECT_EQ(state(CmEditCut), 0u);
    EXPECT_EQ(state(CmEditDelete), 0u);
    Command(CmEditCopy);
    EXPECT_EQ(state(CmEditPaste), 0u);
    Command(CmEditCut);
    // After the cut there is no picture left to copy, but the clipboard holds it, so Paste stays
    // available.
    EXPECT_NE(state(CmEditCopy), 0u);
    EXPECT_EQ(state(CmEditPaste), 0u);
}

}  // namespace
