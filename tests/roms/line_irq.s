; line_irq: the line counter of an MMC3-family board (TxSROM, mapper 118)
; interrupting at set lines.
;
; The background is a checkerboard over a light grey backdrop. In every
; vertical blank the program loads the counter with 59 (and its reload with
; 59) and enables it; the counter is clocked at the start of each visible
; line, so it interrupts at the start of lines 59, 119, 179 and 239. Each
; interrupt writes the next tint to $2001 (red, green, blue emphasis, then
; greyscale) and enables the counter again, as the MMC3 disables itself
; when it interrupts. The picture shows the plain top and four bands below
; it, each starting at its line.
; Result: 0 passed when every frame counted four interrupts.

USES_IRQ = 1

.include "common.inc"
.include "chr.inc"

INES_HEADER_BOARD MIRROR_HORIZONTAL, 118

CHECKER = $23
SHOWN   = MASK_BACKGROUND | MASK_BACKGROUND_LEFT
LINES   = 59
FRAMES  = 4

.segment "ZEROPAGE"
band:   .res 1
frames: .res 1
wrong:  .res 1

.segment "CODE"

Main:
    lda #<Palette
    ldx #>Palette
    jsr LoadPalette
    lda #CHECKER
    jsr ClearNameTables
    lda #SHOWN
    jsr ShowPicture
    lda #FRAMES
    sta frames
@frame:
    jsr StartFrame
    dec frames
    bne @frame
    jsr WaitVblank
    lda band                ; the last frame's count
    cmp #4
    beq :+
    inc wrong
:   lda wrong
    bne @failed
    PRINT "four interrupts a frame, at lines 59, 119, 179, 239\npassed\n"
    lda #0
    jsr Finish
    jmp Idle
@failed:
    PRINT "an interrupt count other than 4\nfailed\n"
    lda #1
    jsr Finish
Idle:
    jsr StartFrame
    jmp Idle

; In vertical blank: checks the count of the frame before, sets the top's
; mask and starts the counter.
StartFrame:
    jsr WaitVblank          ; interrupts stay enabled while the frame is drawn
    lda band
    cmp #4
    beq :+
    lda frames              ; the first frame has no count yet
    cmp #FRAMES
    beq :+
    inc wrong
:   lda #SHOWN
    sta PPUMASK
    lda #0
    sta band
    lda #LINES
    sta $C000               ; the counter
    sta $C001               ; its reload value
    sta $E001               ; enabled
    cli
    rts

Irq:
    pha
    txa
    pha
    ldx band
    lda Tints,x
    sta PPUMASK
    inc band
    sta $E001               ; enabled again
    pla
    tax
    pla
    rti

.segment "RODATA"
Tints:
    .byte SHOWN | $20, SHOWN | $40, SHOWN | $80, SHOWN | $01, SHOWN, SHOWN, SHOWN, SHOWN

Palette:
    .byte $10, $2D, $2D, $2D    ; light grey backdrop; dark grey checks
    .byte $10, $2D, $2D, $2D
    .byte $10, $2D, $2D, $2D
    .byte $10, $2D, $2D, $2D
    .byte $10, $2D, $2D, $2D
    .byte $10, $2D, $2D, $2D
    .byte $10, $2D, $2D, $2D
    .byte $10, $2D, $2D, $2D

.segment "CHARS"
    COMMON_TILES
