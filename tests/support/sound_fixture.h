// A fresh machine with the sound unit reset and the noise generator on a
// fixed seed, so that every run of a sound test hears the same noise.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "apu/registers.h"
#include "apu/synthesis.h"
#include "support/machine_fixture.h"

namespace testing_support {

class SoundTest : public ::testing::Test {
protected:
    static uint32_t FixedSeed() { return 12345; }
    void SetUp() override {
        ResetMachine();
        apu::NoiseSeed = FixedSeed;
        apu::ResetSound();
    }
    void TearDown() override { apu::NoiseSeed = apu::TickCount; }
};

inline void WriteSound(uint32_t reg, uint8_t value) { apu::WriteSoundRegister(reg, value); }

}  // namespace testing_support
