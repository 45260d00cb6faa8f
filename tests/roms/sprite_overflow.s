; sprite_overflow: more than eight sprites on one line, and the eight-sprite
; flag ($2002 bit 4).
;
; Picture: twelve sprites side by side at y 80 (sprites 1-12, each showing
; its number 1-C), seven at y 140 (sprites 13-19, showing D, E, F, 0, 1, 2,
; 3), every 20 pixels from x 8, palettes cycling 0-3; all in front of a
; blank background. With the eight-sprite limit off (the default) all
; twelve are drawn.
;
; The flag is set while the sprite search finds eight or more sprites of one
; priority on a line, so the program samples $2002 all through a frame:
;   1. only the row of seven is on screen: bit 4 must stay clear all frame;
;   2. the row of twelve is added: bit 4 must be seen set during the frame.
; Result: 0 passed; 2 flag set with seven sprites; 3 flag never set with
; twelve.

.include "common.inc"
.include "chr.inc"

INES_HEADER MIRROR_HORIZONTAL

BLANK = $24
CROWDED_Y = 79              ; screen line 80
SEVEN_Y = 139               ; screen line 140

.segment "ZEROPAGE"
seenStatus: .res 1          ; every $2002 bit seen set during one frame
withSeven:  .res 1          ; bit 4 of seenStatus with seven sprites
withTwelve: .res 1          ; ... with twelve

.segment "CODE"

Main:
    lda #<Palette
    ldx #>Palette
    jsr LoadPalette
    lda #BLANK
    jsr ClearNameTables

    ; Sprites 1-19: digit tiles (value 2 on value 3), 20 pixels apart.
    ldx #0                  ; index in the row
    ldy #4                  ; shadow offset of sprite 1
@sprite:
    txa
    clc
    adc #1                  ; the sprite's number
    and #$0F
    ora #$10                ; its digit
    sta oamShadow + 1,y
    txa
    and #3
    sta oamShadow + 2,y     ; palette, in front
    lda RowX,x
    sta oamShadow + 3,y
    lda #SEVEN_Y
    cpx #12
    bcs @store              ; sprites 13-19: the row of seven
    lda #$FF                ; sprites 1-12: off screen for now
@store:
    sta oamShadow,y
    iny
    iny
    iny
    iny
    inx
    cpx #19
    bne @sprite

    lda #MASK_BACKGROUND | MASK_SPRITES | MASK_BACKGROUND_LEFT | MASK_SPRITES_LEFT
    jsr ShowPicture

    ; A whole frame with the row of seven only.
    jsr WaitVblank
    jsr PollFrame
    and #STATUS_EIGHT_SPRITES
    sta withSeven

    ; Now in vertical blank: add the row of twelve for the next frame.
    ldy #4
@crowd:
    lda #CROWDED_Y
    sta oamShadow,y
    iny
    iny
    iny
    iny
    cpy #4 + 12 * 4
    bne @crowd
    jsr SendOam
    jsr PollFrame
    and #STATUS_EIGHT_SPRITES
    sta withTwelve

    PRINT "7 sprites on a line: flag "
    lda withSeven
    jsr PrintSetOrClear
    PRINT "; 12 sprites: flag "
    lda withTwelve
    jsr PrintSetOrClear
    PRINT "\n"
    lda withSeven
    bne @failSeven
    lda withTwelve
    beq @failTwelve
    PRINT "passed\n"
    lda #0
    jsr Finish
    jmp Idle
@failSeven:
    lda #2
    jsr Finish
    jmp Idle
@failTwelve:
    lda #3
    jsr Finish
Idle:
    jmp Idle

; Reads $2002 until vertical blank; returns in A (and seenStatus) every bit
; seen set on the way. Call it right after vertical blank was found: it
; then covers one whole frame.
PollFrame:
    lda #0
    sta seenStatus
@poll:
    lda PPUSTATUS
    tax
    ora seenStatus
    sta seenStatus
    txa
    bpl @poll
    lda seenStatus
    rts

PrintSetOrClear:
    bne @set
    PRINT "clear"
    rts
@set:
    PRINT "set"
    rts

.segment "RODATA"
RowX:                       ; X of the sprites in each row
    .byte 8, 28, 48, 68, 88, 108, 128, 148, 168, 188, 208, 228
    .byte 8, 28, 48, 68, 88, 108, 128
Palette:
    .byte $0F, $00, $10, $20
    .byte $0F, $00, $10, $20
    .byte $0F, $00, $10, $20
    .byte $0F, $00, $10, $20
    .byte $0F, $30, $30, $16    ; sprites: white digits on red,
    .byte $0F, $30, $30, $12    ; blue,
    .byte $0F, $30, $30, $1A    ; green,
    .byte $0F, $30, $30, $14    ; purple

.segment "CHARS"
    COMMON_TILES
