; cycle_irq: the cycle counter of the Bandai LZ93D50 (mapper 16, submapper
; 5) interrupting at set times.
;
; In every vertical blank the program loads the counter's latch with 5600
; cycles (50 lines of 112 cycles) and starts it ($800A loads the counter from
; the latch); the counter counts down once per CPU cycle, and the board
; interrupts at the end of the line of CPU time in which it reaches 0. Each
; of the first three interrupts starts the counter again from the latch; the
; fourth stops it. The bands start 50 lines apart, from lines 28, 78, 128
; and 178: the counter starts in vertical blank, 22 lines of CPU time before
; the picture's first line. The frame and its check: irq_bands.inc.

USES_IRQ = 1

.include "common.inc"
.include "chr.inc"

INES_HEADER_BOARD MIRROR_HORIZONTAL, 16, 5

CYCLES = 5600

.macro START_COUNTER
    lda #<CYCLES
    sta $800B
    lda #>CYCLES
    sta $800C
    lda #1
    sta $800A               ; loaded from the latch and started
.endmacro

.macro RESTART_COUNTER
    lda Restart,x
    sta $800A               ; acknowledged; started again, or stopped after the fourth
.endmacro

.define PASSED_TEXT "four interrupts a frame, 5600 cycles apart\npassed\n"

.segment "RODATA"
Restart:
    .byte 1, 1, 1, 0, 0, 0, 0, 0

.include "irq_bands.inc"
