// Open, Save and Save as through the headless file dialogs: the routing of a
// file to its reader by its first bytes and to its writer by its extension
// and the chosen filter, the file members afterwards, and which file Save
// writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/files_support.h"

using namespace plat;
using orvik_test::ReadFile;
using orvik_test::FileTest;
using orvik_test::WriteFile;

namespace {

class FileCommandsTest : public FileTest {
protected:
    // The next file dialog answers OK with this path (and filter, when given).
    void Answer(const std::string& path, int filter = 0) {
        backend->FileDialogScript = [this, path, filter](FileDialogRequest& r) {
            shown = r;
            r.FileName = path;
            if (filter) r.FilterIndex = filter;
            return true;
        };
    }
    void AnswerCancel() {
        backend->FileDialogScript = [this](FileDialogRequest& r) {
            shown = r;
            return false;
        };
    }
    FileDialogRequest shown;   // the last dialog as it was shown
    void Open(const std::string& path, int filter = 0) {
        Answer(path, filter);
        Command(24330);
    }
    void SaveAs(const std::string& path, int filter = 0) {
        Answer(path, filter);
        Command(24334);
    }
    size_t Errors() const {
        size_t n = 0;
        for (const PromptRecord& p : backend->Prompts) n += p.Caption == "Orvik 2.0 Error";
        return n;
    }
    // The format a written file is in, by its first bytes.
    static std::string Written(const std::string& path) {
        std::vector<uint8_t> b = ReadFile(path);
        if (b.size() < 18) return "short";
        if (b[0] == 'B' && b[1] == 'M') return b[14] == 12 ? "os2" : b[14] == 40 ? "bmp" : "bmp?";
        if (b[0] == 0xFF && b[1] == 0xD8) return "jpeg";
        if (std::string(b.begin(), b.begin() + 6) == "GIF87a") return "gif";
        if (std::string(b.begin(), b.begin() + 4) == "\x89PNG") return "png";
        if (b[2] == 2 || b[2] == 10) return "tga";
        return "other";
    }
};

TEST_F(FileCommandsTest, OpenRoutesByTheFirstBytesNotTheName) {
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;   // empty: a picture of `format`
        int16_t format;
        int filter;                   // the filter chosen in the dialog
        int16_t routed;               // the reader it goes to (no reader: the filter's format stays)
        bool loads;
    };
    const Case cases[] = {
        {"picture.bmp", {}, FormatGif, 1, FormatGif, true},
        {"x.jpg", {}, FormatWindowsBmp, 1, FormatWindowsBmp, true},
        {"y.gif", {}, FormatJpeg, 4, FormatJpeg, true},
        {"short.gif", {'G', 'I', 'F', '8', '9'}, 0, 3, FormatOs2Bmp, false},   // under 10 bytes: the chosen filter
        {"short.bmp", {0xFF, 0xD8, 0xFF}, 0, 4, FormatGif, false},
        // Nothing recognises these: no reader is tried, and a message says so.
        {"notes.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, 0, 1, FormatJpeg, false},
        {"nosoi.jpg", {0x00, 0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0}, 0, 2, FormatWindowsBmp, false},
        // A TARGA header of the old compressed kind: the TARGA reader refuses it in its own words.
        {"old.tga", {0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0}, 0, 1, FormatTarga, false},
        {"photo.tga", {}, FormatPng, 5, FormatPng, true},
        // A signature whose line end gained a CR in transfer: the PNG reader says what it is.
        {"crlf.gif", {0x89, 'P', 'N', 'G', '\r', '\r', '\n', 0x1A, '\n', 0, 0, 0}, 0, 4, FormatPng, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (viewer->HasImage) viewer->FreeImageBits();
        viewer->HasImage = 0;
        std::string path = Path(c.name);
        if (c.bytes.empty()) {
            std::string made = MakePicture("made", c.format);
            std::filesystem::rename(made, path);
        } else {
            WriteFile(path, c.bytes);
        }
        size_t errors = Errors();
        Open(path, c.filter);
        EXPECT_EQ(viewer->OpenFormat, c.routed);
        EXPECT_EQ(viewer->HasImage == 1, c.loads);
        EXPECT_EQ(Errors() > errors, !c.loads);   // the reader reports what it cannot read
        EXPECT_EQ(viewer->OperationKind, OpIdle);
        EXPECT_EQ(viewer->GetMenu()->Items[0].Text, c.loads && viewer->ImageWidth < 202 ? "&F" : "&File");
    }
}

TEST_F(FileCommandsTest, AnOpenLoadsAndNamesTheWindowAfterTheFile) {
    std::string path = MakePicture("photo.bmp", FormatWindowsBmp, 120, 90);
    viewer->Read8Bit = 1;   // through the colour cube, the BMP path that shows progress
    viewer->HasSelection = 1;
    Open(path);
    ASSERT_EQ(viewer->HasImage, 1);
    EXPECT_EQ(viewer->HasSelection, 0);
    EXPECT_EQ(viewer->FileTitle, "photo.bmp");
    EXPECT_EQ(viewer->FilePath, path);
    EXPECT_EQ(viewer->LastFilePath, path);
    EXPECT_EQ(viewer->FileFormat, FormatWindowsBmp);
    EXPECT_EQ(viewer->LastDirectory, dir.string());
    EXPECT_EQ(std::filesystem::current_path(), dir);
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - photo.bmp: 120x90x256");
    EXPECT_EQ(viewer->GetClientRect().Width(), 120);
    EXPECT_EQ(viewer->GetClientRect().Height(), 90);
    EXPECT_EQ(backend->Cursor, CursorId::Arrow);
    // While it read, the progress title named the new file.
    bool progress = false;
    for (const std::string& c : backend->Captions) progress = progress || c.rfind("Orvik 2.0 - photo.bmp: 1/1", 0) == 0;
    EXPECT_TRUE(progress) << testing::PrintToString(backend->Captions);
}

// "All pictures" is listed first and chosen at first; the name box starts
// empty, so that no pattern hides a file. A format's filter, once chosen,
// stays chosen as the format last opened, as the filter index is the
// format's code; an "All ..." filter stays chosen as it is.
TEST_F(FileCommandsTest, TheOpenDialogPreselectsTheLastFilterAllPicturesAtFirst) {
    std::string bmp = MakePicture("a.bmp", FormatWindowsBmp);
    std::string gif = MakePicture("b.gif", FormatGif);
    AnswerCancel();
    Command(24330);
    const FileDialogRequest& r = shown;
    EXPECT_FALSE(r.Save);
    EXPECT_EQ(r.Title, "Open File");
    EXPECT_EQ(r.FilterIndex, OpenFilterAllPictures);
    EXPECT_EQ(r.ShownFirst, OpenFilterAllPictures);
    ASSERT_EQ(r.Filters.size(), 12u);
    EXPECT_EQ(r.Filters[0].Description, "JPEG (*.jpg,*.jpeg,*.jpe,*.jfif)");
    EXPECT_EQ(r.Filters[0].Pattern, "*.jpg;*.jpeg;*.jpe;*.jfif;*.JPG;*.JPEG;*.JPE;*.JFIF");
    EXPECT_EQ(r.Filters[1].Description, "Windows (*.bmp,*.dib)");
    EXPECT_EQ(r.Filters[1].Pattern, "*.bmp;*.dib;*.BMP;*.DIB");
    EXPECT_EQ(r.Filters[4].Pattern, "*.tga;*.icb;*.vda;*.vst;*.TGA;*.ICB;*.VDA;*.VST");
    EXPECT_EQ(r.Filters[5].Pattern, "*.png;*.PNG");
    EXPECT_EQ(r.Filters[7].Pattern, "*.tif;*.tiff;*.TIF;*.TIFF");
    EXPECT_EQ(r.Filters[8].Pattern, "*.heic;*.heif;*.avif;*.HEIC;*.HEIF;*.AVIF");
    EXPECT_EQ(r.Filters[10].Description, "All pictures");
    for (const char* p : {"*.jpeg", "*.JFIF", "*.dib", "*.gif", "*.GIF", "*.vst", "*.png", "*.PNG", "*.webp", "*.TIFF",
                          "*.avif", "*.jxl", "*.JXL"})
        EXPECT_NE((";" + r.Filters[10].Pattern + ";").find(std::string(";") + p + ";"), std::string::npos) << p;
    EXPECT_EQ(r.Filters[11].Description, "All files");
    EXPECT_EQ(r.Filters[11].Pattern, "*");
    EXPECT_EQ(r.FileName, "");
    EXPECT_EQ(r.InitialDir, viewer->LastDirectory);
    EXPECT_TRUE(r.FileMustExist);

    struct Step {
        std::string file;
        int filter;     // chosen in the dialog, 0 to keep the one shown
        int next;       // the filter the next dialog shows
    };
    const Step steps[] = {
        {bmp, 0, OpenFilterAllPictures},
        {gif, FormatGif, FormatGif},
        {gif, 0, FormatGif},
        {bmp, FormatGif, FormatWindowsBmp},   // the format opened, not the filter's
        {gif, OpenFilterAllFiles, OpenFilterAllFiles},
        {bmp, OpenFilterAllPictures, OpenFilterAllPictures},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.file + " with filter " + std::to_string(s.filter));
        Open(s.file, s.filter);
        EXPECT_EQ(viewer->HasImage, 1);
        AnswerCancel();
        Command(24330);
        EXPECT_EQ(shown.FilterIndex, s.next);
        EXPECT_EQ(shown.FileName, "");
    }
}

TEST_F(FileCommandsTest, ACancelledOpenChangesNothingAndAFailedOneKeepsTheTitle) {
    std::string good = MakePicture("good.bmp", FormatWindowsBmp);
    WriteFile(Path("bad.bmp"), {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 77, 0, 0, 0});
    Open(good);
    ASSERT_EQ(viewer->FileTitle, "good.bmp");

    AnswerCancel();
    Command(24330);
    EXPECT_EQ(viewer->FileTitle, "good.bmp");
    EXPECT_EQ(viewer->HasImage, 1);
    EXPECT_EQ(viewer->OpenFormat, FormatWindowsBmp);
    EXPECT_TRUE(backend->Prompts.empty());

    Open(Path("bad.bmp"));
    EXPECT_GT(Errors(), 0u);
    EXPECT_EQ(viewer->FileTitle, "good.bmp");
    EXPECT_EQ(viewer->LastFilePath, good);   // the file members still name the good file
    EXPECT_EQ(viewer->FilePath, good);
    EXPECT_EQ(viewer->GetMenu()->Items.size(), 5u);
    EXPECT_EQ(viewer->OperationKind, OpIdle);
}

TEST_F(FileCommandsTest, SaveAsChoosesTheWriterByExtensionThenFilter) {
    struct Case {
        std::string name;
        int filter;
        int16_t format;
        std::string written;
    };
    const Case cases[] = {
        {"a.dib", 1, FormatOs2Bmp, "os2"},     {"b.dib", 2, FormatWindowsBmp, "bmp"},
        {"c.BMP", 3, FormatOs2Bmp, "os2"},     {"d.BMP", 1, FormatWindowsBmp, "bmp"},
        {"e.gif", 1, FormatGif, "gif"},        {"f.TGA", 2, FormatTarga, "tga"},
        {"g.jpg", 5, FormatJpeg, "jpeg"},      {"noext1", 1, FormatJpeg, "jpeg"},
        {"noext2", 2, FormatWindowsBmp, "bmp"}, {"noext3", 3, FormatOs2Bmp, "os2"},
        {"noext4", 4, FormatGif, "gif"},       {"noext5", 5, FormatTarga, "tga"},
        {"h.png", 5, FormatPng, "png"},        {"noext6", 6, FormatPng, "png"},
        {"i.xyz", 5, FormatTarga, "tga"},
        // Every usual extension, in either case.
        {"i.jpeg", 2, FormatJpeg, "jpeg"},     {"j.JFIF", 5, FormatJpeg, "jpeg"},
        {"k.vst", 1, FormatTarga, "tga"},      {"l.ICB", 4, FormatTarga, "tga"},
        // "All files": the extension decides, the last format serves a name without one.
        {"m.gif", SaveFilterAllFiles, FormatGif, "gif"}, {"noext7", SaveFilterAllFiles, FormatGif, "gif"},
    };
    Show(40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Path(c.name);
        SaveAs(path, c.filter);
        EXPECT_EQ(viewer->SaveFormat, c.format);
        EXPECT_EQ(viewer->FileFormat, c.format);
        EXPECT_EQ(viewer->LastFilePath, path);
        EXPECT_EQ(Written(path), c.written);   // under exactly that name: no extension is added
        EXPECT_EQ(viewer->OperationKind, OpIdle);
    }
    EXPECT_EQ(Errors(), 0u);
    EXPECT_FALSE(std::filesystem::exists(Path("noext5.tga")));
    AnswerCancel();
    Command(24334);
    const FileDialogRequest& r = shown;
    EXPECT_TRUE(r.Save);
    EXPECT_EQ(r.Title, "Save File as");
    EXPECT_TRUE(r.OverwritePrompt);
    EXPECT_EQ(r.Filters[3].Description, "GIF 87a (*.gif)");
    ASSERT_EQ(r.Filters.size(), 9u);   // the writable formats, then All files
    EXPECT_EQ(r.Filters[8].Description, "All files");
    EXPECT_EQ(r.FileName, "l.ICB");   // the window's name (GIF copies keep it), ready to be changed
    EXPECT_EQ(r.FilterIndex, FormatGif);
}

TEST_F(FileCommandsTest, SaveAsRenamesTheWindowExceptForAGifCopy) {
    std::string photo = MakePicture("photo.bmp", FormatWindowsBmp);
    Open(photo);
    SaveAs(Path("copy.tga"));
    EXPECT_EQ(viewer->FileTitle, "copy.tga");
    EXPECT_EQ(viewer->FilePath, Path("copy.tga"));

    SaveAs(Path("copy.gif"));
    ASSERT_EQ(Written(Path("copy.gif")), "gif");
    EXPECT_EQ(viewer->FileTitle, "copy.tga");   // the window keeps the name it had
    EXPECT_EQ(viewer->Caption(), "Orvik 2.0 - copy.tga: 40x30x16.7 Million");
    EXPECT_EQ(viewer->FilePath, Path("copy.tga"));
    EXPECT_EQ(viewer->LastFilePath, Path("copy.gif"));
    EXPECT_EQ(viewer->FileFormat, FormatGif);
}

TEST_F(FileCommandsTest, ACancelledOrFailedSaveAsKeepsTheNames) {
    std::string photo = MakePicture("photo.bmp", FormatWindowsBmp);
    Open(photo);
    AnswerCancel();
    Command(24334);
    EXPECT_EQ(viewer->SaveFormat, FormatJpeg);
    EXPECT_TRUE(backend->Prompts.empty());

    SaveAs(Path("missing-dir/out.tga"));
    EXPECT_GT(Errors(), 0u);   // the writer's own message
    EXPECT_EQ(viewer->FileTitle, "photo.bmp");
    EXPECT_EQ(viewer->LastFilePath, photo);
    EXPECT_EQ(viewer->FileFormat, FormatWindowsBmp);
    EXPECT_EQ(viewer->OperationKind, OpIdle);
}

TEST_F(FileCommandsTest, SaveWritesTheOpenFileInItsFormat) {
    std::string photo = MakePicture("photo.dib", FormatOs2Bmp);
    Open(photo);
    ASSERT_EQ(viewer->FileFormat, FormatWindowsBmp);   // the reader tells the variants apart, the code says BMP
    std::filesystem::remove(photo);
    size_t dialogs = backend->FileDialogs.size();
    Command(24333);
    EXPECT_EQ(backend->FileDialogs.size(), dialogs);
    EXPECT_EQ(Written(photo), "bmp");
    EXPECT_EQ(viewer->FileTitle, "photo.dib");
    EXPECT_EQ(viewer->OperationKind, OpIdle);
}

TEST_F(FileCommandsTest, SaveWithNoFileYetIsSaveAs) {
    Show(40, 30);
    AnswerCancel();
    Command(24333);
    ASSERT_EQ(backend->FileDialogs.size(), 1u);
    EXPECT_TRUE(backend->FileDialogs[0].Save);
    EXPECT_EQ(backend->FileDialogs[0].Title, "Save File as");
    EXPECT_EQ(backend->FileDialogs[0].FileName, "picture.bmp");   // the picture's name
}

// The window's name and the last file saved disagree after a GIF copy and
// after a paste; Save then asks rather than write one file's name in
// another's format, or the pasted picture over the last file.
TEST_F(FileCommandsTest, SaveAsksWhenTheWindowsNameIsNotTheLastFileSaved) {
    std::string photo = MakePicture("photo.bmp", FormatWindowsBmp);
    Open(photo);
    SaveAs(Path("copy.gif"));
    const std::vector<uint8_t> photoBytes = ReadFile(photo), gifBytes = ReadFile(Path("copy.gif"));

    AnswerCancel();
    size_t dialogs = backend->FileDialogs.size();
    Command(24333);
    EXPECT_EQ(backend->FileDialogs.size(), dialogs + 1);
    EXPECT_TRUE(backend->FileDialogs.back().Save);
    EXPECT_EQ(ReadFile(photo), photoBytes);
    EXPECT_EQ(ReadFile(Path("copy.gif")), gifBytes);

    // A paste names the window after the clipboard and keeps LastFilePath.
    viewer->FilePath = "clpbrd.bmp";
    viewer->FileTitle = "clipbrd.bmp";
    Command(24333);
    EXPECT_EQ(backend->FileDialogs.size(), dialogs + 2);
    EXPECT_EQ(ReadFile(Path("copy.gif")), gifBytes);
    EXPECT_FALSE(std::filesystem::exists(Path("clpbrd.bmp")));

    // Once a Save as names the window again, Save writes without asking.
    SaveAs(Path("named.bmp"));
    std::filesystem::remove(Path("named.bmp"));
    dialogs = backend->FileDialogs.size();
    Command(24333);
    EXPECT_EQ(backend->FileDialogs.size(), dialogs);
    EXPECT_EQ(Written(Path("named.bmp")), "bmp");
}

TEST_F(FileCommandsTest, TheFileDialogsShowABarePatternAndChangeNothingOnCancel) {
    std::string file = "/some/dir/*.jpg";
    int16_t index = 3;
    std::string title = "kept";
    AnswerCancel();
    EXPECT_FALSE(ChooseOpenFile(viewer, file, "T", &OpenFilters(), &index, &title, "/start"));
    EXPECT_EQ(backend->FileDialogs.back().FileName, "*.jpg");
    EXPECT_EQ(backend->FileDialogs.back().InitialDir, "/start");
    EXPECT_EQ(backend->FileDialogs.back().FilterIndex, 3);
    EXPECT_EQ(file, "/some/dir/*.jpg");
    EXPECT_EQ(index, 3);
    EXPECT_EQ(title, "kept");

    // Without an initial directory the text goes in whole; without a list
    // there is no filter index.
    EXPECT_FALSE(ChooseSaveFile(viewer, file, "T", nullptr, nullptr, nullptr, ""));
    EXPECT_EQ(backend->FileDialogs.back().FileName, "/some/dir/*.jpg");
    EXPECT_EQ(backend->FileDialogs.back().FilterIndex, 0);

    // OK: a relative answer is taken in the dialog's directory; an index
    // outside the list keeps the old one.
    backend->FileDialogScript = [](FileDialogRequest& r) {
        r.FileName = "sub/pic.gif";
        r.FilterIndex = 99;
        return true;
    };
    EXPECT_TRUE(ChooseOpenFile(viewer, file, "T", &OpenFilters(), &index, &title, "/start"));
    EXPECT_EQ(file, "/start/sub/pic.gif");
    EXPECT_EQ(title, "pic.gif");
    EXPECT_EQ(index, 3);
}

TEST_F(FileCommandsTest, EnterFileDirectoryMakesTheFilesDirectoryCurrent) {
    std::filesystem::create_directories(dir / "sub");
    struct Case {
        std::string path, directory;
    };
    const Case cases[] = {
        {(dir / "sub" / "x.jpg").string(), (dir / "sub").string()},
        {(dir / "sub" / "").string() + "/y.jpg", (dir / "sub").string()},
        {"/z.jpg", "/"},
        {(dir / "sub" / ".." / "w.jpg").string(), dir.string()},
    };
    for (const Case& c : cases) {
        viewer->EnterFileDirectory(c.path);
        EXPECT_EQ(viewer->LastDirectory, c.directory) << c.path;
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(c.directory)) << c.path;
    }
    // A relative path counts from the current directory.
    viewer->EnterFileDirectory("sub/v.jpg");
    EXPECT_EQ(viewer->LastDirectory, (dir / "sub").string());
}

}  // namespace
