; The Quivela demo: a star field with hills scrolling sideways under the
; program's name, four balls bouncing around, a ship the first controller
; steers (the pad moves it, A changes its colours with a blip, B scrolls
; faster, Start stops the scrolling) and a short tune on the two squares
; and the triangle. Vertical blank is taken by NMI; the main loop runs once
; per frame after it.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
OAMADDR   = $2003
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
SQ1_VOL   = $4000
SQ1_SWEEP = $4001
SQ1_LO    = $4002
SQ1_HI    = $4003
SQ2_VOL   = $4004
SQ2_SWEEP = $4005
SQ2_LO    = $4006
SQ2_HI    = $4007
TRI_LINEAR = $4008
TRI_LO    = $400A
TRI_HI    = $400B
OAMDMA    = $4014
SND_CHN   = $4015
JOY1      = $4016

CTRL_NMI  = $80
MASK_SHOW = $1E         ; background and sprites, left column included

BUTTON_A      = $80     ; the pad byte as read: A first, Right last
BUTTON_B      = $40
BUTTON_START  = $10
BUTTON_UP     = $08
BUTTON_DOWN   = $04
BUTTON_LEFT   = $02
BUTTON_RIGHT  = $01

; Background tiles
BLANK  = $00
STAR   = $01
HILL   = $02
GROUND = $03
BRICK  = $04
LETTERS = $05           ; Q U I V E L A
; Sprite tiles
SHIP   = $10            ; $10-$13: the ship's four quarters
BALL   = $14

BALL_COUNT = 4
NOTE_FRAMES = 9         ; frames per step of the tune
TUNE_STEPS = 32

.segment "HEADER"
    .byte "NES", $1A
    .byte 1             ; 16 KB of PRG
    .byte 1             ; 8 KB of CHR
    .byte $01           ; mapper 0, vertical arrangement: two screens side by side
    .byte 0
    .res 8, 0

.segment "ZEROPAGE"
frameReady: .res 1      ; set by the NMI
scrollX:    .res 1
scrollPage: .res 1      ; 0 or 1: which name table the scroll starts in
pad:        .res 1
padBefore:  .res 1
shipX:      .res 1
shipY:      .res 1
shipColours: .res 1     ; sprite palette 0 or 1
ballX:      .res BALL_COUNT
ballY:      .res BALL_COUNT
ballDX:     .res BALL_COUNT
ballDY:     .res BALL_COUNT
noteTimer:  .res 1
noteStep:   .res 1
row:        .res 1
column:     .res 1
table:      .res 1
pointer:    .res 2

.segment "OAM"
oam: .res 256

.segment "VECTORS"
    .word Nmi
    .word Reset
    .word Irq

.segment "CODE"

Reset:
    sei
    cld
    ldx #$FF
    txs
    inx
    stx PPUCTRL
    stx PPUMASK
    bit PPUSTATUS
@wait1:
    bit PPUSTATUS
    bpl @wait1
    txa
@clear:
    sta $00,x
    sta $0300,x
    sta $0400,x
    sta $0500,x
    sta $0600,x
    sta $0700,x
    lda #$FF
    sta oam,x           ; every sprite below the picture
    lda #0
    inx
    bne @clear
@wait2:
    bit PPUSTATUS
    bpl @wait2

    jsr LoadPalette
    jsr DrawBackground
    jsr StartObjects
    lda #$0F            ; squares, triangle and noise on
    sta SND_CHN
    lda #$08            ; no sweep on either square
    sta SQ1_SWEEP
    sta SQ2_SWEEP
    lda #1
    sta noteTimer

    bit PPUSTATUS
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #CTRL_NMI
    sta PPUCTRL
    lda #MASK_SHOW
    sta PPUMASK

MainLoop:
    lda frameReady
    beq MainLoop
    lda #0
    sta frameReady
    jsr ReadPad
    jsr MoveShip
    jsr MoveBalls
    jsr Scroll
    jsr PlayTune
    jsr BuildSprites
    jmp MainLoop

Nmi:
    pha
    lda #0
    sta OAMADDR
    lda #>oam
    sta OAMDMA
    bit PPUSTATUS
    lda scrollX
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    lda scrollPage
    ora #CTRL_NMI
    sta PPUCTRL
    lda #1
    sta frameReady
    pla
Irq:
    rti

; --- Set-up ---

LoadPalette:
    bit PPUSTATUS
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
@copy:
    lda Palette,x
    sta PPUDATA
    inx
    cpx #32
    bne @copy
    rts

; Both name tables: stars in the sky, the name in the first table, hills
; and the brick ground below.
DrawBackground:
    lda #0
    sta table
@table:
    bit PPUSTATUS
    lda table
    asl
    asl
    ora #$20            ; $2000 or $2400
    sta PPUADDR
    lda #0
    sta PPUADDR
    sta row
@row:
    lda #0
    sta column
@column:
    jsr TileAt
    sta PPUDATA
    inc column
    lda column
    cmp #32
    bne @column
    inc row
    lda row
    cmp #30
    bne @row
    ; attributes: sky palette 0, the two ground rows of attribute blocks palette 1
    ldx #0
@attributes:
    lda #$00
    cpx #40
    bcc @sky
    lda #$55
@sky:
    sta PPUDATA
    inx
    cpx #64
    bne @attributes
    inc table
    lda table
    cmp #2
    bne @table
    rts

; The tile at (column, row) of `table`, in A.
TileAt:
    lda row
    cmp #21
    bcc @sky
    beq @hills
    cmp #22
    beq @ground
    lda #BRICK
    rts
@ground:
    lda #GROUND
    rts
@hills:
    lda column
    and #7
    tax
    lda HillRow,x
    rts
@sky:
    ; the name, on row 8 of the first table, columns 12-18
    cmp #8
    bne @stars
    lda table
    bne @stars
    lda column
    sec
    sbc #12
    cmp #7
    bcs @stars
    clc
    adc #LETTERS
    rts
@stars:
    lda row
    asl
    asl
    adc row             ; row x 5
    adc column
    adc table
    and #31
    tax
    lda StarRow,x
    rts

StartObjects:
    lda #120
    sta shipX
    lda #150
    sta shipY
    ldx #BALL_COUNT - 1
@ball:
    lda BallStart,x
    sta ballX,x
    lda BallStart + 4,x
    sta ballY,x
    lda BallStart + 8,x
    sta ballDX,x
    lda BallStart + 12,x
    sta ballDY,x
    dex
    bpl @ball
    rts

; --- Each frame ---

ReadPad:
    lda pad
    sta padBefore
    lda #1
    sta JOY1
    lda #0
    sta JOY1
    ldx #8
@bit:
    lda JOY1
    lsr
    rol pad
    dex
    bne @bit
    rts

MoveShip:
    lda pad
    and #BUTTON_RIGHT
    beq @notRight
    lda shipX
    cmp #238
    bcs @notRight
    inc shipX
    inc shipX
@notRight:
    lda pad
    and #BUTTON_LEFT
    beq @notLeft
    lda shipX
    cmp #4
    bcc @notLeft
    dec shipX
    dec shipX
@notLeft:
    lda pad
    and #BUTTON_DOWN
    beq @notDown
    lda shipY
    cmp #200
    bcs @notDown
    inc shipY
    inc shipY
@notDown:
    lda pad
    and #BUTTON_UP
    beq @notUp
    lda shipY
    cmp #20
    bcc @notUp
    dec shipY
    dec shipY
@notUp:
    ; A just pressed: the other colours, and a blip on the second square
    lda padBefore
    eor #$FF
    and pad
    and #BUTTON_A
    beq @done
    lda shipColours
    eor #1
    sta shipColours
    lda #$9F            ; half duty, counting length, constant volume 15
    sta SQ2_VOL
    lda #$50
    sta SQ2_LO
    lda #$00            ; length index 0: a short note
    sta SQ2_HI
@done:
    rts

; Each ball moves by its speed and turns back at the edges.
MoveBalls:
    ldx #BALL_COUNT - 1
@ball:
    lda ballX,x
    clc
    adc ballDX,x
    sta ballX,x
    cmp #8
    bcc @turnX
    cmp #240
    bcc @keepX
@turnX:
    lda ballDX,x
    eor #$FF
    clc
    adc #1
    sta ballDX,x
@keepX:
    lda ballY,x
    clc
    adc ballDY,x
    sta ballY,x
    cmp #16
    bcc @turnY
    cmp #200
    bcc @keepY
@turnY:
    lda ballDY,x
    eor #$FF
    clc
    adc #1
    sta ballDY,x
@keepY:
    dex
    bpl @ball
    rts

; One pixel a frame, two while B is held, none while Start is held.
Scroll:
    lda pad
    and #BUTTON_START
    bne @done
    ldx #1
    lda pad
    and #BUTTON_B
    beq @step
    inx
@step:
    inc scrollX
    bne @same
    lda scrollPage
    eor #1
    sta scrollPage
@same:
    dex
    bne @step
@done:
    rts

; A step of the tune every NOTE_FRAMES frames: the melody on the first
; square, the bass on the triangle (an octave below the same period).
PlayTune:
    dec noteTimer
    bne @done
    lda #NOTE_FRAMES
    sta noteTimer
    ldx noteStep
    lda Melody,x
    bne @note
    lda #$B0            ; a rest: volume 0
    sta SQ1_VOL
    jmp @bass
@note:
    asl
    tay
    lda #$B7            ; half duty, held length, constant volume 7
    sta SQ1_VOL
    lda Periods,y
    sta SQ1_LO
    lda Periods + 1,y
    sta SQ1_HI
@bass:
    lda Bass,x
    beq @next
    asl
    tay
    lda #$FF            ; control on: the triangle holds its note
    sta TRI_LINEAR
    lda Periods,y
    sta TRI_LO
    lda Periods + 1,y
    sta TRI_HI
@next:
    inx
    cpx #TUNE_STEPS
    bne @store
    ldx #0
@store:
    stx noteStep
@done:
    rts

; The ship's four sprites, then the balls.
BuildSprites:
    ldx #0
    ldy #0
@quarter:
    lda shipY
    clc
    adc ShipOffsetY,y
    sta oam,x
    tya
    clc
    adc #SHIP
    sta oam + 1,x
    lda shipColours
    sta oam + 2,x
    lda shipX
    clc
    adc ShipOffsetX,y
    sta oam + 3,x
    inx
    inx
    inx
    inx
    iny
    cpy #4
    bne @quarter
    ldy #0
@ball:
    lda ballY,y
    sta oam,x
    lda #BALL
    sta oam + 1,x
    tya
    and #1
    clc
    adc #2              ; palettes 2 and 3
    sta oam + 2,x
    lda ballX,y
    sta oam + 3,x
    inx
    inx
    inx
    inx
    iny
    cpy #BALL_COUNT
    bne @ball
    rts

.segment "RODATA"

Palette:
    .byte $01, $30, $21, $11    ; sky: dark blue, white, light blue, blue
    .byte $01, $1A, $17, $07    ; ground: greens and browns
    .byte $01, $30, $21, $11
    .byte $01, $1A, $17, $07
    .byte $01, $16, $27, $30    ; ship: red, orange, white
    .byte $01, $2A, $21, $30    ; ship, other colours: green, blue, white
    .byte $01, $28, $38, $30    ; balls: yellow
    .byte $01, $24, $34, $30    ; balls: pink

StarRow:
    .byte STAR,  BLANK, BLANK, BLANK, BLANK, BLANK, BLANK, BLANK
    .byte BLANK, BLANK, BLANK, STAR,  BLANK, BLANK, BLANK, BLANK
    .byte BLANK, BLANK, BLANK, BLANK, BLANK, BLANK, BLANK, BLANK
    .byte BLANK, BLANK, BLANK, BLANK, BLANK, BLANK, STAR,  BLANK
HillRow:
    .byte BLANK, HILL, HILL, HILL, BLANK, BLANK, HILL, BLANK

BallStart:
    .byte 30, 90, 150, 210      ; x
    .byte 40, 120, 70, 170      ; y
    .byte 1, <-2, 2, <-1        ; x speed
    .byte 2, 1, <-1, <-2        ; y speed

ShipOffsetX: .byte 0, 8, 0, 8
ShipOffsetY: .byte 0, 0, 8, 8

; Square periods (CPU clock / 16 / frequency - 1) of C4 to A5; the
; triangle plays each an octave lower.
Periods:
    .word 0
    .word 427, 380, 338, 319, 285, 253, 225     ; 1-7: C4 D4 E4 F4 G4 A4 B4
    .word 213, 189, 169, 159, 142, 126          ; 8-13: C5 D5 E5 F5 G5 A5

; C, A minor, F and G, as broken chords.
Melody:
    .byte 8, 10, 12, 10, 8, 10, 12, 13
    .byte 6, 8, 10, 8, 6, 8, 10, 12
    .byte 4, 6, 8, 6, 11, 10, 8, 6
    .byte 5, 7, 9, 7, 12, 0, 9, 7
Bass:
    .byte 1, 0, 0, 0, 5, 0, 0, 0
    .byte 6, 0, 0, 0, 3, 0, 0, 0
    .byte 4, 0, 0, 0, 1, 0, 0, 0
    .byte 5, 0, 0, 0, 2, 0, 0, 0

; --- Patterns ---
; TILE takes eight rows of eight characters: '.' is pixel value 0, '1' to
; '3' the values 1-3. It emits the low bit plane, then the high one.

.macro TILE_PLANE rowText, plane
    .local bits, pixel
    bits .set 0
    .repeat 8, i
        pixel .set .strat(rowText, i)
        pixel .set ((pixel <> '.') * (pixel - '0')) & 3
        bits .set bits | (((pixel >> (plane)) & 1) << (7 - i))
    .endrepeat
    .byte bits
.endmacro

.macro TILE r0, r1, r2, r3, r4, r5, r6, r7
    .repeat 2, plane
        TILE_PLANE r0, plane
        TILE_PLANE r1, plane
        TILE_PLANE r2, plane
        TILE_PLANE r3, plane
        TILE_PLANE r4, plane
        TILE_PLANE r5, plane
        TILE_PLANE r6, plane
        TILE_PLANE r7, plane
    .endrepeat
.endmacro

.segment "CHARS"
    ; $00 blank
    TILE "........", "........", "........", "........", "........", "........", "........", "........"
    ; $01 star
    TILE "........", "...2....", "...1....", ".21112..", "...1....", "...2....", "........", "........"
    ; $02 hill top
    TILE "........", "...11...", "..1111..", ".111111.", "11111111", "11211121", "12111211", "11111111"
    ; $03 grass over ground
    TILE "11111111", "12112112", "22222222", "32223222", "22222222", "22232223", "22222222", "33333333"
    ; $04 bricks
    TILE "22232222", "22232222", "33333333", "22222223", "22222223", "33333333", "22232222", "22232222"
    ; $05-$0B Q U I V E L A
    TILE ".1111...", "11..11..", "11..11..", "11..11..", "11.111..", "11..11..", ".111.11.", "........"
    TILE "11..11..", "11..11..", "11..11..", "11..11..", "11..11..", "11..11..", ".1111...", "........"
    TILE ".1111...", "..11....", "..11....", "..11....", "..11....", "..11....", ".1111...", "........"
    TILE "11..11..", "11..11..", "11..11..", "11..11..", "11..11..", ".1111...", "..11....", "........"
    TILE "111111..", "11......", "11......", "11111...", "11......", "11......", "111111..", "........"
    TILE "11......", "11......", "11......", "11......", "11......", "11......", "111111..", "........"
    TILE "..11....", ".1111...", "11..11..", "11..11..", "111111..", "11..11..", "11..11..", "........"
    ; $0C-$0F unused
    .res 4 * 16, 0
    ; $10-$13 the ship: top left, top right, bottom left, bottom right
    TILE ".......1", "......13", "......13", ".....133", ".....133", "....1333", "...13333", "..133333"
    TILE "1.......", "31......", "31......", "331.....", "331.....", "3331....", "33331...", "333331.."
    TILE ".1333333", "13333223", "13332222", "13322112", "13222..2", ".1.2....", "...2....", "........"
    TILE "3333331.", "32233331", "22223331", "21122331", "2..22231", "....2.1.", "....2...", "........"
    ; $14 ball
    TILE "..1111..", ".122221.", "12233221", "12233221", "12222221", "12222221", ".122221.", "..1111.."
