#include "snapshots/save_state.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "apu/registers.h"
#include "cartridge/mapper.h"
#include "cartridge/rom_image.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "core/files.h"
#include "core/machine_state.h"
#include "core/host.h"
#include "input/ports.h"
#include "ppu/registers.h"
#include "snapshots/movie.h"
#include "video/palette.h"

namespace snapshots {

// Multi-byte records are stored as they lie in memory, which is their
// little-endian form.
static_assert(std::endian::native == std::endian::little);

SlotSettings slotSettings;

namespace {

// Fixed offsets up to the CHR RAM section.
constexpr size_t AT_PC = 10250;
constexpr size_t AT_READ_POSITIONS = 10260;
constexpr size_t AT_PRG_BANK_TABLE = 10268;
constexpr size_t AT_CHR_BANK_OFFSETS = 10332;
constexpr size_t CHR_SECTION = 10396;   // X without CHR RAM
constexpr size_t CHR_RAM_SIZE = 8192;   // the section, when present (boards with banked CHR RAM: their range)
// From X on.
constexpr size_t AT_FINE_X = 2340;
constexpr size_t AT_REGISTER_BLOCK = 2342;
constexpr size_t AT_MIRRORING = 2360;
constexpr size_t AT_MAPPER_BLOCK = 2364;
// The five channel records after the mapper block.
constexpr size_t CHANNELS_SIZE = 2 * sizeof(apu::SquareChannel) + sizeof(apu::TriangleChannel) +
                                 sizeof(apu::NoiseChannel) + sizeof(apu::DmcChannel);
static_assert(CHANNELS_SIZE == 364);

// One record of the state: where it lives and how many bytes it has.
struct Field {
    uint8_t* data;
    size_t size;
};
template <typename T>
Field At(T& record) {
    return {reinterpret_cast<uint8_t*>(&record), sizeof record};
}

uint8_t magic[6];
uint8_t reservedByte;  // the register block's last byte, always 0

// Memories beyond what the first layout had room for, kept after the
// channel records in states of version 3: the cartridge RAM past its first
// 8 KB, and a four-screen board's second 2 KB of name tables. States of the
// games that have neither keep version 2, byte for byte as before.
constexpr uint8_t VERSION_WITH_MORE = 3;
constexpr size_t CONSOLE_NAME_TABLES = 2048;

std::vector<Field> MoreFields() {
    std::vector<Field> fields;
    const uint32_t ramSize = cart::CartRamSize(cart::header);
    if (ramSize > cpu::SRAM_SIZE) fields.push_back({cpu::Sram + cpu::SRAM_SIZE, ramSize - cpu::SRAM_SIZE});
    if (cart::header.mirroring == static_cast<int32_t>(ppu::MIRROR_FOUR_SCREEN))
        fields.push_back({ppu::nameTableRam + CONSOLE_NAME_TABLES, ppu::NAME_TABLE_RAM_SIZE - CONSOLE_NAME_TABLES});
    return fields;
}

size_t MoreSize() {
    size_t size = 0;
    for (const Field& field : MoreFields()) size += field.size;
    return size;
}

// The records in file order; the CHR RAM section only for CHR RAM games.
// The mapper block is `blockSize` bytes at `block`.
std::vector<Field> StateFields(uint8_t* block, size_t blockSize) {
    ppu::Ppu& s = ppu::state;
    std::vector<Field> fields = {
        At(magic), At(cpu::workRam), At(cart::sramEnabled), {cpu::Sram, cpu::SRAM_SIZE}, At(cpu::regs.pc), At(cpu::regs.p),
        At(cpu::regs.s), At(cpu::regs.a), At(cpu::regs.dataLatch), At(cpu::regs.x), At(cpu::regs.y),
        At(input::readPosition), At(cpu::PrgBankTable), At(ppu::chrBankOffsets)};
    if (ppu::chrRamEnd != 0) {
        fields.push_back({ppu::chrMemory + ppu::chrRamFirst, ppu::chrRamEnd - ppu::chrRamFirst});
    } else if (ppu::chrRamEnabled) {
        fields.push_back({ppu::chrMemory, CHR_RAM_SIZE});
    }
    const Field rest[] = {
        {ppu::nameTableRam, CONSOLE_NAME_TABLES}, At(ppu::paletteRam), At(ppu::oam), At(s.vramAddress), At(s.tempAddress),
        At(s.fineX), At(s.oamAddress),
        // The register block.
        At(s.control), At(s.mask), At(s.nmiEnabled), At(s.tallSprites), At(s.backgroundPatternBase),
        At(s.spritePatternBase), At(s.addressIncrement), At(s.emphasis), At(s.showSprites), At(s.showBackground),
        At(s.spriteLeftColumn), At(s.backgroundLeftColumn), At(s.greyscale), At(reservedByte),
        At(s.status), At(s.writeToggle), At(s.mirroring),
        {block, blockSize},
        At(apu::square1), At(apu::square2), At(apu::triangle), At(apu::noise), At(apu::dmc)};
    fields.insert(fields.end(), std::begin(rest), std::end(rest));
    const std::vector<Field> more = MoreFields();
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

uint8_t* CurrentBlock() { return reinterpret_cast<uint8_t*>(cart::currentMapper.stateBlock); }
size_t CurrentBlockSize() { return *cart::currentMapper.stateBlock; }

bool HaveGame() { return machine::gameLoaded && cart::currentMapper.stateBlock != nullptr; }

size_t ChrSectionEnd() {
    if (ppu::chrRamEnd != 0) return CHR_SECTION + (ppu::chrRamEnd - ppu::chrRamFirst);
    return CHR_SECTION + (ppu::chrRamEnabled ? CHR_RAM_SIZE : 0);
}

uint32_t Word(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}
uint16_t HalfWord(const uint8_t* bytes) {
    uint16_t value;
    std::memcpy(&value, bytes, 2);
    return value;
}

bool OneOf(uint16_t value, const uint16_t (&table)[16]) {
    return value == 0 || std::find(std::begin(table), std::end(table), value) != std::end(table);
}

// Whether every channel field that is a register's bit field, or a counter
// the sound unit keeps in a range, holds a value the machine can give it.
// Anything else (a sweep shift of 125, say) is not from this machine, and
// the sound code may shift or index by it.
bool ChannelsPossible(const uint8_t* records) {
    apu::SquareChannel squares[2];
    apu::TriangleChannel t;
    apu::NoiseChannel n;
    apu::DmcChannel d;
    std::memcpy(squares, records, sizeof squares);
    records += sizeof squares;
    std::memcpy(&t, records, sizeof t);
    std::memcpy(&n, records + sizeof t, sizeof n);
    std::memcpy(&d, records + sizeof t + sizeof n, sizeof d);
    for (const apu::SquareChannel& c : squares) {
        if (c.duty > 3 || c.sweepShift > 7 || c.sweepPeriod > 7 || c.envelopePeriod > 15 || c.envelopeVolume > 15 ||
            c.quarterCount > 3)
            return false;
    }
    if (t.linearReload > 0x7F || t.quarterCount > 3 || t.stepValue > 16) return false;
    if (n.envelopePeriod > 15 || n.envelopeVolume > 15 || n.quarterCount > 3 || n.tablePosition > 0x7FFF ||
        !OneOf(n.period, apu::NOISE_PERIODS))
        return false;
    return d.endMode <= apu::DMC_INTERRUPT && OneOf(d.rate, apu::DMC_RATES) && d.address <= 0x7FFF && d.bitCount <= 8;
}

// Whether the machine can run with the values of a state whose records are
// all present: every PRG page and pattern window lands inside its memory,
// the values the renderer and the ports index with are in range, and the
// channels' fields are ones the sound unit can hold. The
// pattern windows are probed through the mapper's own mapping with the
// state's offsets in place for the probe alone.
bool Runnable(const uint8_t* bytes, size_t x, size_t blockSize, bool oldBlock) {
    if (Word(bytes + AT_PC) > 0xFFFF) return false;
    if (Word(bytes + AT_READ_POSITIONS) > 7 || Word(bytes + AT_READ_POSITIONS + 4) > 7) return false;
    for (uint32_t page = 8; page < 16; ++page) {
        int64_t start = static_cast<int64_t>((page - 8) * 0x1000) +
                        static_cast<int32_t>(Word(bytes + AT_PRG_BANK_TABLE + 4 * page));
        if (start < 0 || start + 0x1000 > static_cast<int64_t>(cpu::PRG_MEMORY_SIZE)) return false;
    }
    // A board that adopts an old block shows the windows of the registers
    // it derives, which lie inside the image whatever the offsets were.
    int32_t kept[16];
    std::memcpy(kept, ppu::chrBankOffsets, sizeof kept);
    std::memcpy(ppu::chrBankOffsets, bytes + AT_CHR_BANK_OFFSETS, sizeof kept);
    bool windowsFit = true;
    for (uint32_t window = 0; window < 8 && !oldBlock; ++window) {
        uint32_t first = ppu::MapChrAddress(window << 10);
        uint32_t last = ppu::MapChrAddress((window << 10) + 0x3FF);
        windowsFit = windowsFit && first < ppu::CHR_MEMORY_SIZE && last < ppu::CHR_MEMORY_SIZE && last - first == 0x3FF;
    }
    std::memcpy(ppu::chrBankOffsets, kept, sizeof kept);
    if (!windowsFit) return false;

    const uint8_t* ppuRecords = bytes + x;
    if (ppuRecords[AT_FINE_X] > 7) return false;
    const uint8_t* block = ppuRecords + AT_REGISTER_BLOCK;
    uint16_t backgroundBase = HalfWord(block + 4), spriteBase = HalfWord(block + 6);
    if ((backgroundBase != 0 && backgroundBase != 0x1000) || (spriteBase != 0 && spriteBase != 0x1000)) return false;
    if (!ppu::PossibleMirroring(Word(ppuRecords + AT_MIRRORING))) return false;
    // The boards' blocks say which board wrote them and hold bytes.
    const uint8_t* mapperBlock = ppuRecords + AT_MAPPER_BLOCK;
    if (!oldBlock && cart::currentMapper.BlockPossible && !cart::currentMapper.BlockPossible(mapperBlock)) return false;
    return ChannelsPossible(ppuRecords + AT_MAPPER_BLOCK + blockSize);
}

// Restores from `length` bytes: the bytes consumed, or -2 with nothing changed.
int32_t Restore(const uint8_t* bytes, size_t length) {
    if (length < sizeof STATE_MAGIC || std::memcmp(bytes, STATE_MAGIC, sizeof STATE_MAGIC - 1) != 0) return STATE_REFUSED;
    const uint8_t version = bytes[sizeof STATE_MAGIC - 1];
    const size_t more = MoreSize();
    // Version 2 never holds more; version 3 only for games that have more.
    if (version != STATE_MAGIC[5] && !(version == VERSION_WITH_MORE && more != 0)) return STATE_REFUSED;
    const bool withMore = version == VERSION_WITH_MORE;
    size_t x = ChrSectionEnd();
    size_t mapperAt = x + AT_MAPPER_BLOCK;
    if (length < mapperAt + 4) return STATE_REFUSED;
    // A block of another size belongs to another mapper, or is the block of
    // this board's states from before it kept its registers there.
    const size_t blockSize = Word(bytes + mapperAt);
    const bool oldBlock = blockSize != CurrentBlockSize();
    if (oldBlock && (blockSize != cart::currentMapper.oldBlockSize || blockSize == 0)) return STATE_REFUSED;
    size_t total = mapperAt + blockSize + CHANNELS_SIZE + (withMore ? more : 0);
    if (length < total || !Runnable(bytes, x, blockSize, oldBlock)) return STATE_REFUSED;

    std::vector<uint8_t> restoredBlock(blockSize);
    uint8_t* block = oldBlock ? restoredBlock.data() : CurrentBlock();
    size_t at = 0;
    const std::vector<Field> fields = StateFields(block, blockSize);
    for (const Field& field : fields) {
        if (at == total) break;  // a version 2 state of a game that has more
        std::memcpy(field.data, bytes + at, field.size);
        at += field.size;
    }
    // What a version 2 state cannot hold starts cleared, as at power-on.
    if (!withMore)
        for (const Field& field : MoreFields()) std::memset(field.data, 0, field.size);
    if (oldBlock) cart::currentMapper.AdoptOldBlock(block);
    // Each unit makes again what it derives from what was restored.
    ppu::AfterStateLoad();
    cpu::UnpackStatus();
    cart::AfterStateLoad();
    apu::ResetSound();
    return static_cast<int32_t>(total);
}

}  // namespace

std::string SlotPath(int32_t slot) { return cart::saveStateBasePath + static_cast<char>('0' + slot); }

size_t StateSize() {
    if (!HaveGame()) return 0;
    return ChrSectionEnd() + AT_MAPPER_BLOCK + CurrentBlockSize() + CHANNELS_SIZE + MoreSize();
}

int32_t SaveState(uint8_t* buffer, int32_t slot) {
    if (!HaveGame()) return STATE_FILE_FAILED;  // no mapper, nothing worth keeping
    std::vector<uint8_t> own;
    if (buffer == nullptr) {
        if (slot < 0 || slot >= SLOT_COUNT) return STATE_FILE_FAILED;
        own.resize(STATE_BUFFER_SIZE);
        buffer = own.data();
    }
    cpu::PackStatus();
    std::memcpy(magic, STATE_MAGIC, sizeof magic);
    if (MoreSize() != 0) magic[5] = VERSION_WITH_MORE;
    reservedByte = 0;
    size_t at = 0;
    for (const Field& field : StateFields(CurrentBlock(), CurrentBlockSize())) {
        std::memcpy(buffer + at, field.data, field.size);
        at += field.size;
    }
    if (own.empty()) return static_cast<int32_t>(at);

    std::error_code ignored;
    std::filesystem::create_directories(cart::saveStateDirectory, ignored);
    if (!machine::ReplaceFile(SlotPath(slot), {std::span<const uint8_t>(buffer, at)})) return STATE_FILE_FAILED;
    return 0;
}

int32_t LoadState(const uint8_t* buffer, size_t length, int32_t slot) {
    if (!HaveGame()) return STATE_FILE_FAILED;
    if (buffer != nullptr) return Restore(buffer, length);
    if (slot < 0 || slot >= SLOT_COUNT) return STATE_FILE_FAILED;
    std::FILE* file = std::fopen(SlotPath(slot).c_str(), "rb");
    if (!file) return STATE_FILE_FAILED;
    std::vector<uint8_t> bytes(STATE_BUFFER_SIZE);
    size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    int32_t result = Restore(bytes.data(), read);
    return result < 0 ? result : 0;
}

namespace {

// The slot as a usable digit, whatever the settings hold.
int32_t CurrentSlot() {
    int32_t slot = slotSettings.stateSlot % SLOT_COUNT;
    return slot < 0 ? slot + SLOT_COUNT : slot;
}

}  // namespace

int32_t SaveStateCommand() {
    if (movieActive || !HaveGame()) return STATE_FILE_FAILED;
    if (slotSettings.autoAdvanceSlot) slotSettings.stateSlot = (CurrentSlot() + 1) % SLOT_COUNT;
    int32_t result = SaveState(nullptr, CurrentSlot());
    apu::ResetSound();
    return result;
}

int32_t LoadStateCommand() {
    if (movieActive || !HaveGame()) return STATE_FILE_FAILED;
    int32_t result = LoadState(nullptr, 0, CurrentSlot());
    if (result == STATE_REFUSED) {
        host::ops.ShowMessage(BAD_STATE_TEXT, BAD_STATE_CAPTION);
        return result;
    }
    // A missing file is not reported, and the slot still steps back. The
    // command shows the colours as they stand either way: a restore made them
    // already, an empty slot leaves it to this.
    if (result != 0) video::RefreshPaletteColours();
    if (slotSettings.autoAdvanceSlot) slotSettings.stateSlot = (CurrentSlot() + SLOT_COUNT - 1) % SLOT_COUNT;
    return result;
}

void SelectSlot(int32_t slot) {
    if (slot >= 0 && slot < SLOT_COUNT) slotSettings.stateSlot = slot;
}

}  // namespace snapshots
