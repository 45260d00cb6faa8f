; sprites: 8x8 and 8x16 sprites, flips, priorities and overlaps.
;
; The top of the picture uses 8x8 sprites; sprite 0, a one-pixel white line
; at (8, 100) over a grey pad, marks the split. The program waits for its hit
; in $2002 and then switches to 8x16 sprites (and sets the 8x8 pattern table
; to $1000, which 8x16 sprites must ignore); in vertical blank it switches
; back. Nothing is drawn near the split line, so the picture is the same in
; every frame.
;
; Background: two grey 2x2 checkerboard blocks (opaque and transparent
; pixels), columns 16-27 of rows 5-10 (x 128-223, y 40-87) and of rows 19-26
; (y 152-215).
;
; 8x8 part (screen y is the OAM Y + 1):
;   y 24: the same corner shape four times: plain, H flip, V flip, H+V flip,
;         at x 16, 40, 64, 88 (palettes 0-3). The white 2x3 corner is top
;         left, top right, bottom left, bottom right respectively.
;   y 48: boxes on the first block: front at x 124 (half on the block, fully
;         visible), behind at x 156 (shows only in the checkerboard's holes),
;         behind at x 220 (the half off the block fully visible), front at
;         x 184.
;   y 64/68: overlapping boxes: sprites 9 over 10 (both front: the lower
;         number is on top); 12 (front) over 11 (behind) though 11 has the
;         lower number; 13 over 14 (both behind); on the block, 16 (front)
;         over 15 (behind, only in the holes).
; 8x16 part:
;   y 128: tall sprite $31 (pattern table $1000, by bit 0 of the tile) plain,
;         H, V and H+V flip at x 16, 40, 64, 88; tall sprite $32 (pattern table
;         $0000) plain at x 136 and V-flipped at x 160 (the ring moves from
;         the top half to the bottom half).
;   y 160: tall boxes on the second block, as on the first.
;   y 184/188: tall overlaps, as at y 64.
;
; Read back: sprite 0's hit in $2002 in each of four frames, and the
; eight-sprite flag never set (no line has eight sprites of one priority).
; Result: 0 passed; 2 no sprite-0 hit before vertical blank; 3 eight-sprite
; flag seen.

.include "common.inc"
.include "chr.inc"

INES_HEADER MIRROR_HORIZONTAL

BLANK   = $24
CHECKER = $23
SOLID1  = $20

CORNER    = $30             ; 8x8 tiles
BOX       = $31
DIVIDER   = $34
TALL_RING = $32             ; 8x16: tiles $32/$33 of pattern table $0000
TALL_BOX  = $36             ; 8x16: tiles $36/$37 of pattern table $0000
TALL_HIGH = $31             ; 8x16: tiles $30/$31 of pattern table $1000

FRONT  = $00
BEHIND = SPRITE_BEHIND
H      = SPRITE_HFLIP
V      = SPRITE_VFLIP

CHECKED_FRAMES = 4

.segment "ZEROPAGE"
frames:     .res 1          ; frames checked so far
seenStatus: .res 1          ; every $2002 bit seen set during those frames
reported:   .res 1
blockRow:   .res 1
blockCount: .res 1

.segment "CODE"

Main:
    lda #<Palette
    ldx #>Palette
    jsr LoadPalette
    lda #BLANK
    jsr ClearNameTables
    lda #$20 + 5            ; first block: rows 5-10
    ldx #6
    jsr DrawBlock
    lda #$20 + 19           ; second block: rows 19-26
    ldx #8
    jsr DrawBlock
    VRAM_ADDRESS $2000 + 12 * 32 + 1    ; the pad under sprite 0
    lda #SOLID1
    sta PPUDATA

    lda #<SpriteTable
    ldx #>SpriteTable
    ldy #SpriteTableEnd - SpriteTable
    jsr CopySprites

    lda #MASK_BACKGROUND | MASK_SPRITES | MASK_BACKGROUND_LEFT | MASK_SPRITES_LEFT
    jsr ShowPicture

Frame:
    ; Vertical blank: the top of the next picture uses 8x8 sprites.
    lda #0
    sta PPUCTRL
    ; Bit 6 still holds the last frame's hit until vertical blank ends.
@blankEnds:
    bit PPUSTATUS
    bvs @blankEnds
@waitHit:
    lda PPUSTATUS
    tax
    ora seenStatus
    sta seenStatus
    txa
    and #STATUS_SPRITE0_HIT | STATUS_VBLANK
    beq @waitHit
    and #STATUS_SPRITE0_HIT
    beq @missed
    ; Below the split: 8x16 sprites; the 8x8 pattern table bit must not matter.
    lda #CTRL_SPRITES_8X16 | CTRL_SPRITES_1000
    sta PPUCTRL
@waitBlank:
    lda PPUSTATUS
    tax
    ora seenStatus
    sta seenStatus
    txa
    bpl @waitBlank
    lda reported
    bne Frame
    inc frames
    lda frames
    cmp #CHECKED_FRAMES
    bne Frame
    jsr Report
    jmp Frame
@missed:
    lda reported
    bne Frame
    PRINT "no sprite 0 hit before vertical blank\n"
    lda #2
    jsr Finish
    inc reported
    jmp Frame

Report:
    inc reported
    PRINT "sprite 0 hit in "
    lda frames
    jsr PrintDecimal
    PRINT " frames; eight-sprite flag "
    lda seenStatus
    and #STATUS_EIGHT_SPRITES
    bne @eight
    PRINT "never set\npassed\n"
    lda #0
    jmp Finish
@eight:
    PRINT "set\n"
    lda #3
    jmp Finish

; Fills columns 16-27 of X rows with the checkerboard, from the row whose
; number is A - $20 down.
DrawBlock:
    sec
    sbc #$20
    sta blockRow
    stx blockCount
@row:
    ; address = $2000 + row * 32 + 16
    lda blockRow
    lsr
    lsr
    lsr
    ora #$20
    bit PPUSTATUS
    sta PPUADDR
    lda blockRow
    asl
    asl
    asl
    asl
    asl
    ora #16
    sta PPUADDR
    lda #CHECKER
    ldx #12
@column:
    sta PPUDATA
    dex
    bne @column
    inc blockRow
    dec blockCount
    bne @row
    rts

.segment "RODATA"

Palette:
    .byte $0F, $00, $10, $20    ; background: grey checkerboard and pad
    .byte $0F, $00, $10, $20
    .byte $0F, $00, $10, $20
    .byte $0F, $00, $10, $20
    .byte $0F, $27, $16, $30    ; sprites 0: orange, red, white
    .byte $0F, $21, $12, $30    ; 1: light blue, blue, white
    .byte $0F, $2A, $1A, $30    ; 2: light green, green, white
    .byte $0F, $24, $14, $30    ; 3: pink, purple, white

; Y (screen line - 1), tile, attributes, X for sprites 0-32.
SpriteTable:
    .byte  99, DIVIDER,   FRONT,          8     ; 0: the split marker
    ; 8x8 flips
    .byte  23, CORNER,    FRONT | 0,      16    ; 1
    .byte  23, CORNER,    H | 1,          40    ; 2
    .byte  23, CORNER,    V | 2,          64    ; 3
    .byte  23, CORNER,    H | V | 3,      88    ; 4
    ; 8x8 priorities on the first block
    .byte  47, BOX,       FRONT | 0,      124   ; 5
    .byte  47, BOX,       BEHIND | 1,     156   ; 6
    .byte  47, BOX,       BEHIND | 2,     220   ; 7
    .byte  47, BOX,       FRONT | 3,      184   ; 8
    ; 8x8 overlaps
    .byte  63, BOX,       FRONT | 0,      16    ; 9 over 10
    .byte  67, BOX,       FRONT | 1,      20    ; 10
    .byte  63, BOX,       BEHIND | 2,     48    ; 11 under 12
    .byte  67, BOX,       FRONT | 3,      52    ; 12
    .byte  63, BOX,       BEHIND | 0,     80    ; 13 over 14
    .byte  67, BOX,       BEHIND | 1,     84    ; 14
    .byte  63, BOX,       BEHIND | 2,     144   ; 15 under 16, on the block
    .byte  67, BOX,       FRONT | 3,      148   ; 16
    ; 8x16 flips
    .byte 127, TALL_HIGH, FRONT | 0,      16    ; 17
    .byte 127, TALL_HIGH, H | 1,          40    ; 18
    .byte 127, TALL_HIGH, V | 2,          64    ; 19
    .byte 127, TALL_HIGH, H | V | 3,      88    ; 20
    .byte 127, TALL_RING, FRONT | 0,      136   ; 21
    .byte 127, TALL_RING, V | 1,          160   ; 22
    ; 8x16 priorities on the second block
    .byte 159, TALL_BOX,  FRONT | 0,      124   ; 23
    .byte 159, TALL_BOX,  BEHIND | 1,     156   ; 24
    .byte 159, TALL_BOX,  BEHIND | 2,     220   ; 25
    .byte 159, TALL_BOX,  FRONT | 3,      184   ; 26
    ; 8x16 overlaps
    .byte 183, TALL_BOX,  FRONT | 0,      16    ; 27 over 28
    .byte 187, TALL_BOX,  FRONT | 1,      20    ; 28
    .byte 183, TALL_BOX,  BEHIND | 2,     48    ; 29 under 30
    .byte 187, TALL_BOX,  FRONT | 3,      52    ; 30
    .byte 183, TALL_BOX,  BEHIND | 0,     144   ; 31 under 32, on the block
    .byte 187, TALL_BOX,  FRONT | 1,      148   ; 32
SpriteTableEnd:

.segment "CHARS"
    COMMON_TILES
    ; $30: corner shape, white corner top left
    TILE "33311111", "33311111", "333.....", "22......", "22......", "22......", "22......", "22......"
    ; $31: box
    TILE "22222222", "21111112", "21111112", "21111112", "21111112", "21111112", "21111112", "22222222"
    ; $32/$33: tall ring sprite, ring of value 1 in the top half
    TILE "33333333", "3......3", "3.1111.3", "3.1..1.3", "3.1111.3", "3......3", "3......3", "3......3"
    TILE "3......3", "3......3", "3......3", "3......3", "3......3", "3......3", "3......3", "33333333"
    ; $34: the split marker, one line
    TILE "33333333", "........", "........", "........", "........", "........", "........", "........"
    ; $35: blank
    .res 16, 0
    ; $36/$37: tall box
    TILE "22222222", "21111112", "21111112", "21111112", "21111112", "21111112", "21111112", "21111112"
    TILE "21111112", "21111112", "21111112", "21111112", "21111112", "21111112", "21111112", "22222222"

.segment "CHARS_HI"
    .res $30 * 16, 0
    ; $30/$31 of pattern table $1000: tall corner shape, a foot at the bottom
    TILE "33311111", "33311111", "333.....", "22......", "22......", "22......", "22......", "22......"
    TILE "22......", "22......", "22......", "22......", "22......", "22....11", "22222211", "22222211"
    ; $32/$33 of pattern table $1000: solid, shown only if 8x16 sprite $32
    ; were wrongly taken from this table
    TILE "11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111"
    TILE "11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111"
