; line_irq: the line counter of an MMC3-family board (TxSROM, mapper 118)
; interrupting at set lines.
;
; In every vertical blank the program loads the counter with 59 (and its
; reload with 59) and enables it; the counter is clocked at the start of
; each visible line, so it interrupts at the start of lines 59, 119, 179 and
; 239. Each interrupt enables the counter again, as the MMC3 disables itself
; when it interrupts. The frame and its check: irq_bands.inc.

USES_IRQ = 1

.include "common.inc"
.include "chr.inc"

INES_HEADER_BOARD MIRROR_HORIZONTAL, 118

LINES = 59

.macro START_COUNTER
    lda #LINES
    sta $C000               ; the counter
    sta $C001               ; its reload value
    sta $E001               ; enabled
.endmacro

.macro RESTART_COUNTER
    sta $E001               ; enabled again
.endmacro

.define PASSED_TEXT "four interrupts a frame, at lines 59, 119, 179, 239\npassed\n"

.include "irq_bands.inc"
