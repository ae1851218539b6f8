/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Copyright The Busroll authors */
/* DOS side of the seam: the INT instruction behind CallInterrupt. */
/* One software interrupt with every general register, DS and ES taken from
   the caller's register set (Registers in platform/seam/seam.h) and
   written back to it, the carry flag included. Called from 16-bit
   compiled code with register arguments: EAX = the register set's offset,
   DL = the vector; 32-bit return address. */
    .code16

    .set REGS_EAX, 0
    .set REGS_EBX, 4
    .set REGS_ECX, 8
    .set REGS_EDX, 12
    .set REGS_ESI, 16
    .set REGS_EDI, 20
    .set REGS_DS, 24
    .set REGS_ES, 26
    .set REGS_CARRY, 28

    .text
    .globl RealModeInterrupt
RealModeInterrupt:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl %eax, %ebp

    /* INT takes its vector as an immediate: patch it in, and jump so that
       a 386 or 486 does not run the stale bytes from its prefetch queue. */
    movb %dl, %cs:interrupt_instruction + 1
    jmp load_registers
load_registers:
    pushl %ebp
    movl REGS_EAX(%ebp), %eax
    movl REGS_EBX(%ebp), %ebx
    movl REGS_ECX(%ebp), %ecx
    movl REGS_EDX(%ebp), %edx
    movl REGS_ESI(%ebp), %esi
    movl REGS_EDI(%ebp), %edi
    movw REGS_ES(%ebp), %es
    movw REGS_DS(%ebp), %ds     /* the set stays reachable through SS */
interrupt_instruction:
    .byte 0xCD, 0x00

    /* A handler may leave garbage in the upper half of ESP. */
    movzwl %sp, %esp
    pushfw
    pushw %ds
    pushw %es
    movl 6(%esp), %ebp
    movl %eax, REGS_EAX(%ebp)
    movl %ebx, REGS_EBX(%ebp)
    movl %ecx, REGS_ECX(%ebp)
    movl %edx, REGS_EDX(%ebp)
    movl %esi, REGS_ESI(%ebp)
    movl %edi, REGS_EDI(%ebp)
    popw REGS_ES(%ebp)
    popw REGS_DS(%ebp)
    popw %ax                    /* the flags: the carry is bit 0 */
    andb $1, %al
    movb %al, REGS_CARRY(%ebp)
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
