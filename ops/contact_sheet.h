// The contact sheet: thumbnails of many pictures placed on one new 24-bit
// picture, in a grid of square cells, row by row from the top left.
//
// Layout: every cell is a square of `cell` pixels; a thumbnail is the whole
// picture shrunk to fit its cell (never enlarged, its aspect kept) and
// centred in it. Cells are kContactGap pixels apart and as far from the
// sheet's edges, on white. A sheet has `columns` cells in a row, or as many
// as there are thumbnails when there are fewer, and as many rows as they
// need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/image_state.h"

constexpr int32_t kContactGap = 8;
// The limits a cell size and a column count are held to.
constexpr int32_t kContactSmallestCell = 16, kContactLargestCell = 1024;
constexpr int32_t kContactMostColumns = 100;

struct ContactSheetLayout {
    int32_t Cell = 0;
    int32_t Columns = 0;
    int32_t Rows = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    // The top-left corner of cell k, rows counted from the top.
    int32_t CellLeft(size_t k) const { return kContactGap + int32_t(k % size_t(Columns)) * (Cell + kContactGap); }
    int32_t CellTop(size_t k) const { return kContactGap + int32_t(k / size_t(Columns)) * (Cell + kContactGap); }
};

// A cell size held to its limits: what the thumbnails and the grid use.
int32_t ContactCell(int32_t requested);

// The grid for count thumbnails (at least 1); cell and columns are held to
// their limits first. False when the sheet would be wider or taller than a
// picture's 32-bit dimensions hold.
bool PlanContactSheet(size_t count, int32_t cell, int32_t columns, ContactSheetLayout& out);

// The size of the thumbnail of a width x height picture in a cell.
void ThumbnailSize(int32_t width, int32_t height, int32_t cell, int32_t& thumbWidth, int32_t& thumbHeight);

// The thumbnail of a picture of either depth, 24-bit. Shrinking averages
// every source pixel into the thumbnail pixel whose area it lies in, so fine
// detail turns into its mean colour instead of the shimmer that picking
// single pixels gives. False when the block cannot be had.
bool MakeThumbnail(const ImageView& source, int32_t cell, PixelBlock& out);

// The sheet of the thumbnails in order on the layout (planned for their
// count, each made for its cell). False when the block cannot be had, or
// when a thumbnail does not fit its cell.
bool BuildContactSheet(const std::vector<PixelBlock>& thumbnails, const ContactSheetLayout& layout, PixelBlock& out);
