; cycle_irq: the cycle counter of the Bandai LZ93D50 (mapper 16, submapper
; 5) interrupting at set times.
;
; The background is a checkerboard over a light grey backdrop. In every
; vertical blank the program loads the counter's latch with 5600 cycles (50
; lines of 112 cycles) and starts it ($800A loads the counter from the
; latch); the counter counts down once per CPU cycle, and the board
; interrupts at the end of the line of CPU time in which it reaches 0. Each
; interrupt writes the next tint to $2001 (red, green, blue emphasis, then
; greyscale) and starts the counter again from the latch; the fourth stops
; it. The picture shows the plain top and four bands 50 lines apart, from
; lines 28, 78, 128 and 178: the counter starts in vertical blank, 22 lines
; of CPU time before the picture's first line.
; Result: 0 passed when every frame counted four interrupts.

USES_IRQ = 1

.include "common.inc"
.include "chr.inc"

INES_HEADER_BOARD MIRROR_HORIZONTAL, 16, 5

CHECKER = $23
SHOWN   = MASK_BACKGROUND | MASK_BACKGROUND_LEFT
CYCLES  = 5600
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
    PRINT "four interrupts a frame, 5600 cycles apart\npassed\n"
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
    lda #<CYCLES
    sta $800B
    lda #>CYCLES
    sta $800C
    lda #1
    sta $800A               ; loaded from the latch and started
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
    lda Restart,x
    sta $800A               ; acknowledged; started again, or stopped after the fourth
    pla
    tax
    pla
    rti

.segment "RODATA"
Tints:
    .byte SHOWN | $20, SHOWN | $40, SHOWN | $80, SHOWN | $01, SHOWN, SHOWN, SHOWN, SHOWN
Restart:
    .byte 1, 1, 1, 0, 0, 0, 0, 0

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
