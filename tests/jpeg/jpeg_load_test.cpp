// Loading JPEG files: the pixels against libjpeg's own decode, the 8-bit and
// grey modes, the progress title, cancel and No to a warning with the
// partial-picture rules, refused files, the memory policy and the shared
// corpus.
#include <algorithm>

#include "jpeg_fixture.h"

using namespace jpeg_test;

namespace {

// The exact pixel match relies on both decodes asking libjpeg for the same work: any difference in
// colour conversion or upsampling between the viewer and DecodeJpeg would show up here as unequal
// samples.
TEST_F(JpegTest, ColourFileLoadsAsLibjpegDecodesIt) {
    Picture p = ColourPicture(37, 23);   // odd sizes: row padding and partial blocks
    std::vector<uint8_t> file = EncodeJpeg(p);
    Decoded reference = DecodeJpeg(file, JCS_RGB);
    ASSERT_TRUE(reference.ok);

    ASSERT_EQ(Load(Put("c.jpg", file)), 1);
    const TViewerWindow& v = *viewer;
    EXPECT_EQ(v.HasColorTable, 0);
    EXPECT_EQ(v.ImageWidth, 37);
    EXPECT_EQ(v.ImageHeight, 23);
    // Rows are padded to a multiple of four bytes: 37 pixels x 3 bytes = 111, rounded up to 112.
    // Row padding counts in ImageBytes too.
    EXPECT_EQ(v.RowBytes, 112);
    EXPECT_EQ(v.ImageBytes, 112 * 23);
    EXPECT_EQ(v.ImageHeader.biBitCount, 24);
    EXPECT_EQ(v.ImageHeader.biClrUsed, 0u);
    EXPECT_EQ(v.NumColors, 0);
    Picture loaded = ImageAsRgb(v);
    EXPECT_EQ(loaded.samples, reference.picture.samples);
}

// Which files come out grey, and in which depth.
struct GreyCase {
    const char* name;
    // Picks the encoder's input as well as its colour space: a grey file has one component, a
    // colour file has to be turned grey by the load.
    bool greyFile;
    int16_t read8Bit;
    int16_t grayScaleLoad;
};

class GreyLoad : public JpegTest, public ::testing::WithParamInterface<GreyCase> {};

// The reference is a grey decode for both kinds of file, so a colour file loaded as grey must
// agree with libjpeg's own grey output. The 24-bit result must match it exactly. The 8-bit result
// passes through a palette and can only be held to a mean difference.
TEST_P(GreyLoad, ComesOutGreyInTheAskedDepth) {
    const GreyCase& c = GetParam();
    viewer->Read8Bit = c.read8Bit;
    viewer->GrayScaleLoad = c.grayScaleLoad;
    // Bounds the palette in the 8-bit cases, where NumColors is checked against the same 64;
    // change both together.
    viewer->NColorsQuant = 64;
    std::vector<uint8_t> file =
        c.greyFile ? EncodeJpeg(GreyPicture(40, 30), {JCS_GRAYSCALE}) : EncodeJpeg(ColourPicture(40, 30));
    Decoded grey = DecodeJpeg(file, JCS_GRAYSCALE);
    ASSERT_TRUE(grey.ok);

    ASSERT_EQ(Load(Put("g.jpg", file)), 1);
    const TViewerWindow& v = *viewer;
    Picture loaded = ImageAsRgb(v);
    if (c.read8Bit) {
        EXPECT_EQ(v.HasColorTable, 1);
        EXPECT_EQ(v.ImageHeader.biBitCount, 8);
        EXPECT_GT(v.NumColors, 1);
        EXPECT_LE(v.NumColors, 64);
        EXPECT_EQ(v.ImageHeader.biClrUsed, uint32_t(v.NumColors));
        // A colour table entry takes four bytes, so a full table of 64 greys has 256.
        EXPECT_EQ(v.ColorTableBytes, 4 * v.NumColors);
        for (int i = 0; i < v.NumColors; ++i) {
            EXPECT_EQ(v.ImageColors[i].rgbRed, v.ImageColors[i].rgbGreen) << i;
            EXPECT_EQ(v.ImageColors[i].rgbRed, v.ImageColors[i].rgbBlue) << i;
        }
        // An index at or above NumColors would point past the table's last entry. ASSERT stops at
        // the first bad pixel instead of reporting all 1200.
        for (int y = 0; y < v.ImageHeight; ++y)
            for (int x = 0; x < v.ImageWidth; ++x) ASSERT_LT(StoredRow(v, y)[x], v.NumColors);
        // 64 grey levels, dithered: close to the grey decode.
        EXPECT_LT(Compare(loaded, Widened(grey.picture)).mean, 3.0);
        // The logical palette must have as many entries as the colour table, since the same pixel
        // indices refer to both.
        EXPECT_EQ(v.LogPalette->palNumEntries, v.NumColors);
    } else {
        EXPECT_EQ(v.HasColorTable, 0);
        EXPECT_EQ(v.ImageHeader.biBitCount, 24);
        // No quantizer is involved here, so equality is required rather than closeness.
        EXPECT_EQ(loaded.samples, Widened(grey.picture).samples);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, GreyLoad,
                         ::testing::Values(GreyCase{"GreyFile24", true, 0, 0}, GreyCase{"GreyFile8", true, 1, 0},
                                           GreyCase{"ColourFileAsGrey24", false, 0, 1},
                                           GreyCase{"ColourFileAsGrey8", false, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Quantized colour loads: one and two passes, with and without dithering.
struct QuantCase {
    const char* name;
    // The last of the three is an upper limit on the palette size, not an exact count: the test
    // accepts fewer colours.
    int16_t twoPass, dither, colors;
    // The total that the progress title must show, as in the 2 of "1/2".
    int passes;
    double meanError;   // one pass maps to a fixed cube: coarser
};

class QuantizedLoad : public JpegTest, public ::testing::WithParamInterface<QuantCase> {};

// The test checks one load from two sides: the stored picture (indices, palette size, distance
// from the true-colour decode) and the captions recorded meanwhile, from which it rebuilds the
// order of the passes.
TEST_P(QuantizedLoad, GivesAColourTableAndCountsThePasses) {
    const QuantCase& c = GetParam();
    viewer->Read8Bit = 1;
    viewer->Quant2Pass = c.twoPass;
    viewer->FloydStDithering = c.dither;
    viewer->NColorsQuant = c.colors;
    std::vector<uint8_t> file = EncodeJpeg(ColourPicture(64, 48));
    Decoded reference = DecodeJpeg(file, JCS_RGB);

    ASSERT_EQ(Load(Put("q.jpg", file)), 1);
    const TViewerWindow& v = *viewer;
    EXPECT_EQ(v.HasColorTable, 1);
    // More than 8 rules out a cube with just two levels per channel (2 x 2 x 2). The smallest
    // one-pass case allows 27 colours, which is 3 x 3 x 3.
    EXPECT_GT(v.NumColors, 8);
    EXPECT_LE(v.NumColors, c.colors);
    for (int y = 0; y < v.ImageHeight; ++y)
        for (int x = 0; x < v.ImageWidth; ++x) ASSERT_LT(StoredRow(v, y)[x], v.NumColors);
    // The colour table is in the right channel order: the quantized picture
    // stays close to the true-colour decode.
    EXPECT_LT(Compare(ImageAsRgb(v), reference.picture).mean, c.meanError);

    // Holds each run of equal pass numbers once: captions from passes 1, 1, 2, 2 give {1, 2}.
    // Falling back to the first pass would give {1, 2, 1} and fail the comparison below.
    std::vector<int> seenPasses;
    for (const std::string& caption : backend->Captions) {
        TitleProgress t = ParseTitle(caption);
        // Captions that carry no pass count say nothing about progress and are left out.
        if (t.passes == 0) continue;
        EXPECT_EQ(t.passes, c.passes) << caption;
        if (seenPasses.empty() || seenPasses.back() != t.pass) seenPasses.push_back(t.pass);
    }
    std::vector<int> expected;
    for (int i = 1; i <= c.passes; ++i) expected.push_back(i);
    EXPECT_EQ(seenPasses, expected);
    EXPECT_NE(backend->Captions.front().find("Orvik 2.0 - q.jpg: 1/"), std::string::npos) << backend->Captions.front();
}

INSTANTIATE_TEST_SUITE_P(Modes, QuantizedLoad,
                         ::testing::Values(QuantCase{"TwoPassDithered", 1, 1, 256, 2, 8.0},
                                           QuantCase{"TwoPassPlain", 1, 0, 32, 2, 12.0},
                                           QuantCase{"OnePassDithered", 0, 1, 256, 1, 25.0},
                                           QuantCase{"OnePassPlain", 0, 0, 27, 1, 30.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two-pass quantizer of libjpeg works on three-component output only, so a grey picture gets
// the one-pass quantizer even when two passes are asked for. The title has to announce the number
// of passes really run.
TEST_F(JpegTest, GreyFileIsQuantizedInOnePassWhatever2PassSays) {
    viewer->Read8Bit = 1;
    viewer->Quant2Pass = 1;
    ASSERT_EQ(Load(Put("g.jpg", EncodeJpeg(GreyPicture(30, 20), {JCS_GRAYSCALE}))), 1);
    for (const std::string& caption : backend->Captions) EXPECT_EQ(ParseTitle(caption).passes, 1) << caption;
}

TEST_F(JpegTest, ProgressTitleChangesOnlyWithThePercentage) {
    // With 400 rows, about four rows fall on each percent. A title set for every row would repeat
    // its percentage and break the strict increase checked at the end.
    ASSERT_EQ(Load(Put("p.jpg", EncodeJpeg(ColourPicture(16, 400)))), 1);
    std::vector<int> percents;
    for (const std::string& caption : backend->Captions) percents.push_back(ParseTitle(caption).percent);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(backend->Captions.front(), "Orvik 2.0 - p.jpg: 1/1   0%");
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
}

TEST_F(JpegTest, ProgressiveAndArithmeticFilesLoad) {
    Picture p = ColourPicture(50, 40);
    // The first set of options makes a progressive file, the second an arithmetic-coded one. The
    // failure messages print o.progressive, so 1 points to the first and 0 to the second.
    for (EncodeOptions o : {EncodeOptions{JCS_RGB, 90, true, false}, EncodeOptions{JCS_RGB, 90, false, true}}) {
        std::vector<uint8_t> file = EncodeJpeg(p, o);
        Decoded reference = DecodeJpeg(file, JCS_RGB);
        ASSERT_TRUE(reference.ok);
        ASSERT_EQ(Load(Put("m.jpg", file)), 1) << o.progressive;
        EXPECT_EQ(ImageAsRgb(*viewer).samples, reference.picture.samples) << o.progressive;
    }
}

// ---- Cancel ----------------------------------------------------------------------------

TEST_F(JpegTest, CancelDuringTheFirstOfTwoPassesLeavesNoPicture) {
    // Two-pass quantization spends its first pass gathering colours for the palette. No output row
    // exists before the second pass, so a cancel here has nothing to keep and the load returns 0.
    viewer->Read8Bit = 1;
    viewer->Quant2Pass = 1;
    // The test is "at least 30", not "equal to 30", because the title may step over a given
    // percentage.
    CancelWhen([](const std::string& c) { TitleProgress t = ParseTitle(c); return t.pass == 1 && t.percent >= 30; });
    EXPECT_EQ(Load(Put("c.jpg", EncodeJpeg(ColourPicture(64, 200)))), 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
    EXPECT_EQ(viewer->HasImage, 0);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text, "Are you sure you want to cancel ?");
}

// A later cancel keeps the rows done: they match a complete load, the rest
// are zero (black, or index 0).
struct LaterCancelCase {
    const char* name;
    int16_t read8Bit, twoPass;
    int pass;   // the pass of the title at which the cancel comes
};

class LaterCancel : public JpegTest, public ::testing::WithParamInterface<LaterCancelCase> {};

// Loads the same file twice, once to the end and once cancelled at about half, and compares the
// finished rows. The load still returns 1, unlike a cancel in the first of two passes, because
// output rows already exist.
TEST_P(LaterCancel, KeepsTheRowsDone) {
    const LaterCancelCase& c = GetParam();
    viewer->Read8Bit = c.read8Bit;
    viewer->Quant2Pass = c.twoPass;
    std::string path = Put("c.jpg", EncodeJpeg(ColourPicture(64, 200)));
    ASSERT_EQ(Load(path), 1);
    // A copy is needed because the second load replaces the picture that ImageBits points to.
    std::vector<uint8_t> complete(viewer->ImageBits, viewer->ImageBits + viewer->ImageBytes);
    int32_t completeColors = viewer->NumColors;

    // Installed only after the complete load, which must run undisturbed.
    CancelWhen([&](const std::string& t) { TitleProgress p = ParseTitle(t); return p.pass == c.pass && p.percent >= 50; });
    ASSERT_EQ(Load(path), 1);
    const TViewerWindow& v = *viewer;
    // The palette is settled before the first row is written, so a cancelled load has all its
    // colours even though rows are missing.
    EXPECT_EQ(v.NumColors, completeColors);
    // Scans upwards from the bottom and ends one past the last row with content. For 200 rows
    // cancelled at half, about 100 is expected; the checks accept 84 to 191, which leaves slack
    // for rows that arrive in groups.
    int firstZero = v.ImageHeight;
    while (firstZero > 0 && RowIsZero(v, firstZero - 1)) --firstZero;
    EXPECT_GE(firstZero, v.ImageHeight / 2 - 16);
    EXPECT_LT(firstZero, v.ImageHeight - 8);
    for (int y = 0; y < firstZero; ++y) {
        // Rows are stored bottom-up, so the top row lies last: with 192 bytes per true-colour row,
        // y = 0 starts at 199 x 192 = 38208.
        int64_t offset = (v.ImageHeight - 1 - y) * v.RowBytes;
        // Counts pixel bytes only, one per pixel with a colour table and three without, which
        // keeps row padding out of the comparison.
        int bytes = v.HasColorTable ? v.ImageWidth : 3 * v.ImageWidth;
        ASSERT_TRUE(std::equal(v.ImageBits + offset, v.ImageBits + offset + bytes, complete.begin() + offset)) << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LaterCancel,
                         ::testing::Values(LaterCancelCase{"TrueColour", 0, 0, 1}, LaterCancelCase{"OnePass", 1, 0, 1},
                                           LaterCancelCase{"SecondOfTwoPasses", 1, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Unwinding from anywhere ------------------------------------------------------------

// Window code that runs the abort routine itself, deep in the pump, instead
// of leaving the cancel pending: the load still ends cleanly, keeping the
// rows done (the sanitizer run checks that nothing of libjpeg's leaks).
TEST_F(JpegTest, AbortRoutineRunInsideThePumpEndsTheLoad) {
    // Lets the abort run once. The last caption still shows 50% or more after the abort, so a
    // later pump call would otherwise run the routine again, possibly with no load in progress,
    // where it throws.
    bool fired = false;
    backend->OnProcessEvents = [&] {
        if (!fired && !backend->Captions.empty() && ParseTitle(backend->Captions.back()).percent >= 50) {
            fired = true;
            AbortJpegRead();
        }
    };
    ASSERT_EQ(Load(Put("c.jpg", EncodeJpeg(ColourPicture(32, 200)))), 1);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(RowIsZero(*viewer, 0));
    EXPECT_TRUE(RowIsZero(*viewer, viewer->ImageHeight - 1));
    // Running the routine directly skips the cancel question.
    EXPECT_TRUE(backend->Prompts.empty());
    // The glue is ready for the next file.
    backend->OnProcessEvents = nullptr;
    // The last row is filled this time, which shows that no abort state was carried over from the
    // load before.
    ASSERT_EQ(Load(Path("c.jpg")), 1);
    EXPECT_FALSE(RowIsZero(*viewer, viewer->ImageHeight - 1));
}

// With no load or save running, both routines throw CodecAbort, so a caller has to expect an
// exception. During a load the same call ends in an ordinary return value from Load.
TEST_F(JpegTest, AbortRoutinesOutsideAnOperationUnwindTheCppWay) {
    EXPECT_THROW(AbortJpegRead(), CodecAbort);
    EXPECT_THROW(AbortJpegWrite(), CodecAbort);
}

// A second JPEG operation cannot start inside the first (the glue's state
// is the one operation's); the first goes on undisturbed.
TEST_F(JpegTest, NestedOperationIsRefused) {
    std::string path = Put("c.jpg", EncodeJpeg(ColourPicture(32, 64)));
    // -1 means "not tried yet" and differs from the 0 of a refusal, so the hook can use nestedLoad
    // to run the attempt only once.
    int16_t nestedLoad = -1, nestedSave = -1;
    backend->OnProcessEvents = [&] {
        if (nestedLoad != -1 || backend->Captions.empty()) return;   // only once the load is under way
        nestedLoad = ReadJpegFile(path);
        nestedSave = WriteJpegFile(Path("nested.jpg"));
    };
    ASSERT_EQ(Load(path), 1);
    EXPECT_EQ(nestedLoad, 0);
    EXPECT_EQ(nestedSave, 0);
    EXPECT_FALSE(RowIsZero(*viewer, viewer->ImageHeight - 1));
    // A refused save must not leave even an empty nested.jpg behind.
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"c.jpg"});
}

// ---- Warnings ----------------------------------------------------------------------------

std::vector<uint8_t> Truncated(std::vector<uint8_t> file, double keep) {
    // Cuts from the end: keep = 0.6 turns 1000 bytes into 600. The headers at the front have to
    // survive, so that decoding starts and the warning comes in the middle of the picture data.
    file.resize(size_t(double(file.size()) * keep));
    return file;
}

// Answering No acts like a late cancel: the load returns 1, the rows decoded before the cut stay
// and the rest remain zero.
TEST_F(JpegTest, WarningAsksAndNoKeepsTheRowsDecoded) {
    std::string path = Put("t.jpg", Truncated(EncodeJpeg(ColourPicture(64, 200)), 0.6));
    backend->Answers.push_back(plat::IDNO);
    ASSERT_EQ(Load(path), 1);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Confirmation");
    EXPECT_EQ(backend->Prompts[0].Text, "Premature end of JPEG file\n\nDo you want to continue ?");
    EXPECT_FALSE(RowIsZero(*viewer, 0));
    EXPECT_TRUE(RowIsZero(*viewer, viewer->ImageHeight - 1));
}

TEST_F(JpegTest, WarningAnsweredYesFinishesThePicture) {
    std::string path = Put("t.jpg", Truncated(EncodeJpeg(ColourPicture(64, 200)), 0.6));
    backend->Answers.push_back(plat::IDYES);
    // The result is 1 for either answer; it is the last row that tells a finished picture from a
    // partial one.
    ASSERT_EQ(Load(path), 1);
    EXPECT_EQ(backend->Prompts.size(), 1u);   // only the first warning is asked
    EXPECT_FALSE(RowIsZero(*viewer, viewer->ImageHeight - 1));   // the library's grey fill
}

// The first of the two passes reads the whole file, so the missing end is noticed before a palette
// or any output row exists. No therefore gives a failed load here, whereas it keeps a partial
// picture in a true-colour load.
TEST_F(JpegTest, NoToAWarningBeforeTheColourMapLeavesNoPicture) {
    viewer->Read8Bit = 1;
    viewer->Quant2Pass = 1;
    backend->Answers.push_back(plat::IDNO);
    EXPECT_EQ(Load(Put("t.jpg", Truncated(EncodeJpeg(ColourPicture(64, 200)), 0.6))), 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
    ASSERT_EQ(backend->Prompts.size(), 1u);
}

// ---- Refused files ---------------------------------------------------------------------------

// A small baseline file whose frame header claims another size.
std::vector<uint8_t> WithDeclaredSize(std::vector<uint8_t> file, unsigned w, unsigned h) {
    // The bound keeps file[i + 8], the last byte written, inside the vector. 0xC0 marks a baseline
    // frame header and 0xC2 a progressive one.
    for (size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            // After the two marker bytes come two of segment length and one of precision, so the
            // height starts at offset 5 and the width at 7, high byte first. 65500 is stored as
            // 0xFF 0xDC.
            file[i + 5] = uint8_t(h >> 8), file[i + 6] = uint8_t(h);
            file[i + 7] = uint8_t(w >> 8), file[i + 8] = uint8_t(w);
            return file;
        }
    // Records the failure without stopping, so the caller still gets the unchanged file back.
    ADD_FAILURE() << "no frame header";
    return file;
}

struct RefusedCase {
    const char* name;
    // A function rather than the bytes themselves, so that the file is encoded when its test runs
    // and not while the parameter list is built.
    std::function<std::vector<uint8_t>()> make;
    int answer;                          // to the library's warnings
    std::vector<std::string> prompts;    // the last one an error unless it asks
};

class RefusedFile : public JpegTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFile, ShowsTheMessagesAndLeavesNoPicture) {
    const RefusedCase& c = GetParam();
    // An old picture is discarded once the file is open.
    ASSERT_EQ(Load(Put("old.jpg", EncodeJpeg(ColourPicture(8, 8)))), 1);
    // The prompts are later compared as a complete list, so it must start empty after the first
    // load.
    backend->Prompts.clear();
    backend->DefaultAnswer = c.answer;
    EXPECT_EQ(Load(Put("bad.jpg", c.make())), 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
    // Compares number, order and text of the messages; an extra or missing prompt fails as well.
    EXPECT_EQ(PromptTexts(), c.prompts);
    ASSERT_FALSE(backend->Prompts.empty());
    // A load ended by No has the question as its last prompt, with no error box after it. A load
    // that goes on after Yes and then fails ends with an error.
    bool asks = c.prompts.back().find("Do you want to continue ?") != std::string::npos;
    EXPECT_EQ(backend->Prompts.back().Caption, asks ? "Orvik 2.0 Confirmation" : "Orvik 2.0 Error");
}

// Two components of no known colour space: nothing to convert them to.
std::vector<uint8_t> TwoComponentFile() {
    // Two samples for each of the 16 x 16 pixels, 512 in all, every one with the value 100.
    Picture p{16, 16, 2, std::vector<uint8_t>(16 * 16 * 2, 100)};
    return EncodeJpeg(p, {JCS_UNKNOWN});
}

// Follows a library warning when it is shown as a question. The caption check in RefusedFile
// searches for the same sentence, so the wording must agree in both places.
const std::string kAsk = "\n\nDo you want to continue ?";

// The garbage cases have four bytes, 0x12 to 0x78, between the start and end markers, hence "4
// extraneous bytes". 65500 is the largest side libjpeg accepts, so the huge files pass its size
// check and fail on memory instead: 65500 x 65500 x 3 is almost 12.9 billion bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFile,
    ::testing::Values(
        RefusedCase{"Empty", [] { return std::vector<uint8_t>{}; }, plat::IDNO, {"Empty input file"}},
        RefusedCase{"NotJpeg", [] { return std::vector<uint8_t>{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8}; }, plat::IDNO,
                    {"Not a JPEG file: starts with 0x42 0x4d"}},
        RefusedCase{"GarbageAfterStartNo",
                    [] { return std::vector<uint8_t>{0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xD9}; }, plat::IDNO,
                    {"Corrupt JPEG data: 4 extraneous bytes before marker 0xd9" + kAsk}},
        RefusedCase{"GarbageAfterStartYes",
                    [] { return std::vector<uint8_t>{0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xD9}; }, plat::IDYES,
                    {"Corrupt JPEG data: 4 extraneous bytes before marker 0xd9" + kAsk,
                     "JPEG datastream contains no image"}},
        RefusedCase{"OnlyTheStart", [] { return std::vector<uint8_t>{0xFF, 0xD8}; }, plat::IDYES,
                    {"Premature end of JPEG file" + kAsk, "JPEG datastream contains no image"}},
        RefusedCase{"TwoComponents", TwoComponentFile, plat::IDNO, {"Unsupported color conversion request"}},
        RefusedCase{"HugeDeclaredSize",
                    [] { return WithDeclaredSize(EncodeJpeg(ColourPicture(16, 16)), 65500, 65500); }, plat::IDNO,
                    {"Not enough memory for this operation ..."}},
        // A progressive file keeps every coefficient: the library asks for
        // more than the largest block first.
        RefusedCase{"HugeDeclaredProgressive",
                    [] {
                        // The message is shorter than in the baseline case because the failure
                        // comes from the library's own request, before the picture's memory is
                        // asked for.
                        return WithDeclaredSize(EncodeJpeg(ColourPicture(16, 16), {JCS_RGB, 90, true, false}), 65500,
                                                65500);
                    },
                    plat::IDNO, {"Not enough memory"}},
        RefusedCase{"ZeroHeight", [] { return WithDeclaredSize(EncodeJpeg(ColourPicture(16, 16)), 16, 0); },
                    plat::IDNO, {"Empty JPEG image (DNL not supported)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JpegTest, FileThatCannotBeOpenedKeepsTheCurrentPicture) {
    ASSERT_EQ(Load(Put("old.jpg", EncodeJpeg(ColourPicture(8, 8)))), 1);
    // The same address afterwards shows that the old picture was left in place and not freed and
    // rebuilt.
    uint8_t* bits = viewer->ImageBits;
    // ReadJpegFile is called directly below, so the test sets the current operation itself.
    viewer->SetOperation(OpLoadJpeg);
    EXPECT_EQ(ReadJpegFile(Path("missing.jpg")), 0);
    EXPECT_EQ(viewer->HasImage, 1);
    EXPECT_EQ(viewer->ImageBits, bits);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text, "Can't open '" + Path("missing.jpg") + "'");
    // A folder is no file either.
    EXPECT_EQ(ReadJpegFile(dir.string()), 0);
    EXPECT_EQ(viewer->ImageBits, bits);
}

// Flipped bytes everywhere after the headers: messages or pictures, never a
// crash (the sanitizer run checks reads, writes and leaks).
TEST_F(JpegTest, CorruptedFilesEndInAMessageOrAPicture) {
    std::vector<uint8_t> good = EncodeJpeg(ColourPicture(48, 32));
    for (int16_t read8 : {0, 1})
        for (size_t step = 7; step < 200; step += 37) {
            std::vector<uint8_t> bad = good;
            // The first 20 bytes stay whole, so the start marker is intact and the data is still
            // taken for a JPEG. XOR with a nonzero value changes every byte it touches.
            for (size_t i = 20; i < bad.size(); i += step) bad[i] ^= 0x5A;
            viewer->Read8Bit = read8;
            // Yes to every warning drives the decoder as far into the damaged data as it will go.
            backend->DefaultAnswer = plat::IDYES;
            int16_t ok = Load(Put("x.jpg", bad));
            // Success and the presence of a picture must agree. The viewer is reused between
            // rounds, so a failed load must also have dropped the picture of the round before.
            EXPECT_EQ(ok != 0, viewer->ImageBits != nullptr);
        }
}

// ---- Memory ---------------------------------------------------------------------------------

TEST_F(JpegTest, MainMemoryOnlyFailsALargeTwoPassDecode) {
    ScopedEnv limit("JPEGMEM", "100");   // 100000 bytes; the picture needs 480000
    viewer->UseTmpFiles = 0;
    viewer->Read8Bit = 1;
    viewer->Quant2Pass = 1;
    std::string path = Put("big.jpg", EncodeJpeg(ColourPicture(400, 400)));
    EXPECT_EQ(Load(path), 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Caption, "Orvik 2.0 Error");
    EXPECT_EQ(backend->Prompts[0].Text, "Not enough memory");

    // Allowed "temporary files": main memory stands in for them, no limit.
    viewer->UseTmpFiles = 1;
    backend->Prompts.clear();
    // JPEGMEM is still set to 100 here, so the success comes from UseTmpFiles alone.
    EXPECT_EQ(Load(path), 1);
    EXPECT_TRUE(backend->Prompts.empty());
    // The folder listing confirms that no temporary file was left beside the picture.
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"big.jpg"});
}

TEST_F(JpegTest, MainMemoryOnlyDefaultsTo300000Bytes) {
    // The small picture needs 97200 bytes and the big one 480000, one on each side of 300000.
    viewer->UseTmpFiles = 0;
    viewer->Read8Bit = 1;
    viewer->Quant2Pass = 1;
    // 180 x 180 x 3 bytes of whole-picture buffer fit; 400 x 400 x 3 do not.
    EXPECT_EQ(Load(Put("small.jpg", EncodeJpeg(ColourPicture(180, 180)))), 1);
    EXPECT_EQ(Load(Put("big.jpg", EncodeJpeg(ColourPicture(400, 400)))), 0);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text, "Not enough memory");
    // A progressive file keeps all its coefficients: the same limit applies.
    viewer->Read8Bit = 0;
    backend->Prompts.clear();
    // With 8-bit mode off, the quantizer's buffer is out of play and the coefficients alone exceed
    // the limit: brightness takes 400 x 400 two-byte values, 320000 bytes, before any colour is
    // added.
    EXPECT_EQ(Load(Put("prog.jpg", EncodeJpeg(ColourPicture(400, 400), {JCS_RGB, 90, true, false}))), 0);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text, "Not enough memory");
}

// ---- The shared corpus ---------------------------------------------------------------------------

#ifdef ORVIK_SHARED_CORPUS
const std::filesystem::path kCorpus = std::filesystem::path(ORVIK_SHARED_CORPUS) / "libjpeg-turbo/testimages";
#endif

// Reads a binary PPM and returns an empty Picture, with width 0, if the header does not parse or
// the pixels are cut short. Callers notice that through the size or the comparison.
Picture ReadPpm(const std::filesystem::path& p) {
    std::vector<uint8_t> bytes = orvik_test::ReadFile(p);
    int w = 0, h = 0, max = 0, consumed = 0;
    // Copied into a string because sscanf needs a terminating zero, which the file bytes do not
    // have.
    std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    // %n stores how many characters were read but does not count in the result, so a good header
    // gives 3.
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &w, &h, &max, &consumed) != 3) return {};
    // One whitespace byte separates the header from the pixels. For "P6", newline, "2 1 255",
    // newline, consumed is 10 and the pixels start at 11.
    size_t start = size_t(consumed) + 1;
    if (bytes.size() < start + size_t(w) * h * 3) return {};
    return {w, h, 3, std::vector<uint8_t>(bytes.begin() + long(start), bytes.begin() + long(start) + w * h * 3)};
}

class JpegCorpus : public JpegTest {
protected:
    // The base set-up runs only when the corpus is there. A skip keeps the test body from running,
    // but GoogleTest still calls TearDown, which then follows without JpegTest::SetUp.
    void SetUp() override {
#ifdef ORVIK_SHARED_CORPUS
        if (std::filesystem::is_directory(kCorpus)) {
            JpegTest::SetUp();
            return;
        }
#endif
        GTEST_SKIP() << "no shared corpus";
    }
    std::string File(const char* name) const { return (kCorpus / name).string(); }
};

TEST_F(JpegCorpus, BaselineFileDecodesToTheOriginalPixels) {
    Picture original = ReadPpm(kCorpus / "testorig.ppm");
    // Also catches an unreadable reference, whose width would be 0.
    ASSERT_EQ(original.width, 227);
    ASSERT_EQ(Load(File("testorig.jpg")), 1);
    EXPECT_TRUE(backend->Prompts.empty());
    Difference d = Compare(ImageAsRgb(*viewer), original);
    // JPEG is lossy, so the decode can only be near the original: no sample off by more than 4,
    // and under 0.5 on average.
    EXPECT_LE(d.largest, 4);
    EXPECT_LT(d.mean, 0.5);
}

// The arithmetic-coded file holds the same coefficients as its Huffman-coded
// twin.
TEST_F(JpegCorpus, ArithmeticFileDecodesLikeItsHuffmanTwin) {
    ASSERT_EQ(Load(File("testimgint.jpg")), 1);
    // Taken before the second load replaces the viewer's picture.
    Picture huffman = ImageAsRgb(*viewer);
    ASSERT_EQ(Load(File("testimgari.jpg")), 1);
    EXPECT_TRUE(backend->Prompts.empty());
    // Arithmetic and Huffman coding are both lossless, so equal coefficients must give identical
    // pixels.
    EXPECT_EQ(ImageAsRgb(*viewer).samples, huffman.samples);
    // Ties the pair to the original picture; two decodes that were wrong in the same way would
    // pass the equality check.
    EXPECT_LT(Compare(huffman, ReadPpm(kCorpus / "testorig.ppm")).mean, 2.0);
}

// The refusal must come as a single message and leave no picture, as for the damaged files above.
TEST_F(JpegCorpus, TwelveBitFileIsRefusedWithTheLibrarysMessage) {
    EXPECT_EQ(Load(File("monkey12.jpg")), 0);
    EXPECT_EQ(viewer->ImageBits, nullptr);
    ASSERT_EQ(backend->Prompts.size(), 1u);
    EXPECT_EQ(backend->Prompts[0].Text, "Unsupported JPEG data precision 12");
}

}  // namespace
