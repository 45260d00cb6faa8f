; poll_pad: a main loop that reads the controller port for the whole frame,
; the way many games spend their spare time. The NMI handler writes the
; strobe once per frame; the main loop reads $4016 eight times a pass,
; shifting each button bit into RAM, and starts again at once. The picture
; is on (background and sprites of a blank screen).

.segment "HEADER"
    .byte "NES", $1A, 1, 1, 0, 0
    .res 8, 0

.segment "ZEROPAGE"
buttons: .res 1
passes:  .res 2

.segment "CODE"
Reset:
    sei
    cld
    ldx #$FF
    txs
    inx
    stx $2000
    stx $2001
@wait1:
    bit $2002
    bpl @wait1
@wait2:
    bit $2002
    bpl @wait2
    lda #$00
    sta $2005
    sta $2005
    lda #$18                ; background and sprites
    sta $2001
    lda #$80                ; NMI on
    sta $2000
Poll:
    ldx #8
@read:
    lda $4016
    lsr a
    rol buttons
    dex
    bne @read
    inc passes
    bne Poll
    inc passes+1
    jmp Poll

Nmi:
    pha
    lda #1
    sta $4016
    lda #0
    sta $4016
    pla
    rti

Irq:
    rti

.segment "VECTORS"
    .word Nmi, Reset, Irq
