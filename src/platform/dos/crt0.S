/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Copyright The Busroll authors */
/* DOS side of the seam: the start-up code of a .COM. */
/* Start-up code of a .COM for 386 and later processors. DOS enters at
   offset 100h with CS = DS = ES = SS = the program segment prefix. */
    .code16

    .section .text.start, "ax"
    .globl _start
_start:
    /* DOS 1.x has no get-version call and answers AL = 0: the program
       needs 2.0 or later and returns to DOS at once otherwise. */
    movb $0x30, %ah
    int $0x21
    cmpb $2, %al
    jb return_to_dos

    /* A .COM owns all free memory; keep only our image so that allocate
       memory (AH = 48h) can succeed. ES is our segment. */
    movw $__memory_paragraphs, %bx
    movb $0x4A, %ah
    int $0x21
    jc return_to_dos

    /* Our own stack at the top of the image; the upper halves of the
       32-bit stack and frame registers must be zero, since the compiled
       code addresses through them. */
    movl $__stack_top, %esp
    xorl %ebp, %ebp
    cld

    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    /* No constructors to run: com.ld fails the link when an object needs one. */
    calll _Z12ProgramStartv
return_to_dos:
    int $0x20

    .section .note.GNU-stack, "", @progbits
