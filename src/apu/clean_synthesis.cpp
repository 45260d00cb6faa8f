#include "apu/clean_synthesis.h"

#include <cmath>
#include <cstring>

#include "apu/registers.h"
#include "apu/synthesis.h"
#include "core/cpu.h"

namespace apu {

namespace {

// ---- The band-limited step ------------------------------------------------

// A windowed sinc whose stopband starts near half the sample rate: it passes
// up to about 0.35 of the rate, and what it lets through above 0.5 (what
// would fold back as noise) stays some 50 dB down. The Kaiser window spans
// the STEP_WIDTH samples.
constexpr double STEP_CUTOFF = 0.43;  // cycles per sample, the sinc's half-amplitude point
constexpr double KAISER_BETA = 5.6;

float stepTable[STEP_PHASES][STEP_WIDTH];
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
    // The step's value x samples after its centre.
    auto step = [&](int gridIndex) {
        if (gridIndex <= 0) return 0.0;
        if (gridIndex >= POINTS) return 1.0;
        return integral[gridIndex] / total;
    };
    for (int phase = 0; phase < STEP_PHASES; ++phase) {
        for (int k = 1; k <= STEP_WIDTH; ++k) {
            // Sample n + k lies k - f - HALF samples after the centre.
            const int at = (k - HALF) * STEP_PHASES - phase + HALF * STEP_PHASES;
            stepTable[phase][k - 1] = static_cast<float>(step(at) - step(at - STEP_PHASES));
        }
    }
    stepTableBuilt = true;
}

// ---- The mixer ------------------------------------------------------------

// Level differences, in 16-bit units, for the chunk and the tail that steps
// near its end reach into.
constexpr uint32_t TAIL = STEP_WIDTH + 2;
constexpr uint32_t LANE_SIZE = MAX_CHUNK_FRAMES + TAIL;

// In stereo, square 1 and the left noise value go to the left lane, square 2
// and the right noise value to the right one, the triangle and the sample
// channel to both. In mono everything goes to BOTH.
enum Lane { LEFT, RIGHT, BOTH, LANE_COUNT };

struct Mixer {
    bool live;
    uint32_t sampleRate;
    uint32_t stereo;
    float decay;  // the high-pass's pole
    float output[2];
    float lanes[LANE_COUNT][LANE_SIZE];
    // The level each channel has in its lane, as far as the mixer has heard.
    float square[2];
    float triangle;
    float noise[2];  // left (or mono) and right
    float dmc;
};
Mixer mixer;

// Phases come from the records, which save states fill: a phase no
// register writes can produce restarts at 0.
constexpr double PHASE_LIMIT = 1048576.0;
double CheckedPhase(float phase) { return (phase >= 0.0f && phase < PHASE_LIMIT) ? phase : 0.0; }
// Steps of at least 1/64 of a sample keep every loop short, whatever a save
// state holds; registers give nothing shorter than about 1/30.
constexpr double MIN_STEP = 1.0 / 64.0;

// A step of `delta` at time `t` (0 <= t < the chunk's frames) in `lane`.
inline void Step(float* lane, double t, float delta) {
    uint32_t n = static_cast<uint32_t>(t);
    uint32_t phase = static_cast<uint32_t>((t - n) * STEP_PHASES + 0.5);
    if (phase >= static_cast<uint32_t>(STEP_PHASES)) {
        phase = 0;
        ++n;
    }
    const float* row = stepTable[phase];
    float* d = lane + n + 1;
    for (int k = 0; k < STEP_WIDTH; ++k) d[k] += delta * row[k];
}

// Two steps at the same time, one per lane (the noise's two sides).
inline void StepPair(float* left, float* right, double t, float deltaLeft, float deltaRight) {
    uint32_t n = static_cast<uint32_t>(t);
    uint32_t phase = static_cast<uint32_t>((t - n) * STEP_PHASES + 0.5);
    if (phase >= static_cast<uint32_t>(STEP_PHASES)) {
        phase = 0;
        ++n;
    }
    const float* row = stepTable[phase];
    float* l = left + n + 1;
    float* r = right + n + 1;
    for (int k = 0; k < STEP_WIDTH; ++k) {
        l[k] += deltaLeft * row[k];
        r[k] += deltaRight * row[k];
    }
}

// A plain step, heard from the sample after time `t`, with the band-limited
// steps' delay: for changes faster than the samples, whose band-limited
// form is beyond the output's band anyway.
inline void PlainStep(float* lane, double t, float delta) { lane[static_cast<uint32_t>(t) + 1 + STEP_WIDTH / 2] += delta; }

// Moves a channel's heard level to `level` at time `t`.
inline void Settle(float* lane, float& heard, float level, double t) {
    if (level != heard) {
        Step(lane, t, level - heard);
        heard = level;
    }
}

// Steps closer together than a sample (a high triangle, a fast sample
// channel) are gathered per sample and direction: one step of their sum at
// their mean time. What this changes lies near the top of the band.
struct Gatherer {
    float* lane;
    int64_t sample = -1;
    float delta = 0.0f;
    double moment = 0.0;
    void Add(double t, float d) {
        const int64_t n = static_cast<int64_t>(t);
        if (n != sample || (d > 0.0f) != (delta > 0.0f)) {
            Flush();
            sample = n;
        }
        delta += d;
        moment += d * t;
    }
    void Flush() {
        if (delta != 0.0f) Step(lane, moment / delta, delta);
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
}

double SquareClock() { return soundSettings.timing == 1 ? PAL_CPU_CLOCK_HZ : CPU_CLOCK_HZ; }

// ---- Squares --------------------------------------------------------------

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
        Settle(lane, heard, 0.0f, 0.0);
        return;
    }
    constexpr double SHARES[4][2] = {{0.125, 0.875}, {0.25, 0.75}, {0.5, 0.5}, {0.75, 0.25}};
    const double cycle = mixer.sampleRate * 16.0 * (c.timer + 1) / SquareClock();
    const double half[2] = {SHARES[c.duty & 3][0] * cycle, SHARES[c.duty & 3][1] * cycle};
    double t = CheckedPhase(c.phase);
    if (cycle < 2.0) {
        // Above half the sample rate only the average level is heard; the
        // waveform runs on unheard.
        Settle(lane, heard, static_cast<float>((half[0] * level(0) + half[1] * level(1)) / cycle), 0.0);
        t -= frames;
        if (t <= 0.0) {
            t += std::floor(-t / cycle) * cycle;
            while (t <= 0.0) {
                state ^= 1;
                t += half[state];
            }
        }
    } else {
        Settle(lane, heard, level(state), 0.0);
        while (t < frames) {
            state ^= 1;
            const float now = level(state);
            Step(lane, t, now - heard);
            heard = now;
            t += half[state];
        }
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

void CleanTriangle(float* lane, uint32_t frames) {
    TriangleChannel& tr = triangle;
    float& heard = mixer.triangle;
    const bool linearStopped = tr.linearCounting ? tr.linearCounter == 0 : tr.linearReload == 0;
    const bool fading = tr.timer < 5 || !(soundStatus & 0x04) || tr.lengthCounter == 0 || linearStopped;
    Settle(lane, heard, static_cast<float>(tr.stepValue * 256), 0.0);
    if (fading && tr.stepValue == 0) return;
    uint32_t timer = tr.timer;
    if (fading) {
        // The slope runs down at the last pitch played (at least timer 5).
        timer = tr.timer >= 5 ? tr.timer : tr.lastAudibleTimer;
        if (timer < 5) timer = 5;
    } else {
        tr.lastAudibleTimer = tr.timer;
    }
    const double step = std::fmax(mixer.sampleRate * (timer + 1.0) / SquareClock(), MIN_STEP);
    uint8_t value = tr.stepValue;
    uint8_t direction = tr.stepDirection == 0xFF ? 0xFF : 1;
    double t = CheckedPhase(tr.phase);
    Gatherer gather{lane};
    while (t < frames) {
        AdvanceStep(value, direction);
        gather.Add(t, static_cast<float>(value * 256) - heard);
        heard = static_cast<float>(value * 256);
        if (fading && value == 0) break;  // at rest until it plays again
        t += step;
    }
    gather.Flush();
    tr.phase = static_cast<float>(t - frames);
    tr.stepValue = value;
    tr.stepDirection = direction;
    tr.sample = static_cast<uint16_t>(value * 256);
    tr.packed = static_cast<uint32_t>(tr.sample) * 0x10001u;
}

// ---- Noise ----------------------------------------------------------------

void CleanNoise(float* left, float* right, bool stereo, uint32_t frames) {
    NoiseChannel& n = noise;
    if (n.period == 0 || !(soundStatus & 0x08) || n.lengthCounter == 0) {
        Settle(left, mixer.noise[0], 0.0f, 0.0);
        if (stereo) Settle(right, mixer.noise[1], 0.0f, 0.0);
        return;
    }
    const uint32_t scale = (n.constantVolume ? n.envelopePeriod : n.envelopeVolume) * 16u;
    uint32_t position = n.tablePosition & 0x7FFF;
    // Mono hears the table at the position; stereo the next value on the
    // left and the position's on the right.
    auto leftLevel = [&]() { return static_cast<float>(noiseTable[position + (stereo ? 1 : 0)] * scale); };
    auto rightLevel = [&]() { return static_cast<float>(noiseTable[position] * scale); };
    Settle(left, mixer.noise[0], leftLevel(), 0.0);
    if (stereo) Settle(right, mixer.noise[1], rightLevel(), 0.0);
    const double frequency = static_cast<double>(static_cast<float>(static_cast<double>(CPU_CLOCK_HZ) / n.period));
    const double step = 2.0 * mixer.sampleRate / frequency;
    double t = CheckedPhase(n.phase);
    while (t < frames) {
        position = (position + 1) & 0x7FFF;
        const float l = leftLevel();
        if (step >= 1.0) {
            if (stereo) {
                const float r = rightLevel();
                StepPair(left, right, t, l - mixer.noise[0], r - mixer.noise[1]);
                mixer.noise[1] = r;
            } else {
                Step(left, t, l - mixer.noise[0]);
            }
            t += step;
        } else {
            // Faster than the samples: a new value at most once per sample,
            // which is white noise at the output's rate already.
            PlainStep(left, t, l - mixer.noise[0]);
            if (stereo) {
                const float r = rightLevel();
                PlainStep(right, t, r - mixer.noise[1]);
                mixer.noise[1] = r;
            }
            t = std::floor(t) + 1.0;
        }
        mixer.noise[0] = l;
    }
    n.phase = static_cast<float>(t - frames);
    n.tablePosition = position;
    n.sample = static_cast<uint16_t>(noiseTable[position] * scale);
    n.packed = static_cast<uint32_t>(noiseTable[position] * scale) << 16 |
               static_cast<uint16_t>(noiseTable[position + 1] * scale);
}

// ---- Sample channel -------------------------------------------------------

// The DAC falls by one 200 times per second from `t` on, until it rests at 0.
double CleanDmcFade(Gatherer& gather, double t, uint32_t frames) {
    DmcChannel& d = dmc;
    const double step = mixer.sampleRate / 200.0;
    while (d.dac != 0 && t < frames) {
        --d.dac;
        gather.Add(t, -300.0f);
        mixer.dmc -= 300.0f;
        if (d.dac == 0) break;
        t += step;
    }
    return t;
}

void CleanDmc(float* lane, uint32_t frames) {
    DmcChannel& d = dmc;
    Settle(lane, mixer.dmc, static_cast<float>(d.dac * 300), 0.0);
    Gatherer gather{lane};
    double t = CheckedPhase(d.phase);
    if (d.rate == 0 || !(soundStatus & 0x10) || d.remaining == 0) {
        if (d.dac != 0) t = CleanDmcFade(gather, t, frames);
        gather.Flush();
        d.phase = static_cast<float>(t - frames);
        d.sample = static_cast<uint16_t>(d.dac * 300);
        d.packed = static_cast<uint32_t>(d.sample) * 0x10001u;
        return;
    }
    // Samples per bit: the rate counts CPU cycles per byte.
    const double step = std::fmax(mixer.sampleRate * (d.rate * 0.125) / CPU_CLOCK_HZ, MIN_STEP);
    bool ended = false;
    while (t < frames) {
        // The shift comes before the test: a byte's bit 0 is never played
        // and its eighth step always counts down.
        ++d.bitCount;
        d.shiftRegister >>= 1;
        const uint16_t before = d.dac;
        if (d.shiftRegister & 1) {
            if (d.dac < 63) ++d.dac;
        } else if (d.dac != 0) {
            --d.dac;
        }
        if (d.dac != before) {
            const float now = static_cast<float>(d.dac * 300);
            gather.Add(t, now - mixer.dmc);
            mixer.dmc = now;
        }
        if (d.bitCount >= 8) {
            d.shiftRegister = ReadSampleByte(d.address);
            d.address = (d.address + 1) & 0x7FFF;
            d.bitCount = 0;
            if (--d.remaining == 0) {
                if (d.endMode == DMC_LOOP) {
                    // The loop restarts without a gap.
                    d.address = d.start;
                    d.remaining = d.length;
                } else {
                    ended = true;
                    t = CleanDmcFade(gather, t + mixer.sampleRate / 200.0, frames);
                    break;
                }
            }
        }
        t += step;
    }
    gather.Flush();
    d.phase = static_cast<float>(t - frames);
    d.sample = static_cast<uint16_t>(d.dac * 300);
    d.packed = static_cast<uint32_t>(d.sample) * 0x10001u;
    if (ended) {
        if (d.endMode == DMC_INTERRUPT) {
            // Bit 4 stays set. The CPU sees the interrupt at the end of the
            // 60-line stretch this chunk belongs to; with I set it is lost.
            soundStatus |= 0x80;
            cpu::TriggerIrq();
        } else {
            soundStatus &= static_cast<uint8_t>(~0x10);
        }
    }
}

// ---- Output ---------------------------------------------------------------

// Round to the nearest 16-bit value, clipping.
inline int32_t ToSample(float y) {
    y = y < -32768.0f ? -32768.0f : (y > 32767.0f ? 32767.0f : y);
    return static_cast<int32_t>(y + 32768.5f) - 32768;
}

// The leaky sum of each side's differences is the integrated level passed
// through the one-pole high-pass: y[i] = decay x y[i - 1] + difference[i].
void Output(uint8_t* destination, uint32_t frames) {
    const float decay = mixer.decay;
    const float* both = mixer.lanes[BOTH];
    if (mixer.stereo) {
        const float* left = mixer.lanes[LEFT];
        const float* right = mixer.lanes[RIGHT];
        float l = mixer.output[0];
        float r = mixer.output[1];
        for (uint32_t i = 0; i < frames; ++i) {
            l = l * decay + (left[i] + both[i]);
            r = r * decay + (right[i] + both[i]);
            const uint32_t word = static_cast<uint16_t>(ToSample(l)) | static_cast<uint32_t>(ToSample(r)) << 16;
            std::memcpy(destination + 4 * i, &word, 4);
        }
        mixer.output[0] = l;
        mixer.output[1] = r;
    } else {
        float y = mixer.output[0];
        for (uint32_t i = 0; i < frames; ++i) {
            y = y * decay + both[i];
            const uint16_t sample = static_cast<uint16_t>(ToSample(y));
            std::memcpy(destination + 2 * i, &sample, 2);
        }
        mixer.output[0] = y;
    }
    // A settled output rests at exactly 0, never among denormals.
    for (float& y : mixer.output)
        if (std::fabs(y) < 1e-4f) y = 0.0f;
    // The tail becomes the next chunk's start.
    for (float* lane : mixer.lanes) {
        std::memmove(lane, lane + frames, TAIL * sizeof(float));
        std::memset(lane + TAIL, 0, frames * sizeof(float));
    }
}

}  // namespace

const float* StepRow(int phase) {
    if (!stepTableBuilt) BuildStepTable();
    return stepTable[phase];
}

void SynthesizeCleanChunk(uint8_t* destination, uint32_t frames) {
    if (!stepTableBuilt) BuildStepTable();
    if (soundSettings.sampleRate < 1000) return;  // no format the ring can have
    if (!mixer.live || mixer.sampleRate != static_cast<uint32_t>(soundSettings.sampleRate) ||
        mixer.stereo != (soundSettings.stereo ? 1u : 0u))
        StartMixer();
    if (frames > MAX_CHUNK_FRAMES) frames = MAX_CHUNK_FRAMES;
    const bool stereo = mixer.stereo != 0;
    float* left = mixer.lanes[stereo ? LEFT : BOTH];
    float* right = mixer.lanes[stereo ? RIGHT : BOTH];
    float* both = mixer.lanes[BOTH];
    // A channel switched off in the menu falls silent; its record waits.
    if (soundSettings.square1Enabled) {
        CleanSquare(square1, 0, 0x01, left, frames);
    } else {
        Settle(left, mixer.square[0], 0.0f, 0.0);
    }
    if (soundSettings.square2Enabled) {
        CleanSquare(square2, 1, 0x02, right, frames);
    } else {
        Settle(right, mixer.square[1], 0.0f, 0.0);
    }
    if (soundSettings.triangleEnabled) {
        CleanTriangle(both, frames);
    } else {
        Settle(both, mixer.triangle, 0.0f, 0.0);
    }
    if (soundSettings.noiseEnabled) {
        CleanNoise(left, right, stereo, frames);
    } else {
        Settle(left, mixer.noise[0], 0.0f, 0.0);
        if (stereo) Settle(right, mixer.noise[1], 0.0f, 0.0);
    }
    if (soundSettings.dmcEnabled) {
        CleanDmc(both, frames);
    } else {
        Settle(both, mixer.dmc, 0.0f, 0.0);
    }
    Output(destination, frames);
}

void ForgetCleanSynthesis() { mixer.live = false; }

}  // namespace apu
