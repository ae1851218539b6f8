/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Copyright The Busroll authors */
/* DOS side of the seam: the unpacking front of the packed BUSROLL.COM. */
/* DOS loads the packed file at CS:0100h: this code, then the packed image.
   The code checks that the memory DOS gave the program holds the unpacked
   image with its .bss and stack, and this file moved above it; moves the
   file up by MOVE_PARAGRAPHS, so that its offsets stay as they are in the
   higher segment; unpacks from there to CS:0100h; puts back the registers
   DOS started the program with and jumps to 0100h, where the unpacked
   program starts as if DOS had loaded it.
   The packed stream: a control byte, then the eight items it describes,
   lowest bit first; a 1 bit is a literal byte, a 0 bit a copy of two bytes
   LO, HI: from (HI >> 4) * 256 + LO + 1 bytes back, (HI & 0Fh) + 3 bytes.
   The stream ends when the unpacked size is reached. The packer (the build
   tool com_packer) fills in the header. All offsets are from 0100h. */
    .code16
    .text
    .set kOrigin, 0x100

stub_start:
    jmp entry
    /* The header, at 0102h. */
    .ascii "BP"
unpacked_size:
    .word 0             /* bytes of the unpacked image */
packed_size:
    .word 0             /* bytes of the packed stream behind this code */
needed_paragraphs:
    .word 0             /* from the prefix on: the image's memory, or this file moved up */
move_paragraphs:
    .word 0             /* how far the file moves up */

entry:
    /* The registers DOS gave: AX holds the drive validity flags. */
    pushw %ax
    pushw %bx
    pushw %cx
    pushw %dx
    pushw %si
    pushw %di
    pushw %bp
    pushw %ds
    pushw %es

    /* The prefix's word at 02h is the first segment past our memory. */
    movw %cs, %bx
    movw %cs:2, %ax
    subw %bx, %ax
    jb not_enough_memory
    cmpw %cs:needed_paragraphs - stub_start + kOrigin, %ax
    jb not_enough_memory

    /* The file moves up, last byte first: the two copies can overlap. */
    movw %cs, %ax
    movw %ax, %ds
    addw %cs:move_paragraphs - stub_start + kOrigin, %ax
    movw %ax, %es
    movw $stub_end - stub_start, %cx
    addw %cs:packed_size - stub_start + kOrigin, %cx
    movw %cx, %si
    addw $kOrigin - 1, %si
    movw %si, %di
    std
    rep movsb
    cld

    /* On in the higher copy, at the same offset. */
    pushw %es
    pushw $unpack - stub_start + kOrigin
    lret

unpack:
    movw %cs, %ax
    movw %ax, %ds
    movw %bx, %es       /* the program's segment */
    movw $stub_end - stub_start + kOrigin, %si
    movw $kOrigin, %di
    movw %cs:unpacked_size - stub_start + kOrigin, %dx
    addw %di, %dx       /* where the image ends */
    xorb %bh, %bh       /* control bits left */
next_item:
    cmpw %dx, %di
    jae unpacked
    testb %bh, %bh
    jnz take_bit
    lodsb
    movb %al, %bl
    movb $8, %bh
take_bit:
    decb %bh
    shrb $1, %bl
    jnc copy_back
    movsb
    jmp next_item
copy_back:
    lodsw
    movb %ah, %cl
    andw $0x0F, %cx
    addw $3, %cx
    shrb $4, %ah
    pushw %si
    movw %di, %si
    subw %ax, %si
    decw %si
    rep movsb %es:(%si), %es:(%di)
    popw %si
    jmp next_item

unpacked:
    /* The program's segment is in ES, and in the jump below. */
    movw %es, %cs:jump_segment - stub_start + kOrigin
    popw %es
    popw %ds
    popw %bp
    popw %di
    popw %si
    popw %dx
    popw %cx
    popw %bx
    popw %ax
    ljmp *%cs:jump_offset - stub_start + kOrigin

not_enough_memory:
    movw %cs, %ax
    movw %ax, %ds
    movw $message - stub_start + kOrigin, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C08, %ax
    int $0x21

jump_offset:
    .word kOrigin
jump_segment:
    .word 0
message:
    .ascii "Not enough memory\r\n$"
stub_end:

    .section .note.GNU-stack, "", @progbits
