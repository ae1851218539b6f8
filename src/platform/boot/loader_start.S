/* SPDX-License-Identifier: GPL-2.0-or-later */
/* Copyright The Busroll authors */
/* The loader's entry from the boot sector, the INT 20h and INT 21h entries
   that programs reach, and the switch into a program and back.

   The loader is one flat real-mode segment (CS = DS = ES = SS), like a
   .COM; the compiled code takes DS, ES and SS to be that segment. A DOS
   call arrives on the program's stack with the program's segments: the
   entry saves the caller's registers in a frame on the loader's stack,
   below the frame of RunProgram, and hands the frame to ServeDosCall. */
    .code16

    .set FRAME_SIZE, 30
    .set FRAME_CARRY, 28

    .section .text.start, "ax"
    .globl _start
_start:
    jmp enter_loader
    /* The mark that the boot sector checks before it jumps here: what it
       loaded is BUSBOOT.SYS (boot_sector.S, LOADER_MARK). */
    .ascii "BB"
enter_loader:
    cli
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $__stack_top, %esp
    xorl %ebp, %ebp
    sti
    cld
    movzbl %dl, %esi                /* the boot drive, kept over the clearing */
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movl %esi, %eax
    calll LoaderMain
halt:
    hlt
    jmp halt

    .text
/* uint8_t RunProgram(uint16_t psp): runs the .COM behind the prefix at
   psp:0000 as DOS starts one (CS = DS = ES = SS = psp, IP = 0100h,
   SP = FFFEh with a zero word there) and gives its return code once it
   ends through LeaveProgram. */
    .globl RunProgram
RunProgram:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, %cs:loader_esp
    movw %ax, %bx
    cli
    movw %bx, %ss
    movl $0xFFFE, %esp
    movw $0, %ss:(%esp)
    sti
    movw %bx, %ds
    movw %bx, %es
    pushw %bx
    pushw $0x0100
    xorl %eax, %eax
    xorl %ebx, %ebx
    xorl %ecx, %ecx
    xorl %edx, %edx
    xorl %esi, %esi
    xorl %edi, %edi
    xorl %ebp, %ebp
    lretw

/* void LeaveProgram(uint8_t code): back on the loader's stack, out of
   RunProgram with that code. Called from ServeDosCall. */
    .globl LeaveProgram
LeaveProgram:
    movw %cs, %bx
    cli
    movw %bx, %ss
    movl %cs:loader_esp, %esp
    sti
    movw %bx, %ds
    movw %bx, %es
    movzbl %al, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

/* An interrupt handler's way into compiled code: every register saved,
   DS = ES = the loader's segment, and a stack of its own in that segment
   (the interrupted code may be a program, on its own stack, or the BIOS).
   A handler that interrupts another one (a BIOS that sends the timer's
   EOI before it calls INT 1Ch) stays on the stack it found. */
    .macro ENTER_HANDLER
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %ss, %dx
    movl %esp, %ebx
    cmpb $0, %cs:handler_depth
    jne 1f
    movw %cs, %ax
    movw %ax, %ss
    movl $__interrupt_stack_top, %esp
1:
    incb %cs:handler_depth
    pushw %dx
    pushl %ebx
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    .endm

    .macro LEAVE_HANDLER
    popl %ebx
    popw %dx
    decb %cs:handler_depth
    movw %dx, %ss
    movl %ebx, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    iretw
    .endm

/* IRQ 4, COM1's interrupt: the received bytes into the loader's buffer at
   once (OnComInterrupt); the master PIC gets its EOI. */
    .globl ComIrqEntry
ComIrqEntry:
    ENTER_HANDLER
    calll OnComInterrupt
    movb $0x20, %al
    outb %al, $0x20
    LEAVE_HANDLER

/* IRQ 0, the timer, where the BIOS mirrors its screen on COM1: taken in
   the BIOS's place, so that the BIOS never reads COM1 at its tick
   (OnTimerInterrupt does the tick's work); INT 1Ch, then the master PIC's
   EOI, as the BIOS's handler ends. */
    .globl TimerIrqEntry
TimerIrqEntry:
    ENTER_HANDLER
    calll OnTimerInterrupt
    int $0x1c
    movb $0x20, %al
    outb %al, $0x20
    LEAVE_HANDLER

/* INT 20h: terminate, as INT 21h AH = 00h does. */
    .globl Int20Entry
Int20Entry:
    movw $0x0000, %ax
    /* fall through */

/* INT 21h: the DOS call in AH. */
    .globl Int21Entry
Int21Entry:
    movw %ss, %cs:caller_ss
    movl %esp, %cs:caller_esp
    pushw %cs
    popw %ss
    movl %cs:loader_esp, %esp
    sti
    subw $2, %sp                    /* carry */
    pushw %es
    pushw %ds
    pushl %edi
    pushl %esi
    pushl %edx
    pushl %ecx
    pushl %ebx
    pushl %eax
    pushw %cs
    popw %ds
    pushw %cs
    popw %es
    cld
    movzwl %sp, %eax
    calll ServeDosCall

    /* The carry flag goes back in the flags that IRET restores. */
    cli
    movw %cs:caller_ss, %es
    movw %cs:caller_esp, %bx
    movw %es:4(%bx), %ax
    andw $0xFFFE, %ax
    orw FRAME_CARRY(%esp), %ax
    movw %ax, %es:4(%bx)
    popl %eax
    popl %ebx
    popl %ecx
    popl %edx
    popl %esi
    popl %edi
    popw %ds
    popw %es
    movw %cs:caller_ss, %ss
    movl %cs:caller_esp, %esp
    iretw

    .data
loader_esp:
    .long 0
caller_esp:
    .long 0
caller_ss:
    .word 0
handler_depth:
    .byte 0

    .section .note.GNU-stack, "", @progbits
