#include "video/filters.h"

#include "ppu/renderer.h"

namespace video {
namespace {

// The channel layouts of the two depths. Every computed pixel is packed from
// its three channels, so bit 5 of a 16-bit result and the top byte of a
// 32-bit result are always 0; copies of A keep A as it is.
struct Format16 {
    using Pixel = uint16_t;
    static constexpr uint32_t RED_SHIFT = 11, GREEN_SHIFT = 6, MASK = 31;
};
struct Format32 {
    using Pixel = uint32_t;
    static constexpr uint32_t RED_SHIFT = 16, GREEN_SHIFT = 8, MASK = 255;
};

struct Rgb {
    uint32_t r, g, b;
};

template <typename F>
inline Rgb Unpack(typename F::Pixel p) {
    return {(p >> F::RED_SHIFT) & F::MASK, (p >> F::GREEN_SHIFT) & F::MASK, p & F::MASK};
}

template <typename F>
inline typename F::Pixel Pack(Rgb c) {
    return static_cast<typename F::Pixel>((c.r << F::RED_SHIFT) | (c.g << F::GREEN_SHIFT) | c.b);
}

inline Rgb Average(Rgb p, Rgb q) { return {(p.r + q.r) >> 1, (p.g + q.g) >> 1, (p.b + q.b) >> 1}; }

inline uint32_t BlendChannel(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a + b + c + d + ((a + b) >> 1) + ((a + c) >> 1) + ((b + d) >> 1) + ((c + d) >> 1)) >> 3;
}

inline Rgb Blend(Rgb a, Rgb b, Rgb c, Rgb d) {
    return {BlendChannel(a.r, b.r, c.r, d.r), BlendChannel(a.g, b.g, c.g, d.g), BlendChannel(a.b, b.b, c.b, d.b)};
}

// Darkening by a fraction, channel by channel.
struct ThreeQuarters {
    static uint32_t Apply(uint32_t c) { return (c * 3) >> 2; }
};
struct Half {
    static uint32_t Apply(uint32_t c) { return c >> 1; }
};
struct Quarter {
    static uint32_t Apply(uint32_t c) { return c >> 2; }
};

template <typename Pixel>
struct Block {
    Pixel topLeft, topRight, bottomLeft, bottomRight;
};

// The 2 x 2 block of each filter from A, B (right), C (below), D (below-right).
// CLEARS_LAST_COLUMN: the blending filters blacken column 511, which would
// otherwise mix the last picture column with the margin.

struct Interpolation {
    static constexpr bool CLEARS_LAST_COLUMN = true;
    template <typename F, typename P>
    static Block<P> Make(P a, P b, P c, P d) {
        Rgb ra = Unpack<F>(a), rb = Unpack<F>(b), rc = Unpack<F>(c), rd = Unpack<F>(d);
        return {a, Pack<F>(Average(ra, rb)), Pack<F>(Average(ra, rc)), Pack<F>(Blend(ra, rb, rc, rd))};
    }
};

struct SmartScale {
    static constexpr bool CLEARS_LAST_COLUMN = true;
    // The corner: the first rule that applies wins; comparisons are of whole
    // pixels. Every candidate is computed and the rules are applied last to
    // first, which leaves the choice to conditional moves instead of branches
    // that a busy picture would keep mispredicting.
    //   1. A = D, B = C, A != C: blend   2. A = D: A   3. B = C: B
    //   4. avg(A, C) = avg(B, D): avg(A, C)   5. avg(A, B) = avg(C, D): avg(A, B)
    //   6. otherwise: blend
    template <typename F, typename P>
    static Block<P> Make(P a, P b, P c, P d) {
        Rgb ra = Unpack<F>(a), rb = Unpack<F>(b), rc = Unpack<F>(c), rd = Unpack<F>(d);
        P ab = Pack<F>(Average(ra, rb));
        P ac = Pack<F>(Average(ra, rc));
        P bd = Pack<F>(Average(rb, rd));
        P cd = Pack<F>(Average(rc, rd));
        P blend = Pack<F>(Blend(ra, rb, rc, rd));
        P corner = blend;
        corner = ab == cd ? ab : corner;
        corner = ac == bd ? ac : corner;
        corner = b == c ? b : corner;
        corner = a == d ? a : corner;
        corner = a == d && b == c && a != c ? blend : corner;
        return {a, ab, ac, corner};
    }
};

struct PixelDouble {
    static constexpr bool CLEARS_LAST_COLUMN = false;
    template <typename F, typename P>
    static Block<P> Make(P a, P, P, P) {
        return {a, a, a, a};
    }
};

struct BlackScanlines {
    static constexpr bool CLEARS_LAST_COLUMN = false;
    template <typename F, typename P>
    static Block<P> Make(P a, P, P, P) {
        return {a, a, 0, 0};
    }
};

template <typename Darken>
struct DimScanlines {
    static constexpr bool CLEARS_LAST_COLUMN = false;
    template <typename F, typename P>
    static Block<P> Make(P a, P, P, P) {
        Rgb ra = Unpack<F>(a);
        P dim = Pack<F>({Darken::Apply(ra.r), Darken::Apply(ra.g), Darken::Apply(ra.b)});
        return {a, a, dim, dim};
    }
};

struct DotMatrix {
    static constexpr bool CLEARS_LAST_COLUMN = false;
    template <typename F, typename P>
    static Block<P> Make(P a, P, P, P) {
        return {a, 0, 0, 0};
    }
};

// The frame common to every filter: which source lines, where each block goes.
template <typename F, typename Filter>
void StretchFrame(const void* source, void* destination, int lineCount) {
    using Pixel = typename F::Pixel;
    constexpr int SOURCE_WIDTH = ppu::FRAME_WIDTH;
    const bool viewport = lineCount == NTSC_VIEWPORT_LINES;
    const int firstLine = viewport ? 8 : 0;
    const int endLine = viewport ? 232 : ppu::FRAME_HEIGHT;
    const Pixel* picture = static_cast<const Pixel*>(source);
    Pixel* image = static_cast<Pixel*>(destination);
    for (int y = firstLine; y < endLine; ++y) {
        const Pixel* line = picture + y * SOURCE_WIDTH + ppu::FRAME_MARGIN;
        // The picture has no line below its last one: that line stands in
        // for it, so nothing outside the frame is read.
        const Pixel* below = y + 1 < ppu::FRAME_HEIGHT ? line + SOURCE_WIDTH : line;
        Pixel* top = image + 2 * y * STRETCHED_WIDTH;
        Pixel* bottom = top + STRETCHED_WIDTH;
        for (int x = 0; x < 256; ++x) {
            Block<Pixel> block = Filter::template Make<F>(line[x], line[x + 1], below[x], below[x + 1]);
            top[2 * x] = block.topLeft;
            top[2 * x + 1] = block.topRight;
            bottom[2 * x] = block.bottomLeft;
            bottom[2 * x + 1] = block.bottomRight;
        }
        if constexpr (Filter::CLEARS_LAST_COLUMN) {
            top[STRETCHED_WIDTH - 1] = 0;
            bottom[STRETCHED_WIDTH - 1] = 0;
        }
    }
}

template <typename Filter>
void Stretch(int bitsPerPixel, const void* source, void* destination, int lineCount) {
    if (bitsPerPixel == 16)
        StretchFrame<Format16, Filter>(source, destination, lineCount);
    else if (bitsPerPixel == 32)
        StretchFrame<Format32, Filter>(source, destination, lineCount);
}

}  // namespace

void InterpolationFilter(int bitsPerPixel, const void* source, void* destination, int lineCount) {
    Stretch<Interpolation>(bitsPerPixel, source, destination, lineCount);
}
void SmartScaleFilter(int bitsPerPixel, const void* source, void* destination, int lineCount) {
    Stretch<SmartScale>(bitsPerPixel, source, destination, lineCount);
}
void PixelDoubleFilter(int bitsPerPixel, const void* source, void* destination, int lineCount) {
    Stretch<PixelDouble>(bitsPerPixel, source, destination, lineCount);
}
void ScanlinesFullFilter(int bitsPerPixel, const void* source, void* destination, int lineCount) {
    Stretch<BlackScanlines>(bitsPerPixel, source, destination, lineCount);
}
void Scanlines75Filter(int bitsPerPixel, const void* source, void* destination, int lineCount) {
    Stretch<DimScanlines<Quarter>>(bitsPerPixel, source, destination, lineCount);
}
void Scanlines50Filter(int bitsPerPixel, const void* source, void* destination, int lineCount) {
    Stretch<DimScanlines<Half>>(bitsPerPixel, source, destination, lineCount);
}
void Scanlines25Filter(int bitsPerPixel, const void* source, void* destination, int lineCount) {
    Stretch<DimScanlines<ThreeQuarters>>(bitsPerPixel, source, destination, lineCount);
}
void LedFilter(int bitsPerPixel, const void* source, void* destination, int lineCount) {
    Stretch<DotMatrix>(bitsPerPixel, source, destination, lineCount);
}

StretchFilter SelectStretchFilter(int choice) {
    // In the order of the full-screen stretch list; entry 0 is the display's
    // own stretching.
    static constexpr StretchFilter FILTERS[STRETCH_FILTER_CHOICES] = {
        nullptr,           InterpolationFilter, SmartScaleFilter,  PixelDoubleFilter, ScanlinesFullFilter,
        Scanlines75Filter, Scanlines50Filter,   Scanlines25Filter, LedFilter,
    };
    if (choice < 0 || choice >= STRETCH_FILTER_CHOICES) return nullptr;
    return FILTERS[choice];
}

}  // namespace video
