// The three built-in pictures, included byte for byte. Paths are relative to the project root,
// which is on the include path the assembler is given.
    .section .rodata
    .balign 16

    .global picture_logo0_png, picture_logo0_png_size
picture_logo0_png:
    .incbin "assets/logo0.png"
picture_logo0_png_end:
    .balign 8
picture_logo0_png_size:
    .quad picture_logo0_png_end - picture_logo0_png

    .global picture_logo1_png, picture_logo1_png_size
picture_logo1_png:
    .incbin "assets/logo1.png"
picture_logo1_png_end:
    .balign 8
picture_logo1_png_size:
    .quad picture_logo1_png_end - picture_logo1_png

    .global picture_plate_png, picture_plate_png_size
picture_plate_png:
    .incbin "assets/plate.png"
picture_plate_png_end:
    .balign 8
picture_plate_png_size:
    .quad picture_plate_png_end - picture_plate_png

    .section .note.GNU-stack,"",@progbits
