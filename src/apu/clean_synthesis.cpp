#include "apu/clean_synthesis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "apu/registers.h"
#include "apu/synthesis.h"
#include "core/vector_width.h"

namespace apu {

namespace {

// ---- The band-limited step ------------------------------------------------

// A windowed sinc whose stopband starts at about half the sample rate: flat
// to 0.3 of the rate, half amplitude at 0.4, 42 dB down at 0.5 and some 60 dB
// down from 0.52 on, so that little of what lies above half the rate (what
// would fold back as a buzz) gets through. The Kaiser window spans the
// STEP_WIDTH samples.
constexpr double STEP_CUTOFF = 0.40;  // cycles per sample, the sinc's half-amplitude point
constexpr double KAISER_BETA = 5.6;

alignas(64) float stepTable[STEP_PHASES][STEP_WIDTH];
bool stepTableBuilt = false;

// Zeroth-order modified Bessel function of the first kind, by its series.
double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// The kernel at x samples from its centre, zero beyond half its width.
double Kernel(double x) {
    constexpr double HALF = STEP_WIDTH / 2.0;
    constexpr double PI = 3.14159265358979323846;
    if (std::fabs(x) >= HALF) return 0.0;
    const double r = x / HALF;
    const double window = BesselI0(KAISER_BETA * std::sqrt(1.0 - r * r)) / BesselI0(KAISER_BETA);
    const double a = 2.0 * PI * STEP_CUTOFF * x;
    const double sinc = std::fabs(a) < 1e-12 ? 1.0 : std::sin(a) / a;
    return 2.0 * STEP_CUTOFF * sinc * window;
}

// The step is the kernel's running integral, taken on a grid of
// 1 / STEP_PHASES of a sample (Simpson's rule within each cell) and scaled to
// end at exactly 1. A step at fraction f of sample n is centred STEP_WIDTH / 2
// samples later; sample n + k (k = 1 to STEP_WIDTH) gets the step's growth
// from sample n + k - 1 to n + k.
void BuildStepTable() {
    constexpr int HALF = STEP_WIDTH / 2;
    constexpr int POINTS = STEP_WIDTH * STEP_PHASES;  // grid cells over the kernel's width
    static double integral[POINTS + 1];
    integral[0] = 0.0;
    for (int i = 0; i < POINTS; ++i) {
        const double x0 = -HALF + static_cast<double>(i) / STEP_PHASES;
        const double x1 = -HALF + static_cast<double>(i + 1) / STEP_PHASES;
        integral[i + 1] = integral[i] + (x1 - x0) / 6.0 * (Kernel(x0) + 4.0 * Kernel((x0 + x1) / 2.0) + Kernel(x1));
    }
    const double total = integral[POINTS];
    // The step's value at a grid point (from the kernel's start).
    auto step = [&](int gridIndex) {
        if (gridIndex <= 0) return 0.0;
        if (gridIndex >= POINTS) return 1.0;
        return integral[gridIndex] / total;
    };
    for (int phase = 0; phase < STEP_PHASES; ++phase) {
        for (int k = 1; k <= STEP_WIDTH; ++k) {
            // Sample n + k lies k - f samples after the kernel's start.
            const int at = k * STEP_PHASES - phase;
            stepTable[phase][k - 1] = static_cast<float>(step(at) - step(at - STEP_PHASES));
        }
    }
    stepTableBuilt = true;
}

// ---- The mixer ------------------------------------------------------------

// Level differences, in 16-bit units, for the chunk and the tail that steps
// near its end reach into. Steps are written LEAD samples late, so that a
// step gathered from the end of the previous chunk (at most LEAD samples
// back) still finds its place.
constexpr uint32_t LEAD = 2;
constexpr uint32_t TAIL = STEP_WIDTH + LEAD + 2;
constexpr uint32_t LANE_SIZE = MAX_CHUNK_FRAMES + TAIL;

// In stereo, square 1 and the left noise value go to the left lane, square 2
// and the right noise value to the right one, the triangle and the sample
// channel to both. In mono everything goes to BOTH.
enum Lane { LEFT, RIGHT, BOTH, LANE_COUNT };

struct Mixer {
    bool live;
    bool rejoining;  // the next chunk takes the channels' levels as they are
    uint32_t sampleRate;
    uint32_t stereo;
    float decay;  // the high-pass's pole
    float output[2];
    float lanes[LANE_COUNT][LANE_SIZE];
    // The glide after a rejoin: differences per side that leak away slowly,
    // cancelling at first the jump written into the lanes.
    float glideDecay;
    float glideOutput[2];
    float glide[2][LANE_SIZE];
    uint32_t glideChunks;  // chunks whose glide lanes may still hold differences
    // Triangle steps gathered in groups that wait for their last step, with
    // their sum and the sum of their times (from this chunk's start).
    float triangleGroup;
    double triangleMoment;
    // The level each channel has in its lane, as far as the mixer has heard.
    float square[2];
    float triangle;
    float noise[2];  // left (or mono) and right
    float dmc;
    float chip;  // the board's sound chip
};
Mixer mixer;

// Phases come from the records, which save states fill: a phase no
// register writes can produce restarts at 0.
constexpr double PHASE_LIMIT = 1048576.0;
double CheckedPhase(float phase) { return (phase >= 0.0f && phase < PHASE_LIMIT) ? phase : 0.0; }
// Steps of at least 1/64 of a sample keep every loop short, whatever a save
// state holds; registers give nothing shorter than about 1/30.
constexpr double MIN_STEP = 1.0 / 64.0;

// The chunk works in vectors of its form's width, `Floats`: eight floats in
// the AVX2 form, four in the baseline form. SSE2 has only 16-byte registers;
// 32-byte vectors there are split into halves, a float given to all their
// lanes goes through memory, and comparisons and shuffles across the halves
// come out element by element. Either width does the same float operations
// in the same order.
using Floats4 = float __attribute__((vector_size(16)));
using Floats8 = float __attribute__((vector_size(32)));
static_assert(STEP_WIDTH % 8 == 0);

// Adds `delta` times a table row to the STEP_WIDTH differences at `d`.
template <typename Floats>
inline void AddRow(float* d, const float* row, float delta) {
    for (int k = 0; k < STEP_WIDTH; k += sizeof(Floats) / sizeof(float)) {
        Floats differences, taps;
        std::memcpy(&differences, d + k, sizeof differences);
        std::memcpy(&taps, row + k, sizeof taps);
        differences += taps * delta;
        std::memcpy(d + k, &differences, sizeof differences);
    }
}

// Where a step at time `t` goes: the first difference it writes (the lane's
// index) and its table row.
struct StepPlace {
    uint32_t at;
    const float* row;
};
inline StepPlace PlaceOf(float t) {
    // The time in 1 / STEP_PHASES of a sample, to the nearest (a float
    // holds it to 1/64 of that).
    const uint32_t at = static_cast<uint32_t>((t + LEAD) * STEP_PHASES + 0.5f);
    return {at / STEP_PHASES + 1, stepTable[at % STEP_PHASES]};
}

// A step of `delta` at time `t` (-LEAD <= t < the chunk's frames) in `lane`.
template <typename Floats>
inline void Step(float* lane, float t, float delta) {
    const StepPlace place = PlaceOf(t);
    AddRow<Floats>(lane + place.at, place.row, delta);
}

// Two steps at the same time, one per lane (the noise's two sides).
template <typename Floats>
inline void StepPair(float* left, float* right, float t, float deltaLeft, float deltaRight) {
    const StepPlace place = PlaceOf(t);
    AddRow<Floats>(left + place.at, place.row, deltaLeft);
    AddRow<Floats>(right + place.at, place.row, deltaRight);
}

// A plain step, heard from the sample after time `t`, with the band-limited
// steps' delay: for changes faster than the samples, whose band-limited
// form is beyond the output's band anyway.
constexpr uint32_t PLAIN_DELAY = LEAD + 1 + STEP_WIDTH / 2;
inline void PlainStep(float* lane, float t, float delta) { lane[static_cast<uint32_t>(t) + PLAIN_DELAY] += delta; }

// Moves a channel's heard level to `level` at the chunk's start: a step, or
// while rejoining the same step cancelled at first by the glide lanes of
// the sides the lane is heard on.
template <typename Floats>
void Settle(float* lane, float& heard, float level) {
    if (level == heard) return;
    const float jump = level - heard;
    Step<Floats>(lane, 0.0f, jump);
    heard = level;
    if (!mixer.rejoining) return;
    if (lane != mixer.lanes[RIGHT]) Step<Floats>(mixer.glide[0], 0.0f, -jump);
    if (mixer.stereo && lane != mixer.lanes[LEFT]) Step<Floats>(mixer.glide[1], 0.0f, -jump);
    mixer.glideChunks = 2;
}

// Sample-channel steps closer together than a sample are gathered per
// sample and direction: one step of their sum at their mean time. What this
// changes lies near the top of the band.
// Steps at least a sample apart go straight in.
template <typename Floats>
struct Gatherer {
    float* lane;
    bool apart;
    int64_t sample = -1;
    float delta = 0.0f;
    double moment = 0.0;
    void Add(float t, float d) {
        if (apart) {
            Step<Floats>(lane, t, d);
            return;
        }
        const int64_t n = static_cast<int64_t>(t);
        if (n != sample || (d > 0.0f) != (delta > 0.0f)) {
            Flush();
            sample = n;
        }
        delta += d;
        moment += d * t;
    }
    void Flush() {
        if (delta != 0.0f) Step<Floats>(lane, static_cast<float>(moment / delta), delta);
        delta = 0.0f;
        moment = 0.0;
        sample = -1;
    }
};

void StartMixer() {
    mixer = {};
    mixer.live = true;
    mixer.sampleRate = static_cast<uint32_t>(soundSettings.sampleRate);
    mixer.stereo = soundSettings.stereo ? 1 : 0;
    constexpr double PI = 3.14159265358979323846;
    mixer.decay = static_cast<float>(std::exp(-2.0 * PI * DC_BLOCK_HZ / mixer.sampleRate));
    mixer.glideDecay = static_cast<float>(std::exp(-1.0 / (REJOIN_SECONDS * mixer.sampleRate)));
}

double SquareClock() { return soundSettings.timing == 1 ? PAL_CPU_CLOCK_HZ : CPU_CLOCK_HZ; }

// ---- Squares --------------------------------------------------------------

template <typename Floats>
void CleanSquare(SquareChannel& c, int index, uint8_t bit, float* lane, uint32_t frames) {
    float& heard = mixer.square[index];
    const uint32_t volume = c.constantVolume ? c.envelopePeriod : c.envelopeVolume;
    uint32_t state = c.levelState & 1;
    const uint16_t positive = static_cast<uint16_t>(volume * 128);
    // Level state 0 plays +v x 128, level state 1 its 16-bit complement.
    auto level = [&](uint32_t s) { return static_cast<float>(s ? -static_cast<int32_t>(positive) - 1 : positive); };
    auto keep = [&]() {
        const uint16_t s = state ? static_cast<uint16_t>(~positive) : positive;
        c.sample = s;
        c.level8 = static_cast<uint8_t>(volume * 4) ^ (state ? 0xFF : 0x00);
        if (c.stereo) c.packed = static_cast<uint32_t>(s) << (c.side ? 16 : 0);
    };
    if (c.timer == 0 || !(soundStatus & bit) || volume == 0 || c.lengthCounter == 0) {
        // Phase and level state stay frozen.
        keep();
        Settle<Floats>(lane, heard, 0.0f);
        return;
    }
    constexpr double SHARES[4][2] = {{0.125, 0.875}, {0.25, 0.75}, {0.5, 0.5}, {0.75, 0.25}};
    const double cycle = mixer.sampleRate * 16.0 * (c.timer + 1) / SquareClock();
    const double half[2] = {SHARES[c.duty & 3][0] * cycle, SHARES[c.duty & 3][1] * cycle};
    double t = CheckedPhase(c.phase);
    if (cycle < 2.0) {
        // Above half the sample rate only the average level is heard; the
        // waveform runs on unheard.
        Settle<Floats>(lane, heard, static_cast<float>((half[0] * level(0) + half[1] * level(1)) / cycle));
        t -= frames;
        if (t <= 0.0) {
            t += std::floor(-t / cycle) * cycle;
            while (t <= 0.0) {
                state ^= 1;
                t += half[state];
            }
        }
    } else {
        Settle<Floats>(lane, heard, level(state));
        float was = heard;  // a local: the lanes' stores cannot change it
        while (t < frames) {
            state ^= 1;
            const float now = level(state);
            Step<Floats>(lane, static_cast<float>(t), now - was);
            was = now;
            t += half[state];
        }
        heard = was;
        t -= frames;
    }
    c.phase = static_cast<float>(t);
    c.levelState = state;
    keep();
}

// ---- Triangle -------------------------------------------------------------

inline void AdvanceStep(uint8_t& value, uint8_t& direction) {
    value = static_cast<uint8_t>(value + direction);
    if (value == 16) direction = 0xFF;
    if (value == 0) direction = 1;
}

// Steps closer together than a sample are written in groups of 2, 4, 8 or
// 16 (the fewest that last a sample), each group as one step of its sum at
// the mean time of its steps. The groups end where the value is a multiple
// of the group size, so they fall at the same places in every cycle and what
// they change is harmonic; a group may end in the next chunk.
uint32_t TriangleGroup(double step) {
    uint32_t group = 1;
    while (group < 16 && group * step < 1.0) group *= 2;
    return group;
}

template <typename Floats>
void FlushTriangleGroup(float* lane) {
    if (mixer.triangleGroup != 0.0f) {
        double t = mixer.triangleMoment / mixer.triangleGroup;
        // Only a value that no register write gives (from a save state)
        // can mix directions in a group and put its mean elsewhere.
        t = t < -static_cast<double>(LEAD) ? -static_cast<double>(LEAD) : (t > MAX_CHUNK_FRAMES ? MAX_CHUNK_FRAMES : t);
        Step<Floats>(lane, static_cast<float>(t), mixer.triangleGroup);
    }
    mixer.triangleGroup = 0.0f;
    mixer.triangleMoment = 0.0;
}

template <typename Floats>
void CleanTriangle(float* lane, uint32_t frames) {
    TriangleChannel& tr = triangle;
    float& heard = mixer.triangle;
    const bool linearStopped = tr.linearCounting ? tr.linearCounter == 0 : tr.linearReload == 0;
    const bool fading = tr.timer < 5 || !(soundStatus & 0x04) || tr.lengthCounter == 0 || linearStopped;
    uint32_t timer = tr.timer;
    if (fading) {
        // The slope runs down at the last pitch played (at least timer 5).
        timer = tr.timer >= 5 ? tr.timer : tr.lastAudibleTimer;
        if (timer < 5) timer = 5;
    }
    const double step = std::fmax(mixer.sampleRate * (timer + 1.0) / SquareClock(), MIN_STEP);
    const uint32_t group = TriangleGroup(step);
    if (group == 1 || mixer.rejoining) FlushTriangleGroup<Floats>(lane);
    Settle<Floats>(lane, heard, static_cast<float>(tr.stepValue * 256));
    if (fading && tr.stepValue == 0) {
        FlushTriangleGroup<Floats>(lane);
        return;
    }
    if (!fading) tr.lastAudibleTimer = tr.timer;
    uint8_t value = tr.stepValue;
    uint8_t direction = tr.stepDirection == 0xFF ? 0xFF : 1;
    double t = CheckedPhase(tr.phase);
    float was = heard;  // a local: the lanes' stores cannot change it
    while (t < frames) {
        AdvanceStep(value, direction);
        const float now = static_cast<float>(value * 256);
        if (group == 1) {
            Step<Floats>(lane, static_cast<float>(t), now - was);
        } else {
            mixer.triangleGroup += now - was;
            mixer.triangleMoment += (now - was) * t;
            if (value % group == 0) FlushTriangleGroup<Floats>(lane);
        }
        was = now;
        if (fading && value == 0) break;  // at rest until it plays again
        t += step;
    }
    heard = was;
    // What waits for the next chunk counts its times from that chunk.
    mixer.triangleMoment -= static_cast<double>(mixer.triangleGroup) * frames;
    tr.phase = static_cast<float>(t - frames);
    tr.stepValue = value;
    tr.stepDirection = direction;
    tr.sample = static_cast<uint16_t>(value * 256);
    tr.packed = static_cast<uint32_t>(tr.sample) * 0x10001u;
}

// ---- Noise ----------------------------------------------------------------

template <typename Floats>
void CleanNoise(float* left, float* right, bool stereo, uint32_t frames) {
    NoiseChannel& n = noise;
    if (n.period == 0 || !(soundStatus & 0x08) || n.lengthCounter == 0) {
        Settle<Floats>(left, mixer.noise[0], 0.0f);
        if (stereo) Settle<Floats>(right, mixer.noise[1], 0.0f);
        return;
    }
    const uint32_t scale = (n.constantVolume ? n.envelopePeriod : n.envelopeVolume) * 16u;
    uint32_t position = n.tablePosition & 0x7FFF;
    // The sixteen levels at this volume.
    float levels[16];
    for (uint32_t v = 0; v < 16; ++v) levels[v] = static_cast<float>(v * scale);
    // Mono hears the table at the position; stereo the next value on the
    // left and the position's on the right.
    const uint32_t leftOffset = stereo ? 1 : 0;
    auto leftLevel = [&]() { return levels[noiseTable[position + leftOffset] & 15]; };
    auto rightLevel = [&]() { return levels[noiseTable[position] & 15]; };
    Settle<Floats>(left, mixer.noise[0], leftLevel());
    if (stereo) Settle<Floats>(right, mixer.noise[1], rightLevel());
    const double frequency = static_cast<double>(static_cast<float>(static_cast<double>(CPU_CLOCK_HZ) / n.period));
    const double step = 2.0 * mixer.sampleRate / frequency;
    // Noise keeps its time in single precision: a chunk's few hundred steps
    // drift by less than 1/1000 of a sample.
    float t = static_cast<float>(CheckedPhase(n.phase));
    const float stepFloat = static_cast<float>(step);
    // The heard levels in locals: the lanes' stores cannot change them.
    float heardLeft = mixer.noise[0], heardRight = mixer.noise[1];
    if (step >= 2.0) {
        // A step to the level already heard (the same table value again, or
        // any value at volume 0) adds only zeros, and is left out.
        while (t < frames) {
            position = (position + 1) & 0x7FFF;
            const float l = leftLevel();
            if (stereo) {
                const float r = rightLevel();
                if (l != heardLeft || r != heardRight) StepPair<Floats>(left, right, t, l - heardLeft, r - heardRight);
                heardRight = r;
            } else if (l != heardLeft) {
                Step<Floats>(left, t, l - heardLeft);
            }
            heardLeft = l;
            t += stepFloat;
        }
    } else {
        // Under two samples apart: plain steps. Noise this fast is nearly
        // white at the output's rate already, and band-limited steps this
        // dense would be the costliest part of the synthesis.
        if (step >= 1.0) {
            while (t < frames) {
                position = (position + 1) & 0x7FFF;
                const float l = leftLevel();
                PlainStep(left, t, l - heardLeft);
                if (stereo) {
                    const float r = rightLevel();
                    PlainStep(right, t, r - heardRight);
                    heardRight = r;
                }
                heardLeft = l;
                t += stepFloat;
            }
        } else {
            // Faster than the samples: a new value at every sample from the
            // one the phase ends in. In stereo the right side takes the value
            // the left one had (the left reads one place further on).
            for (uint32_t i = static_cast<uint32_t>(t); i < frames; ++i) {
                position = (position + 1) & 0x7FFF;
                const float l = leftLevel();
                left[i + PLAIN_DELAY] += l - heardLeft;
                if (stereo) {
                    right[i + PLAIN_DELAY] += heardLeft - heardRight;
                    heardRight = heardLeft;
                }
                heardLeft = l;
            }
            if (t < frames) t = static_cast<float>(frames);
        }
    }
    mixer.noise[0] = heardLeft;
    mixer.noise[1] = heardRight;
    n.phase = t - static_cast<float>(frames);
    n.tablePosition = position;
    n.sample = static_cast<uint16_t>(noiseTable[position] * scale);
    n.packed = static_cast<uint32_t>(noiseTable[position] * scale) << 16 |
               static_cast<uint16_t>(noiseTable[position + 1] * scale);
}

// ---- Sample channel -------------------------------------------------------

// The sample channel counts its bits and its fade exactly as the original
// synthesis does (a single-precision phase counted down by one per sample,
// its bounds and its shortest step), so that what the game sees of it (the
// bytes it reads, $4015 and its interrupt) is the same in both syntheses and
// a movie plays the same in either; only its steps are placed at their exact
// times. A step that ends the phase after k samples came at k + phase.
constexpr float DMC_PHASE_FLOOR = -4.0f;
constexpr float DMC_MIN_STEP = 1.0f / 64.0f;
float DmcPhase(float phase) { return (phase > DMC_PHASE_FLOOR && phase < 1048576.0f) ? phase : 0.0f; }
float DmcStep(float step) { return step >= DMC_MIN_STEP ? step : DMC_MIN_STEP; }
// Samples up to and including the one that ends the phase.
uint32_t SamplesToEvent(float phase) {
    if (!(phase > 1.0f)) return 1;
    if (phase >= 16777216.0f) return 16777216;  // beyond any chunk
    const uint32_t whole = static_cast<uint32_t>(phase);
    return static_cast<float>(whole) < phase ? whole + 1 : whole;
}

// The DAC falls by one 200 times per second from sample `k` on, until it
// rests at 0; answers the phase.
template <typename Floats>
float CleanDmcFade(Gatherer<Floats>& gather, uint32_t k, uint32_t frames, float phase) {
    DmcChannel& d = dmc;
    if (d.dac == 0) return phase;
    const float step = DmcStep(static_cast<float>(static_cast<double>(d.sampleRate) / 200.0));
    phase = DmcPhase(phase);
    while (k < frames) {
        const uint32_t run = SamplesToEvent(phase);
        if (run > frames - k) {
            phase -= static_cast<float>(frames - k);
            break;
        }
        k += run;
        phase -= static_cast<float>(run);
        gather.Add(static_cast<float>(k) + phase, -300.0f);
        mixer.dmc -= 300.0f;
        if (--d.dac == 0) break;  // at rest: the phase waits
        phase += step;
    }
    return phase;
}

template <typename Floats>
void CleanDmc(float* lane, uint32_t frames) {
    DmcChannel& d = dmc;
    Settle<Floats>(lane, mixer.dmc, static_cast<float>(d.dac * 300));
    if (d.rate == 0 || !(soundStatus & 0x10) || d.remaining == 0) {
        // The fade's steps are 1/200 s apart.
        Gatherer<Floats> gather{lane, true};
        d.phase = CleanDmcFade<Floats>(gather, 0, frames, d.phase);
        d.sample = static_cast<uint16_t>(d.dac * 300);
        d.packed = static_cast<uint32_t>(d.sample) * 0x10001u;
        return;
    }
    // Samples per bit: the rate counts CPU cycles per byte.
    const float bitFrequency = static_cast<float>(static_cast<double>(CPU_CLOCK_HZ) / (d.rate * 0.125));
    const float step = DmcStep(static_cast<float>(static_cast<double>(d.sampleRate) / bitFrequency));
    Gatherer<Floats> gather{lane, step >= 1.0f};
    float phase = DmcPhase(d.phase);
    // Locals: the lanes' stores cannot change them.
    float heard = mixer.dmc;
    uint8_t bitCount = d.bitCount;
    uint8_t shiftRegister = d.shiftRegister;
    uint16_t dac = d.dac;
    uint16_t address = d.address;
    uint16_t remaining = d.remaining;
    bool ended = false;
    uint32_t k = 0;
    while (k < frames && !ended) {
        const uint32_t run = SamplesToEvent(phase);
        if (run > frames - k) {
            phase -= static_cast<float>(frames - k);
            break;
        }
        k += run;
        phase -= static_cast<float>(run);
        do {
            StepDmcBit(bitCount, shiftRegister, dac);
            const float now = static_cast<float>(dac * 300);
            if (now != heard) {
                gather.Add(static_cast<float>(k) + phase, now - heard);
                heard = now;
            }
            if (!NextDmcByte(d, bitCount, shiftRegister, address, remaining)) {
                ended = true;
                break;
            }
            phase += step;
        } while (!(phase > 0.0f));
    }
    mixer.dmc = heard;
    d.bitCount = bitCount;
    d.shiftRegister = shiftRegister;
    d.dac = dac;
    d.address = address;
    d.remaining = remaining;
    if (ended) {
        // The fade takes over after the sample that ended it.
        phase = CleanDmcFade<Floats>(gather, k, frames, phase);
        EndDmcSample();
    }
    gather.Flush();
    d.phase = phase;
    d.sample = static_cast<uint16_t>(d.dac * 300);
    d.packed = static_cast<uint32_t>(d.sample) * 0x10001u;
}

// ---- Output ---------------------------------------------------------------

// The output works on groups of eight values: one vector in the AVX2 form,
// two in the baseline form.
using Ints4 = int32_t __attribute__((vector_size(16)));
using Ints8 = int32_t __attribute__((vector_size(32)));
using Shorts8 = int16_t __attribute__((vector_size(16)));

// Each side's output before it becomes 16-bit samples, and room for the
// last group of eight.
float staged[2][MAX_CHUNK_FRAMES + 8];

// Adds to `x` its lanes moved up by S places, times `factor`: lane i takes
// lane i - S, the lowest S lanes the top of `below`, or zeros when there is
// none (at the group's start).
template <int S, typename Floats>
inline void AddShifted(Floats& x, const Floats* below, float factor) {
    const Floats zero{};
    Floats moved;
    if constexpr (sizeof(Floats) == 32) {
        // The group is one vector.
        constexpr auto at = [](int i) { return i < S ? i : 8 + i - S; };
        moved = __builtin_shufflevector(zero, x, at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
    } else if (below == nullptr) {
        constexpr auto at = [](int i) { return i < S ? i : 4 + i - S; };
        moved = __builtin_shufflevector(zero, x, at(0), at(1), at(2), at(3));
    } else if constexpr (S == 1) {
        // Two shuffles that SSE2 has as one instruction each.
        const Floats pairs = __builtin_shufflevector(*below, x, 3, 3, 4, 4);
        moved = __builtin_shufflevector(pairs, x, 0, 2, 5, 6);
    } else {
        moved = __builtin_shufflevector(*below, x, 4 - S, 5 - S, 6 - S, 7 - S);
    }
    x += moved * factor;
}

// The leaky sum y[i] = decay x y[i - 1] + x[i] of `count` values from
// `input` (plus `more` when given) into `output`, eight at a time: within a
// group the sum is built in three doublings, then the group takes what the
// previous one left, times decay, decay^2 ... decay^8. The last group may
// run past `count` (into the tail, whose sums are not kept). Answers the sum
// at count - 1.
template <typename Floats>
inline float LeakySum(float* output, const float* input, const float* more, uint32_t count, float y, float decay) {
    constexpr int N = sizeof(Floats) / sizeof(float);
    constexpr int PARTS = 8 / N;  // vectors per group
    const Floats zero{};
    const float d2 = decay * decay, d4 = d2 * d2;
    float power = 1.0f, powerList[8];
    for (float& p : powerList) p = power *= decay;
    Floats powers[PARTS];
    std::memcpy(powers, powerList, sizeof powers);
    Floats carried = y - zero;  // the previous group's last sum in every lane
    for (uint32_t i = 0; i < count; i += 8) {
        Floats x[PARTS];
        for (int j = 0; j < PARTS; ++j) std::memcpy(&x[j], input + i + j * N, sizeof x[j]);
        if (more != nullptr) {
            for (int j = 0; j < PARTS; ++j) {
                Floats extra;
                std::memcpy(&extra, more + i + j * N, sizeof extra);
                x[j] += extra;
            }
        }
        // Each doubling reads the values it started with: the upper
        // vector goes first.
        for (int j = PARTS - 1; j >= 0; --j) AddShifted<1>(x[j], j ? &x[j - 1] : nullptr, decay);
        for (int j = PARTS - 1; j >= 0; --j) AddShifted<2>(x[j], j ? &x[j - 1] : nullptr, d2);
        for (int j = PARTS - 1; j >= 0; --j) AddShifted<4>(x[j], j ? &x[j - 1] : nullptr, d4);
        for (int j = 0; j < PARTS; ++j) x[j] += powers[j] * carried;
        for (int j = 0; j < PARTS; ++j) std::memcpy(output + i + j * N, &x[j], sizeof x[j]);
        const Floats& last = x[PARTS - 1];
        if constexpr (N == 8) {
            carried = __builtin_shufflevector(last, last, 7, 7, 7, 7, 7, 7, 7, 7);
        } else {
            carried = __builtin_shufflevector(last, last, 3, 3, 3, 3);
        }
    }
    return count != 0 ? output[count - 1] : y;
}

// `y` rounded to the nearest integers (halves away from 0).
template <typename Floats, typename Ints>
inline void Round(Ints& whole, const Floats& y) {
    Ints bits, halfBits;
    std::memcpy(&bits, &y, sizeof bits);
    const Floats half = Floats{} + 0.5f;
    std::memcpy(&halfBits, &half, sizeof halfBits);
    halfBits |= bits & INT32_MIN;
    Floats signedHalf;
    std::memcpy(&signedHalf, &halfBits, sizeof signedHalf);
    whole = __builtin_convertvector(y + signedHalf, Ints);
}

// A group of eight values rounded to the nearest 16-bit samples (halves
// away from 0), clipped.
template <typename Floats>
inline Shorts8 ToSamples(const float* values) {
    const Floats lowest = Floats{} - 32768.0f, highest = Floats{} + 32767.0f;
    if constexpr (sizeof(Floats) == 32) {
        Floats y;
        std::memcpy(&y, values, sizeof y);
        y = y < lowest ? lowest : y;
        y = y > highest ? highest : y;
        Ints8 whole;
        Round(whole, y);
        return __builtin_convertvector(whole, Shorts8);
    } else {
        Floats y[2];
        std::memcpy(y, values, sizeof y);
        Ints4 whole[2];
        for (int j = 0; j < 2; ++j) {
#if defined(__SSE2__)
            // Only the top is clipped (minps is that selection exactly): a
            // value below the range rounds to one below it, or to INT32_MIN
            // beyond the 32-bit range, which the saturating pack below makes
            // -32768 as the clip would.
            y[j] = __builtin_ia32_minps(highest, y[j]);
#else
            y[j] = y[j] < lowest ? lowest : y[j];
            y[j] = y[j] > highest ? highest : y[j];
#endif
            Round(whole[j], y[j]);
        }
#if defined(__SSE2__)
        // In the 16-bit range the pack keeps the values as they are (a NaN,
        // which the levels never give, comes out as -32768 instead of 0).
        return __builtin_ia32_packssdw128(whole[0], whole[1]);
#else
        // The low halves of the 32-bit values, as the conversion keeps them.
        constexpr int L = std::endian::native == std::endian::little ? 0 : 1;
        Shorts8 low, high;
        std::memcpy(&low, &whole[0], sizeof low);
        std::memcpy(&high, &whole[1], sizeof high);
        return __builtin_shufflevector(low, high, L, L + 2, L + 4, L + 6, L + 8, L + 10, L + 12, L + 14);
#endif
    }
}

// Whether the lanes the output reads hold no difference in the chunk's
// `frames` (read in whole vectors, a little into the tail): every one 0, bit
// for bit.
template <typename Floats>
inline bool LanesSilent(bool stereo, uint32_t frames) {
    using Ints = std::conditional_t<sizeof(Floats) == 32, Ints8, Ints4>;
    constexpr uint32_t N = sizeof(Floats) / sizeof(float);
    static_assert(MAX_CHUNK_FRAMES + N <= LANE_SIZE);
    Ints any{};
    for (uint32_t lane = stereo ? 0 : BOTH; lane < LANE_COUNT; ++lane) {
        for (uint32_t i = 0; i < frames; i += N) {
            Ints bits;
            std::memcpy(&bits, mixer.lanes[lane] + i, sizeof bits);
            any |= bits;
        }
    }
    for (uint32_t j = 0; j < N; ++j)
        if (any[j] != 0) return false;
    return true;
}

// Each side's leaky sum of its differences is its integrated level passed
// through the one-pole high-pass. While gliding, each side also adds the
// leaking sum of its glide lane. The sums turn into the chunk's samples.
template <typename Floats>
void Samples(uint8_t* destination, uint32_t frames, bool stereo, bool gliding) {
    const uint32_t sides = stereo ? 2 : 1;
    for (uint32_t side = 0; side < sides; ++side) {
        const float* own = stereo ? mixer.lanes[side] : nullptr;
        float* out = staged[side];
        mixer.output[side] = LeakySum<Floats>(out, mixer.lanes[BOTH], own, frames, mixer.output[side], mixer.decay);
        if (gliding) {
            float* glide = mixer.glide[side];
            float g = mixer.glideOutput[side];
            for (uint32_t i = 0; i < frames; ++i) {
                g = g * mixer.glideDecay + glide[i];
                out[i] += g;
            }
            mixer.glideOutput[side] = std::fabs(g) < 1e-4f ? 0.0f : g;
        }
    }
    // Samples in the ring's order: left, right, left ... in stereo.
    uint32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        const Shorts8 left = ToSamples<Floats>(staged[0] + i);
        if (stereo) {
            const Shorts8 right = ToSamples<Floats>(staged[1] + i);
            const Shorts8 low = __builtin_shufflevector(left, right, 0, 8, 1, 9, 2, 10, 3, 11);
            const Shorts8 high = __builtin_shufflevector(left, right, 4, 12, 5, 13, 6, 14, 7, 15);
            std::memcpy(destination + 4 * i, &low, sizeof low);
            std::memcpy(destination + 4 * i + sizeof low, &high, sizeof high);
        } else {
            std::memcpy(destination + 2 * i, &left, sizeof left);
        }
    }
    if (i < frames) {
        // The last group: eight converted, the chunk's part kept.
        const Shorts8 left = ToSamples<Floats>(staged[0] + i);
        const Shorts8 right = ToSamples<Floats>(staged[1] + i);
        for (uint32_t j = 0; i + j < frames; ++j) {
            const int16_t leftSample = left[j];
            const int16_t rightSample = right[j];
            std::memcpy(destination + sides * 2 * (i + j), &leftSample, 2);
            if (stereo) std::memcpy(destination + 4 * (i + j) + 2, &rightSample, 2);
        }
    }
    if (gliding) {
        for (float* lane : mixer.glide) {
            std::memmove(lane, lane + frames, TAIL * sizeof(float));
            std::memset(lane + TAIL, 0, frames * sizeof(float));
        }
        if (mixer.glideChunks != 0) --mixer.glideChunks;
    }
    // A settled output rests at exactly 0, never among denormals.
    for (float& y : mixer.output)
        if (std::fabs(y) < 1e-4f) y = 0.0f;
}

// The chunk's samples, then the lanes' tails moved to the start. The mixer's
// flags are taken into locals: the samples' stores could change the mixer as
// far as the compiler knows.
template <typename Floats>
void Output(uint8_t* destination, uint32_t frames) {
    const bool gliding = mixer.glideChunks != 0 || mixer.glideOutput[0] != 0.0f || mixer.glideOutput[1] != 0.0f;
    const bool stereo = mixer.stereo != 0;
    const uint32_t sides = stereo ? 2 : 1;
    // Silence: with no difference in the chunk and every sum at rest at 0,
    // the leaky sums stay 0 and so does every sample.
    if (!gliding && mixer.output[0] == 0.0f && (!stereo || mixer.output[1] == 0.0f) &&
        LanesSilent<Floats>(stereo, frames)) {
        std::memset(destination, 0, frames * sides * 2);
    } else {
        Samples<Floats>(destination, frames, stereo, gliding);
    }
    // The tail becomes the next chunk's start.
    for (float* lane : mixer.lanes) {
        std::memmove(lane, lane + frames, TAIL * sizeof(float));
        std::memset(lane + TAIL, 0, frames * sizeof(float));
    }
}

// One chunk: every channel's steps, then the output, whose vectors have
// `Floats`' width.
template <typename Floats>
inline void Chunk(uint8_t* destination, uint32_t frames, const SoundChip& chip, uint32_t chipCycles) {
    const bool stereo = mixer.stereo != 0;
    float* left = mixer.lanes[stereo ? LEFT : BOTH];
    float* right = mixer.lanes[stereo ? RIGHT : BOTH];
    float* both = mixer.lanes[BOTH];
    // A channel switched off in the menu falls silent; its record waits.
    if (soundSettings.square1Enabled) {
        CleanSquare<Floats>(square1, 0, 0x01, left, frames);
    } else {
        Settle<Floats>(left, mixer.square[0], 0.0f);
    }
    if (soundSettings.square2Enabled) {
        CleanSquare<Floats>(square2, 1, 0x02, right, frames);
    } else {
        Settle<Floats>(right, mixer.square[1], 0.0f);
    }
    if (soundSettings.triangleEnabled) {
        CleanTriangle<Floats>(both, frames);
    } else {
        FlushTriangleGroup<Floats>(both);
        Settle<Floats>(both, mixer.triangle, 0.0f);
    }
    if (soundSettings.noiseEnabled) {
        CleanNoise<Floats>(left, right, stereo, frames);
    } else {
        Settle<Floats>(left, mixer.noise[0], 0.0f);
        if (stereo) Settle<Floats>(right, mixer.noise[1], 0.0f);
    }
    if (soundSettings.dmcEnabled) {
        CleanDmc<Floats>(both, frames);
    } else {
        Settle<Floats>(both, mixer.dmc, 0.0f);
    }
    // The board's chip, centred.
    if (chip.Play != nullptr && chipCycles != 0) {
        const ChipChunk& c = PlayChip(chip, frames, chipCycles);
        Settle<Floats>(both, mixer.chip, c.start);
        const float last = static_cast<float>(frames) - 0.001f;
        if (c.plain) {
            float* const lane = both + PLAIN_DELAY;
            const uint32_t count = c.frames + 1;
            for (uint32_t n = 0; n < count; ++n) lane[n] += c.rise[n];
        } else {
            for (uint32_t i = 0; i < c.count; ++i) Step<Floats>(both, std::min(c.time[i], last), c.delta[i]);
        }
        mixer.chip = c.level;
    } else {
        Settle<Floats>(both, mixer.chip, 0.0f);
    }
    mixer.rejoining = false;
    Output<Floats>(destination, frames);
}

// Everything it calls is compiled into it, as in the AVX2 form below.
[[gnu::flatten]] void ChunkBaseline(uint8_t* destination, uint32_t frames, const SoundChip& chip,
                                     uint32_t chipCycles) {
    Chunk<Floats4>(destination, frames, chip, chipCycles);
}
// The same compiled for AVX2 and fused multiply-add, whose 32-byte registers
// take a step's eight differences at once; everything it calls is compiled
// into it.
#if WIDE_VECTORS_POSSIBLE
[[gnu::target("avx2,fma"), gnu::flatten]] void ChunkWide(uint8_t* destination, uint32_t frames,
                                                         const SoundChip& chip, uint32_t chipCycles) {
    Chunk<Floats8>(destination, frames, chip, chipCycles);
}
#endif

}  // namespace

const float* StepRow(int phase) {
    if (!stepTableBuilt) BuildStepTable();
    return stepTable[phase];
}

void SynthesizeCleanChunk(uint8_t* destination, uint32_t frames, const SoundChip& chip, uint32_t chipCycles) {
    if (!stepTableBuilt) BuildStepTable();
    if (soundSettings.sampleRate < 1000) return;  // no format the ring can have
    if (!mixer.live || mixer.sampleRate != static_cast<uint32_t>(soundSettings.sampleRate) ||
        mixer.stereo != (soundSettings.stereo ? 1u : 0u))
        StartMixer();
    if (frames > MAX_CHUNK_FRAMES) frames = MAX_CHUNK_FRAMES;
#if WIDE_VECTORS_POSSIBLE
    if (host::UseWideVectors()) {
        ChunkWide(destination, frames, chip, chipCycles);
        return;
    }
#endif
    ChunkBaseline(destination, frames, chip, chipCycles);
}

void ForgetCleanSynthesis() {
    mixer.live = false;
    // The table is made once, before the first chunk needs it.
    if (!stepTableBuilt) BuildStepTable();
}

namespace {
Mixer heldMixer;
}  // namespace
void HoldCleanSynthesis() { heldMixer = mixer; }
void ResumeHeldCleanSynthesis() { mixer = heldMixer; }

void RejoinCleanSynthesis() {
    if (mixer.live) mixer.rejoining = true;
}

void RejoinCleanSynthesisFromSilence() {
    StartMixer();
    mixer.rejoining = true;
}

}  // namespace apu
