// Every menu and accelerator command by name: the menus, the accelerator
// table, the window's response table and its menu-state code all use these,
// so a command has one number in one place. The numbers are the ones the
// program has always used (a settings file or a test may name them).
#pragma once

enum CommandId : int {
    // File
    CmFileOpen = 24330,
    CmFileSave = 24333,
    CmFileSaveAs = 24334,
    CmFileDelete = 1059,
    CmPrint = 1068,
    CmPrinterSetup = 1069,
    CmExit = 24340,   // the class library's own: it closes the window

    // Edit
    CmEditCut = 24320,
    CmEditCopy = 24321,
    CmEditPaste = 24322,
    CmEditDelete = 1026,
    CmCrop = 1039,
    CmResize = 1030,
    CmFlipHorizontal = 1041,
    CmFlipVertical = 1040,
    CmRotateClockwise = 1048,
    CmRotateCounterClockwise = 1047,
    CmGrayScale = 1062,
    CmNegative = 1082,
    CmHSVAdjust = 1029,
    CmYCbCrAdjust = 1079,
    CmColorBalance = 1027,
    CmContrastEnhance = 1028,
    CmGammaCorrection = 1060,
    CmInteractiveRGB = 1091,

    // Options
    CmToggle8Bit = 1042,
    CmWrite14Bmps = 1056,
    CmAutoResize = 1025,
    CmShowScrollBars = 1061,
    CmSysColorsNever = 1077,
    CmSysColorsFocused = 1078,
    CmFitNever = 1073,   // to CmFitAlways: FitOnLoad 0 to 3
    CmFitShrink = 1074,
    CmFitEnlarge = 1075,
    CmFitAlways = 1076,
    CmPlaceSame = 1063,
    CmPlaceLeftTop = 1064,
    CmPlaceLeftBottom = 1065,
    CmPlaceRightTop = 1066,
    CmPlaceRightBottom = 1067,
    CmPlaceCenter = 1072,
    CmDropSlideshow = 1050,
    CmDropCompress = 1051,
    CmDropPrinter = 1070,
    CmDropContactSheet = 1052,
    CmJpegOptions = 1045,
    CmSlideshowOptions = 1046,
    CmPrinterOptions = 1071,
    CmMemoryOptions = 1081,
    CmLoadSettings = 1054,
    CmSaveSettings = 1044,
    CmDefaultSettings = 1055,
    CmReserved = 1053,   // answered and ignored
    CmAutoOrient = 1120,   // turn camera photos as they were held
    CmColorProfiles = 1150,   // show pictures through their colour profiles

    // The folder of the current file
    CmNextPicture = 1121,
    CmPreviousPicture = 1122,

    // What the picture is and what the camera said of it
    CmPictureInfo = 1140,

    // Undo and Redo, at the end of the Edit menu
    CmUndo = 1123,
    CmRedo = 1124,

    // Help and the busy menus
    CmHelp = 1057,
    CmAbout = 1024,
    CmCancelOperation = 1058,

    // The scrolling keys, from accelerators only
    CmKeyPageUp = 1083,
    CmKeyPageDown = 1084,
    CmKeyHome = 1085,
    CmKeyEnd = 1086,
    CmKeyUp = 1087,
    CmKeyDown = 1088,
    CmKeyLeft = 1089,
    CmKeyRight = 1090,

    // The view scale and full screen (the View menu); the picture's
    // pixels stay as they are.
    CmZoomIn = 1130,
    CmZoomOut = 1131,
    CmZoomActual = 1132,
    CmZoomFit = 1133,
    CmFullScreen = 1134,
    CmLeaveFullScreen = 1135,   // Esc, from accelerators only
    CmFitView = 1136,           // FitOnLoad 4: fit the view, not the pixels

    // Animations and the pages of a multi-page file (the View menu).
    CmAnimationPause = 1160,
    CmNextFrame = 1161,
    CmPreviousFrame = 1162,
    CmNextPage = 1163,
    CmPreviousPage = 1164,

    // File > Recent files: the pictures opened or saved lately, newest
    // first, one id per place in the list.
    CmRecentFile0 = 1170,   // to CmRecentFile0 + 9
    CmRecentNone = 1180,    // the grayed line of an empty list
};
