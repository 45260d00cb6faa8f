; sprite0_hit: the sprite-0 hit flag ($2002 bit 6), read back by polling.
;
; Sprite 0 sits at x 120, y 120 over a grey band (tile rows 14-16, y 112-
; 135), so its opaque pixels always meet opaque background. Its tile is
; transparent in rows 0-3 and solid white in rows 4-7.
;
; Checks, one frame each (bit 6 is cleared when vertical blank ends, so at
; the next vertical blank it tells whether the frame just drawn had a hit):
;   1. sprite 0 below the picture (Y = $F0): no hit;
;   2. sprite 0 on the band with a blank tile: no hit;
;   3. sprite 0 with its half-solid tile: a hit;
;   4. the line on which the CPU first sees the hit, counted with a loop of
;      exactly one line's CPU time (112 cycles) from the end of vertical
;      blank: its first opaque row is row 4, on line 124, so the hit shows
;      from line 125 on;
;   5. the same with a vertical flip: the opaque rows come first, the hit
;      shows from line 121, four lines earlier.
; The two line numbers are also drawn at the top left, in hex (7D 79).
;
; Final picture: the band, sprite 0 flipped (white at y 120-123), and
; sprite 1 with the same tile unflipped at x 136 (white at y 124-127).
; Result: 0 passed; 2 hit with sprite 0 off screen; 3 hit with a blank
; sprite 0; 4 no hit; 5 no hit within 256 lines; 6 the flip did not move
; the hit by four lines; 7 the unflipped hit not seen on line 123-127.

.include "common.inc"
.include "chr.inc"

INES_HEADER MIRROR_HORIZONTAL

BLANK    = $24
SOLID2   = $21
HALF     = $30              ; rows 4-7 solid
SPRITE_Y = 119              ; screen line 120
SPRITE_X = 120

.segment "ZEROPAGE"
lineUnflipped: .res 1
lineFlipped:   .res 1
dummy:         .res 1

.segment "CODE"

Main:
    lda #<Palette
    ldx #>Palette
    jsr LoadPalette
    lda #BLANK
    jsr ClearNameTables
    ; The band: rows 14-16 ($21C0-$221F), solid value 2.
    VRAM_ADDRESS $2000 + 14 * 32
    lda #SOLID2
    ldx #96
@band:
    sta PPUDATA
    dex
    bne @band

    ; Check 1: sprite 0 below the picture.
    SPRITE 0, $F0, HALF, 0, SPRITE_X
    lda #MASK_BACKGROUND | MASK_SPRITES | MASK_BACKGROUND_LEFT | MASK_SPRITES_LEFT
    jsr ShowPicture
    jsr WaitVblank          ; the first frame drawn with it
    and #STATUS_SPRITE0_HIT
    beq @check2
    PRINT "hit with sprite 0 below the picture\n"
    lda #2
    jmp Fail

@check2:
    ; Check 2: on the band, blank tile.
    SPRITE 0, SPRITE_Y, BLANK, 0, SPRITE_X
    jsr SendOam
    jsr WaitVblank
    and #STATUS_SPRITE0_HIT
    beq @check3
    PRINT "hit with a blank sprite 0\n"
    lda #3
    jmp Fail

@check3:
    ; Check 3: the half-solid tile.
    SPRITE 0, SPRITE_Y, HALF, 0, SPRITE_X
    SPRITE 1, SPRITE_Y, HALF, 0, SPRITE_X + 16
    jsr SendOam
    jsr WaitVblank
    and #STATUS_SPRITE0_HIT
    bne @check4
    PRINT "no sprite 0 hit\n"
    lda #4
    jmp Fail

@check4:
    ; Check 4: the line of the hit in the next frame (same sprites).
    jsr MeasureHitLine
    stx lineUnflipped
    txa
    beq @timeout

    ; Check 5: flipped vertically, measured in the frame after.
    jsr WaitVblank
    lda #SPRITE_VFLIP
    sta oamShadow + 2
    jsr SendOam
    jsr MeasureHitLine
    stx lineFlipped
    txa
    beq @timeout

    PRINT "sprite 0 hit seen in line "
    lda lineUnflipped
    jsr PrintDecimal
    PRINT ", flipped in line "
    lda lineFlipped
    jsr PrintDecimal
    PRINT "\n"
    jsr ShowLines

    lda lineUnflipped
    sec
    sbc lineFlipped
    cmp #4
    bne @notFour
    lda lineUnflipped
    cmp #123
    bcc @outOfRange
    cmp #128
    bcs @outOfRange
    PRINT "passed\n"
    lda #0
    jmp Fail                ; not a failure: stores 0 and stays
@timeout:
    PRINT "no sprite 0 hit within 256 lines\n"
    lda #5
    jmp Fail
@notFour:
    lda #6
    jmp Fail
@outOfRange:
    lda #7
Fail:
    jsr Finish
Idle:
    jmp Idle

; Waits for the end of vertical blank (bit 6 drops, so the last frame must
; have had a hit), then counts lines until bit 6 is seen set again. Each
; pass of the loop takes 112 cycles, one line's CPU time, so X is the
; number of the line in whose time the hit was first seen; 0 if none was
; seen within 256 lines.
MeasureHitLine:
@blankEnds:
    bit PPUSTATUS
    bvs @blankEnds
    ldx #0
@line:
    bit PPUSTATUS           ; 4
    bvs @done               ; 2
    ldy #19                 ; 2
@delay:
    dey                     ; 19 x 5 - 1 = 94
    bne @delay
    inx                     ; 2
    beq @done               ; 2
    bit dummy               ; 3
    jmp @line               ; 3: 112 in all
@done:
    rts

; Draws the two line numbers in hex at row 2, columns 2-3 and 5-6, during
; vertical blank with rendering off, then restores the scroll and rendering.
ShowLines:
    jsr WaitVblank
    lda #0
    sta PPUMASK
    VRAM_ADDRESS $2000 + 2 * 32 + 2
    lda lineUnflipped
    jsr PutHex
    lda #BLANK
    sta PPUDATA
    lda lineFlipped
    jsr PutHex
    lda #0
    tax
    tay
    jsr SetScroll
    lda #MASK_BACKGROUND | MASK_SPRITES | MASK_BACKGROUND_LEFT | MASK_SPRITES_LEFT
    sta PPUMASK
    rts

; Writes A as two digit tiles at the current video address.
PutHex:
    pha
    lsr
    lsr
    lsr
    lsr
    sta PPUDATA
    pla
    and #$0F
    sta PPUDATA
    rts

.segment "RODATA"
Palette:
    .byte $0F, $30, $00, $10    ; white digits, grey band
    .byte $0F, $30, $00, $10
    .byte $0F, $30, $00, $10
    .byte $0F, $30, $00, $10
    .byte $0F, $30, $30, $30    ; sprites: white
    .byte $0F, $30, $30, $30
    .byte $0F, $30, $30, $30
    .byte $0F, $30, $30, $30

.segment "CHARS"
    COMMON_TILES
    ; $30: transparent in rows 0-3, solid in rows 4-7
    TILE "........", "........", "........", "........", "33333333", "33333333", "33333333", "33333333"
