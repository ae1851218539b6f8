/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Copyright The Busroll authors */
/* BUSBOOT.SYS: one flat real-mode segment at 1000:0000, where the boot
   sector loads it: code, data, .bss and the loader's stack. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 0x2000;
/* The interrupt handlers' own stack (loader_start.S); INT 1Ch, which the
   timer's handler calls, runs on it too. */
INTERRUPT_STACK_SIZE = 0x400;

SECTIONS
{
    . = 0;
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
    /* Nothing may need a constructor: no start-up code would run it. */
    .init_array : { *(.init_array* .ctors*) }
    .got : { *(.got .got.plt .igot.plt .iplt) }
    .rel.dyn : { *(.rel.*) }
    __file_end = .;

    .bss (NOLOAD) : ALIGN(512) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    .stack (NOLOAD) : ALIGN(16) {
        . += STACK_SIZE;
        __stack_top = .;
        . += INTERRUPT_STACK_SIZE;
        __interrupt_stack_top = .;
    }
    __memory_end = .;

    /DISCARD/ : {
        *(.comment)
        *(.note .note.*)
        *(.eh_frame .eh_frame_hdr)
        *(.debug*)
        *(.gnu.*)
    }
}

ASSERT(__memory_end <= 0x10000, "BUSBOOT.SYS: code, data, .bss and stack exceed one 64 KB segment")
ASSERT(SIZEOF(.init_array) == 0, "BUSBOOT.SYS: an object that needs a constructor")
ASSERT(SIZEOF(.got) == 0 && SIZEOF(.rel.dyn) == 0, "BUSBOOT.SYS: code that needs relocation at run time")
