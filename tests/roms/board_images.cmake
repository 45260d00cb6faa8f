# The images board_check.s is built into, one per board, as
# image:symbol:layout (the -D symbol naming the board, the linker layout of
# its sizes). Read by tests/roms and by the fuzzers' seeds.
set(QUIVELA_BOARD_CHECK_IMAGES
    board_skrom:SKROM:board_128k_128k
    board_surom:SUROM:board_512k_ram
    board_tsrom:TSROM:board_128k_128k
    board_tnrom:TNROM:board_128k_ram
    board_fxrom:FXROM:board_128k_128k
    board_tksrom:TKSROM:board_128k_128k)
