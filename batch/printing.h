// Printing's free function: the fit of a print size to the page.
#pragma once

#include <cstdint>

// Keeps the ratio width : height and makes the size as large as the page
// allows, enlarging and reducing alike; rounds to the nearest pixel (halves
// up), never past the page. Sizes of 0 or less are left alone. The page sizes are taken whole:
// a page of a high-resolution printer can be wider than 16 bits hold.
void FitToPage(int32_t& width, int32_t& height, int32_t pageWidth, int32_t pageHeight);
