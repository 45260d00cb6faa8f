; board_check: a self-checking board test, assembled once per cartridge
; board. The symbol given to ca65 with -D names the image:
;   SKROM   MMC1, 128 KB PRG, 128 KB CHR ROM, 8 KB PRG RAM
;   SUROM   MMC1, 512 KB PRG (two 256 KB halves), 8 KB CHR RAM, 8 KB PRG RAM
;   TSROM   MMC3, 128 KB PRG, 128 KB CHR ROM, 8 KB PRG RAM
;   TNROM   MMC3, 128 KB PRG, 8 KB CHR RAM, 8 KB PRG RAM
;   FXROM   MMC4 (mapper 10), 128 KB PRG, 128 KB CHR ROM, 8 KB PRG RAM
;   TKSROM  TxSROM (mapper 118), 128 KB PRG, 128 KB CHR ROM, 8 KB PRG RAM
;
; Bank tags: every 8 KB of PRG ROM starts with its number, and every 1 KB of
; CHR ROM holds its number at offset $3F0 (row 0 of its last tile); on a
; CHR RAM board the program writes those tags itself. Reading $8000, $A000,
; $C000 and $E000, and $03F0, $07F0, ... $1FF0 through $2007 (after the
; read that only fills the read buffer), shows which banks the board maps.
;
; Name tables: writing 1-4 to the same offset of the four name tables and
; reading them back shows which tables share a page of the console's
; memory; a marker per page ($C0 for the page the lower one-screen or the
; first vertical table shows, $C1 for the other) shows which page.
;
; The checks run with the picture off; each board's include lists them
; (Checks). Then the picture shows the result text: the board's name, a line
; per check with "ok" or where it failed (case, item, the byte read and the
; byte expected), the count and "passed" or "failed". The text is also the
; result text at $6004 (common.inc); the result code is 0 or the number of
; the first check that failed.

; --- The images ---

.if .defined(SKROM)
    .define BOARD_NAME "MMC1 SKROM 128K/128K"
    MAPPER = 1
    PRG_UNITS = 16          ; 8 KB units of PRG ROM
    PRG_HALVES = 1          ; 256 KB halves chosen by the CHR registers' bit 4
    CHR_ROM_UNITS = 128     ; 1 KB units of CHR ROM; 0: 8 KB of CHR RAM
    BOARD_INCLUDE = 1
.elseif .defined(SUROM)
    .define BOARD_NAME "MMC1 SUROM 512K/8K RAM"
    MAPPER = 1
    PRG_UNITS = 64
    PRG_HALVES = 2
    CHR_ROM_UNITS = 0
    BOARD_INCLUDE = 1
.elseif .defined(TSROM)
    .define BOARD_NAME "MMC3 TSROM 128K/128K"
    MAPPER = 4
    PRG_UNITS = 16
    CHR_ROM_UNITS = 128
    TXSROM = 0
    BOARD_INCLUDE = 3
.elseif .defined(TNROM)
    .define BOARD_NAME "MMC3 TNROM 128K/8K RAM"
    MAPPER = 4
    PRG_UNITS = 16
    CHR_ROM_UNITS = 0
    TXSROM = 0
    BOARD_INCLUDE = 3
.elseif .defined(FXROM)
    .define BOARD_NAME "MMC4 FXROM 128K/128K"
    MAPPER = 10
    PRG_UNITS = 16
    CHR_ROM_UNITS = 128
    BOARD_INCLUDE = 4
.elseif .defined(TKSROM)
    .define BOARD_NAME "TxSROM TKSROM 128K/128K"
    MAPPER = 118
    PRG_UNITS = 16
    CHR_ROM_UNITS = 128
    TXSROM = 1
    BOARD_INCLUDE = 3
.else
    .error "name the board with -D SKROM, SUROM, TSROM, TNROM, FXROM or TKSROM"
.endif

CHR_RAM_UNITS = 8           ; 8 KB on the CHR RAM boards
.if CHR_ROM_UNITS > 0
    CHR_UNITS = CHR_ROM_UNITS
.else
    CHR_UNITS = CHR_RAM_UNITS
.endif
CHR_MASK = CHR_UNITS - 1    ; what of a 1 KB bank number the board's CHR keeps

CHR_TAG_OFFSET = $3F0       ; in every 1 KB of CHR
TAG_TILE = 63               ; the tile holding it, after the font's 63 tiles

GROUP_OFFSET = $20          ; name-table offset of the 1-4 aliasing test
MARKER_OFFSET = $21         ; name-table offset of the page markers
MARKER = $C0                ; $C0 + page

RAM_TEST_FIRST_PAGE = $64   ; $6000-$63FF keep the result
RAM_PROBE = $7F00           ; the byte of the PRG RAM enable checks

; Every 16 KB bank ends with the board's start-up code and the vectors, so
; whichever bank a board shows at $C000 at power-on starts the program.
STUB_SIZE = $40
STUB_ADDRESS = $FFFA - STUB_SIZE
BOARD_RESET = STUB_ADDRESS

.include "common.inc"
.include "chr.inc"
.include "font.inc"

; NES 2.0 header: the sizes, 8 KB of PRG RAM without battery, and 8 KB of
; CHR RAM on the boards without CHR ROM.
.segment "HEADER"
    .byte "NES", $1A
    .byte PRG_UNITS / 2             ; 16 KB units of PRG ROM
    .byte CHR_ROM_UNITS / 8         ; 8 KB units of CHR ROM
    .byte (MAPPER & $0F) << 4       ; the name tables are the board's
    .byte (MAPPER & $F0) | $08      ; NES 2.0
    .byte 0                         ; submapper 0
    .byte 0
    .byte 7                         ; PRG RAM: 64 << 7 = 8 KB
.if CHR_ROM_UNITS = 0
    .byte 7                         ; CHR RAM: 64 << 7 = 8 KB
.else
    .byte 0
.endif
    .res 4, 0

; Adds an entry to the check table: its name (kept in CODE) and routine.
.macro CHECK name, routine
    .local text
    .pushseg
    .segment "CODE"
text:
    .asciiz name
    .popseg
    .addr text, routine
.endmacro

; Compares A with `value` (one more item of the current case); uses Y.
.macro EXPECT value
    ldy #(value)
    sty want
    jsr ExpectEqual
.endmacro

; Points the zero-page word `pointer` at `address`.
.macro POINT pointer, address
    lda #<(address)
    sta pointer
    lda #>(address)
    sta pointer+1
.endmacro

.segment "ZEROPAGE"
checkEntry:   .res 2    ; the entry of Checks being run
checkRoutine: .res 2
checkStack:   .res 1    ; the stack pointer in RunCheck
checkCount:   .res 1
failedCount:  .res 1
firstFailed:  .res 1    ; the number of the first check that failed, or 0
caseNumber:   .res 1    ; where a check failed: its case,
item:         .res 1    ; the comparison within the case,
got:          .res 1    ; the byte read
want:         .res 1    ; and the byte expected
ppuHigh:      .res 1    ; the video address ReadPpu and WritePpu use
ppuLow:       .res 1
prgTags:      .res 4    ; read at $8000, $A000, $C000, $E000
expected:     .res 8    ; the tags expected
rowPointer:   .res 2    ; the arrangement row being checked
rowsLeft:     .res 1
pages:        .res 4    ; the console page each name table should show
planted:      .res 1    ; bit 0/1: the marker of page 0/1 is written
setter:       .res 2    ; the board's routine that sets an arrangement
textIn:       .res 2
ramPointer:   .res 2
sizeLow:      .res 1
sizeHigh:     .res 1
row:          .res 1
bank:         .res 1    ; loop values of the checks
mode:         .res 1
foundPrg:     .res 1
foundChr:     .res 1
foundChrRam:  .res 1

.segment "CODE"

Main:
    jsr BoardStart
    jsr BoardRestore
    jsr PrintInline
    .byte BOARD_NAME, "\n", 0
    POINT checkEntry, Checks
@next:
    ldy #0
    lda (checkEntry),y
    sta textIn
    iny
    lda (checkEntry),y
    sta textIn+1
    ora textIn
    beq @allRun
    iny
    lda (checkEntry),y
    sta checkRoutine
    iny
    lda (checkEntry),y
    sta checkRoutine+1
    inc checkCount
    jsr PrintText           ; the check's name
    jsr RunCheck
    bcs @failed
    PRINT ": ok\n"
    jmp @advance
@failed:
    jsr ReportFailure
@advance:
    lda checkEntry
    clc
    adc #4
    sta checkEntry
    bcc @next
    inc checkEntry+1
    bne @next
@allRun:
    lda failedCount
    bne @someFailed
    lda checkCount
    jsr PrintDecimal
    PRINT " checks\npassed\n"
    jmp @show
@someFailed:
    jsr PrintDecimal
    PRINT " of "
    lda checkCount
    jsr PrintDecimal
    PRINT " checks failed\nfailed\n"
@show:
    jsr ShowResults
    lda firstFailed
    jsr Finish
Idle:
    jmp Idle

; --- Running the checks ---

; Runs the check at checkRoutine: carry clear when it returns, set when it
; fails (ExpectEqual). Either way the board is back in its home state.
RunCheck:
    tsx
    stx checkStack
    lda #0
    sta caseNumber
    sta item
    jsr CallCheck
    jsr BoardRestore
    clc
    rts

CallCheck:
    jmp (checkRoutine)

; A comparison failed: back to RunCheck's caller, carry set.
CheckFailed:
    ldx checkStack
    txs
    jsr BoardRestore
    sec
    rts

; Compares A, the byte read, with `want`. Keeps X and Y; on a difference
; the check ends there.
ExpectEqual:
    inc item
    cmp want
    bne @differs
    rts
@differs:
    sta got
    jmp CheckFailed

; Starts the next case of a check. Keeps A, X and Y.
NextCase:
    inc caseNumber
    pha
    lda #0
    sta item
    pla
    rts

ReportFailure:
    inc failedCount
    lda firstFailed
    bne @notFirst
    lda checkCount
    sta firstFailed
@notFirst:
    PRINT ": failed\n  case "
    lda caseNumber
    jsr PrintDecimal
    PRINT " item "
    lda item
    jsr PrintDecimal
    PRINT "\n  read "
    lda got
    jsr PrintHex
    PRINT ", expected "
    lda want
    jsr PrintHex
    lda #$0A
    jmp PrintChar

; Appends the zero-terminated text at textIn.
PrintText:
    ldy #0
    lda (textIn),y
    beq @done
    jsr PrintChar
    inc textIn
    bne PrintText
    inc textIn+1
    bne PrintText
@done:
    rts

; Appends sizeHigh/sizeLow (below 1000) in decimal and "K".
PrintKilobytes:
    ldx #0
@hundreds:
    lda sizeLow
    sec
    sbc #100
    tay
    lda sizeHigh
    sbc #0
    bcc @belowHundred
    sta sizeHigh
    sty sizeLow
    inx
    bne @hundreds
@belowHundred:
    txa
    beq @small
    jsr PrintDigit
    lda sizeLow             ; both digits after a hundreds digit
    ldx #0
@tens:
    cmp #10
    bcc @tensDone
    sbc #10
    inx
    bne @tens
@tensDone:
    pha
    txa
    jsr PrintDigit
    pla
    jsr PrintDigit
    jmp @unit
@small:
    lda sizeLow
    jsr PrintDecimal
@unit:
    lda #'K'
    jmp PrintChar

; --- Video memory ---

SetPpuAddress:
    bit PPUSTATUS
    lda ppuHigh
    sta PPUADDR
    lda ppuLow
    sta PPUADDR
    rts

; The byte at ppuHigh/ppuLow in A: the first read only fills the read
; buffer, the second returns it. Keeps X and Y.
ReadPpu:
    jsr SetPpuAddress
    lda PPUDATA
    lda PPUDATA
    rts

; Writes A at ppuHigh/ppuLow. Keeps X and Y.
WritePpu:
    pha
    jsr SetPpuAddress
    pla
    sta PPUDATA
    rts

; ppuHigh/ppuLow = the tag of 1 KB pattern page X (0-7). Keeps X and Y.
ChrTagAddress:
    txa
    asl
    asl
    ora #>CHR_TAG_OFFSET
    sta ppuHigh
    lda #<CHR_TAG_OFFSET
    sta ppuLow
    rts

; CHR RAM: writes the tags 0-7 to pattern pages 0-7; the board shows its
; first 8 KB in order when this is called.
TagChrRam:
    ldx #0
@page:
    jsr ChrTagAddress
    txa
    jsr WritePpu
    inx
    cpx #8
    bne @page
    rts

; Reads the CHR tags and compares them with expected[] (as the board's CHR
; keeps them): the first read of each only fills the read buffer.
ExpectChrTags:
    ldx #0
@page:
    bit PPUSTATUS
    txa
    asl
    asl
    ora #>CHR_TAG_OFFSET
    sta PPUADDR
    lda #<CHR_TAG_OFFSET
    sta PPUADDR
    lda PPUDATA
    lda expected,x
    and #CHR_MASK
    sta want
    lda PPUDATA
    jsr ExpectEqual
    inx
    cpx #8
    bne @page
    rts

; Expects 4 KB runs: 1 KB banks A to A+3 at $0000, X to X+3 at $1000.
ExpectChrWindows:
    ldy #0
    jsr FillRun
    txa
    jsr FillRun
    jmp ExpectChrTags

; expected[Y..Y+3] = A, A+1, A+2, A+3; Y moves on by 4.
FillRun:
    sta expected,y
    iny
    clc
    adc #1
    sta expected,y
    iny
    adc #1
    sta expected,y
    iny
    adc #1
    sta expected,y
    iny
    rts

; --- PRG tags ---

ReadPrgTags:
    lda $8000
    sta prgTags
    lda $A000
    sta prgTags+1
    lda $C000
    sta prgTags+2
    lda $E000
    sta prgTags+3
    rts

; Compares the PRG tags (already read) with expected[0-3].
ExpectPrgTags:
    ldx #0
@slot:
    lda expected,x
    sta want
    lda prgTags,x
    jsr ExpectEqual
    inx
    cpx #4
    bne @slot
    rts

; Expects 16 KB runs: 8 KB banks A, A+1 at $8000 and X, X+1 at $C000.
ExpectPrgHalves:
    sta expected
    stx expected+2
    clc
    adc #1
    sta expected+1
    inx
    stx expected+3
    jmp ExpectPrgTags

; --- Name tables ---

; Checks the arrangements listed at rowPointer, X rows: the byte handed to
; the board's routine at `setter` in A, then the console page (0 or 1) name
; tables $2000, $2400, $2800 and $2C00 should show. A case per row.
CheckArrangements:
    stx rowsLeft
    lda #0
    sta planted
@row:
    ldy #4
@copy:
    lda (rowPointer),y
    sta pages-1,y
    dey
    bne @copy
    jsr NextCase
    lda (rowPointer),y
    jsr CallSetter
    jsr ExpectGrouping
    jsr PlantMarkers
    jsr ExpectIdentity
    lda rowPointer
    clc
    adc #5
    sta rowPointer
    bcc @sameHigh
    inc rowPointer+1
@sameHigh:
    dec rowsLeft
    bne @row
    rts

CallSetter:
    jmp (setter)

; ppuHigh = the high byte of name table X (0-3). Keeps X and Y.
TableAddress:
    txa
    asl
    asl
    ora #$20
    sta ppuHigh
    rts

; Writes 1, 2, 3, 4 to GROUP_OFFSET of name tables 0-3, in that order, and
; reads them back: a table shows what was written last to its page, by the
; last of the tables sharing it.
ExpectGrouping:
    ldx #0
@write:
    jsr TableAddress
    lda #GROUP_OFFSET
    sta ppuLow
    txa
    clc
    adc #1
    jsr WritePpu
    inx
    cpx #4
    bne @write
    ldx #0
@read:
    ldy #3
@last:
    lda pages,y
    cmp pages,x
    beq @found
    dey
    bpl @last               ; found at Y = X at the latest
@found:
    iny
    sty want
    jsr TableAddress
    lda #GROUP_OFFSET
    sta ppuLow
    jsr ReadPpu
    jsr ExpectEqual
    inx
    cpx #4
    bne @read
    rts

; ExpectGrouping for the four pages at rowPointer.
ExpectGroupingOf:
    ldy #3
@copy:
    lda (rowPointer),y
    sta pages,y
    dey
    bpl @copy
    jmp ExpectGrouping

; Writes the marker of each page the row shows for the first time, through
; the first table showing it.
PlantMarkers:
    ldx #0
@table:
    ldy pages,x
    lda PageBits,y
    and planted
    bne @next
    lda PageBits,y
    ora planted
    sta planted
    jsr TableAddress
    lda #MARKER_OFFSET
    sta ppuLow
    tya
    ora #MARKER
    jsr WritePpu
@next:
    inx
    cpx #4
    bne @table
    rts

; Reads the markers through the four tables.
ExpectIdentity:
    ldx #0
@table:
    lda pages,x
    ora #MARKER
    sta want
    jsr TableAddress
    lda #MARKER_OFFSET
    sta ppuLow
    jsr ReadPpu
    jsr ExpectEqual
    inx
    cpx #4
    bne @table
    rts

; --- Checks every board has ---

; What the program finds: the PRG size from the tag of the last bank (at
; $E000 on every board here), CHR RAM if $1FF0 keeps what is written, else
; the CHR ROM size from the tag of the last 1 KB bank.
CheckFound:
    lda #' '
    jsr PrintChar
    lda $E000
    sta foundPrg
    clc
    adc #1
    ldx #0
    stx sizeHigh
    asl
    rol sizeHigh
    asl
    rol sizeHigh
    asl
    rol sizeHigh
    sta sizeLow
    jsr PrintKilobytes
    PRINT " PRG "
    jsr ChrIsRam
    lda #0
    rol
    sta foundChrRam
    beq @rom
    PRINT "CHR RAM"
    jmp @compare
@rom:
    jsr BoardShowLastChr
    jsr ReadTag1FF0
    clc
    adc #1
    sta sizeLow
    lda #0
    adc #0
    sta sizeHigh
    jsr PrintKilobytes
    PRINT " CHR"
@compare:
    jsr NextCase
    lda foundPrg
    EXPECT PRG_UNITS - 1
    lda foundChrRam
    EXPECT CHR_ROM_UNITS = 0
.if CHR_ROM_UNITS > 0
    lda foundChr
    EXPECT CHR_ROM_UNITS - 1
.endif
    rts

; The byte at pattern address $1FF0, the last 1 KB bank's tag, in A and
; foundChr; ppuHigh and ppuLow left pointing there.
ReadTag1FF0:
    lda #$1F
    sta ppuHigh
    lda #$F0
    sta ppuLow
    jsr ReadPpu
    sta foundChr
    rts

; Carry set when $1FF0 keeps the byte written there (which it gets back).
ChrIsRam:
    jsr ReadTag1FF0
    eor #$FF
    jsr WritePpu
    jsr ReadPpu
    eor #$FF
    cmp foundChr
    bne @rom
    jsr WritePpu
    sec
    rts
@rom:
    clc
    rts

; PRG RAM: each 256-byte page of $6400-$7FFF gets its number at offset $A5
; and the complement at $5A, then all are read back: a case per page.
CheckPrgRam:
    lda #0
    sta ramPointer
    ldx #RAM_TEST_FIRST_PAGE
@write:
    stx ramPointer+1
    txa
    ldy #$A5
    sta (ramPointer),y
    eor #$FF
    ldy #$5A
    sta (ramPointer),y
    inx
    cpx #$80
    bne @write
    ldx #RAM_TEST_FIRST_PAGE
@read:
    jsr NextCase
    stx ramPointer+1
    stx want
    ldy #$A5
    lda (ramPointer),y
    jsr ExpectEqual
    txa
    eor #$FF
    sta want
    ldy #$5A
    lda (ramPointer),y
    jsr ExpectEqual
    inx
    cpx #$80
    bne @read
    rts

; --- The picture ---

FIRST_ROW = 2
LEFT_COLUMN = 2

; The board's home state (the font at $0000), the palette, and the result
; text drawn on name table 0.
ShowResults:
    jsr BoardRestore
.if CHR_ROM_UNITS = 0
    jsr LoadFont
.endif
    lda #<Palette
    ldx #>Palette
    jsr LoadPalette
    lda #' ' - FONT_FIRST_CHARACTER
    jsr ClearNameTables
    VRAM_ADDRESS $23C0          ; rows 2-3, the board's name: palette 1
    lda #$50
    ldx #8
@title:
    sta PPUDATA
    dex
    bne @title
    jsr DrawText
    lda #MASK_BACKGROUND | MASK_BACKGROUND_LEFT
    jmp ShowPicture

.if CHR_ROM_UNITS = 0
; Copies the font to pattern tiles 0-62 of CHR RAM.
LoadFont:
    VRAM_ADDRESS $0000
    POINT source, Font
    ldx #FONT_TILE_COUNT
@tile:
    ldy #0
@byte:
    lda (source),y
    sta PPUDATA
    iny
    cpy #16
    bne @byte
    lda source
    clc
    adc #16
    sta source
    bcc @sameHigh
    inc source+1
@sameHigh:
    dex
    bne @tile
    rts
.endif

; The result text a line a row from FIRST_ROW; the last line (passed or
; failed) after a blank row, on an even row, in green or red.
DrawText:
    POINT textIn, RESULT_TEXT
    lda #FIRST_ROW
    sta row
@line:
    ldy #0
    lda (textIn),y
    beq @done
    jsr IsLastLine
    bcc @place
    lda row
    clc
    adc #2
    and #$FE
    sta row
    jsr ColourLastLine
@place:
    lda row                     ; $2000 + 32 * row + LEFT_COLUMN
    lsr
    lsr
    lsr
    ora #$20
    sta ppuHigh
    lda row
    asl
    asl
    asl
    asl
    asl
    ora #LEFT_COLUMN
    sta ppuLow
    jsr SetPpuAddress
@char:
    ldy #0
    lda (textIn),y
    beq @done
    inc textIn
    bne @sameHigh
    inc textIn+1
@sameHigh:
    cmp #$0A
    beq @newLine
    jsr CharacterTile
    sta PPUDATA
    jmp @char
@newLine:
    inc row
    lda row
    cmp #FIRST_ROW + 1
    bne @line
    inc row                     ; a blank row under the board's name
    jmp @line
@done:
    rts

; Carry set when the line at textIn is the text's last.
IsLastLine:
    ldy #0
@scan:
    lda (textIn),y
    beq @last
    iny
    cmp #$0A
    bne @scan
    lda (textIn),y
    bne @notLast
@last:
    sec
    rts
@notLast:
    clc
    rts

; The attribute half-row of `row`: palette 2 (green) when every check
; passed, else 3 (red).
ColourLastLine:
    lda row
    lsr
    lsr
    asl
    asl
    asl
    ora #$C0
    sta ppuLow
    lda #$23
    sta ppuHigh
    jsr SetPpuAddress
    lda #$AA                    ; palette 2 in all four quarters
    ldx firstFailed
    beq @palette
    lda #$FF                    ; palette 3
@palette:
    tay
    lda row
    and #2
    beq @upperRows
    tya
    and #$F0                    ; the lower two of the attribute's four rows
    jmp @write
@upperRows:
    tya
    and #$0F
@write:
    ldx #8
@byte:
    sta PPUDATA
    dex
    bne @byte
    rts

; The tile of character A: lower case as upper case; what the font lacks
; as '?'.
CharacterTile:
    cmp #$60
    bcc @upper
    sbc #$20
@upper:
    sec
    sbc #FONT_FIRST_CHARACTER
    cmp #FONT_TILE_COUNT
    bcc @known
    lda #'?' - FONT_FIRST_CHARACTER
@known:
    rts

.segment "RODATA"

Palette:
    .byte $0F, $30, $10, $00    ; text: white
    .byte $0F, $28, $10, $00    ; the board's name: yellow
    .byte $0F, $2A, $10, $00    ; passed: green
    .byte $0F, $16, $10, $00    ; failed: red
    .byte $0F, $30, $10, $00    ; sprite palettes (no sprites shown)
    .byte $0F, $30, $10, $00
    .byte $0F, $30, $10, $00
    .byte $0F, $30, $10, $00

PageBits:
    .byte 1, 2

.if CHR_ROM_UNITS = 0
Font:
    FONT_TILES
.endif

; --- The board ---

.if BOARD_INCLUDE = 1
    .include "board_mmc1.inc"
.elseif BOARD_INCLUDE = 3
    .include "board_mmc3.inc"
.else
    .include "board_mmc4.inc"
.endif

; --- The banks ---

; The board's start-up code padded to STUB_SIZE bytes.
.macro PADDED_STUB
    .local start
start:
    BOARD_STUB
    .res STUB_SIZE - (* - start), $FF
.endmacro

.segment "STUB"
BoardReset:
    PADDED_STUB
.assert BoardReset = STUB_ADDRESS, error, "the start-up code is not at STUB_ADDRESS"

; All PRG but the last 8 KB: each 8 KB starts with its tag, each 16 KB ends
; with the start-up code and the vectors.
.segment "BANKS"
.repeat PRG_UNITS / 2 - 1, bank16
    .byte bank16 * 2
    .res $2000 - 1, $FF
    .byte bank16 * 2 + 1
    .res $2000 - 1 - STUB_SIZE - 6, $FF
    PADDED_STUB
    .word STUB_ADDRESS, STUB_ADDRESS, STUB_ADDRESS
.endrepeat
    .byte PRG_UNITS - 2
    .res $2000 - 1, $FF

; The last 8 KB, fixed at $E000 on every board here (at power-on too on the
; MMC3 and MMC4 boards; after the start-up code's writes on the MMC1 ones).
.segment "FIXED_TAG"
    .byte PRG_UNITS - 1

.if CHR_ROM_UNITS > 0
; Every 1 KB of CHR: the font in the first (the text's tiles), its tag in
; row 0 of tile 63.
.segment "CHARS"
.repeat CHR_ROM_UNITS, unit
    .if unit = 0
        FONT_TILES
    .else
        .res FONT_TILE_COUNT * 16, 0
    .endif
    .byte unit
    .res 15, 0
.endrepeat
.endif
