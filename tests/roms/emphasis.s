; emphasis: greyscale ($2001 bit 0) and the colour-emphasis bits (5-7),
; changed between lines.
;
; The background shows vertical bars in the twelve colours of the four
; background palettes (red, green, blue, yellow, cyan, magenta, white, two
; greys, dark orange, pale yellow, black), with the grey backdrop in the two
; columns at each edge; two sprites (a red and a green box) sit in the first
; and the last bands.
;
; Sprite 0, a box over the opaque bars on line 1, gives a sprite-0 hit on
; every frame; after it the program writes $2001 once per band of 22 lines
; (its loop takes exactly 22 lines of CPU time), in this order:
;   band 0: nothing  1: red  2: green  3: blue  4: red + green
;   band 5: red + blue  6: green + blue  7: all three  8: greyscale
;   band 9: greyscale + blue  10: nothing again
; The picture is drawn a line at a time, so each write shows from the line
; in which it happens on, for whole lines.
; Result: 0 passed (a program without its hit never reports).

.include "common.inc"
.include "chr.inc"

INES_HEADER MIRROR_HORIZONTAL

SOLID1 = $20
SOLID2 = $21
SOLID3 = $22
BOX    = $30
BANDS  = 11
SHOWN  = MASK_BACKGROUND | MASK_SPRITES | MASK_BACKGROUND_LEFT | MASK_SPRITES_LEFT

.segment "ZEROPAGE"
band: .res 1

.segment "CODE"

Main:
    lda #<Palette
    ldx #>Palette
    jsr LoadPalette
    lda #$24                ; blank
    jsr ClearNameTables
    ; Every row: columns 2-29 hold twelve bars of two or three tiles; the
    ; backdrop shows in columns 0-1 and 30-31.
    VRAM_ADDRESS $2000
    ldy #30
@row:
    ldx #0
@column:
    lda BarTiles,x
    sta PPUDATA
    inx
    cpx #32
    bne @column
    dey
    bne @row
    ldx #0
@attributes:
    lda BarAttributes,x
    sta PPUDATA
    inx
    cpx #64
    bne @attributes

    lda #<SpriteTable
    ldx #>SpriteTable
    ldy #SpriteTableEnd - SpriteTable
    jsr CopySprites
    lda #SHOWN
    jsr ShowPicture

    ; A few frames with the bands, then the result; the bands go on being
    ; drawn for the screenshots.
    jsr DrawBands
    jsr DrawBands
    PRINT "eleven bands of greyscale and emphasis\npassed\n"
    lda #0
    jsr Finish
Idle:
    jsr DrawBands
    jmp Idle

; Waits for the next frame's sprite-0 hit, then writes the band masks, one
; per 22 lines.
DrawBands:
    jsr WaitVblank
    lda #SHOWN
    sta PPUMASK             ; band 0 for the top of the next frame
@waitClear:                 ; the last frame's hit lasts until vertical blank ends
    bit PPUSTATUS
    bvs @waitClear
@waitHit:
    bit PPUSTATUS
    bvc @waitHit
    lda #1
    sta band
@next:
    ldy #22
    jsr DelayLines
    ldx band
    lda BandMasks,x
    sta PPUMASK
    inc band
    lda band
    cmp #BANDS
    bne @next
    rts

; Waits Y lines of CPU time, less the caller's few cycles.
DelayLines:
@line:
    ldx #21                 ; 21 x 5 - 1 + 7 = 111 cycles a line
@spin:
    dex
    bne @spin
    nop
    dey
    bne @line
    rts

.segment "RODATA"
BandMasks:
    .byte SHOWN, SHOWN | $20, SHOWN | $40, SHOWN | $80, SHOWN | $60
    .byte SHOWN | $A0, SHOWN | $C0, SHOWN | $E0, SHOWN | $01, SHOWN | $81, SHOWN

; Columns: 2 blank, then bars of tiles with values 1, 2, 3 under each
; palette in turn (palettes change every 4 columns, from column 2 on via the
; attribute bytes below: columns 0-3 palette 0, 4-7 palette 1, ...).
BarTiles:
    .byte $24, $24
    .byte SOLID2, SOLID3                    ; palette 0: green (2), blue (3)
    .byte SOLID1, SOLID2, SOLID3, SOLID3    ; palette 1
    .byte SOLID1, SOLID2, SOLID3, SOLID3    ; palette 2
    .byte SOLID1, SOLID1, SOLID2, SOLID3    ; palette 3
    .byte SOLID1, SOLID2, SOLID2, SOLID3    ; palette 0
    .byte SOLID1, SOLID1, SOLID2, SOLID3    ; palette 1
    .byte SOLID1, SOLID2, SOLID3, SOLID3    ; palette 2
    .byte SOLID1, SOLID2                    ; palette 3
    .byte $24, $24
; Each attribute byte covers 4 columns: palettes 0, 1, 2, 3, 0, 1, 2, 3.
BarAttributes:
    .repeat 8
    .byte $00, $55, $AA, $FF, $00, $55, $AA, $FF
    .endrepeat

Palette:
    .byte $00, $16, $2A, $12    ; grey backdrop; red, green, blue
    .byte $00, $28, $2C, $24    ; yellow, cyan, magenta
    .byte $00, $30, $10, $2D    ; white, light grey, dark grey
    .byte $00, $17, $38, $0F    ; dark orange, pale yellow, black
    .byte $00, $16, $30, $30    ; sprites: red box
    .byte $00, $2A, $30, $30    ; green box
    .byte $00, $16, $30, $30
    .byte $00, $16, $30, $30

; Y (screen line - 1), tile, attributes, X.
SpriteTable:
    .byte   0, BOX, 0, 24       ; sprite 0 on line 1, over the bars
    .byte  10, BOX, 0, 120
    .byte 225, BOX, 1, 120
SpriteTableEnd:

.segment "CHARS"
    COMMON_TILES
    ; $30: box, white border (value 2) around value 1
    TILE "22222222", "21111112", "21111112", "21111112", "21111112", "21111112", "21111112", "22222222"
