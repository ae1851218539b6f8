/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Copyright The Busroll authors */
/* DOS side of the seam: the memory layout of a .COM. */
/* BUSROLL.COM: one flat real-mode segment. DOS loads the file at offset
   100h behind the program segment prefix, with CS = DS = ES = SS; code,
   data, .bss (the command-line copy in lineBuffer among it) and the stack
   all live in that one 64 KB segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* A run uses under 400 bytes of stack (BIOS calls included), and the tree
   listing about 50 more for each level of its walk, under 900 at its 17; the
   rest is room for the hardware interrupt handlers and drivers that run on it. */
STACK_SIZE = 0x1000;

SECTIONS
{
    . = 0x100;
    .text : {
        *(.text.start)
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .data : {
        *(.data .data.*)
    }
    /* Nothing may need a constructor: the start-up code runs none (a loop
       over an always empty list would cost its bytes in every .COM). */
    .init_array : { *(.init_array* .ctors*) }
    /* The linker makes these whether or not anything uses them; with
       position-dependent code they stay empty. */
    .got : { *(.got .got.plt .igot.plt .iplt) }
    .rel.dyn : { *(.rel.*) }
    __file_end = .;

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    .stack (NOLOAD) : ALIGN(16) {
        . += STACK_SIZE;
        __stack_top = .;
    }
    __memory_end = .;
    /* The block that the start-up code keeps: the prefix and the image. */
    __memory_paragraphs = (__memory_end + 15) / 16;

    /DISCARD/ : {
        *(.comment)
        *(.note .note.*)
        *(.eh_frame .eh_frame_hdr)
        *(.debug*)
        *(.gnu.*)
    }
}

ASSERT(__memory_end <= 0x10000, "BUSROLL.COM: code, data, .bss and stack exceed one 64 KB segment")
ASSERT(SIZEOF(.init_array) == 0, "BUSROLL.COM: an object that needs a constructor")
ASSERT(SIZEOF(.got) == 0 && SIZEOF(.rel.dyn) == 0, "BUSROLL.COM: code that needs relocation at run time")
ASSERT(__file_end - 0x100 <= 0xFF00, "BUSROLL.COM: the file is larger than a .COM can be")
