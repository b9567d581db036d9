// Logical palettes and the system palette of a palette display.
//
// A real screen of today has 24 or 32 bits per pixel, and there a logical
// palette is plain data: realizing it changes nothing. A display of 8 bits
// per pixel (which the headless backend can simulate) has one system palette
// of 256 entries shared by every program. Twenty of them are static (ten at
// each end: the colours the user interface is drawn in); a program may take
// eighteen of those for itself (SYSPAL_NOSTATIC), leaving only black and
// white. Realizing a logical palette maps each of its entries to an entry of
// the system palette: an exact match where one exists, else a free entry the
// palette claims, else the nearest colour. The palette of the active window
// is realized in the foreground and may reclaim every free entry; the others
// get what is left.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace plat {

constexpr int kSystemPaletteSize = 256;
constexpr int kStaticColorCount = 20;

class SystemPalette;

class Palette {
public:
    explicit Palette(int entries = 256);
    int Size() const { return int(entries_.size()); }
    // SetPaletteEntries: returns the number of entries written. The next
    // realization maps the new colours afresh.
    int SetEntries(int start, int count, const PALETTEENTRY* e);
    int GetEntries(int start, int count, PALETTEENTRY* out) const;
    const std::vector<PALETTEENTRY>& Entries() const { return entries_; }
    // UnrealizeObject: forgets the mapping, so that the next realization maps
    // every entry as if for the first time (and reports them all as changed).
    void Unrealize();
    bool Realized() const { return realized_; }
    // Marks the palette realized without mapping it (a stand-in for tests
    // of code that only looks at the flag); drawing treats a palette without
    // a mapping as not realized.
    void MarkRealized() { realized_ = true; }
    bool HasMapping() const { return realized_ && mapping_.size() == entries_.size(); }
    // After a realization: the system-palette index each entry maps to.
    const std::vector<uint8_t>& Mapping() const { return mapping_; }
    // Bumped by every change of the entries or of the mapping; lets a device
    // context cache what it derived from the palette.
    uint64_t Generation() const { return generation_; }

private:
    friend class SystemPalette;
    std::vector<PALETTEENTRY> entries_;
    std::vector<uint8_t> mapping_;
    bool realized_ = false;
    uint64_t generation_ = 1;
};

// The system palette of a palette display. Owned by the backend that
// simulates one; null (see Backend::PaletteDevice) on a true-colour display.
class SystemPalette {
public:
    SystemPalette();

    const PALETTEENTRY& Entry(int index) const { return entries_[size_t(index & 0xFF)]; }
    Color EntryColor(int index) const;
    int GetEntries(int start, int count, PALETTEENTRY* out) const;
    bool IsStatic(int index) const { return owner_[size_t(index & 0xFF)] == Owner::Static; }
    int StaticCount() const { return use_ == SYSPAL_STATIC ? kStaticColorCount : 2; }
    int FreeCount() const;

    int GetUse() const { return use_; }
    // Returns the previous use, or SYSPAL_ERROR (changing nothing) while
    // another program holds the static entries.
    int SetUse(int use);

    // Maps the palette into the system palette and returns the number of its
    // entries whose mapping or system colour changed (0: nothing to redraw).
    // `systemChanged` tells whether entries of the system palette were
    // rewritten, which other windows must hear of (WM_PALETTECHANGED).
    int Realize(Palette& palette, bool foreground, bool& systemChanged);

    // The palette every device context starts with: the static colours, at
    // the static positions.
    const Palette& DefaultPalette() const { return default_; }

    // ---- simulation of the other programs on the same screen -------------
    // Another program takes (true) or gives back (false) the static entries;
    // while it holds them, SetUse fails.
    void OtherProgramHoldsStatic(bool holds);
    // Another program realizes its palette in the foreground: it claims the
    // free entries and displaces ours. Returns whether the system palette changed.
    bool OtherProgramRealizes(const std::vector<PALETTEENTRY>& colors);

    // Counters for tests that assert that no system call was made.
    int SetUseCalls = 0;
    int RealizeCalls = 0;
    // Bumped whenever an entry of the system palette is rewritten.
    uint64_t Version() const { return version_; }

private:
    enum class Owner : uint8_t { Free, Static, Foreground, Background, Other };
    void RestoreStatics();
    void FreeClaimedEntries();
    int FindExact(const PALETTEENTRY& e, Owner owner) const;
    int FindNearest(const PALETTEENTRY& e) const;
    int TakeFree(const PALETTEENTRY& e, Owner owner);

    std::array<PALETTEENTRY, kSystemPaletteSize> entries_{};
    std::array<Owner, kSystemPaletteSize> owner_{};
    int use_ = SYSPAL_STATIC;
    bool otherHoldsStatic_ = false;
    uint64_t version_ = 1;
    Palette default_;
};

// The twenty static colours, in system-palette order (entries 0 to 9, then
// 246 to 255), and the system-palette index of static colour i.
const std::array<PALETTEENTRY, kStaticColorCount>& StaticColors();
int StaticColorIndex(int i);

// Squared distance of two colours, for nearest-colour matching.
inline int ColorDistance(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    int dr = int(a.peRed) - b.peRed, dg = int(a.peGreen) - b.peGreen, db = int(a.peBlue) - b.peBlue;
    return dr * dr + dg * dg + db * db;
}
inline Color EntryToColor(const PALETTEENTRY& e) { return MakeColor(e.peRed, e.peGreen, e.peBlue); }
inline PALETTEENTRY ColorToEntry(Color c) {
    return PALETTEENTRY{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0};
}

}  // namespace plat
