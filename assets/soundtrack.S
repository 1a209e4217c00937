// The soundtrack MP3, rendered at build time into build/generated (on the include path).
        .section .rodata
        .global soundtrack_mp3
        .type soundtrack_mp3, @object
        .balign 16
soundtrack_mp3:
        .incbin "soundtrack.mp3"
.Lsoundtrack_mp3_end:
        .size soundtrack_mp3, .Lsoundtrack_mp3_end - soundtrack_mp3

        .global soundtrack_mp3_size
        .type soundtrack_mp3_size, @object
        .balign 8
soundtrack_mp3_size:
        .quad .Lsoundtrack_mp3_end - soundtrack_mp3
        .size soundtrack_mp3_size, 8

        .section .note.GNU-stack,"",@progbits
