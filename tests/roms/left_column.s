; left_column: $2001 bit 1 clear hides the leftmost eight columns.
;
; The background is opaque everywhere (each tile shows its column number,
; 0-F, in yellow on brown), and the backdrop is blue. $2001 shows the
; background and the sprites, with bit 2 set and bit 1 clear: columns 0-7
; show the backdrop, which covers the background and the sprites alike
; (the renderer does not use bit 2).
;
; Sprites, all in front (boxes: a white border around red or green):
;   y 40: x 0   - entirely in columns 0-7: not seen
;   y 56: x 4   - its right half seen, from column 8
;   y 72: x 7   - all but its leftmost column seen
;   y 88: x 8   - entirely seen
;   y 40: x 248 - at the right edge, entirely seen
;   y 56: x 252 - half past the right edge: its left half seen
;
; Read back: the palette is loaded with $0F at $3F00 and then $11 at $3F10,
; which shares its byte with $3F00; $3F00 must read $11 (the blue backdrop).
; Result: 0 passed; 2 $3F00 does not read $11.

.include "common.inc"
.include "chr.inc"

INES_HEADER MIRROR_HORIZONTAL

BOX = $30

.segment "ZEROPAGE"
backdrop: .res 1

.segment "CODE"

Main:
    lda #<Palette
    ldx #>Palette
    jsr LoadPalette
    VRAM_ADDRESS $3F00
    lda PPUDATA             ; palette reads come without the buffer delay
    sta backdrop

    ; Every tile shows its column's digit, opaque.
    VRAM_ADDRESS $2000
    ldy #30
@row:
    ldx #0
@column:
    txa
    and #$0F
    ora #$10
    sta PPUDATA
    inx
    cpx #32
    bne @column
    dey
    bne @row
    lda #0
    ldx #64
@attributes:
    sta PPUDATA
    dex
    bne @attributes

    lda #<SpriteTable
    ldx #>SpriteTable
    ldy #SpriteTableEnd - SpriteTable
    jsr CopySprites

    lda #MASK_BACKGROUND | MASK_SPRITES | MASK_SPRITES_LEFT   ; bit 1 clear
    jsr ShowPicture

    PRINT "$3F00 reads "
    lda backdrop
    jsr PrintHex
    PRINT " after $3F10 = $11\n"
    lda backdrop
    cmp #$11
    bne @wrong
    PRINT "passed\n"
    lda #0
    jsr Finish
    jmp Idle
@wrong:
    lda #2
    jsr Finish
Idle:
    jmp Idle

.segment "RODATA"
Palette:
    .byte $0F, $30, $28, $17    ; background: yellow digits on brown
    .byte $0F, $30, $28, $17
    .byte $0F, $30, $28, $17
    .byte $0F, $30, $28, $17
    .byte $11, $16, $30, $30    ; $3F10 (the backdrop's byte): blue; red box
    .byte $0F, $2A, $30, $30    ; green box
    .byte $0F, $16, $30, $30
    .byte $0F, $16, $30, $30

; Y (screen line - 1), tile, attributes, X.
SpriteTable:
    .byte $FF, BOX, 0, 0        ; sprite 0 unused
    .byte  39, BOX, 0, 0
    .byte  55, BOX, 1, 4
    .byte  71, BOX, 0, 7
    .byte  87, BOX, 1, 8
    .byte  39, BOX, 0, 248
    .byte  55, BOX, 1, 252
SpriteTableEnd:

.segment "CHARS"
    COMMON_TILES
    ; $30: box, white border (value 2) around value 1
    TILE "22222222", "21111112", "21111112", "21111112", "21111112", "21111112", "21111112", "22222222"
