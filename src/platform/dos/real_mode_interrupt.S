/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Copyright The Busroll authors */
/* DOS side of the seam: the INT instruction behind CallInterrupt. */
/* One software interrupt with every general register, DS and ES taken from
   a frame and written back to it, the flags included. Called from 16-bit
   compiled code: 32-bit return address, the frame's offset on the stack. */
    .code16

    .set FRAME_EAX, 0
    .set FRAME_EBX, 4
    .set FRAME_ECX, 8
    .set FRAME_EDX, 12
    .set FRAME_ESI, 16
    .set FRAME_EDI, 20
    .set FRAME_DS, 24
    .set FRAME_ES, 26
    .set FRAME_FLAGS, 28
    .set FRAME_VECTOR, 30

    .text
    .globl RealModeInterrupt
RealModeInterrupt:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl 24(%esp), %ebp

    /* INT takes its vector as an immediate: patch it in, and jump so that
       a 386 or 486 does not run the stale bytes from its prefetch queue. */
    movb FRAME_VECTOR(%ebp), %al
    movb %al, %cs:interrupt_instruction + 1
    jmp load_registers
load_registers:
    pushl %ebp
    movl FRAME_EAX(%ebp), %eax
    movl FRAME_EBX(%ebp), %ebx
    movl FRAME_ECX(%ebp), %ecx
    movl FRAME_EDX(%ebp), %edx
    movl FRAME_ESI(%ebp), %esi
    movl FRAME_EDI(%ebp), %edi
    movw FRAME_ES(%ebp), %es
    movw FRAME_DS(%ebp), %ds    /* the frame stays reachable through SS */
interrupt_instruction:
    .byte 0xCD, 0x00

    /* A handler may leave garbage in the upper half of ESP. */
    movzwl %sp, %esp
    pushfw
    pushw %ds
    pushw %es
    movl 6(%esp), %ebp
    movl %eax, FRAME_EAX(%ebp)
    movl %ebx, FRAME_EBX(%ebp)
    movl %ecx, FRAME_ECX(%ebp)
    movl %edx, FRAME_EDX(%ebp)
    movl %esi, FRAME_ESI(%ebp)
    movl %edi, FRAME_EDI(%ebp)
    popw FRAME_ES(%ebp)
    popw FRAME_DS(%ebp)
    popw FRAME_FLAGS(%ebp)
    popl %ebp

    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    cld
    retl

    .section .note.GNU-stack, "", @progbits
