// Logical palettes and the simulated system palette of a palette display.
#include "platform/palette.h"

#include <algorithm>
#include <climits>

namespace plat {

namespace {

// Keeps logical palettes and simulates the 256-entry system palette they are mapped into. Each
// system entry has a colour and an owner, and the owner decides who may match or overwrite it.
// Realize works through a palette entry by entry, trying FindExact, then TakeFree, then
// FindNearest, and stores the resulting indexes in the palette. SetUse and the calls that play
// another program change owners or colours without touching the mappings already stored, so a
// palette must be realized again to follow them.
PALETTEENTRY Rgb(uint8_t r, uint8_t g, uint8_t b) { return PALETTEENTRY{r, g, b, 0}; }

}  // namespace

const std::array<PALETTEENTRY, kStaticColorCount>& StaticColors() {
    static const std::array<PALETTEENTRY, kStaticColorCount> colors = {
        Rgb(0, 0, 0),       Rgb(128, 0, 0),     Rgb(0, 128, 0),     Rgb(128, 128, 0),   Rgb(0, 0, 128),
        Rgb(128, 0, 128),   Rgb(0, 128, 128),   Rgb(192, 192, 192), Rgb(192, 220, 192), Rgb(166, 202, 240),
        Rgb(255, 251, 240), Rgb(160, 160, 164), Rgb(128, 128, 128), Rgb(255, 0, 0),     Rgb(0, 255, 0),
        Rgb(255, 255, 0),   Rgb(0, 0, 255),     Rgb(255, 0, 255),   Rgb(0, 255, 255),   Rgb(255, 255, 255),
    };
    return colors;
}

// The first ten colours stay at 0 to 9 and the rest move to the top end: 10 becomes 256 - 20 + 10
// = 246, and 19 becomes 255.
int StaticColorIndex(int i) { return i < kStaticColorCount / 2 ? i : kSystemPaletteSize - kStaticColorCount + i; }

// ---- Palette -------------------------------------------------------------------

Palette::Palette(int entries) : entries_(size_t(std::clamp(entries, 1, 256))) {}

int Palette::SetEntries(int start, int count, const PALETTEENTRY* e) {
    if (!e || start < 0 || start >= Size() || count <= 0) return 0;
    // A run past the end is cut short: with 256 entries, start 250 and count 10, six are written
    // and 6 is returned.
    int n = std::min(count, Size() - start);
    std::copy(e, e + n, entries_.begin() + start);
    ++generation_;
    return n;
}

int Palette::GetEntries(int start, int count, PALETTEENTRY* out) const {
    if (!out || start < 0 || start >= Size() || count <= 0) return 0;
    int n = std::min(count, Size() - start);
    std::copy(entries_.begin() + start, entries_.begin() + start + n, out);
    return n;
}

void Palette::Unrealize() {
    realized_ = false;
    // An empty mapping differs in size from the next one, which makes Realize count every entry as
    // changed.
    mapping_.clear();
    ++generation_;
}

// ---- SystemPalette -------------------------------------------------------------

SystemPalette::SystemPalette() : default_(kStaticColorCount) {
    owner_.fill(Owner::Free);
    RestoreStatics();
    default_.SetEntries(0, kStaticColorCount, StaticColors().data());
    // The mapping is filled in directly rather than through Realize, so RealizeCalls is still 0
    // after construction.
    default_.mapping_.resize(kStaticColorCount);
    for (int i = 0; i < kStaticColorCount; ++i) default_.mapping_[size_t(i)] = uint8_t(StaticColorIndex(i));
    default_.realized_ = true;
}

Color SystemPalette::EntryColor(int index) const { return EntryToColor(Entry(index)); }

int SystemPalette::GetEntries(int start, int count, PALETTEENTRY* out) const {
    if (!out || start < 0 || start >= kSystemPaletteSize || count <= 0) return 0;
    int n = std::min(count, kSystemPaletteSize - start);
    std::copy(entries_.begin() + start, entries_.begin() + start + n, out);
    return n;
}

int SystemPalette::FreeCount() const { return int(std::count(owner_.begin(), owner_.end(), Owner::Free)); }

void SystemPalette::RestoreStatics() {
    for (int i = 0; i < kStaticColorCount; ++i) {
        size_t at = size_t(StaticColorIndex(i));
        entries_[at] = StaticColors()[size_t(i)];
        owner_[at] = Owner::Static;
    }
    ++version_;
}

int SystemPalette::SetUse(int use) {
    ++SetUseCalls;
    if (otherHoldsStatic_ || (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC)) return SYSPAL_ERROR;
    int previous = use_;
    // Asking for the use already in force leaves the colours, owners and version as they are.
    if (use == use_) return previous;
    use_ = use;
    if (use == SYSPAL_STATIC) {
        // The static colours come back over whatever a palette had put there;
        // palettes mapped to those entries show wrong colours until realized again.
        RestoreStatics();
    } else {
        // Only black and white stay; the other eighteen keep their colours
        // until a realization claims them.
        for (int i = 1; i < kStaticColorCount - 1; ++i) owner_[size_t(StaticColorIndex(i))] = Owner::Free;
        ++version_;
    }
    return previous;
}

// Only the ownership goes; the colours stay in entries_ until TakeFree overwrites them. Realize
// relies on this to see that a reclaimed entry kept its colour.
void SystemPalette::FreeClaimedEntries() {
    for (auto& o : owner_)
        if (o != Owner::Static) o = Owner::Free;
}

// A foreground realization matches only the static colours and what it has
// claimed itself (owner); a background one takes any colour already there.
int SystemPalette::FindExact(const PALETTEENTRY& e, Owner owner) const {
    for (int i = 0; i < kSystemPaletteSize; ++i) {
        Owner o = owner_[size_t(i)];
        bool candidate = owner == Owner::Background ? o != Owner::Free : (o == Owner::Static || o == owner);
        if (candidate && ColorDistance(entries_[size_t(i)], e) == 0) return i;
    }
    return -1;
}

int SystemPalette::FindNearest(const PALETTEENTRY& e) const {
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < kSystemPaletteSize; ++i) {
        if (owner_[size_t(i)] == Owner::Free) continue;
        int d = ColorDistance(entries_[size_t(i)], e);
        // The strict comparison gives a tie to the lowest index. Black and white at 0 and 255 stay
        // static throughout, so there is always something to compare with.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int SystemPalette::TakeFree(const PALETTEENTRY& e, Owner owner) {
    for (int i = 0; i < kSystemPaletteSize; ++i) {
        if (owner_[size_t(i)] != Owner::Free) continue;
        owner_[size_t(i)] = owner;
        // The caller's flags byte is replaced by 0, so that the whole-entry comparisons in Realize
        // and OtherProgramRealizes see only differences of colour.
        entries_[size_t(i)] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
        return i;
    }
    return -1;
}

int SystemPalette::Realize(Palette& palette, bool foreground, bool& systemChanged) {
    ++RealizeCalls;
    auto before = entries_;
    // A foreground palette has first claim on every entry that is not
    // static: what other palettes held is theirs again only after they
    // realize once more, in the background.
    if (foreground) FreeClaimedEntries();
    Owner claim = foreground ? Owner::Foreground : Owner::Background;
    std::vector<uint8_t> mapping(size_t(palette.Size()));
    std::vector<bool> rewritten(kSystemPaletteSize, false);
    for (int i = 0; i < palette.Size(); ++i) {
        const PALETTEENTRY& e = palette.entries_[size_t(i)];
        // Equal colours within one palette share a system entry: the first claims it and the later
        // ones find it here.
        int at = FindExact(e, claim);
        if (at < 0) {
            at = TakeFree(e, claim);
            // Claiming an entry that already shows this colour is no rewrite. Take a palette of
            // (255,0,0) and (10,20,30) on a fresh system palette, realized in the foreground: red
            // matches static entry 249, the other claims entry 10, and both count as changed.
            // Realized again, entry 10 is freed and reclaimed with the same colour, and the result
            // is 0.
            if (at >= 0) rewritten[size_t(at)] = ColorDistance(before[size_t(at)], e) != 0;
        }
        if (at < 0) at = FindNearest(e);
        mapping[size_t(i)] = uint8_t(at);
    }
    int changed = 0;
    // An entry counts when its index moved, or when the index is the same but the colour behind it
    // was rewritten.
    for (size_t i = 0; i < mapping.size(); ++i)
        if (palette.mapping_.size() != mapping.size() || palette.mapping_[i] != mapping[i] || rewritten[mapping[i]])
            ++changed;
    systemChanged = !std::equal(before.begin(), before.end(), entries_.begin());
    if (systemChanged) ++version_;
    palette.mapping_ = std::move(mapping);
    palette.realized_ = true;
    // The generation stays put when nothing changed, so whatever was derived from the palette
    // remains valid.
    if (changed) ++palette.generation_;
    return changed;
}

void SystemPalette::OtherProgramHoldsStatic(bool holds) {
    if (holds == otherHoldsStatic_) return;
    otherHoldsStatic_ = holds;
    if (holds) {
        // The eighteen entries between black and white become Other instead of Free: a background
        // realization can match their colours but not claim them, while a foreground one frees
        // them first.
        use_ = SYSPAL_NOSTATIC;
        for (int i = 1; i < kStaticColorCount - 1; ++i) owner_[size_t(StaticColorIndex(i))] = Owner::Other;
        ++version_;
    } else {
        // Giving the entries back leads to SYSPAL_STATIC even if SetUse had chosen SYSPAL_NOSTATIC
        // before.
        use_ = SYSPAL_STATIC;
        RestoreStatics();
    }
}

bool SystemPalette::OtherProgramRealizes(const std::vector<PALETTEENTRY>& colors) {
    auto before = entries_;
    FreeClaimedEntries();
    if (otherHoldsStatic_)
        for (int i = 1; i < kStaticColorCount - 1; ++i) owner_[size_t(StaticColorIndex(i))] = Owner::Free;
    // Colours already present are shared, and those that find no free entry are left out, since no
    // mapping is kept for the other program.
    for (const PALETTEENTRY& e : colors)
        if (FindExact(e, Owner::Other) < 0) TakeFree(e, Owner::Other);
    bool changed = !std::equal(before.begin(), before.end(), entries_.begin());
    if (changed) ++version_;
    return changed;
}

}  // namespace plat
