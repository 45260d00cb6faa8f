; bg_scroll: background scrolling with fine X and fine Y across the seams
; of the name tables.
;
; Vertical arrangement: $2000 and $2800 are table 0, $2400 and $2C00 table 1.
;   table 0: each tile shows its column number (0-F) in value 1 on the
;            backdrop; row 0 is a bar of value 3, row 29 a bar of value 2;
;            attributes $E4, so each 32x32 block has palettes 0-3 in its
;            four 16x16 quarters.
;   table 1: each tile shows its row number (0-F) in value 2 on value 3;
;            row 0 is a bar of value 1, row 29 a bar of value 3; each band
;            of four tile rows uses one palette (0, 1, 2, 3, 0, ...).
;
; The scroll is X = 100 (coarse 12, fine 4), Y = 60 (coarse 7, fine 4) in
; table 0. The picture therefore starts with the right half of column 12's
; tile and the lower half of row 7's; table 1 begins at screen column 156
; (tile edges are 4 pixels off the screen's 8-pixel grid), and at screen line
; 180 the picture wraps from row 29 back to row 0 of the same table (rows
; 30-31 are the attributes and are skipped).
;
; Read back: with the vertical arrangement $28A3 must read what was written
; at $20A3 ($03) and $2CA3 what was written at $24A3 ($15).
; Result: 0 passed; 2 $28A3 wrong; 3 $2CA3 wrong.

.include "common.inc"
.include "chr.inc"

INES_HEADER MIRROR_VERTICAL

SCROLL_X = 100
SCROLL_Y = 60

.segment "ZEROPAGE"
mirror0: .res 1             ; the bytes read back through the mirrors
mirror1: .res 1

.segment "CODE"

Main:
    lda #<Palette
    ldx #>Palette
    jsr LoadPalette
    jsr FillTable0
    jsr FillTable1

    ; Read back through the mirrors of both tables.
    VRAM_ADDRESS $28A3
    lda PPUDATA             ; the first read returns the old buffer
    lda PPUDATA
    sta mirror0
    VRAM_ADDRESS $2CA3
    lda PPUDATA
    lda PPUDATA
    sta mirror1

    PRINT "$28A3 reads "
    lda mirror0
    jsr PrintHex
    PRINT ", $2CA3 reads "
    lda mirror1
    jsr PrintHex
    PRINT "\n"

    ; Set the scroll last: $2006 writes change the same latch.
    lda #0
    ldx #SCROLL_X
    ldy #SCROLL_Y
    jsr SetScroll
    jsr WaitVblank
    lda #MASK_BACKGROUND | MASK_BACKGROUND_LEFT
    sta PPUMASK

    lda mirror0
    cmp #$03
    bne @wrong0
    lda mirror1
    cmp #$15
    bne @wrong1
    PRINT "passed\n"
    lda #0
    jsr Finish
    jmp Idle
@wrong0:
    lda #2
    jsr Finish
    jmp Idle
@wrong1:
    lda #3
    jsr Finish
Idle:
    jmp Idle

; Table 0 through $2000: column digits, bars in rows 0 and 29.
FillTable0:
    VRAM_ADDRESS $2000
    ldy #0
@row:
    ldx #0
@column:
    lda #$22                ; row 0: solid value 3
    cpy #0
    beq @store
    lda #$21                ; row 29: solid value 2
    cpy #29
    beq @store
    txa                     ; the column's digit
    and #$0F
@store:
    sta PPUDATA
    inx
    cpx #32
    bne @column
    iny
    cpy #30
    bne @row
    lda #$E4                ; quarters: palette 0 top left, 1 top right,
    ldx #64                 ; 2 bottom left, 3 bottom right
@attributes:
    sta PPUDATA
    dex
    bne @attributes
    rts

; Table 1 through $2400: row digits, bars in rows 0 and 29.
FillTable1:
    VRAM_ADDRESS $2400
    ldy #0
@row:
    ldx #0
@column:
    lda #$20                ; row 0: solid value 1
    cpy #0
    beq @store
    lda #$22                ; row 29: solid value 3
    cpy #29
    beq @store
    tya                     ; the row's digit, inverted
    and #$0F
    ora #$10
@store:
    sta PPUDATA
    inx
    cpx #32
    bne @column
    iny
    cpy #30
    bne @row
    ldx #0
@attributes:
    txa                     ; attribute row (0-7) picks the palette
    lsr
    lsr
    lsr
    and #3
    tay
    lda BandAttributes,y
    sta PPUDATA
    inx
    cpx #64
    bne @attributes
    rts

.segment "RODATA"
BandAttributes:
    .byte $00, $55, $AA, $FF
Palette:
    .byte $0F, $30, $16, $06    ; white, red, dark red
    .byte $0F, $2A, $1A, $0A    ; greens
    .byte $0F, $21, $12, $02    ; blues
    .byte $0F, $28, $27, $17    ; yellow, orange, brown
    .byte $0F, $30, $16, $06    ; sprite palettes (no sprites shown)
    .byte $0F, $2A, $1A, $0A
    .byte $0F, $21, $12, $02
    .byte $0F, $28, $27, $17

.segment "CHARS"
    COMMON_TILES
