// The options, each member named exactly as its key in the profile file, and
// where that file lives.
#pragma once

#include <cstdint>
#include <string>

struct ViewerOptions {
    int16_t Read8Bit = 0;
    int16_t UseSysColors = 0;
    int16_t Write14Bmps = 1;
    int16_t AutoResize = 1;
    int16_t ShowSBars = 1;
    int16_t FitOnLoad = 0;
    int16_t PosMode = 0;
    int16_t DropMode = 0;
    int16_t ProportVal = 1;
    int16_t ProportSat = 1;
    int16_t LockRGBGamma = 1;
    int16_t Quant2Pass = 1;
    int16_t NColorsQuant = 256;
    int16_t FloydStDithering = 1;
    int16_t GrayScaleLoad = 0;
    int16_t JpegQuality = 75;
    int16_t SmoothFactor = 0;
    int16_t SamplingFactors = 155;
    int16_t OptimizeEntropy = 1;
    int16_t GrayScaleSave = 0;
    int16_t CycleSlideshow = 0;
    int16_t AutoSlideshow = 1;
    int16_t DelaySlideshow = 5;
    int16_t FitToPrinterPage = 1;
    int32_t PercentColsPrint = 100;
    int32_t PercentLinsPrint = 100;
    int16_t UseTmpFiles = 1;
    std::string TmpPath = "./";
    // The largest picture a reader builds, in millions of pixels (see
    // LargestPicturePixels in core/image.h); 1000 keeps 40000 x 25000.
    int16_t MaxMegapixels = 1000;
    // zlib's level for PNG files written (0 stores, 9 packs tightest).
    int16_t PngLevel = 6;
    // WebP files written: lossy at this quality (1 to 100; 0 takes
    // JpegQuality), or lossless when WebpLossless is 1.
    int16_t WebpQuality = 0;
    int16_t WebpLossless = 0;
    // Turn a camera's photo as it was held (its Exif orientation) on load.
    int16_t AutoOrient = 1;
    // The contact sheet: the side of the square each thumbnail fits in, in
    // pixels, and the most thumbnails in one row.
    int16_t ContactCellSize = 160;
    int16_t ContactColumns = 5;
    // Show pictures through their colour profiles to the display's.
    int16_t UseColorProfiles = 1;
    // Save pictures without the camera's and editors' metadata (Exif, XMP,
    // IPTC); 0 carries it from the file read to the file written.
    int16_t StripMetadata = 0;
    // The memory the folder's next pictures may take while decoded ahead,
    // in megabytes: -1 an eighth of the machine's, 0 none (batch/preload.h).
    int16_t PreloadMemory = -1;
    // The memory Undo's steps may hold, in megabytes: 0 takes a share of
    // the machine's memory, a negative value keeps no steps.
    int16_t UndoMemory = 0;
    // Ask to save a changed picture before another takes its place.
    int16_t AskToSave = 1;

    bool operator==(const ViewerOptions&) const = default;
};

// The profile file of the options, "orvik.ini" in the user's configuration
// directory ($XDG_CONFIG_HOME/orvik, else ~/.config/orvik, created when
// missing; "orvik.ini" in the current directory when there is no home).
// BuildProfilePath fills ProfilePath; saving and loading call it first.
extern std::string ProfilePath;
void BuildProfilePath();

// For a program that must leave every file alone (the converter): from now
// on the options are read from path only (none at all when it is empty),
// LoadSettings keeps the defaults where the file is not ours instead of
// rewriting it, and SaveSettings writes nothing.
void UseSettingsFileReadOnly(const std::string& path);
// True after UseSettingsFileReadOnly: the program writes none of the user's
// files, the recent-file lists included.
bool SettingsFileIsReadOnly();
